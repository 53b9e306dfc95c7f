#pragma once
// The installer's crash handler (Windows): the standard report and dialog, with
// the report added to InstallErrors and written to Install.LOG first; the process
// then ends with exit code 1.
#include "diagnostics/crash_report.h"

namespace vd {

bool InstallerCrashHandler(const CrashRecord& record);

// What it does with the report before the dialog.
void RecordCrashReport(const char* report);

} // namespace vd
