#include "uninstall/uninstaller.h"

namespace vd {

// Not built yet: nothing is removed, so nothing follows.
bool RunUninstaller(UninstallRun&) {
    return false;
}

void FinishUninstall(UninstallRun&) {}

void RunUninstallRoad(const CommandLineOptions& options) {
    UninstallRun run(options);
    if (RunUninstaller(run)) FinishUninstall(run);
}

} // namespace vd
