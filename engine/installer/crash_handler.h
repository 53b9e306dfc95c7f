#pragma once
// The installer's crash handler (Windows): the standard report and dialog, with
// the report added to the run's InstallErrors and written to Install.LOG first;
// the process then ends with exit code 1.
#include "core/string.h"
#include "diagnostics/crash_report.h"
#include "records/install_log.h"

namespace vd {

struct InstallRun;

bool InstallerCrashHandler(const CrashRecord& record);

// The run a crash reports into, from the start of the install road; without one
// (before it, and on the uninstall road) the report only shows.
void WatchRunForCrash(InstallRun* run);

// What the handler does with the report before the dialog: the report joins
// `errors` (InstallErrors) and, once the installation phase has opened the log
// body, the run's block is written to `logPath`; then the body is dropped.
void RecordCrashReport(String& errors, const String& logPath, const LogHeaderValues& header,
                       const char* report);

} // namespace vd
