#pragma once
// The uninstall road.
#include "uninstall/uninstall_run.h"

namespace vd {

// Removes the product recorded under run.options.uninstallName. True when it
// was removed.
bool RunUninstaller(UninstallRun& run);

// After a successful removal: the uninstall notification and the self-removal batch.
void FinishUninstall(UninstallRun& run);

// The road as the shell runs it for /u: its run, the removal, and when it
// succeeded, the finish.
void RunUninstallRoad(const CommandLineOptions& options);

} // namespace vd
