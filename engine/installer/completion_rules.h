#pragma once
// The decisions of the end of an installation, apart from the machine
// (portable): whether to restart, which closing window shows, which choices
// the summary starts with, and what is launched.
#include <stdint.h>

#include "app/exit_codes.h"
#include "installer/completion.h"
#include "package/settings.h"

namespace vd {

enum class RestartChoice { None, Ask, Restart };
// A restart is pending: ask, unless in automatic mode without the package's
// wish to be asked there, which restarts at once.
RestartChoice DecideRestart(const InstallSettings& s, bool automatic);

enum class SummaryForm { Nothing, InfoBox, SummaryWindow };
// The window of a finished installation. Without errors, outside automatic
// mode and unless the package wants no summary: the log offer (pf::kOfferViewLog) is
// dropped when the log is not kept (pf::kAlwaysWriteLog); with nothing to offer, or with a
// restart pending, the information box; otherwise the summary window.
// `s` may lose pf::kOfferViewLog.
SummaryForm PlanSummary(InstallSettings& s, bool errorsEmpty, bool automatic);

// What the summary window offers, and the ticks it starts with.
struct SummaryOffer {
    bool launchApp = false, launchApp2 = false, viewLog = false, launchDoc = false;
};
SummaryOffer OfferedChoices(const InstallSettings& s);
SummaryChoices InitialChoices(const InstallSettings& s);

// Install.LOG is written when the package keeps it or something failed.
bool WritesInstallLog(const InstallSettings& s, bool errorsEmpty);

// After the summary: nothing starts when a restart follows; the /r: program
// only after a clean installation; the rest as chosen.
struct LaunchPlan {
    bool runAfter = false, launchApp = false, launchApp2 = false, viewLog = false,
         launchDoc = false;
};
LaunchPlan PlanLaunches(bool restart, bool errorsEmpty, bool hasRunAfter,
                        const SummaryChoices& choices);

// How a finished installation ended: failed when anything failed, else succeeded,
// with a restart needed when a file waits for it (whether or not we restart).
RunOutcome CompletionOutcome(bool errorsEmpty, bool restartPending);

} // namespace vd
