// The text of a batch file: its SET lines (values the command processor must
// read literally), the PAUSE lines quiet runs drop, the code page and line
// ends of the bytes, and how the command line names the batch.
#include <gtest/gtest.h>

#include <string>

#include "operations/batch_text.h"
#include "test_strings.h"
#include "variables_fixture.h"

using vd::String;

namespace {

// The 10 is the length of the name InstallDir and must change along with it.
std::string SetLine(const char16_t* value) {
    String text;
    vd::AppendSetLine(text, "InstallDir", 10, String(value));
    return Utf8(text);
}

TEST(BatchSetLines, ValuesAreWrittenToBeReadLiterally) {
    // A caret goes before & | < > ^ and the quote, and a percent sign is doubled. Quotes need the
    // caret too: a bare quote would switch the command processor into quoted mode, where the
    // carets after it would become part of the value. So %^& turns into %% ^^ ^& without the gaps.
    // The value is not wrapped in quotes, because SET would store them.
    struct Case {
        const char16_t* value;
        const char* line;
    } cases[] = {
        {u"C:\\Program Files\\App", "SET InstallDir=C:\\Program Files\\App\r\n"},
        {u"", "SET InstallDir=\r\n"},
        {u"A&B %PATH% (x86)", "SET InstallDir=A^&B %%PATH%% (x86)\r\n"},
        {u"Q\"&echo x>pwned&\"", "SET InstallDir=Q^\"^&echo x^>pwned^&^\"\r\n"},
        {u"a|b<c>d", "SET InstallDir=a^|b^<c^>d\r\n"},
        // A caret at the end would join the next line to this one.
        {u"x^", "SET InstallDir=x^^\r\n"},
        {u"100%", "SET InstallDir=100%%\r\n"},
        {u"%^&", "SET InstallDir=%%^^^&\r\n"},
        {u"\"quoted\"", "SET InstallDir=^\"quoted^\"\r\n"},
        {u"trailing ", "SET InstallDir=trailing \r\n"},
        {u"a=b!c", "SET InstallDir=a=b!c\r\n"},
        {u"caf\u00e9 \u4e2d", "SET InstallDir=caf\u00e9 \u4e2d\r\n"},
        // No SET line can carry a line break; the rest of the value stays on it.
        {u"two\r\nlines\r", "SET InstallDir=twolines\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetLine(c.value), c.line) << Utf8(std::u16string(c.value));
}

// Returns count lines starting after the first ones, with their line ends. The text must hold at
// least first + count line ends, since the result of find is used without a check.
std::string Lines(const std::string& text, size_t first, size_t count) {
    size_t begin = 0;
    for (size_t i = 0; i < first; i++)
        begin = text.find("\r\n", begin) + 2;
    size_t end = begin;
    for (size_t i = 0; i < count; i++)
        end = text.find("\r\n", end) + 2;
    return text.substr(begin, end - begin);
}

TEST(BatchSetLines, FortyOneValuesInTheirOrderThenTheScript) {
    vartest::FakeSource source;
    // The doubled dot makes an empty piece. OldVersion keeps the text as it is, while the major
    // and minor numbers skip that piece and become 3 and 10.
    source.state.oldVersion = String(u"3..10.2");
    source.state.productName = String(u"Tool & Co");
    // The script arrives as single bytes, so E9 must be decoded to é before it joins the Unicode
    // SET lines.
    const std::string text = Utf8(vd::BatchFileText(source, String("echo caf\xE9\r\n"), false));
    // The four blocks take 10 + 11 + 10 + 12 = 43 lines: the echo line, 41 SET lines and one
    // script line. A value added or moved shifts the start of each later block.
    EXPECT_EQ(Lines(text, 0, 10),
              "@echo off\r\n"
              "SET InstallDir=D:\\Apps\\Tool\r\n"
              "SET InstallDrive=D:\r\n"
              "SET Bits=64\r\n"
              "SET UninstallDir=D:\\Apps\\Tool\\uninst\r\n"
              "SET SharedDir=C:\\Program Files\\Common Files\\Vendor\r\n"
              "SET InstallerFilepath=F:\\Downloads\\setup.exe\r\n"
              "SET InstallerDir=F:\\Downloads\r\n"
              "SET InstallerFilename=setup.exe\r\n"
              "SET InstallerDrive=F:\r\n");
    EXPECT_EQ(Lines(text, 10, 11),
              "SET SystemDir=C:\\Windows\\system32\r\n"
              "SET DeviceDir=C:\\Windows\\INF\r\n"
              "SET MediaDir=C:\\Windows\\Media\r\n"
              "SET FavoritesDir=C:\\Users\\me\\Favorites\r\n"
              "SET FavoritesAllDir=C:\\Users\\Public\\Favorites\r\n"
              "SET FontDir=C:\\Windows\\Fonts\r\n"
              "SET DesktopDir=C:\\Users\\me\\Desktop\r\n"
              "SET DesktopAllDir=C:\\Users\\Public\\Desktop\r\n"
              "SET DocumentDir=C:\\Users\\me\\Documents\r\n"
              "SET DocumentAllDir=C:\\Users\\Public\\Documents\r\n"
              "SET ProductName=Tool ^& Co\r\n");
    EXPECT_EQ(Lines(text, 21, 10),
              "SET ProgramsDir=C:\\Program Files (x86)\r\n"
              "SET ProgramsDir32=C:\\Program Files (x86)\r\n"
              "SET ProgramsDir64=C:\\Program Files\r\n"
              "SET StartMenuAllDir=C:\\ProgramData\\SM\r\n"
              "SET StartMenuChosen=C:\\Users\\me\\SM\\Programs\\Vendor Tool\r\n"
              "SET StartMenuDir=C:\\Users\\me\\SM\r\n"
              "SET SMProgramsDir=C:\\Users\\me\\SM\\Programs\r\n"
              "SET SMProgramsAllDir=C:\\ProgramData\\SM\\Programs\r\n"
              "SET StartupDir=C:\\Users\\me\\SM\\Programs\\Startup\r\n"
              "SET StartupAllDir=C:\\ProgramData\\SM\\Programs\\Startup\r\n");
    EXPECT_EQ(Lines(text, 31, 12),
              "SET BootDrive=E:\r\n"
              "SET CommonDir=C:\\Program Files (x86)\\Common Files\r\n"
              "SET CommonDir32=C:\\Program Files (x86)\\Common Files\r\n"
              "SET CommonDir64=C:\\Program Files\\Common Files\r\n"
              "SET Inetpub=C:\\inetpub\r\n"
              "SET AppDataDir=C:\\Users\\me\\AppData\\Roaming\r\n"
              "SET AppDataAllDir=C:\\ProgramData\r\n"
              "SET Version=2.5\r\n"
              "SET OldVersion=3..10.2\r\n"
              "SET OldVersionMajor=3\r\n"
              "SET OldVersionMinor=10\r\n"
              "echo caf\u00e9\r\n");
    // Nothing may follow the 43 lines compared above, which the block checks alone would not
    // notice.
    EXPECT_EQ(text.size(), Lines(text, 0, 43).size());
}

TEST(BatchSetLines, InstallerOffADriveHasNoDriveAndNoColon) {
    vartest::FakeSource source;
    // A network path has no drive letter. The variable must then be empty, not a lone colon.
    source.installerPath = u"\\\\server\\share\\setup.exe";
    source.state.oldVersion = String();
    const std::string text = Utf8(vd::BatchFileText(source, String(), false));
    // The leading line end in each pattern ties the match to the start of a line. Empty values
    // still get their SET line, because SET with nothing after the equals sign clears a variable
    // of that name inherited from the environment.
    EXPECT_NE(text.find("\r\nSET InstallerDir=\\\\server\\share\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSET InstallerDrive=\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSET OldVersion=\r\nSET OldVersionMajor=\r\nSET OldVersionMinor=\r\n"),
              std::string::npos);
}

TEST(BatchScript, QuietRunsDropOnlyPauseLines) {
    // A line is dropped with its line end if it holds only the word pause in any case, with blanks
    // around it and at most one @ before it. Anything more, such as a redirection or a second @,
    // keeps it. CR, LF and CR LF each end a line here, and the lines that stay keep the ends they
    // had.
    struct Case {
        const char *script, *left;
    } cases[] = {
        {"pause", ""},
        {"echo a\r\npause\r\necho b\r\n", "echo a\r\necho b\r\n"},
        {"@PAUSE\r\n", ""},
        {"  @  Pause  \r\n", ""},
        {"\tpause\t\nx", "x"},
        {"echo a\rpause\recho b", "echo a\recho b"},
        {"pause >nul\r\n", "pause >nul\r\n"},
        {"@@pause\r\n", "@@pause\r\n"},
        {"pauses\r\necho pause\r\n", "pauses\r\necho pause\r\n"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesOf(vd::DropPauseLines(String(c.script))), c.left) << c.script;
    // The last argument of BatchFileText asks for the dropping. With it the script vanishes
    // entirely and the text ends with the last SET line.
    vartest::FakeSource source;
    const std::string kept = Utf8(vd::BatchFileText(source, String("pause\r\n"), false));
    EXPECT_TRUE(kept.ends_with("\r\npause\r\n"));
    const std::string dropped = Utf8(vd::BatchFileText(source, String("pause\r\n"), true));
    EXPECT_TRUE(dropped.ends_with("SET OldVersionMinor=\r\n"));
}

TEST(BatchBytes, CodePageAndLineEnds) {
    // The chcp line comes first because it governs how the lines after it are read, and it starts
    // with @ since echo is still on there. UTF-8 is chosen only when the text has non-ASCII
    // characters and windows7 is true; otherwise the bytes are code page 1252, where é is E9, the
    // euro sign is 80 and a character it lacks becomes a question mark.
    struct Case {
        const char16_t* text;
        bool windows7;
        const char* bytes;
    } cases[] = {
        {u"echo a", true, "@chcp 1252 >nul\r\necho a\r\n"},
        {u"echo \u00e9\r\n", false, "@chcp 1252 >nul\r\necho \xE9\r\n"},
        {u"echo \u00e9\r\n", true, "@chcp 65001 >nul\r\necho \xC3\xA9\r\n"},
        {u"echo \u20ac\r\n", false, "@chcp 1252 >nul\r\necho \x80\r\n"},
        // Look-alikes are never written for what code page 1252 lacks: a
        // full-width ampersand must not become one the command processor obeys.
        {u"echo \uff06 \u4e2d\r\n", false, "@chcp 1252 >nul\r\necho ? ?\r\n"},
        {u"a\nb\rc\n\rd\r\ne", true, "@chcp 1252 >nul\r\na\r\nb\r\nc\r\nd\r\ne\r\n"},
        {u"a\r\n\r\nb\n\n", true, "@chcp 1252 >nul\r\na\r\n\r\nb\r\n\r\n"},
        {u"a\n\r\n", true, "@chcp 1252 >nul\r\na\r\n\r\n"},
        {u"a ", true, "@chcp 1252 >nul\r\na "},
        {u"", true, "@chcp 1252 >nul\r\n"},
    };
    // Each kind of break becomes CR LF, and LF CR counts as one break, so c and d end up on
    // neighbouring lines. A last line without an end gets one, as in the first case, but a text
    // ending in a blank stays open and an empty text adds nothing after the chcp line.
    for (const Case& c : cases)
        EXPECT_EQ(BytesOf(vd::EncodeBatchText(String(c.text), c.windows7)), c.bytes)
            << Utf8(std::u16string(c.text));
}

TEST(BatchCommandLine, PathsTheCommandProcessorWouldMisreadGoByName) {
    // A space, & % ^ ( ) ; , or = in the path makes it give way to the bare file name; a tilde, a
    // dollar sign and é do not. Short paths can still hold such characters, for instance where a
    // volume keeps no 8.3 names. The bare name carries no folder, so it works only if the command
    // processor starts in the folder of the batch. An empty path gives the name as well.
    struct Case {
        const char16_t *shortPath, *named;
    } cases[] = {
        {u"C:\\PROGRA~1\\App\\SETUPBAT.BAT", u"C:\\PROGRA~1\\App\\SETUPBAT.BAT"},
        {u"\\\\server\\share$\\SETUPBAT.BAT", u"\\\\server\\share$\\SETUPBAT.BAT"},
        {u"C:\\caf\u00e9\\SETUPBAT.BAT", u"C:\\caf\u00e9\\SETUPBAT.BAT"},
        {u"C:\\A&B%PA~1\\SETUPBAT.BAT", u"SETUPBAT.BAT"},
        {u"C:\\Program Files\\App\\SETUPBAT.BAT", u"SETUPBAT.BAT"},
        {u"C:\\%OS%\\SETUPBAT.BAT", u"SETUPBAT.BAT"},
        {u"C:\\A^B\\SETUPBAT.BAT", u"SETUPBAT.BAT"},
        {u"C:\\(X)\\SETUPBAT.BAT", u"SETUPBAT.BAT"},
        {u"C:\\A;B,C=D\\SETUPBAT.BAT", u"SETUPBAT.BAT"},
        {u"", u"SETUPBAT.BAT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U16(vd::BatchCommandPath(String(c.shortPath), u"SETUPBAT.BAT")), c.named)
            << Utf8(std::u16string(c.shortPath));
}

} // namespace
