#include "installer/operation_steps.h"

#include "installer/install_run.h"
#include "operations/components.h"
#include "operations/file_associations.h"
#include "operations/firewall.h"
#include "operations/registry_entries.h"
#include "operations/shortcuts.h"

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

void OperationSteps::CreateShortcuts(InstallRun& run) {
    InstallShortcuts(run);
}

void OperationSteps::WriteRegistryEntries(InstallRun& run) {
    InstallRegistryEntries(run);
}

void OperationSteps::RegisterFileAssociations(InstallRun& run) {
    InstallFileAssociations(run);
}

void OperationSteps::AddFirewallExceptions(InstallRun& run) {
    InstallFirewallRules(run);
}

} // namespace vd
