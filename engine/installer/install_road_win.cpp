// The installation road: our own package is found and checked, its settings
// decoded and the language chosen. The install sequence continues from here.
#include "installer/install_road.h"

#include "installer/error_box.h"
#include "installer/exit.h"
#include "installer/startup.h"
#include "package/languages.h"
#include "package/own_package.h"

namespace vd {

namespace {

String LookupMessage(int number) {
    return Message(number);
}

} // namespace

void RunInstallationRoad() {
    PackageHooks hooks;
    hooks.showFatal = ShowFatalBox;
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
}

} // namespace vd
