#pragma once
// The uninstall road's run state: the options read after parsing. The road
// creates it at its start and passes it by reference; nothing else holds it.
#include "app/commandline.h"

namespace vd {

struct UninstallRun {
    explicit UninstallRun(const CommandLineOptions& options) : options(options) {}
    UninstallRun(const UninstallRun&) = delete;
    UninstallRun& operator=(const UninstallRun&) = delete;

    const CommandLineOptions& options; // as parsed; uninstallName names the product
};

} // namespace vd
