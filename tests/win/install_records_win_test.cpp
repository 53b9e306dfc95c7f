// Install.LOG and Uninstall.DAT on a real file system: the log body file, an
// old log converted before a new block, write failures, and the data file
// written and loaded back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/file.h"
#include "core/paths.h"
#include "core/win.h"
#include "installer/crash_handler.h"
#include "package/own_package.h"
#include "records/install_log.h"
#include "records/uninstall_data.h"
#include "test_strings.h"

using namespace vd;

namespace {

// Returns the raw bytes so that tests can check the encoding. A failed read is recorded, but the
// test goes on with whatever was read.
std::string ReadAll(const String& path) {
    String content;
    EXPECT_EQ(ReadWholeFile(path.WStr(), content), kFileOk);
    return BytesOf(content);
}

// The size is compared first, because the subtraction would wrap around for a text shorter than
// the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An installation folder of its own with an uninstall sub-folder, as the
// install sequence leaves it.
class InstallRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = TempFolder();
        folder_.Append(String::FormattedW(u"vdrecords-%lu-%d", GetCurrentProcessId(), ++counter_));
        String uninst = folder_;
        uninst.AppendW(u"\\uninst");
        ASSERT_TRUE(CreateDirectoryW(W(folder_.WStr()), nullptr));
        ASSERT_TRUE(CreateDirectoryW(W(uninst.WStr()), nullptr));
        uninst_ = uninst;
    }
    void TearDown() override {
        // The log body belongs to the process and not to the fixture, so one left open would carry
        // over into the next test.
        DiscardLogBody();
        // RemoveDirectoryW takes only empty folders, so a test that writes another file here must
        // add its name or remove it itself. The inner folder has to go before the outer one.
        for (const char16_t* name : {u"\\uninst\\Install.LOG", u"\\uninst\\Uninstall.DAT"}) {
            String path = folder_;
            path.AppendW(name);
            DeleteFileW(W(path.WStr()));
        }
        String uninst = folder_;
        uninst.AppendW(u"\\uninst");
        RemoveDirectoryW(W(uninst.WStr()));
        RemoveDirectoryW(W(folder_.WStr()));
    }

    // What the run's variables give the log's header.
    LogHeaderValues Run(bool reinstall) const {
        // The product name set here appears in the first line of a new log, which the tests
        // compare literally.
        LogHeaderValues run;
        run.productName = String(u"Records Test");
        run.installDir = folder_;
        run.version = String(u"1.0");
        run.reinstall = reinstall;
        return run;
    }
    String LogPath() const { return InstallLogPath(uninst_); }
    String DataPath() const { return UninstallDataPath(uninst_); }

    String folder_, uninst_;
    UninstallData data_;
    // Shared by all fixture objects so that each test gets a folder name of its own.
    static int counter_;
};
int InstallRecords::counter_ = 0;

TEST_F(InstallRecords, LogBodyLivesInTheTemporaryFolderUntilDiscarded) {
    // Text logged while no body is open is dropped; the check further down makes sure it doesn't
    // reach the log.
    LogText("before the body opens\r\n");
    ASSERT_TRUE(OpenLogBody());
    // Taken now because the path is needed after the body is discarded, to see that its file is
    // gone.
    String body = LogBodyPath();
    EXPECT_EQ(U16(body).rfind(U16(TempFolder()), 0), 0u);
    // One narrow and one wide text go into the same body. The byte E9 must come out as C3 A9 and
    // U+03A9 as CE A9, both UTF-8.
    LogText("caf\xE9\r\n");
    LogTextW(u"\u03A9\r\n");
    ASSERT_TRUE(FinishInstallLog(LogPath(), Run(false), String()));
    std::string log = ReadAll(LogPath());
    // A search from the end limited to position 0 is a test for the beginning. A new log starts
    // with the three-byte UTF-8 mark.
    EXPECT_EQ(log.rfind("\xEF\xBB\xBFInstallation log for: Records Test\r\n", 0), 0u);
    EXPECT_EQ(log.find("before the body opens"), std::string::npos);
    EXPECT_NE(log.find("\r\n\r\ncaf\xC3\xA9\r\n\xCE\xA9\r\n\r\n"), std::string::npos);

    DiscardLogBody();
    EXPECT_FALSE(IsLogBodyOpen());
    EXPECT_EQ(GetFileAttributesW(W(body.WStr())), INVALID_FILE_ATTRIBUTES);
}

TEST_F(InstallRecords, OldLogIsConvertedThenAppendedTo) {
    String path = LogPath();
    // An old log has no mark and holds single-byte text. Before the new block is added it gets the
    // mark, and its E9 becomes C3 A9.
    ASSERT_EQ(WriteWholeFile(path.WStr(), "old run \xE9\r\n", String::kMeasure), kFileOk);
    ASSERT_TRUE(OpenLogBody());
    LogText("second run\r\n");
    ASSERT_TRUE(FinishInstallLog(path, Run(true), String("Unable to write \xE9.txt\r\n\r\n")));
    std::string log = ReadAll(path);
    EXPECT_EQ(log.rfind("\xEF\xBB\xBFold run \xC3\xA9\r\n\r\n\r\n****", 0), 0u);
    EXPECT_TRUE(EndsWith(log, "second run\r\n\r\n*** FAILURE SUMMARY ***\r\n"
                              "Unable to write \xC3\xA9.txt\r\n\r\n"));

    // A log that already has the mark is only appended to.
    size_t before = log.size();
    // The body is still open after the first call, so the log can be finished a second time
    // without opening it again.
    ASSERT_TRUE(FinishInstallLog(path, Run(false), String()));
    std::string again = ReadAll(path);
    EXPECT_EQ(again.compare(0, before, log), 0);
    // Starting at 3 skips the mark at the beginning; a second one would mean the log had been
    // converted twice.
    EXPECT_EQ(again.find("\xEF\xBB\xBF", 3), std::string::npos);
}

TEST_F(InstallRecords, LogThatCannotBeOpenedReportsFalse) {
    String missing = JoinPathW(folder_, String(u"missing\\folder"));
    EXPECT_FALSE(FinishInstallLog(InstallLogPath(missing), Run(false), String()));
}

TEST_F(InstallRecords, WriteFailureCarriesTheSystemText) {
    SetLastError(ERROR_ACCESS_DENIED);
    String errorsText;
    ReportWriteFailure(errorsText, String(u"C:\\App\\x.dll"));
    // Set again, since the report takes its text from the last error and the first call may have
    // changed it.
    SetLastError(ERROR_ACCESS_DENIED);
    // The leading bar marks the narrow text as UTF-8 and is not part of the path. C3 A9 therefore
    // appears as the single byte E9 in the report.
    ReportWriteFailureNarrow(errorsText, String("|C:\\\xC3\xA9.dll"));
    std::string errors = BytesOf(errorsText);
    // Message 31 (none here, there is no package), a blank, the path, the
    // system's own text of the error, a blank line.
    ASSERT_EQ(errors.rfind(" C:\\App\\x.dll\r\n", 0), 0u);
    // The system's text depends on its language, so only its place is checked: after the first
    // line break and before the first blank line.
    size_t textStart = errors.find("\r\n") + 2, textEnd = errors.find("\r\n\r\n");
    EXPECT_GT(textEnd, textStart);
    // Adding 4 skips the blank line's two line breaks. The next 11 bytes are the second report's
    // blank, path and line break.
    EXPECT_EQ(errors.substr(textEnd + 4, 11), " C:\\\xE9.dll\r\n");
    EXPECT_TRUE(EndsWith(errors, "\r\n\r\n"));
}

TEST_F(InstallRecords, UninstallDataWrittenAndLoaded) {
    UninstallData& data = data_;
    // The wide path holds a letter outside ASCII, so its line is written as UTF-8 behind a bar.
    // The plain folder line below gets only its ~ mark.
    EXPECT_TRUE(data.RecordRemovalW(String(u"C:\\Apps\\\u00DCber\\a.exe"), kRemoveFile));
    EXPECT_TRUE(data.RecordRemoval(String("C:\\Apps"), kRemoveFolder));
    data.registry2.Append("HKLM\\Software\\V\r\n");
    // The package's own records are taken at writing.
    InstallSettings settings;
    settings.WindowTitle = String(u"Records Test Setup");
    settings.AutoCloseList.Append().windowClass = String("RecordsWnd");
    settings.AutoCloseList.Last().when = kAutoCloseInstall | kAutoCloseUninstall;
    ASSERT_TRUE(WriteUninstallData(DataPath(), data, settings));
    std::string text = ReadAll(DataPath());
    // The literal is split after 9C because the letters b and e are hexadecimal digits and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(text.rfind("|C:\\Apps\\\xC3\x9C"
                         "ber\\a.exe\r\n~C:\\Apps\r\n\r\n\r\n[Strings]\r\n",
                         0),
              0u);

    // Emptied first, so that everything checked below must have come from the file.
    data.Clear();
    ASSERT_EQ(LoadUninstallData(DataPath(), data), kFileOk);
    ASSERT_EQ(data.removalLines.Count(), 2);
    EXPECT_EQ(BytesOf(data.removalLines[1]), "~C:\\Apps");
    EXPECT_EQ(BytesOf(data.registry2), "HKLM\\Software\\V\r\n");
    EXPECT_EQ(U16(data.windowTitle), u"Records Test Setup");
    ASSERT_EQ(data.autoClose.Count(), 1);
    EXPECT_EQ(BytesOf(data.autoClose[0].windowClass), "RecordsWnd");
    EXPECT_TRUE(data.loaded);

    String missing = folder_;
    missing.AppendW(u"\\nothing\\Uninstall.DAT");
    EXPECT_NE(LoadUninstallData(missing, data_), kFileOk);
}

} // namespace

// The installer's crash handler: the report joins InstallErrors and ends the
// run's block in Install.LOG as its failure summary; the body is dropped.
TEST_F(InstallRecords, CrashReportEndsTheLogAsItsFailureSummary) {
    const std::string report = "Exception: Illegal memory access.\r\n\r\nCall Stack:\r\n";
    ASSERT_TRUE(OpenLogBody());
    LogText("Copying\r\n");
    String errors;
    RecordCrashReport(errors, LogPath(), Run(false), report.c_str());
    // The crash path discards the body itself; the test doesn't do it.
    EXPECT_FALSE(IsLogBodyOpen());
    EXPECT_EQ(BytesOf(errors), "\r\n\r\nINSTALLER CRASHED!\r\n" + report);
    // The same text must stand in the log as in the errors, after the lines logged before the
    // crash, with nothing following it.
    EXPECT_TRUE(EndsWith(
        ReadAll(LogPath()),
        "Copying\r\n\r\n*** FAILURE SUMMARY ***\r\n\r\n\r\nINSTALLER CRASHED!\r\n" + report));
}
