#include "app/exit_codes.h"

namespace vd {

int ExitCodeFor(RunOutcome outcome, bool detailed) {
    if (!detailed) return kExitClassic;
    switch (outcome) {
    case RunOutcome::Succeeded:
        return kExitSuccess;
    case RunOutcome::SucceededRestartNeeded:
        return kExitRestartNeeded;
    case RunOutcome::Cancelled:
        return kExitCancelled;
    case RunOutcome::AnotherRunning:
        return kExitAnotherRunning;
    case RunOutcome::Failed:
        break;
    }
    // Failed, or a value outside the enum, yields 1603.
    return kExitFailed;
}

int UninstallExitCodeFor(RunOutcome outcome, bool detailed) {
    if (detailed) return ExitCodeFor(outcome, true);
    return outcome == RunOutcome::Cancelled ? kExitClassic : kExitUninstalled;
}

} // namespace vd
