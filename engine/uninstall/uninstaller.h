#pragma once
// The uninstall road.
#include "app/commandline.h"
#include "core/string.h"

namespace vd {

// Removes the product recorded under `productName`. True when it was removed.
bool RunUninstaller(const String& productName);

// After a successful removal: the uninstall notification and the self-removal batch.
void FinishUninstall();

// The road as the shell runs it for /u: the removal, and when it succeeded, the finish.
void RunUninstallRoad(const CommandLineOptions& options);

} // namespace vd
