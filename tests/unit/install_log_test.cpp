// The install log: line conversions, the date format, the header, a run's
// block with and without failures, and the conversion of an old log.
#include <gtest/gtest.h>

#include <string>

#include "core/build_info.h"
#include "records/install_log.h"
#include "test_strings.h"

using vd::String;

namespace {

// The UTF-8 byte order mark, expected at the start of a new or converted log.
const std::string kBom = "\xEF\xBB\xBF";

// Routes the log lines into a string for one test.
class LogCapture : public ::testing::Test {
  protected:
    // The log functions write to whichever body was attached last, which is state shared between
    // tests. TearDown must detach it, because the writer is destroyed with the fixture and a later
    // log call would reach a dead object.
    void SetUp() override { vd::AttachLogBody(&writer_); }
    void TearDown() override { vd::AttachLogBody(nullptr); }
    std::string Body() const { return BytesOf(body_); }

    // Declared before writer_, since members are initialised in declaration order and the writer
    // is built on this string.
    String body_;
    vd::StringWriter writer_{body_};
};

TEST_F(LogCapture, EachOperationConvertsToUtf8) {
    // Narrow text is read as Windows-1252: E9 becomes U+00E9, written C3 A9, and 80 becomes the
    // euro sign, written E2 82 AC.
    vd::LogText("caf\xE9 \x80\r\n");
    // Text that is already UTF-8 gets encoded a second time: C3 and A9 are taken as two characters
    // and come out as C3 83 C2 A9. Such bytes belong in LogBytes.
    vd::LogText("\xC3\xA9\r\n"); // UTF-8 bytes read as Windows-1252
    vd::LogFormat("%d of %s\r\n", 3, "f\xFCnf");
    // The null pointer ends the argument list.
    vd::LogConcat("a", "\xB0", "c\r\n", nullptr);
    // D800 is half of a surrogate pair with no partner, so it is written as "?".
    vd::LogTextW(u"\u03A9 \xD800!\r\n");
    // This character takes two UTF-16 units, which must be joined before encoding to give the four
    // bytes F0 9F 98 80.
    vd::LogTextW(String(u"\U0001F600\r\n"));
    vd::LogFormatW(u"%s=%d\r\n", u"\u00E9t\u00E9", 7);
    vd::LogConcatW(u"x", u"\u2713", u"\r\n", nullptr);
    // Bytes go through unconverted, even FF and FE, which are not valid UTF-8.
    vd::LogBytes(String("\xFF\xFE raw"));
    // The literal is split after \xB0 because a hex escape takes in every hex digit that follows,
    // and "c" is one.
    EXPECT_EQ(Body(), "caf\xC3\xA9 \xE2\x82\xAC\r\n"
                      "\xC3\x83\xC2\xA9\r\n"
                      "3 of f\xC3\xBCnf\r\n"
                      "a\xC2\xB0"
                      "c\r\n"
                      "\xCE\xA9 ?!\r\n"
                      "\xF0\x9F\x98\x80\r\n"
                      "\xC3\xA9t\xC3\xA9=7\r\n"
                      "x\xE2\x9C\x93\r\n"
                      "\xFF\xFE raw");
}

TEST_F(LogCapture, LinesWithoutABodyAreDropped) {
    vd::LogText("kept\r\n");
    // Detaching in mid-test closes the log. The calls below must then do nothing, and what was
    // written earlier stays in the string.
    vd::AttachLogBody(nullptr);
    EXPECT_FALSE(vd::IsLogBodyOpen());
    vd::LogText("dropped\r\n");
    vd::LogFormatW(u"%s\r\n", u"dropped");
    vd::LogConcat("dropped", nullptr);
    vd::LogText(nullptr);
    EXPECT_EQ(Body(), "kept\r\n");
}

// The clock has twelve hours: hour 0 prints as 12 with "a", hour 12 as 12 with "p", and 23 as 11
// with "p". Day and hour carry no leading zero, minutes and seconds do, and the year keeps its
// last two digits, so 2000 prints as 00.
TEST(InstallLogDate, Format) {
    const struct {
        int y, mo, d, h, mi, s;
        const char16_t* text;
    } cases[] = {
        {2024, 3, 7, 14, 5, 9, u"7-Mar-24 2:05:09p"},
        {2000, 1, 1, 0, 0, 0, u"1-Jan-00 12:00:00a"},
        {2009, 12, 31, 12, 30, 5, u"31-Dec-09 12:30:05p"},
        {2023, 6, 15, 11, 59, 59, u"15-Jun-23 11:59:59a"},
        {1999, 9, 10, 23, 1, 2, u"10-Sep-99 11:01:02p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U16(vd::LogDateText(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.text);
}

// Values that make every optional header line appear. reinstall is left at its default, which
// gives "Install type: New".
vd::LogHeaderValues Header() {
    vd::LogHeaderValues v;
    v.productName = String(u"Tool \u00C9dition");
    v.date = String(u"7-Mar-24 2:05:09p");
    v.createsUninstaller = true;
    v.installDir = String(u"C:\\Program Files\\Tool");
    v.version = String(u"2.5");
    v.oldVersion = String(u"2.4");
    v.osName = String(u"Windows 7 Ultimate Service Pack 1");
    return v;
}

TEST(InstallLogHeader, AllLines) {
    EXPECT_EQ(BytesOf(vd::InstallLogHeader(Header())),
              "Installation log for: Tool \xC3\x89"
              "dition\r\n"
              "Install date: 7-Mar-24 2:05:09p\r\n"
              "Install type: New\r\n"
              "Install location: C:\\Program Files\\Tool\r\n"
              "Installer version: " VD_VERSION "\r\n"
              "Product version: 2.5\r\n"
              "Overwriting version: 2.4\r\n"
              "Operating system: Windows 7 Ultimate Service Pack 1\r\n"
              "\r\n");
}

TEST(InstallLogHeader, OptionalLines) {
    vd::LogHeaderValues v = Header();
    v.reinstall = true;
    // A version made of blanks counts as missing, so its line is left out altogether.
    v.oldVersion = String(u" \t ");
    std::string text = BytesOf(vd::InstallLogHeader(v));
    EXPECT_NE(text.find("Install type: Reinstall\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Overwriting version"), std::string::npos);

    // reinstall is still true here, yet the install type line disappears: it depends on
    // createsUninstaller first.
    v.createsUninstaller = false;
    v.version = String(u"  ");
    text = BytesOf(vd::InstallLogHeader(v));
    EXPECT_EQ(text.find("Install type"), std::string::npos);
    EXPECT_EQ(text.find("Product version"), std::string::npos);
}

// Runs one log block into memory and returns its bytes. The body is measured as a C string, so it
// cannot contain a zero byte.
std::string Block(bool fileEmpty, const char* body, const char* errors) {
    String out;
    vd::StringWriter w(out);
    vd::MemoryReader reader(body, int32_t(std::string(body).size()));
    EXPECT_TRUE(vd::WriteLogBlock(w, fileEmpty, Header(), &reader, String(errors),
                                  String(u"Installation completed.")));
    return BytesOf(out);
}

TEST(InstallLogBlock, SuccessInAnEmptyFile) {
    std::string header = BytesOf(vd::InstallLogHeader(Header()));
    // An empty file gets the mark first. With no errors, a blank line and the closing text follow
    // the copied lines.
    EXPECT_EQ(Block(true, "Copied a.txt\r\n", ""),
              kBom + header + "Copied a.txt\r\n\r\nInstallation completed.\r\n");
}

TEST(InstallLogBlock, FailureAfterAnEarlierRun) {
    std::string header = BytesOf(vd::InstallLogHeader(Header()));
    // InstallErrors is ANSI text (code page 1252 on this host).
    EXPECT_EQ(Block(false, "", "Fehler in \"C:\\f\xFCr.txt\"\r\nAccess denied\r\n\r\n"),
              "\r\n\r\n**********************************************\r\n" + header +
                  "\r\n*** FAILURE SUMMARY ***\r\n"
                  "Fehler in \"C:\\f\xC3\xBCr.txt\"\r\nAccess denied\r\n\r\n");
}

// The mark tells whether a log was converted before. Content that starts with it is left alone, so
// a second pass cannot encode the text twice. Two of its three bytes are not enough: EF BB is
// converted as ordinary text. Empty content stays empty and gets no mark.
TEST(InstallLogOld, ConvertedOnceToUtf8WithMark) {
    const struct {
        std::string before;
        bool converted;
        std::string after;
    } cases[] = {
        {"", false, ""},
        {"caf\xE9\r\n", true, kBom + "caf\xC3\xA9\r\n"},
        {kBom + "caf\xC3\xA9\r\n", false, kBom + "caf\xC3\xA9\r\n"},
        // Another mark is just text to us.
        {"\xFF\xFEx", true, kBom + "\xC3\xBF\xC3\xBEx"},
        {"\xEF\xBB", true, kBom + "\xC3\xAF\xC2\xBB"},
    };
    for (const auto& c : cases) {
        String content(c.before.data(), int32_t(c.before.size()));
        EXPECT_EQ(vd::ConvertOldLog(content), c.converted) << c.before;
        EXPECT_EQ(BytesOf(content), c.after) << c.before;
    }
}

TEST(InstallErrorsText, WriteFailure) {
    String errors("earlier\r\n");
    // The entry is added after the earlier text and ends with a blank line. The path is stored as
    // ANSI, with U+00E9 as the single byte E9; WriteLogBlock converts the errors to UTF-8 later.
    vd::AppendWriteFailure(errors, String(u"Unable to write file:"), String(u"C:\\App\\\u00E9.dll"),
                           String(u"Access is denied."));
    EXPECT_EQ(BytesOf(errors),
              "earlier\r\nUnable to write file: C:\\App\\\xE9.dll\r\nAccess is denied.\r\n\r\n");
}

} // namespace
