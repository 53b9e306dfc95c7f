#include "app/startup.h"

#include <ole2.h>

#include "app/error_box.h"
#include "app/exit.h"
#include "core/build_info.h"
#include "core/dynfunc.h"
#include "core/fatal.h"
#include "core/own_program.h"
#include "core/privilege.h"
#include "core/win.h"
#include "diagnostics/crash_reporter.h"

namespace vd {

const char kProgramTitle[] = VD_PROGRAM_TITLE;
const char16_t kProgramTitleW[] = u"" VD_PROGRAM_TITLE;

// Process-wide: one module and one pair of icons per process, set before either road.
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

// Asked for, the usage is information, not an error: it says so in its icon and ends
// with success.
[[noreturn]] void ShowRequestedUsage() {
    String usage = FormatUsage(String(), OwnProgramFileName().WStr());
    MessageBoxW(nullptr, W(usage.WStr()), W(kProgramTitleW), MB_OK | MB_ICONINFORMATION);
    ExitProgram(kExitUsageShown);
}

void ParseOwnCommandLine(CommandLineOptions& options) {
    CommandLineResult parsed = ParseCommandLine(U(GetCommandLineW()), String::kMeasure, options);
    if (parsed.error == CommandLineError::UsageRequested) ShowRequestedUsage();
    if (!parsed.Ok()) ShowUsage(parsed.message);
}

[[noreturn]] void ChooseRoad(const Roads& roads, const CommandLineOptions& options) {
    if (options.uninstall) {
        roads.uninstall(options);
        ExitProgram(kExitUninstalled);
    }
    roads.install(options);
    ExitWithOutcome(RunOutcome::Succeeded);
}

} // namespace

void RunProgram(HINSTANCE instance, const Roads& roads) {
    InitCore();
    // Before anything loads a DLL by name: a DLL planted beside a downloaded installer
    // must never run with its rights.
    HardenDllSearch();
    SetAppName(kProgramTitle);
    InstallCrashReporter(roads.crash);
    PrepareCrashReport();
    OleInitialize(nullptr);
    EnableTakeOwnership();
    InstallFatalHandler();
    g_instance = instance;
    g_smallIcon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    g_bigIcon = LoadProgramIcon(SM_CXICON, SM_CYICON);
    // Read once here and handed to the road, which keeps it for the whole run.
    CommandLineOptions options;
    ParseOwnCommandLine(options);
    ChooseRoad(roads, options);
}

} // namespace vd
