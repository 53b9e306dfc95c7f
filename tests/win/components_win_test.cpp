// The driver and Windows Installer steps with the system's functions standing
// in for what a real machine may answer (a copy without a path, an unsigned
// package, a restart asked for, a library that is missing): the log line,
// the failure summary, the restart flag and the record for removal of each.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/dynfunc.h"
#include "operations/components.h"
#include "operations/install_state.h"
#include "package/file_record.h"
#include "records/install_log.h"
#include "test_strings.h"

using namespace vd;

namespace {

// What the stand-ins answer in the case at hand.
struct Answers {
    BOOL copied = FALSE;
    DWORD error = 0;
    const wchar_t* installed = nullptr;
    UINT msi = 0;
} g_answers;

BOOL WINAPI CopyOemInf(PCWSTR, PCWSTR, DWORD, DWORD, PWSTR dest, DWORD size, PDWORD, PWSTR*) {
    lstrcpynW(dest, g_answers.installed ? g_answers.installed : L"", int(size));
    SetLastError(g_answers.error);
    return g_answers.copied;
}

UINT WINAPI InstallProduct(LPCWSTR, LPCWSTR) {
    return g_answers.msi;
}

void* Address(auto* fn) {
    return reinterpret_cast<void*>(fn);
}

// One run of its own for each case, its log lines in a string.
struct StepRun {
    StepRun() : state(settings, followUps) { AttachLogBody(&writer); }
    ~StepRun() { AttachLogBody(nullptr); }
    std::string Log() const { return BytesOf(body); }

    InstallSettings settings;
    SilentFileFollowUps followUps;
    InstallState state;
    String body;
    StringWriter writer{body};
};

class Components : public ::testing::Test {
  protected:
    void TearDown() override {
        ResetSystemFunctionForTest("setupapi.dll", "SetupCopyOEMInfW");
        ResetSystemFunctionForTest("msi.dll", "MsiInstallProductW");
        ResetSystemFunctionForTest("msi.dll", "MsiSetInternalUI");
    }
};

TEST_F(Components, DriverStoreAnswers) {
    struct {
        const char* what;
        Answers answers;
        std::string log, inf;
    } cases[] = {
        {"copied", {TRUE, 0, L"C:\\windows\\inf\\oem7.inf"},
         "OK\r\nFinal driver location: C:\\windows\\inf\\oem7.inf\r\n",
         "C:\\windows\\inf\\oem7.inf\r\n"},
        {"copied, no path told", {TRUE, 0, nullptr}, "OK, but resulting filepath is unknown\r\n", ""},
        {"unsigned, the system has no words", {FALSE, 0xE000022F, nullptr},
         "FAILED!  Code 0xE000022F: The INF does not contain digital signature information.\r\n",
         ""},
    };
    SetSystemFunctionForTest("setupapi.dll", "SetupCopyOEMInfW", Address(&CopyOemInf));
    for (const auto& c : cases) {
        g_answers = c.answers;
        StepRun run;
        run.state.files.drivers.Append(String(u"C:\\P\\d.inf"));
        InstallDrivers(run.state);
        EXPECT_EQ(run.Log(), "\r\nInstalling driver \"C:\\P\\d.inf\"..." + c.log) << c.what;
        EXPECT_EQ(BytesOf(run.state.uninstallData.inf), c.inf) << c.what;
        EXPECT_EQ(BytesOf(run.state.errors), "") << c.what;
    }

    SetSystemFunctionForTest("setupapi.dll", "SetupCopyOEMInfW", nullptr);
    StepRun run;
    run.state.files.drivers.Append(String(u"C:\\P\\d.inf"));
    InstallDrivers(run.state);
    EXPECT_EQ(run.Log(), "Cannot install INF files...unable to link to SetupCopyOEMInf()\r\n");
}

TEST_F(Components, WindowsInstallerAnswers) {
    struct {
        const char* what;
        UINT code;
        bool present, removable;
        std::string result; // after the report's start
        bool recorded, failed, restart;
    } cases[] = {
        {"installed", 0, true, true, "OK\r\n", true, false, false},
        {"installed, kept at removal", 0, true, false, "OK\r\n", false, false, false},
        {"installed, restart to finish", 3010, true, true, "OK\r\n", true, false, true},
        {"failed", 1603, true, true, "FAILED code 1603: ", false, true, false},
        {"no Windows Installer", 0, false, true, "FAILED code 120: ", false, true, false},
    };
    SetSystemFunctionForTest("msi.dll", "MsiSetInternalUI", nullptr);
    for (const auto& c : cases) {
        g_answers.msi = c.code;
        SetSystemFunctionForTest("msi.dll", "MsiInstallProductW",
                                 c.present ? Address(&InstallProduct) : nullptr);
        StepRun run;
        FileRecord record;
        record.kind = uint32_t(FileKind::MsiPackage);
        record.flags = c.removable ? kRecordRemoveMsiPackage : 0;
        record.msiLevel = 4;
        InstallMsiPackage(run.state, String(u"C:\\P\\r.msi"), record, nullptr);
        const std::string report = "Installing MSI package \"C:\\P\\r.msi\"..." + c.result;
        EXPECT_EQ(run.Log().substr(0, report.size()), report) << c.what;
        EXPECT_EQ(BytesOf(run.state.uninstallData.msi), c.recorded ? "\"C:\\P\\r.msi\",4\r\n" : "")
            << c.what;
        EXPECT_EQ(BytesOf(run.state.errors).substr(0, report.size()), c.failed ? report : "")
            << c.what;
        EXPECT_EQ(run.settings.Has(pf::kRestartNeeded), c.restart) << c.what;
    }
}

} // namespace
