// The wizard's greeting, password and document pages and its summary window.
#include "installer/install_wizard.h"

namespace vd {

PageResult InstallWizard::GreetingPage() {
    return PageResult::NotShown;
}

PageResult InstallWizard::PasswordPage() {
    return PageResult::NotShown;
}

PageResult InstallWizard::LicensePage(const String&, bool) {
    return PageResult::NotShown;
}

bool InstallWizard::SummaryWindow(SummaryChoices&) {
    return false;
}

} // namespace vd
