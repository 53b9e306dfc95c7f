#include "app/startup.h"

#include <ole2.h>

#include "app/error_box.h"
#include "app/exit.h"
#include "core/dynfunc.h"
#include "core/fatal.h"
#include "core/privilege.h"
#include "core/win.h"
#include "diagnostics/crash_filter.h"

namespace vd {

const char kProgramTitle[] = "Veldrane Setup";
const char16_t kProgramTitleW[] = u"Veldrane Setup";

CommandLineOptions g_options;
HINSTANCE g_instance = nullptr;
HICON g_smallIcon = nullptr;
HICON g_bigIcon = nullptr;

namespace {

constexpr int kProgramIcon = 1;

// Lets the installer take over files whose owner locked us out; failure is no reason
// to stop, so nothing is reported.
void EnableTakeOwnership() {
    SetPrivilege("SeTakeOwnershipPrivilege", true);
}

HICON LoadProgramIcon(int cxMetric, int cyMetric) {
    return static_cast<HICON>(LoadImageW(g_instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                         GetSystemMetrics(cxMetric), GetSystemMetrics(cyMetric),
                                         0));
}

void ParseOwnCommandLine() {
    CommandLineResult parsed = ParseCommandLine(U(GetCommandLineW()), String::kMeasure, g_options);
    if (!parsed.Ok()) ShowUsage(parsed.message);
    SetAutomaticMode(g_options.automatic);
}

[[noreturn]] void ChooseRoad(const Roads& roads) {
    if (g_options.uninstall) {
        roads.uninstall(g_options);
        ExitProgram(kExitUninstalled);
    }
    roads.install(g_options);
    ExitProgram(kExitInstaller);
}

} // namespace

void RunProgram(HINSTANCE instance, const Roads& roads) {
    InitCore();
    // Before anything loads a DLL by name: a DLL planted beside a downloaded installer
    // must never run with its rights.
    HardenDllSearch();
    SetAppName(kProgramTitle);
    InstallCrashFilter();
    // The option strings (/u, /b1, /b2, /b3) start out empty with g_options.
    OleInitialize(nullptr);
    EnableTakeOwnership();
    InstallFatalHandler();
    g_instance = instance;
    g_smallIcon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    g_bigIcon = LoadProgramIcon(SM_CXICON, SM_CYICON);
    ParseOwnCommandLine();
    ChooseRoad(roads);
}

} // namespace vd
