#pragma once
// The one way the installer ends (Windows). The subsystems that own windows, the log
// and the notification register what must happen on the way out.
#include "app/exit_codes.h"

namespace vd {

enum class ExitStep {
    CloseProgressWindow,     // the progress window, when open
    DestroyBackgroundWindow, // minimize, destroy and forget it
    DiscardLogBody,          // close and drop the log's temporary body
    WaitForNotification,     // wait for the web-notification thread and release it
    RemoveFirewallException, // the one added for the notification
    Count
};
using ExitHook = void (*)();
// Replaces the step's hook; null removes it.
void SetExitHook(ExitStep step, ExitHook hook);

// Runs the steps in order, dispatches what is still queued for the thread in between,
// uninitializes OLE and exits with `code`. Should a step crash, or end the process
// again, the process is terminated at once with the same code.
[[noreturn]] void ExitProgram(int code);

// Whether the package asks for the detailed exit codes; false until a road has read
// that from its package.
void SetDetailedExitCodes(bool detailed);
bool DetailedExitCodes();

// ExitProgram with the code of `outcome` in the form the package asks for.
[[noreturn]] void ExitWithOutcome(RunOutcome outcome);

} // namespace vd
