/*
 * Closes, asks about or ends the programs whose windows a list entry names. CloseListedWindows
 * first collects all top-level handles and only then acts on them one by one; FirstMatch picks the
 * entry for a window and Act carries it out. The order of the list decides when several entries
 * fit.
 */
#include "operations/auto_close.h"

#include <windows.h>

#include "core/process.h"
#include "core/process_handle.h"
#include "core/vector.h"
#include "core/win.h"

namespace vd {

namespace {

enum CloseAction : uint8_t { kPostClose = 0, kPostQuit = 1, kAskUser = 2, kEndProcess = 3 };

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<Vector<void*>*>(list)->Append(window);
    return TRUE;
}

String WindowText(HWND window, bool className) {
    // Room for 511 characters and the terminator: a longer title is cut, and the cut text is what
    // gets compared.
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

void EndProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    KernelHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process) EndProcess(process.Get(), 1);
}

void Act(HWND window, const AutoCloseEntry& e, AutoCloseAsker& asker) {
    if (e.action == kPostClose || e.action == kPostQuit) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        // Posting returns at once; nothing here waits for the program to close.
        PostMessageW(window, e.action == kPostClose ? WM_CLOSE : WM_QUIT, 0, 0);
    } else if (e.action == kAskUser) {
        asker.AskUntilClosed(window, e);
    } else if (e.action == kEndProcess) {
        EndProcessOf(window);
    }
}

} // namespace

void CloseListedWindows(const Vector<AutoCloseEntry>& list, uint8_t pass, AutoCloseAsker& asker) {
    if (list.IsEmpty()) return;
    Vector<void*> windows;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    const DWORD self = GetCurrentProcessId();
    for (int32_t i = 0; i < windows.Count(); i++) {
        HWND window = static_cast<HWND>(windows[i]);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        // An action can take long or close several windows, so a handle collected earlier may be
        // gone by its turn. Windows of this process are passed over, or an entry could close the
        // running program itself.
        if (pid == self || !IsWindow(window)) continue;
        if (const AutoCloseEntry* e = FirstMatch(list, window, pass)) Act(window, *e, asker);
    }
}

} // namespace vd
