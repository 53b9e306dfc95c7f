#include "installer/startup.h"

// The command line comes from the system (GetCommandLineW), not from these arguments.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    vd::RunInstaller(instance);
}
