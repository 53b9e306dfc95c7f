#pragma once
// How a run ended, and the exit code that tells it to whoever started us. Portable.

namespace vd {

enum class RunOutcome {
    Succeeded,
    SucceededRestartNeeded, // a file waits for the restart to be replaced
    Cancelled,              // the user said no
    Failed,                 // an error, a damaged package, a fatal error
    AnotherRunning,         // the single-instance guard is held by another installer
};

// Exit codes of the detailed form; deployment tools know these.
constexpr int kExitSuccess = 0;
constexpr int kExitRestartNeeded = 3010;
constexpr int kExitCancelled = 1602;
constexpr int kExitFailed = 1603;
constexpr int kExitAnotherRunning = 1618;
// The classic form: one code for every end of the install road, which packages built
// before the detailed form depend on. Usage errors and a missing package end with it
// in either form: whether the package asks for the detailed one is not known yet.
constexpr int kExitClassic = 1;
// The uninstall road's classic code, whatever happened.
constexpr int kExitUninstalled = 0;
// Usage asked for with /? is no failure.
constexpr int kExitUsageShown = 0;

int ExitCodeFor(RunOutcome outcome, bool detailed);
// The uninstall road: the classic form ends with 0 unless the user said no.
int UninstallExitCodeFor(RunOutcome outcome, bool detailed);

} // namespace vd
