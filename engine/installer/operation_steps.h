#pragma once
// The sequence steps the engine carries out itself: the master product check,
// the policy for an earlier installation, the components, the shortcuts, the
// registry entries, the file associations and the firewall exceptions. The
// pages and the other steps stay those of SilentSequenceHooks.
#include "installer/install_hooks.h"

namespace vd {

class OperationSteps final : public SilentSequenceHooks {
  public:
    void CheckMasterProduct(InstallRun& run) override;
    bool ApplyExistingInstallPolicy(InstallRun& run) override;
    void CreateShortcuts(InstallRun& run) override;
    void RegisterComServers(InstallRun& run) override;
    void RegisterTypeLibraries(InstallRun& run) override;
    void InstallDrivers(InstallRun& run) override;
    void WriteRegistryEntries(InstallRun& run) override;
    void RegisterFileAssociations(InstallRun& run) override;
    void AddFirewallExceptions(InstallRun& run) override;
};

} // namespace vd
