// Variables with this machine's values: what the system itself reports.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "core/win.h"
#include "operations/variables.h"

using namespace vd;

namespace {

// Each test expands a text with %Name% parts and compares it with what Windows reports at run
// time, as the values differ between machines. Names the program knows are filled in first, from
// the VariableState or the system; what is left goes to the environment, and a name unknown to
// both stays as written.
std::u16string Wide(const String& s) {
    return std::u16string(s.WStr(), size_t(s.LengthW()));
}

// ExpandVariables changes its text in place, so the literal is first put into a String of its own.
std::u16string Expanded(const char16_t* text, const VariableState& state = VariableState()) {
    String s(text);
    ExpandVariables(state, s);
    return Wide(s);
}

std::u16string WithoutTrailingBackslash(std::u16string s) {
    if (!s.empty() && s.back() == u'\\') s.pop_back();
    return s;
}

bool IsWow64() {
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

TEST(MachineValues, SystemValues) {
    wchar_t buffer[MAX_PATH + 2];
    GetWindowsDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(Expanded(u"%WinDir%"), std::u16string(U(buffer)));
    GetSystemDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(Expanded(u"%systemdir%"), std::u16string(U(buffer)));
    // GetTempPathW ends its result with a backslash, while the variable has none. "C:\Temp\" is
    // cut to "C:\Temp" before "\x" is added, or the expected text would have two in a row.
    GetTempPathW(MAX_PATH + 1, buffer);
    EXPECT_EQ(Expanded(u"%Temp%\\x"), WithoutTrailingBackslash(U(buffer)) + u"\\x");
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer);
    EXPECT_EQ(Expanded(u"%AppDataDir%"), WithoutTrailingBackslash(U(buffer)));

    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::u16string self(U(buffer));
    EXPECT_EQ(Expanded(u"%InstallerFilepath%"), self);
    // Folder and file name must join to the full path again, so the folder may not end in a
    // backslash.
    EXPECT_EQ(Expanded(u"%InstallerDir%\\%InstallerFilename%"), self);

    EXPECT_EQ(Expanded(u"%Bits%"), IsWow64() ? u"64" : u"32");
    std::u16string boot = Expanded(u"%BootDrive%");
    // Stops the test before boot[0] and boot[1] are read from a shorter text.
    ASSERT_EQ(boot.size(), 2u);
    EXPECT_TRUE(boot[0] >= u'A' && boot[0] <= u'Z');
    EXPECT_EQ(boot[1], u':');
}

TEST(MachineValues, BitnessFolders) {
    std::u16string p32 = Expanded(u"%ProgramsDir32%"), p64 = Expanded(u"%ProgramsDir64%");
    std::u16string c32 = Expanded(u"%CommonDir32%"), c64 = Expanded(u"%CommonDir64%");
    if (IsWow64()) {
        EXPECT_NE(p32, p64);
        EXPECT_NE(p32.find(u" (x86)"), std::u16string::npos);
        EXPECT_EQ(p64.find(u" (x86)"), std::u16string::npos);
        EXPECT_NE(c32, c64);
    } else {
        EXPECT_EQ(p32, p64);
        EXPECT_EQ(c32, c64);
    }
    // The names without a number follow is64BitInstall, not the system: the same text gives the
    // 64-bit folders when it is true and the 32-bit ones when false. On 32-bit Windows both are
    // equal.
    VariableState state;
    state.is64BitInstall = true;
    EXPECT_EQ(Expanded(u"%ProgramsDir%|%CommonDir%", state), p64 + u"|" + c64);
    state.is64BitInstall = false;
    EXPECT_EQ(Expanded(u"%ProgramsDir%|%CommonDir%", state), p32 + u"|" + c32);
}

TEST(MachineValues, EnvironmentStep) {
    // Large enough for the longest value an environment variable can have, plus the ending null.
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer, 32768);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(Expanded(u"%USERPROFILE%\\x"), std::u16string(U(buffer)) + u"\\x");
    EXPECT_EQ(Expanded(u"%NoSuchName_vd%"), u"%NoSuchName_vd%");

    // Too long for the system's expansion: the text of the token step stays.
    std::u16string longText = u"%Bits%%USERPROFILE%" + std::u16string(40000, u'a');
    std::u16string result = Expanded(longText.c_str());
    // substr(6) drops the six characters of "%Bits%", which the first step has replaced.
    // "%USERPROFILE%" must still stand there unexpanded, followed by all 40000 letters.
    EXPECT_EQ(result, (IsWow64() ? u"64" : u"32") + longText.substr(6));
}

TEST(MachineValues, NarrowFormUsesAnsiSystemFolders) {
    char buffer[MAX_PATH + 1];
    GetWindowsDirectoryA(buffer, MAX_PATH);
    VariableState state;
    String s("%WinDir%\\x");
    ExpandVariablesNarrow(state, s);
    EXPECT_EQ(std::string(s.CStr()), std::string(buffer) + "\\x");

    // A folder with a non-ASCII letter changes the narrow result: it opens with "|" and carries
    // the letter as the UTF-8 bytes C3 9C. The drive "C:" is taken from the same folder.
    state.installDir = String(u"C:\\Apps\\\u00DCber");
    String d("%InstallDir%\\%InstallDrive%");
    ExpandVariablesNarrow(state, d);
    // The literal is split after \x9C because the "b" and "e" that follow are hex digits and would
    // be read as part of the escape.
    EXPECT_EQ(std::string(d.CStr()), "|C:\\Apps\\\xC3\x9C"
                                     "ber\\C:");
}

} // namespace
