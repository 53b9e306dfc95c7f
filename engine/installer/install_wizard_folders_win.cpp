// The wizard's folder pages and its progress window.
#include "installer/install_wizard.h"

#include "app/exit.h"
#include "installer/install_run.h"
#include "package/languages.h"
#include "package/own_package.h"
#include "ui/background_window.h"
#include "ui/folder_pages.h"

namespace vd {

namespace {

ProgressDialog* g_progress = nullptr;

void CloseOpenProgress() {
    if (g_progress) g_progress->Close();
}

// Confirmed Cancel ends the installation as every other step's Cancel does.
void CancelFromProgress(void* run) {
    CancelInstallation(*static_cast<InstallRun*>(run));
}

int64_t RequiredSpaceOf(const String& folder) {
    return ComputeRequiredSpace(Settings(), folder);
}

} // namespace

PageResult InstallWizard::FolderPage(String& folder) {
    return ShowFolderPage(run_->settings, RequiredSpaceOf, folder) ? PageResult::Next
                                                                   : PageResult::Cancelled;
}

PageResult InstallWizard::StartMenuPage(String& folder) {
    return ShowStartMenuPage(run_->settings, folder) ? PageResult::Next : PageResult::Cancelled;
}

void InstallWizard::OpenProgressWindow() {
    const InstallSettings& s = run_->settings;
    ProgressWindowSetup setup;
    setup.layout = s.Styles.progress;
    setup.pageText = Message(Msg::kInstallingFiles);
    setup.generalTitle = Message(Msg::kGeneralTitle);
    setup.windowTitle = s.WindowTitle;
    setup.prompt = Message(Msg::kPleaseWaitInstalling);
    setup.align = s.ProgressAlign;
    setup.settings = &s;
    setup.owner = BackgroundWindow();
    setup.wholeScreen = setup.owner && s.Has(pf::kFullScreenBackground);
    if (!s.Has(pf::kNoCancel)) {
        setup.onCancel = CancelFromProgress;
        setup.context = run_;
    }
    if (!progress_.Open(setup)) return;
    g_progress = &progress_;
    SetExitHook(ExitStep::CloseProgressWindow, CloseOpenProgress);
    run_->progress.SetView(&progress_);
}

void InstallWizard::RaiseBackgroundWindow() {
    if (HWND window = BackgroundWindow()) SetForegroundWindow(window);
}

void InstallWizard::CloseProgressWindow() {
    if (!progress_.IsOpen()) return;
    run_->progress.SetView(nullptr);
    progress_.Close();
}

} // namespace vd
