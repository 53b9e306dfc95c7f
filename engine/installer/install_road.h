#pragma once
#include "app/commandline.h"

namespace vd {

// The installation road, from finding the package in our own image onwards. Shows the
// no-package message and ends the process when the image carries none.
void RunInstallationRoad(const CommandLineOptions& options);

} // namespace vd
