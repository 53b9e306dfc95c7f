#pragma once
// The wizard of an interactive installation: its pages during the sequence and
// the windows of the end. The sequence skips the pages in automatic mode.
#include "installer/install_hooks.h"
#include "ui/message_box.h"
#include "ui/progress_dialog.h"

namespace vd {

struct InstallRun;

class InstallWizard final : public WizardPages, public CompletionHooks {
  public:
    // The run is built with the wizard, so the road hands it over once it exists.
    void SetRun(InstallRun& run) { run_ = &run; }

    // The greeting, the password and the documents.
    PageResult GreetingPage() override;
    PageResult PasswordPage() override;
    PageResult LicensePage(const String& text, bool readme) override;
    bool SummaryWindow(SummaryChoices& choices) override;

    // The folders and the progress window.
    PageResult FolderPage(String& folder) override;
    PageResult StartMenuPage(String& folder) override;
    void OpenProgressWindow() override;
    void RaiseBackgroundWindow() override;
    void CloseProgressWindow() override;

  private:
    InstallRun* run_ = nullptr;
    LoadedMessages texts_;
    ProgressDialog progress_{texts_};
};

} // namespace vd
