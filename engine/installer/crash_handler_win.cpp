#include "installer/crash_handler.h"

#include <windows.h>

#include "diagnostics/crash_reporter.h"
#include "diagnostics/install_log.h"
#include "installer/exit.h"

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

// Ends the process here, after either button: passing the exception on after
// "Exit" would only bring the system's own crash window as well. Not through
// ExitInstaller: its steps belong to the thread that crashed, which waits in the filter.
bool InstallerCrashHandler(const CrashRecord& record) {
    ReportCrash(record, &RecordCrashReport);
    TerminateProcess(GetCurrentProcess(), kExitInstaller);
    return true;
}

} // namespace vd
