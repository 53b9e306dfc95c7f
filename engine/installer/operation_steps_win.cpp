#include "installer/operation_steps.h"

#include "installer/install_run.h"
#include "operations/components.h"
#include "operations/file_associations.h"
#include "operations/registry_entries.h"

namespace vd {

void OperationSteps::RegisterComServers(InstallRun& run) {
    vd::RegisterComServers(run);
}

void OperationSteps::RegisterTypeLibraries(InstallRun& run) {
    vd::RegisterTypeLibraries(run);
}

void OperationSteps::InstallDrivers(InstallRun& run) {
    vd::InstallDrivers(run);
}

void OperationSteps::WriteRegistryEntries(InstallRun& run) {
    InstallRegistryEntries(run);
}

void OperationSteps::RegisterFileAssociations(InstallRun& run) {
    InstallFileAssociations(run);
}

} // namespace vd
