// Variable expansion: every token's value, the case and order rules, the
// no-re-search rule, the environment step, and the narrow form with "|" texts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "operations/variables.h"
#include "test_strings.h"
#include "variables_fixture.h"

using vd::SpecialFolder;
using vd::String;
using vd::VariableState;
using vartest::FakeSource;

namespace {

// Works on a new String at each call, so the caller's text is unchanged and can be used in the
// failure message.
std::u16string Expand(FakeSource& source, const char16_t* text) {
    String s(text);
    vd::ExpandVariablesWith(source, s);
    return U16(s);
}

// Compares raw bytes, because the result may be code page 1252, or UTF-8 after a "|", and a
// conversion would hide which of the two it is.
std::string ExpandNarrow(FakeSource& source, const char* text) {
    String s(text);
    vd::ExpandVariablesNarrowWith(source, s);
    return BytesOf(s);
}

struct TokenCase {
    const char16_t* token;
    const char16_t* value;
};

TEST(Variables, EveryTokenHasItsValue) {
    const TokenCase cases[] = {
        {u"%AppDataAllDir%", u"C:\\ProgramData"},
        {u"%AppDataDir%", u"C:\\Users\\me\\AppData\\Roaming"},
        {u"%Bits%", u"64"},
        {u"%BootDrive%", u"E:"},
        {u"%CommonDir%", u"C:\\Program Files (x86)\\Common Files"},
        {u"%CommonDir32%", u"C:\\Program Files (x86)\\Common Files"},
        {u"%CommonDir64%", u"C:\\Program Files\\Common Files"},
        {u"%DesktopAllDir%", u"C:\\Users\\Public\\Desktop"},
        {u"%DesktopDir%", u"C:\\Users\\me\\Desktop"},
        {u"%DeviceDir%", u"C:\\Windows\\INF"},
        {u"%DocumentAllDir%", u"C:\\Users\\Public\\Documents"},
        {u"%DocumentDir%", u"C:\\Users\\me\\Documents"},
        {u"%FavoritesAllDir%", u"C:\\Users\\Public\\Favorites"},
        {u"%FavoritesDir%", u"C:\\Users\\me\\Favorites"},
        {u"%FontDir%", u"C:\\Windows\\Fonts"},
        {u"%Inetpub%", u"C:\\inetpub"},
        {u"%InstallDir%", u"D:\\Apps\\Tool"},
        {u"%InstallDrive%", u"D:"},
        {u"%InstallerDir%", u"F:\\Downloads"},
        {u"%InstallerDrive%", u"F"},
        {u"%InstallerFilename%", u"setup.exe"},
        {u"%InstallerFilepath%", u"F:\\Downloads\\setup.exe"},
        {u"%MediaDir%", u"C:\\Windows\\Media"},
        {u"%OldVersion%", u""},
        {u"%OldVersionMajor%", u""},
        {u"%OldVersionMinor%", u""},
        {u"%ProductName%", u"Tool"},
        {u"%ProgramsDir%", u"C:\\Program Files (x86)"},
        {u"%ProgramsDir32%", u"C:\\Program Files (x86)"},
        {u"%ProgramsDir64%", u"C:\\Program Files"},
        {u"%SharedDir%", u"C:\\Program Files\\Common Files\\Vendor"},
        {u"%SMProgramsAllDir%", u"C:\\ProgramData\\SM\\Programs"},
        {u"%SMProgramsDir%", u"C:\\Users\\me\\SM\\Programs"},
        {u"%StartMenuAllDir%", u"C:\\ProgramData\\SM"},
        {u"%StartMenuChosen%", u"C:\\Users\\me\\SM\\Programs\\Vendor Tool"},
        {u"%StartMenuDir%", u"C:\\Users\\me\\SM"},
        {u"%StartupAllDir%", u"C:\\ProgramData\\SM\\Programs\\Startup"},
        {u"%StartupDir%", u"C:\\Users\\me\\SM\\Programs\\Startup"},
        {u"%SystemDir%", u"C:\\Windows\\system32"},
        {u"%Temp%", u"C:\\Users\\me\\Temp"},
        {u"%UninstallDir%", u"D:\\Apps\\Tool\\uninst"},
        {u"%Version%", u"2.5"},
        {u"%WinDir%", u"C:\\Windows"},
    };
    // Ties the table to the library's number of variables: a variable added there without a row
    // here stops the test.
    ASSERT_EQ(sizeof cases / sizeof cases[0], size_t(vd::kVariableCount));
    FakeSource source;
    for (const TokenCase& c : cases) {
        // The angle brackets show that the text around a token is kept, and that an empty value
        // such as the old version leaves "<>" and not the token.
        std::u16string text = u"<" + std::u16string(c.token) + u">";
        EXPECT_EQ(Expand(source, text.c_str()), u"<" + std::u16string(c.value) + u">")
            << vd::Utf8FromUtf16(c.token).CStr();
    }
}

TEST(Variables, InstallationStateChangesTheValues) {
    FakeSource source;
    // The tokens without 32 or 64 in their name follow this flag. %Bits% follows Windows instead:
    // in the table above it is 64 while %ProgramsDir% is the 32-bit folder.
    source.state.is64BitInstall = true;
    source.state.allUsersShortcuts = true;
    source.state.oldVersion = String(u"3.10.2");
    EXPECT_EQ(Expand(source, u"%ProgramsDir%|%CommonDir%"),
              u"C:\\Program Files|C:\\Program Files\\Common Files");
    EXPECT_EQ(Expand(source, u"%StartMenuChosen%"), u"C:\\ProgramData\\SM\\Programs\\Vendor Tool");
    EXPECT_EQ(Expand(source, u"v%OldVersion% %OldVersionMajor%/%OldVersionMinor%"),
              u"v3.10.2 3/10");

    // Read again at each call: nothing is remembered from the call before.
    source.state.installDir = String(u"\\\\srv\\apps");
    // With no subfolder the uninstall folder is the installation folder, and with no group the
    // chosen Start menu is the programs folder itself; neither gets a closing backslash. A network
    // path has no drive, so %InstallDrive% is empty. The shortcuts are still those for all users,
    // set above.
    source.state.uninstallSubdir = String();
    source.state.startMenuGroup = String();
    source.windows64 = false;
    EXPECT_EQ(Expand(source, u"[%InstallDrive%]%UninstallDir%"), u"[]\\\\srv\\apps");
    EXPECT_EQ(Expand(source, u"%StartMenuChosen%|%Bits%"), u"C:\\ProgramData\\SM\\Programs|32");
}

TEST(Variables, OldVersionPieces) {
    // Empty pieces between dots are passed over: 2..5 gives major 2 and minor 5, and .5. gives
    // major 5 and no minor. The full version keeps its dots as written. The - and . in the
    // expected texts come from the pattern, which is why an empty version leaves "v-.".
    const struct {
        const char16_t* version;
        const char16_t* expected;
    } cases[] = {
        {u"", u"v-."},           {u"3.10.2", u"v3.10.2-3.10"}, {u"7", u"v7-7."},
        {u"2..5", u"v2..5-2.5"}, {u".5.", u"v.5.-5."},         {u"...", u"v...-."},
    };
    FakeSource source;
    for (const auto& c : cases) {
        source.state.oldVersion = String(c.version);
        EXPECT_EQ(Expand(source, u"v%OldVersion%-%OldVersionMajor%.%OldVersionMinor%"), c.expected)
            << vd::Utf8FromUtf16(c.version).CStr();
    }
}

TEST(Variables, InstallerPathPieces) {
    const struct {
        const char16_t* path;
        const char16_t* expected; // dir|drive|file
    } cases[] = {
        {u"\\\\server\\share\\setup.exe", u"\\\\server\\share||setup.exe"},
        {u"C:\\setup.exe", u"C:\\|C|setup.exe"},
        {u"e:\\a\\b\\Setup Tool.exe", u"e:\\a\\b|E|Setup Tool.exe"},
        {u"setup.exe", u"||setup.exe"},
    };
    FakeSource source;
    for (const auto& c : cases) {
        source.installerPath = c.path;
        EXPECT_EQ(Expand(source, u"%InstallerDir%|%InstallerDrive%|%InstallerFilename%"),
                  c.expected)
            << vd::Utf8FromUtf16(c.path).CStr();
    }
}

TEST(Variables, TemporaryFolderLosesItsBackslash) {
    FakeSource source;
    // The text brings its own backslash, so a value that kept one would give Temp\\x.
    EXPECT_EQ(Expand(source, u"%Temp%\\x"), u"C:\\Users\\me\\Temp\\x");
    // With no temporary folder reported, a fixed path takes its place, so the result does not turn
    // into \x at the root of the current drive.
    source.temp = u"";
    EXPECT_EQ(Expand(source, u"%Temp%\\x"), u"c:\\temp\\x");
}

TEST(Variables, CaseRules) {
    FakeSource source;
    // A version is set so that a wrong match of the lower-case or upper-case form would show up as
    // 4 or 1. These two tokens match just as they are spelled, while %programsdir% and
    // %pRoDuCtNaMe% match in any case.
    source.state.oldVersion = String(u"4.1");
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"%programsdir%\\App", u"C:\\Program Files (x86)\\App"},
        {u"%PROGRAMSDIR%\\App", u"C:\\Program Files (x86)\\App"},
        {u"%pRoDuCtNaMe%", u"Tool"},
        {u"%OldVersionMajor%", u"4"},
        {u"%oldversionmajor%", u"%oldversionmajor%"},
        {u"%OLDVERSIONMINOR%", u"%OLDVERSIONMINOR%"},
        // Only ASCII letters fold: a dotless i or Kelvin sign is not a letter of a token.
        {u"%\u0131nstallDir%", u"%\u0131nstallDir%"},
        {u"%Ban\u212Aer%", u"%Ban\u212Aer%"},
        {u"%NoSuchName%", u"%NoSuchName%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(source, c.text), c.expected) << vd::Utf8FromUtf16(c.text).CStr();
}

TEST(Variables, OrderAndNoReSearch) {
    FakeSource source;
    // %Temp% comes after %InstallDir%, so a folder holding it is expanded further.
    source.state.installDir = String(u"D:\\Apps\\%Temp%");
    // The tokens are replaced one after another over the whole text: first the folder brings in
    // %Temp%, then the later step for %Temp% finds it. The drive in the middle of the result is
    // the expected outcome.
    EXPECT_EQ(Expand(source, u"%InstallDir%"), u"D:\\Apps\\C:\\Users\\me\\Temp");
    // %InstallDir% comes before %Version%: left as written inside the version.
    source.state.version = String(u"%InstallDir%");
    EXPECT_EQ(Expand(source, u"%Version%"), u"%InstallDir%");
    // An inserted value is not searched again for the same token.
    source.state.installDir = String(u"C:\\%InstallDir%");
    // The search goes on behind the inserted value; starting again at its beginning would find the
    // same token without end.
    EXPECT_EQ(Expand(source, u"%InstallDir%\\x"), u"C:\\%InstallDir%\\x");

    // A match uses up both of its percent signs. In %Bits%Bits% the middle one belongs to the
    // first token, so the rest has no opening sign and stays. In %%Bits%% the outer signs are left
    // over and enclose the 64.
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"%Bits%-%Bits%", u"64-64"}, {u"%%Bits%%", u"%64%"}, {u"%Bits%Bits%", u"64Bits%"},
        {u"%Bits", u"%Bits"},         {u"%%%", u"%%%"},       {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(source, c.text), c.expected) << vd::Utf8FromUtf16(c.text).CStr();
}

TEST(Variables, EnvironmentStepRunsLast) {
    FakeSource source;
    EXPECT_EQ(Expand(source, u"%USERPROFILE%\\x"), u"C:\\Users\\me\\x");
    // A value that names an environment variable is expanded by the last step.
    source.state.productName = String(u"%userprofile%");
    // The product name is inserted by the token step, and the text then passes to the environment
    // step as a whole, so the inserted name is expanded too.
    EXPECT_EQ(Expand(source, u"%ProductName%"), u"C:\\Users\\me");
    // A failing system call keeps the text of the token step.
    source.environmentFails = true;
    // %Bits% is still replaced, which shows that a failure costs the environment step and not the
    // work done before it.
    EXPECT_EQ(Expand(source, u"%USERPROFILE%\\%Bits%"), u"%USERPROFILE%\\64");
}

TEST(VariablesNarrow, KeepsTheNarrowTextForm) {
    const struct {
        const char* text;
        const char16_t* installDir;
        const char16_t* productName;
        const char* expected;
    } cases[] = {
        // The narrow values as they are when the result reads back right.
        {"%InstallDir%\\x", u"D:\\Apps", u"Tool", "D:\\Apps\\x"},
        {"%InstallDir%\\x", u"D:\\\u00DCber", u"Tool",
         "|D:\\\xC3\x9C"
         "ber\\x"},
        {"%ProductName%.txt", u"D:\\Apps", u"Caf\u00E9", "Caf\xE9.txt"},
        {"%InstallDrive%", u"d:\\\u00DCber", u"Tool", "D:"},
        {"%USERPROFILE%\\%Bits%", u"D:\\Apps", u"Tool", "C:\\Users\\me\\64"},
        // Mixed encodings would not read back: the UTF-16 result in narrow form.
        {"|C:\\\xC3\x9C\\%ProductName%", u"D:\\Apps", u"Caf\u00E9", "|C:\\\xC3\x9C\\Caf\xC3\xA9"},
        {"x%InstallDir%", u"D:\\\u00DCber", u"Tool",
         "|xD:\\\xC3\x9C"
         "ber"},
        {"%ProductName%", u"D:\\Apps", u"\u03A9mega", "|\xCE\xA9mega"},
        // Bytes that are not UTF-8 stay as they were.
        {"|\xFF%Bits%", u"D:\\Apps", u"Tool",
         "|\xFF"
         "64"},
        {"no variables \xFF", u"D:\\Apps", u"Tool", "no variables \xFF"},
    };
    FakeSource source;
    for (const auto& c : cases) {
        // Both values are set for each row, so nothing carries over from the row before.
        source.state.installDir = String(c.installDir);
        source.state.productName = String(c.productName);
        EXPECT_EQ(ExpandNarrow(source, c.text), c.expected) << c.text;
    }
}

TEST(VariablesNarrow, SystemFoldersComeFromTheAnsiFunctions) {
    FakeSource source;
    source.systemDir = u"C:\\Wind\u00F6ws\\system32";
    // The same folder appears in two encodings: the byte F6 from the ANSI function in a plain
    // text, and C3 B6 in a text that starts with "|", where a lone F6 would not be valid UTF-8.
    EXPECT_EQ(ExpandNarrow(source, "%SystemDir%"), "C:\\Wind\xF6ws\\system32");
    EXPECT_EQ(ExpandNarrow(source, "|%SystemDir%"), "|C:\\Wind\xC3\xB6ws\\system32");
    source.temp = u"";
    // The replacement for an empty temporary folder holds in the narrow form as well.
    EXPECT_EQ(ExpandNarrow(source, "%Temp%\\x"), "c:\\temp\\x");
}

TEST(VariableState, UninstallFolder) {
    VariableState state;
    // The subfolder is still empty here, so the result is the installation folder itself.
    state.installDir = String(u"C:\\Apps\\Tool");
    EXPECT_EQ(U16(vd::UninstallFolderOf(state)), u"C:\\Apps\\Tool");
    state.uninstallSubdir = String(u"\\data\\uninst");
    EXPECT_EQ(U16(vd::UninstallFolderOf(state)), u"C:\\Apps\\Tool\\data\\uninst");
    state.installDir = String(u"C:\\");
    state.uninstallSubdir = String(u"u");
    EXPECT_EQ(U16(vd::UninstallFolderOf(state)), u"C:\\u");
}

} // namespace
