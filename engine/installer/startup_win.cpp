#include "installer/startup.h"

#include <ole2.h>

#include "core/build_info.h"
#include "core/dynfunc.h"
#include "core/fatal.h"
#include "core/privilege.h"
#include "core/win.h"
#include "diagnostics/crash_reporter.h"
#include "installer/crash_handler.h"
#include "installer/error_box.h"
#include "installer/exit.h"
#include "installer/install_road.h"
#include "uninstall/uninstaller.h"

namespace vd {

const char kProgramTitle[] = VD_PROGRAM_TITLE;
const char16_t kProgramTitleW[] = u"" VD_PROGRAM_TITLE;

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

[[noreturn]] void ChooseRoad() {
    if (g_options.uninstall) {
        if (RunUninstaller(g_options.uninstallName)) FinishUninstall();
        ExitInstaller(kExitUninstalled);
    }
    RunInstallationRoad();
    ExitInstaller(kExitInstaller);
}

} // namespace

String OwnProgramPath() {
    String path;
    for (DWORD size = MAX_PATH;; size *= 2) {
        path.SetLengthW(int32_t(size));
        DWORD n = GetModuleFileNameW(nullptr, W(path.DataW()), size);
        if (n == 0) return String();
        if (n < size) {
            path.SetLengthW(int32_t(n));
            return path;
        }
        if (size >= 32768) return path;
    }
}

String OwnProgramFileName() {
    String path = OwnProgramPath();
    int32_t cut = path.FindLastAnyW(u"\\/");
    return cut < 0 ? path : path.SubW(cut + 1);
}

void RunInstaller(HINSTANCE instance) {
    InitCore();
    // Before anything loads a DLL by name: a DLL planted beside a downloaded installer
    // must never run with its rights.
    HardenDllSearch();
    SetAppName(kProgramTitle);
    InstallCrashReporter(&InstallerCrashHandler);
    PrepareCrashReport();
    // The option strings (/u, /b1, /b2, /b3) start out empty with g_options.
    OleInitialize(nullptr);
    EnableTakeOwnership();
    InstallFatalHandler();
    g_instance = instance;
    g_smallIcon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    g_bigIcon = LoadProgramIcon(SM_CXICON, SM_CYICON);
    ParseOwnCommandLine();
    ChooseRoad();
}

} // namespace vd
