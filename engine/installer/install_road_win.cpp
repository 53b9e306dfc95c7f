// The installation road: our own package is found and checked, its settings
// decoded and the language chosen; then the install sequence runs.
#include "installer/install_road.h"

#include "installer/error_box.h"
#include "installer/exit.h"
#include "installer/install_sequence.h"
#include "installer/progress.h"
#include "installer/startup.h"
#include "package/languages.h"
#include "operations/variables.h"
#include "package/own_package.h"

namespace vd {

namespace {

String LookupMessage(int number) {
    return Message(number);
}

// The default folder is expanded while the settings are read; the values of
// the product fields read so far are already there.
void ExpandWhileDecoding(String& text) {
    FillVariableStateFromSettings(CurrentVariableState(), Settings());
    ExpandVariables(text);
}

void ShowBlockLoading() {
    Status(29);
}

} // namespace

void RunInstallationRoad() {
    PackageHooks hooks;
    hooks.showFatal = ShowFatalBox;
    hooks.expandVariables = ExpandWhileDecoding;
    hooks.blockLoading = ShowBlockLoading;
    SetPackageHooks(hooks);
    // Captions take message 21 as soon as the table is read.
    SetMessageLookup(LookupMessage);

    LocatePackage(OwnProgramPath());
    ReadPackageHeader();
    DecodeSettingsBlock();
    bool automatic = AutomaticMode();
    DecodeSettings(&automatic, g_options.productName);
    SetAutomaticMode(automatic);
    SetErrorsShownWhenAutomatic(Settings().Has(pf::kErrorsInAutomaticMode));
    if (!ChooseLanguage(automatic)) ExitInstaller(kExitInstaller);
    BuildUninstallerImage();
    RunInstallation();
}

} // namespace vd
