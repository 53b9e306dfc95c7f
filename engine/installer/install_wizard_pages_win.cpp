// The wizard's greeting, password and document pages and its summary window.
#include "installer/install_wizard.h"

#include "installer/completion_rules.h"
#include "installer/install_run.h"
#include "package/languages.h"
#include "ui/wizard_pages.h"

namespace vd {

namespace {

PageResult Result(bool next) {
    return next ? PageResult::Next : PageResult::Cancelled;
}

} // namespace

PageResult InstallWizard::GreetingPage() {
    return Result(
        vd::GreetingPage(run_->settings, Message(Msg::kGeneralTitle), Message(Msg::kGreeting)));
}

PageResult InstallWizard::PasswordPage() {
    return Result(vd::PasswordPage(run_->settings));
}

PageResult InstallWizard::LicensePage(const String& text, bool readme) {
    return Result(DocumentPage(run_->settings, text, readme));
}

bool InstallWizard::SummaryWindow(SummaryChoices& choices) {
    const SummaryOffer offer = OfferedChoices(run_->settings);
    SummaryTicks offered, ticked;
    offered.app = offer.launchApp, offered.app2 = offer.launchApp2;
    offered.log = offer.viewLog, offered.doc = offer.launchDoc;
    ticked.app = choices.launchApp, ticked.app2 = choices.launchApp2;
    ticked.log = choices.viewLog, ticked.doc = choices.launchDoc;
    const bool ok = SummaryPage(run_->settings, offered, ticked);
    choices.launchApp = ticked.app, choices.launchApp2 = ticked.app2;
    choices.viewLog = ticked.log, choices.launchDoc = ticked.doc;
    return ok;
}

} // namespace vd
