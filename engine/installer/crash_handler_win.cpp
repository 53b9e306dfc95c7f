#include "installer/crash_handler.h"

#include <windows.h>

#include "app/exit.h"
#include "diagnostics/crash_reporter.h"
#include "installer/completion.h"
#include "installer/install_run.h"

namespace vd {

namespace {

// Process-wide: the handler runs on the reporter's thread, which has no other way
// to reach the run that crashed.
InstallRun* g_watchedRun = nullptr;

void RecordForWatchedRun(const char* report) {
    if (!g_watchedRun) {
        DiscardLogBody();
        return;
    }
    InstallRun& run = *g_watchedRun;
    RecordCrashReport(run.errors, RunLogPath(run), RunLogHeader(run, run.existing.folderFound),
                      report);
}

} // namespace

void WatchRunForCrash(InstallRun* run) {
    g_watchedRun = run;
}

// The end-of-run log step without questions or windows: with InstallErrors now
// not empty the run's block is written, once the installation phase has opened
// the log (before that there is no installation folder to write it to).
void RecordCrashReport(String& errors, const String& logPath, const LogHeaderValues& header,
                       const char* report) {
    errors.Append("\r\n\r\nINSTALLER CRASHED!\r\n");
    errors.Append(report);
    if (IsLogBodyOpen()) FinishInstallLog(logPath, header, errors);
    DiscardLogBody();
}

// Ends the process here, after either button: passing the exception on after
// "Exit" would only bring the system's own crash window as well. Not through
// ExitProgram: its steps belong to the thread that crashed, which waits in the filter.
bool InstallerCrashHandler(const CrashRecord& record) {
    ReportCrash(record, &RecordForWatchedRun);
    TerminateProcess(GetCurrentProcess(),
                     UINT(ExitCodeFor(RunOutcome::Failed, DetailedExitCodes())));
    return true;
}

} // namespace vd
