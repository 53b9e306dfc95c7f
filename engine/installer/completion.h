#pragma once
// The end of an installation (Windows): the restart marker, Uninstall.DAT, the
// closing batches, the web notification, the restore point, the summary or the
// error question, Install.LOG, the restart or the launches, and the exit.
#include "core/string.h"
#include "records/install_log.h"

namespace vd {

struct InstallRun;

// What the summary window lets the user choose; all false unless it set them.
struct SummaryChoices {
    bool launchApp = false;
    bool launchApp2 = false;
    bool viewLog = false;
    bool launchDoc = false;
};

// The last step of the install sequence. Ends with the outcome CompletionOutcome gives.
[[noreturn]] void CompleteInstallation(InstallRun& run);

// The summary or the error question, then Install.LOG; the choices go to
// run.summary. `errors`: InstallErrors (narrow); `existed`: an earlier
// installation's folder was found.
void ShowSummary(InstallRun& run, const String& errors, bool existed);

// Install.LOG of the run, and the header of its block (`reinstall`: an earlier
// installation's folder was found).
String RunLogPath(const InstallRun& run);
LogHeaderValues RunLogHeader(const InstallRun& run, bool reinstall);

} // namespace vd
