#pragma once

namespace vd {

// Makes the crash reporter the process's unhandled-exception filter. Until the reporter
// exists the filter only passes the exception on to the system.
void InstallCrashFilter();

} // namespace vd
