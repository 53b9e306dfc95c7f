// Running a batch through the real command processor: where it runs, what
// reaches the log, and each failure with its message.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/fatal.h"
#include "core/file.h"
#include "core/paths.h"
#include "core/sysfolders.h"
#include "core/tempfile.h"
#include "operations/batch_run.h"
#include "records/install_log.h"
#include "test_strings.h"

using vd::String;

namespace {

class Host final : public vd::BatchHost {
  public:
    const vd::VariableState& Variables() override { return values; }
    bool Automatic() override { return false; }
    void ShowError(const String& text) override { shown += Utf8(text); }

    vd::VariableState values;
    std::string shown;
};

std::string Narrow(const String& wide) {
    return Utf8(wide);
}

class BatchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        vd::InitCore();
        vd::AttachLogBody(&writer_);
        temp_ = vd::TempFolder();
        vd::RemoveTrailingBackslashW(temp_);
        folder_ = vd::JoinPathW(temp_, String::FormattedW(u"vd-batch-%u", GetCurrentProcessId()));
        host_.values.installDir = folder_;
    }
    void TearDown() override {
        vd::AttachLogBody(nullptr);
        for (const char16_t* name : {u"SETUPBAT.BAT", u"cs_batch.log", u"ran.txt"}) {
            String path = vd::JoinPathW(folder_, String(name));
            RemoveDirectoryW(reinterpret_cast<const wchar_t*>(path.WStr()));
            DeleteFileW(reinterpret_cast<const wchar_t*>(path.WStr()));
        }
        RemoveDirectoryW(reinterpret_cast<const wchar_t*>(folder_.WStr()));
    }
    std::string Log() const { return BytesOf(body_); }
    void MakeFolder(const char16_t* below = nullptr) {
        CreateDirectoryW(reinterpret_cast<const wchar_t*>(folder_.WStr()), nullptr);
        if (!below) return;
        String path = vd::JoinPathW(folder_, String(below));
        CreateDirectoryW(reinterpret_cast<const wchar_t*>(path.WStr()), nullptr);
    }
    bool Exists(const char16_t* name) const {
        return vd::FileExists(vd::JoinPathW(folder_, String(name)).WStr());
    }

    String body_;
    vd::StringWriter writer_{body_};
    String temp_, folder_;
    Host host_;
};

TEST_F(BatchRun, WithoutTheInstallationFolderItRunsInTheTemporaryFolder) {
    ASSERT_TRUE(vd::RunBatch(host_, String("cd\r\necho done\r\n"), true, "Upgrade Batch"));
    EXPECT_EQ(Log(), "\r\nRunning Upgrade Batch...\r\n" + Narrow(temp_) + "\r\ndone\r\n\r\n");
    EXPECT_FALSE(vd::FileExists(vd::JoinPathW(temp_, String(u"SETUPBAT.BAT")).WStr()));
    EXPECT_FALSE(vd::FileExists(vd::JoinPathW(temp_, String(u"cs_batch.log")).WStr()));
}

TEST_F(BatchRun, InTheInstallationFolderWithoutTitleNothingIsLogged) {
    MakeFolder();
    ASSERT_TRUE(vd::RunBatch(host_, String("cd > ran.txt\r\n"), true, nullptr));
    EXPECT_EQ(Log(), "");
    String ran;
    ASSERT_EQ(vd::ReadWholeFile(vd::JoinPathW(folder_, String(u"ran.txt")).WStr(), ran), vd::kFileOk);
    EXPECT_EQ(BytesOf(ran), Narrow(folder_) + "\r\n");
    EXPECT_FALSE(Exists(u"SETUPBAT.BAT"));
    // Only blanks: nothing runs and nothing is logged.
    EXPECT_TRUE(vd::RunBatch(host_, String(" \r\n\t"), true, "Reinstall Batch"));
    EXPECT_EQ(Log(), "");
}

TEST_F(BatchRun, ABatchThatCannotBeWrittenIsReportedAndShown) {
    MakeFolder(u"SETUPBAT.BAT"); // a folder where the file would go
    EXPECT_FALSE(vd::RunBatch(host_, String("echo x\r\n"), true, "Reinstall Batch"));
    const std::string path = Narrow(vd::JoinPathW(folder_, String(u"SETUPBAT.BAT")));
    const std::string start = "Unable to create batch file \"" + path + "\".\r\n\r\n";
    EXPECT_EQ(host_.shown.substr(0, start.size()), start);
    EXPECT_GT(host_.shown.size(), start.size()); // the system's reason follows
    EXPECT_EQ(Log(), "\r\nRunning Reinstall Batch...\r\n" + host_.shown + "\r\n");
}

TEST_F(BatchRun, WithoutCaptureFileTheBatchStillRuns) {
    MakeFolder(u"cs_batch.log");
    EXPECT_TRUE(vd::RunBatch(host_, String("echo x > ran.txt\r\n"), true, "Upgrade Batch"));
    const std::string start =
        "\r\nRunning Upgrade Batch...\r\nFailed to create batch output capture file.  ";
    const std::string log = Log();
    EXPECT_EQ(log.substr(0, start.size()), start);
    // The file error's text, then the line's end; no output is copied.
    EXPECT_GT(log.size(), start.size() + 2);
    EXPECT_EQ(log.find("\r\n", start.size()), log.size() - 2) << log;
    EXPECT_TRUE(Exists(u"ran.txt"));
}

TEST_F(BatchRun, TheCommandProcessorComesFromComSpec) {
    wchar_t saved[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ComSpec", saved, MAX_PATH);
    const String system = vd::JoinPathW(vd::SystemFolder(), String(u"cmd.exe"));
    struct Case {
        const wchar_t* comspec; // null: unset
        std::string found;
    } cases[] = {
        {L"C:\\tools\\shell.exe", "C:\\tools\\shell.exe"},
        {nullptr, Narrow(system)},
        {L"  ", Narrow(system)},
    };
    for (const Case& c : cases) {
        SetEnvironmentVariableW(L"ComSpec", c.comspec);
        EXPECT_EQ(Narrow(vd::FindCommandProcessor()), c.found);
    }
    SetEnvironmentVariableW(L"ComSpec", L"C:\\nowhere\\cmd.exe");
    EXPECT_FALSE(vd::RunBatch(host_, String("echo x\r\n"), true, "Upgrade Batch"));
    EXPECT_EQ(Log(), "\r\nRunning Upgrade Batch...\r\nThe CLI C:\\nowhere\\cmd.exe does not exist!\r\n");
    SetEnvironmentVariableW(L"ComSpec", saved);
}

} // namespace
