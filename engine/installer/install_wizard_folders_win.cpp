// The wizard's folder pages and its progress window.
#include "installer/install_wizard.h"

namespace vd {

PageResult InstallWizard::FolderPage(String&) {
    return PageResult::NotShown;
}

PageResult InstallWizard::StartMenuPage(String&) {
    return PageResult::NotShown;
}

void InstallWizard::OpenProgressWindow() {}

void InstallWizard::RaiseBackgroundWindow() {}

void InstallWizard::CloseProgressWindow() {}

} // namespace vd
