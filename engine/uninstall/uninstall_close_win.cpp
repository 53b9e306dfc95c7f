// Programs to close before the removal (the AutoClose list of Uninstall.DAT),
// in two passes: first the windows to close or end, then those whose programs
// the user is asked to close.
#include <windows.h>

#include "app/exit.h"
#include "core/process.h"
#include "core/process_handle.h"
#include "core/win.h"
#include "operations/auto_close.h"
#include "package/languages.h"
#include "package/message_fill.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

constexpr int kMessageCloseProgram = 107;
constexpr int kMessageCaption = 55;
constexpr int kMessageCancelled = 101;
constexpr int kMessageCancelledCaption = 111;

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

const AutoCloseEntry* FirstMatch(const Vector<AutoCloseEntry>& list, HWND window, uint8_t pass) {
    const String windowClass = WindowText(window, true);
    const String title = WindowText(window, false);
    for (int32_t i = 0; i < list.Count(); i++)
        if ((list[i].when & pass) && AutoCloseMatches(list[i], windowClass, title)) return &list[i];
    return nullptr;
}

[[noreturn]] void Cancel(UninstallRun& run) {
    if (!run.automatic)
        run.prompt.Warn(Message(kMessageCancelled), Message(kMessageCancelledCaption));
    ExitWithOutcome(RunOutcome::Cancelled);
}

void AskUntilClosed(UninstallRun& run, HWND window, const AutoCloseEntry& e) {
    String program;
    Utf16FromCodePage(program, e.displayName.CStr(), e.displayName.Length(), kCodePage1252);
    while (IsWindow(window))
        if (!run.prompt.AskRetryCancel(FilledMessage(kMessageCloseProgram, program),
                                       Message(kMessageCaption)))
            Cancel(run);
}

void EndProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    KernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process) EndProcess(process.Get(), 1);
}

void Act(UninstallRun& run, HWND window, const AutoCloseEntry& e) {
    if (e.action == kPostClose || e.action == kPostQuit) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        PostMessageW(window, e.action == kPostClose ? WM_CLOSE : WM_QUIT, 0, 0);
    } else if (e.action == kAskUser) {
        AskUntilClosed(run, window, e);
    } else if (e.action == kEndProcess) {
        EndProcessOf(window);
    }
}

} // namespace

void CloseListedPrograms(UninstallRun& run, uint8_t pass) {
    const Vector<AutoCloseEntry>& list = run.data.autoClose;
    if (list.IsEmpty()) return;
    Vector<void*> windows;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    const DWORD self = GetCurrentProcessId();
    for (int32_t i = 0; i < windows.Count(); i++) {
        HWND window = static_cast<HWND>(windows[i]);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == self || !IsWindow(window)) continue;
        if (const AutoCloseEntry* e = FirstMatch(list, window, pass)) Act(run, window, *e);
    }
}

} // namespace vd
