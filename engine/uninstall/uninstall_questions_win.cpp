// What the uninstaller asks and tells: the confirmation, the support offer,
// and at the end the failure report, the completion message and the restart.
#include <windows.h>

#include "app/exit.h"
#include "core/process.h"
#include "core/shell.h"
#include "package/languages.h"
#include "package/message_fill.h"
#include "ui/wizard_pages.h"
#include "uninstall/support_offer.h"
#include "uninstall/uninstall_steps.h"

namespace vd {

namespace {

// The one result of SupportOfferDialog that counts as acceptance; with any other the removal goes
// on.
constexpr int kSupportOfferTaken = 1001;
// Planned, application, installation.
constexpr uint32_t kRestartReason = 0x80040002;

void Restart() {
    EndSession(int(SessionEnd::Restart), 0, kRestartReason);
}

} // namespace

// Returns only when the removal may go on: at once in automatic mode, otherwise after a yes. A
// "no" ends the process here, so Prepare has no result to test.
void ConfirmUninstall(UninstallRun& run) {
    if (run.automatic) return;
    if (!run.prompt.AskYesNo(Message(Msg::kConfirmRemoval), Message(Msg::kUninstallProduct), true))
        ExitWithOutcome(RunOutcome::Cancelled);
}

bool TakeSupportOffer(UninstallRun& run) {
    const String& offer = run.entry.supportOffer;
    if (run.automatic || !IsSupportOfferAddress(offer)) return false;
    if (SupportOfferDialog() != kSupportOfferTaken) return false;
    // Trimming works on a copy, so the entry keeps its text as stored.
    String address(offer);
    address.TrimW();
    ShellExecuteFileW(address, String(), String(), String(u"open"), SW_SHOWNORMAL);
    return true;
}

// Errors cut this short: after a failed removal there is no completion message, no restart and no
// follow-up program, and in automatic mode not even the warning.
void ReportOutcome(UninstallRun& run) {
    if (!run.errors.IsEmpty()) {
        if (!run.automatic)
            run.prompt.Warn(FilledMessage(Msg::kPartsNotRemoved, run.errors),
                            Message(Msg::kSetupTitle));
        return;
    }
    if (!run.automatic && run.entry.Has2(uf::kCompletionMessage2))
        run.prompt.Inform(Message(Msg::kProductRemoved), Message(Msg::kUninstallComplete));
    if (run.restartNeeded) {
        // Automatic mode restarts without asking, since nobody is there to answer.
        if (run.automatic)
            Restart();
        else if (run.prompt.AskYesNo(Message(Msg::kRestartToFinishRemoval),
                                     Message(Msg::kSetupTitle), true))
            Restart();
    }
    // Reached after a declined restart too.
    if (!run.options.runAfter.IsEmpty())
        StartProgramW(run.options.runAfter, StartFlags::kProgramFolder, String());
}

} // namespace vd
