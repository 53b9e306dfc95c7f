#include "installer/crash_handler.h"

#include "diagnostics/crash_reporter.h"
#include "diagnostics/install_log.h"

namespace vd {

// The end-of-run log step without questions or windows: with InstallErrors now
// not empty the run's block is written, once the installation phase has opened
// the log (before that there is no installation folder to write it to).
void RecordCrashReport(const char* report) {
    String& errors = InstallErrors();
    errors.Append("\r\n\r\nINSTALLER CRASHED!\r\n");
    errors.Append(report);
    if (IsLogBodyOpen()) FinishInstallLog(errors, false);
    DiscardLogBody();
}

bool InstallerCrashHandler(const CrashRecord& record) {
    return ReportCrash(record, &RecordCrashReport);
}

} // namespace vd
