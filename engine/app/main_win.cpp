// The composition root: the one file that knows both roads and hands them, with the
// installer's crash handler, to the shell.
#include "app/startup.h"
#include "installer/crash_handler.h"
#include "installer/install_road.h"
#include "uninstall/uninstaller.h"

// The command line comes from the system (GetCommandLineW), not from these arguments.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    static const vd::Roads kRoads = {&vd::RunInstallationRoad, &vd::RunUninstallRoad,
                                     &vd::InstallerCrashHandler};
    vd::RunProgram(instance, kRoads);
}
