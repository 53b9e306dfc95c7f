#include "uninstall/uninstaller.h"

namespace vd {

// The uninstall road removes nothing: it reports no removal, so nothing follows.
bool RunUninstaller(UninstallRun&) {
    return false;
}

void FinishUninstall(UninstallRun&) {}

void RunUninstallRoad(const CommandLineOptions& options) {
    UninstallRun run(options);
    if (RunUninstaller(run)) FinishUninstall(run);
}

} // namespace vd
