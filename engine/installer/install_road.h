#pragma once

namespace vd {

// The installation road, from finding the package in our own image onwards. Shows the
// no-package message and ends the process when the image carries none.
void RunInstallationRoad();

} // namespace vd
