// The decisions of the end of an installation.
#include "installer/completion_rules.h"

namespace vd {

// Turns the package's settings and the state of the run into the decisions that end an
// installation: restart, closing window, starting ticks, launches and outcome. The functions show
// and start nothing; they return values for the caller to act on. PlanSummary is the one that also
// changes the settings it is given.
RestartChoice DecideRestart(const InstallSettings& s, bool automatic) {
    if (!s.Has(pf::kRestartNeeded)) return RestartChoice::None;
    if (automatic && !s.Has(pf::kAskRestartInAutomaticMode)) return RestartChoice::Restart;
    return RestartChoice::Ask;
}

SummaryForm PlanSummary(InstallSettings& s, bool errorsEmpty, bool automatic) {
    if (!errorsEmpty || automatic || s.Has(pf::kNoSummary)) return SummaryForm::Nothing;
    // Must come before the test below: with no programs or document set and no log kept, dropping
    // the offer leads to the information box and not to a summary window without choices.
    if (!s.Has(pf::kAlwaysWriteLog)) s.Set(pf::kOfferViewLog, false);
    bool nothingOffered = s.LaunchApp.IsEmpty() && s.LaunchApp2.IsEmpty() &&
                          s.LaunchDoc.IsEmpty() && !s.Has(pf::kOfferViewLog);
    if (nothingOffered || s.Has(pf::kRestartNeeded)) return SummaryForm::InfoBox;
    return SummaryForm::SummaryWindow;
}

SummaryOffer OfferedChoices(const InstallSettings& s) {
    SummaryOffer offer;
    offer.launchApp = !s.LaunchApp.IsEmpty();
    offer.launchApp2 = !s.LaunchApp2.IsEmpty();
    offer.viewLog = s.Has(pf::kOfferViewLog);
    offer.launchDoc = !s.LaunchDoc.IsEmpty();
    return offer;
}

// A tick needs both the offer and its setting. viewLog stays false, so the log may be offered but
// never starts ticked.
SummaryChoices InitialChoices(const InstallSettings& s) {
    SummaryOffer offer = OfferedChoices(s);
    SummaryChoices c;
    c.launchApp = offer.launchApp && s.Has(pf2::kLaunchAppTicked);
    c.launchApp2 = offer.launchApp2 && s.Has(pf2::kLaunchApp2Ticked);
    c.launchDoc = offer.launchDoc && s.Has(pf2::kLaunchDocTicked);
    return c;
}

bool WritesInstallLog(const InstallSettings& s, bool errorsEmpty) {
    return s.Has(pf::kAlwaysWriteLog) || !errorsEmpty;
}

LaunchPlan PlanLaunches(bool restart, bool errorsEmpty, bool hasRunAfter,
                        const SummaryChoices& choices) {
    LaunchPlan plan;
    // After errors the summary was never shown; nothing of it may start.
    if (restart || !errorsEmpty) return plan;
    plan.runAfter = hasRunAfter;
    plan.launchApp = choices.launchApp;
    plan.launchApp2 = choices.launchApp2;
    plan.viewLog = choices.viewLog;
    plan.launchDoc = choices.launchDoc;
    return plan;
}

// Errors outrank a pending restart: with both, the outcome is Failed.
RunOutcome CompletionOutcome(bool errorsEmpty, bool restartPending) {
    if (!errorsEmpty) return RunOutcome::Failed;
    return restartPending ? RunOutcome::SucceededRestartNeeded : RunOutcome::Succeeded;
}

} // namespace vd
