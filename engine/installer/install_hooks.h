#pragma once
// Where the wizard and the operations of later stages plug into the install
// road: the pages and steps of the sequence and the windows of its end. The
// silent implementations do what the road does without them: pages are not
// shown (a package that asks for a password is then not installed), steps do
// nothing, and the existing installation is read from its uninstall entry.
#include "core/string.h"

namespace vd {

struct InstallRun;
struct SummaryChoices;

// What a wizard page did. NotShown: there is no such page, and the step takes
// its course without it.
enum class PageResult { Next, Cancelled, NotShown };

class SequenceHooks {
  public:
    virtual ~SequenceHooks() = default;
    // The existing installation: the master product, the detection (fills
    // run.existing), and the policy that returns true when the installation goes
    // into the existing folder (the run's installation folder then holds it).
    virtual void CheckMasterProduct(InstallRun& run) = 0;
    virtual void DetectExistingInstall(InstallRun& run) = 0;
    virtual bool ApplyExistingInstallPolicy(InstallRun& run) = 0;

    // The operations after the file loop, in their order.
    virtual void RegisterComServers(InstallRun& run) = 0;
    virtual void RegisterTypeLibraries(InstallRun& run) = 0;
    virtual void InstallDrivers(InstallRun& run) = 0;
    virtual void CreateShortcuts(InstallRun& run) = 0;
    virtual void WriteRegistryEntries(InstallRun& run) = 0;
    virtual void RegisterFileAssociations(InstallRun& run) = 0;
    virtual void AddFirewallExceptions(InstallRun& run) = 0;
};

class SilentSequenceHooks : public SequenceHooks {
  public:
    void CheckMasterProduct(InstallRun&) override {}
    void DetectExistingInstall(InstallRun& run) override;
    bool ApplyExistingInstallPolicy(InstallRun&) override { return false; }
    void RegisterComServers(InstallRun&) override {}
    void RegisterTypeLibraries(InstallRun&) override {}
    void InstallDrivers(InstallRun&) override {}
    void CreateShortcuts(InstallRun&) override {}
    void WriteRegistryEntries(InstallRun&) override {}
    void RegisterFileAssociations(InstallRun&) override {}
    void AddFirewallExceptions(InstallRun&) override {}
};

// The wizard's pages and windows during the sequence.
class WizardPages {
  public:
    virtual ~WizardPages() = default;
    virtual PageResult GreetingPage() = 0;
    virtual PageResult PasswordPage() = 0;
    // `text` as the package holds it, placeholders replaced: UTF-16 after an
    // FF FE or FE FF mark, else narrow.
    virtual PageResult LicensePage(const String& text, bool readme) = 0;
    // The folder page shows `folder` (UTF-16) and leaves the user's choice in it.
    virtual PageResult FolderPage(String& folder) = 0;
    virtual PageResult StartMenuPage(String& folder) = 0;
    virtual void OpenProgressWindow() = 0;
    // The background window to the front again (after programs were closed).
    virtual void RaiseBackgroundWindow() = 0;
};

class SilentWizardPages final : public WizardPages {
  public:
    PageResult GreetingPage() override { return PageResult::NotShown; }
    PageResult PasswordPage() override { return PageResult::NotShown; }
    PageResult LicensePage(const String&, bool) override { return PageResult::NotShown; }
    PageResult FolderPage(String&) override { return PageResult::NotShown; }
    PageResult StartMenuPage(String&) override { return PageResult::NotShown; }
    void OpenProgressWindow() override {}
    void RaiseBackgroundWindow() override {}
};

// The windows of the end of an installation.
class CompletionHooks {
  public:
    virtual ~CompletionHooks() = default;
    // Fills `choices` (starting ticks given); false when closed without OK.
    virtual bool SummaryWindow(SummaryChoices& choices) = 0;
    virtual void CloseProgressWindow() = 0;
};

// Without a summary window the summary counts as closed without OK.
class SilentCompletionHooks final : public CompletionHooks {
  public:
    bool SummaryWindow(SummaryChoices&) override { return false; }
    void CloseProgressWindow() override {}
};

} // namespace vd
