#include "app/exit.h"

#include <windows.h>
#include <ole2.h>

namespace vd {

namespace {

// Process-wide: the exit path is reached from the fatal handler too, outside any
// run, and must know what to close and whether it already runs.
ExitHook g_hooks[int(ExitStep::Count)] = {};
int g_exitCode = kExitClassic;
bool g_exiting = false;
// Process-wide with them: the fatal path ends the process from any layer and must
// still answer in the form the package asked for.
bool g_detailed = false;

[[noreturn]] void TerminateNow(int code) {
    TerminateProcess(GetCurrentProcess(), UINT(code));
    ExitProcess(UINT(code)); // not reached; keeps the promise never to return
}

// While we are on the way out no crash is worth a report: end with the code we meant.
LONG WINAPI TerminateOnException(EXCEPTION_POINTERS*) {
    TerminateNow(g_exitCode);
}

void RunHook(ExitStep step) {
    if (ExitHook hook = g_hooks[int(step)]) hook();
}

void DispatchQueuedMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

void SetExitHook(ExitStep step, ExitHook hook) {
    if (step < ExitStep::Count) g_hooks[int(step)] = hook;
}

void SetDetailedExitCodes(bool detailed) {
    g_detailed = detailed;
}

bool DetailedExitCodes() {
    return g_detailed;
}

void ExitWithOutcome(RunOutcome outcome) {
    ExitProgram(ExitCodeFor(outcome, g_detailed));
}

void ExitProgram(int code) {
    // A step that ends the process again (a fatal error while closing the log, say)
    // must not run the steps a second time.
    if (g_exiting) TerminateNow(g_exitCode);
    g_exiting = true;
    g_exitCode = code;
    SetUnhandledExceptionFilter(&TerminateOnException);
    RunHook(ExitStep::CloseProgressWindow);
    RunHook(ExitStep::DestroyBackgroundWindow);
    DispatchQueuedMessages();
    RunHook(ExitStep::DiscardLogBody);
    RunHook(ExitStep::WaitForNotification);
    RunHook(ExitStep::RemoveFirewallException);
    OleUninitialize();
    ExitProcess(UINT(code));
}

} // namespace vd
