// Programs to close before the files are written (the package's AutoCloseList).
#include "installer/install_sequence.h"

#include <windows.h>

#include "core/process.h"
#include "core/process_handle.h"
#include "core/sysfolders.h"
#include "core/vector.h"
#include "core/win.h"
#include "installer/install_run.h"
#include "operations/auto_close.h"
#include "installer/install_sequence_text.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "package/settings_decoder.h"
#include "records/uninstall_data.h"

namespace vd {

namespace {

constexpr int kMessageCloseProgram = 99;
constexpr int kMessageCloseTitle = 65;
constexpr DWORD kSettleMs = 333;

enum CloseAction : uint8_t { kPostClose = 0, kPostQuit = 1, kAskUser = 2, kEndProcess = 3 };

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<Vector<void*>*>(list)->Append(window);
    return TRUE;
}

String WindowText(HWND window, bool className) {
    wchar_t buffer[512];
    const int n =
        className ? GetClassNameW(window, buffer, 512) : GetWindowTextW(window, buffer, 512);
    return String(U(buffer), n > 0 ? n : 0);
}

const AutoCloseEntry* FirstMatch(const Vector<AutoCloseEntry>& list, HWND window) {
    const String windowClass = WindowText(window, true);
    const String title = WindowText(window, false);
    for (int32_t i = 0; i < list.Count(); i++) {
        const AutoCloseEntry& e = list[i];
        if ((e.when & kAutoCloseInstall) && AutoCloseMatches(e, windowClass, title)) return &e;
    }
    return nullptr;
}

// As long as the window is there the user is asked to close the program.
void AskUntilClosed(InstallRun& run, HWND window, const AutoCloseEntry& e) {
    const InstallSettings& s = run.settings;
    String program;
    Utf16FromCodePage(program, e.displayName.CStr(), e.displayName.Length(), kCodePage1252);
    ReplacePlaceholdersW(program, s.ProductName, s.ProductDescription, WindowsFolder());
    while (IsWindow(window)) {
        if (!run.prompt.AskRetryCancel(FilledMessage(kMessageCloseProgram, program),
                                       Message(kMessageCloseTitle)))
            CancelInstallation(run);
    }
}

void EndProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    KernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process) EndProcess(process.Get(), 1);
}

void Act(InstallRun& run, HWND window, const AutoCloseEntry& e) {
    switch (e.action) {
    case kPostClose:
        SetForegroundWindow(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case kPostQuit:
        SetForegroundWindow(window);
        PostMessageW(window, WM_QUIT, 0, 0);
        break;
    case kAskUser:
        AskUntilClosed(run, window, e);
        break;
    case kEndProcess:
        EndProcessOf(window);
        break;
    default:
        break;
    }
}

// Our windows keep painting while the closed programs go away.
void Settle() {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kSettleMs) {
        if (!PumpPendingMessages()) break;
        Sleep(10);
    }
}

} // namespace

void CloseListedPrograms(InstallRun& run) {
    Vector<AutoCloseEntry>& list = run.settings.AutoCloseList;
    Vector<void*> windows;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    const DWORD self = GetCurrentProcessId();
    for (int32_t i = 0; i < windows.Count(); i++) {
        HWND window = static_cast<HWND>(windows[i]);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == self || !IsWindow(window)) continue;
        if (const AutoCloseEntry* e = FirstMatch(list, window)) Act(run, window, *e);
    }
    Vector<AutoCloseEntry>& kept = run.uninstallData.autoClose;
    kept.Clear();
    for (int32_t i = 0; i < list.Count(); i++)
        if (list[i].when & kAutoCloseUninstall) kept.Append(list[i]);
    list = kept;
    Settle();
    run.sequence.RaiseBackgroundWindow();
}

} // namespace vd
