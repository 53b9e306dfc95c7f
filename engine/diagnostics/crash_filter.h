#pragma once

namespace vd {

// Makes our filter the process's unhandled-exception filter. It passes the exception
// on to the system.
void InstallCrashFilter();

} // namespace vd
