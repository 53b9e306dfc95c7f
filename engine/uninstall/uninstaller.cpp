#include "uninstall/uninstaller.h"

namespace vd {

// Not built yet: nothing is removed, so nothing follows.
bool RunUninstaller(const String&) {
    return false;
}

void FinishUninstall() {}

void RunUninstallRoad(const CommandLineOptions& options) {
    if (RunUninstaller(options.uninstallName)) FinishUninstall();
}

} // namespace vd
