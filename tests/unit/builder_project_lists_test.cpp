// The project's lists become the package's lists and line formats exactly as the
// installer splits them again.
#include "builder_project_fixture.h"

namespace vd::builder::testing {
namespace {

// Turns TOML snippets into InstallSettings and checks the list entries or text lines that come
// out, down to separators, quoting and numeric codes. LoadLists puts a snippet behind the minimal
// project and loads it in a scratch folder of its own, which is gone when the settings are
// returned. The tests then count the entries before they index them, and look at values given as
// well as those left out, since a missing key must still yield a definite code. The last test
// works on whole projects instead, as it needs the error text.
InstallSettings LoadLists(const std::string& toml) {
    ScratchFolder folder;
    return Load(folder, kMinimal + toml).input.settings;
}

TEST(ProjectRegistry, WritesOneLinePerEntryWithQuotingWhereNeeded) {
    auto s = LoadLists(R"(
[[registry]]
key = 'HKCU\Software\Vendor'
[[registry]]
key = '\hklm\Software\Vendor\App'
name = "Install, Path"
data = '%InstallDir%'
[[registry]]
key = 'HKEY_CURRENT_USER\Software\Vendor'
name = ""
type = "dword"
data = 42
uninstall = false
[[registry]]
key = 'HKAU\Software\Vendor'
name = "Say"
type = "binary"
data = '0A 0B'
install = false
[[registry]]
key = 'HKCU\Software\Vendor'
name = "Quote"
data = ' "hi" '
[[registry]]
key = 'HKCU\Software\Vendor'
name = "Raw"
type = 7
)");
    // A line holds key, name, type, data, install and uninstall, or the key alone when the entry
    // has no more. Root keys are brought to their short upper-case form with one leading
    // backslash. An empty name leaves two commas together. A comma or a quote in a field puts it
    // in quotes, and inner quotes are doubled, so ' "hi" ' becomes " ""hi"" ". Named types become
    // the registry's numbers (string 1, binary 3, dword 4), a number such as 7 goes through
    // unchanged, and missing data leaves its field empty.
    EXPECT_EQ(Bytes(s.RegistryLines),
              "\\HKCU\\Software\\Vendor\r\n"
              "\\HKLM\\Software\\Vendor\\App,\"Install, Path\",1,%InstallDir%,1,1\r\n"
              "\\HKCU\\Software\\Vendor,,4,42,1,0\r\n"
              "\\HKAU\\Software\\Vendor,Say,3,0A 0B,0,1\r\n"
              "\\HKCU\\Software\\Vendor,Quote,1,\" \"\"hi\"\" \",1,1\r\n"
              "\\HKCU\\Software\\Vendor,Raw,7,,1,1\r\n");
}

TEST(ProjectAssociations, FillEveryField) {
    auto s = LoadLists(R"(
[languages]
use = ["en", "de"]
[[associations]]
extension = ".app"
file_type = "!App.Document"
description = "App document"
verb_label = "&Open with App"
command = '"%InstallDir%\app.exe" "%1"'
icon = 'app.exe,1'
language = "Deutsch"
mode = "open-with"
)");
    // Stops the test here if the entry is missing, before the index below.
    ASSERT_EQ(s.FileAssociations.Count(), 1);
    auto& a = s.FileAssociations[0];
    EXPECT_EQ(a.mode, 2u);
    EXPECT_EQ(Bytes(a.extension), ".app");
    EXPECT_EQ(Bytes(a.fileType), "!App.Document");
    EXPECT_EQ(Bytes(a.description), "App document");
    // The snippet gives no verb, so this is the default; the label shown to the user is a field of
    // its own.
    EXPECT_EQ(Bytes(a.verb), "open");
    EXPECT_EQ(Bytes(a.verbLabel), "&Open with App");
    EXPECT_EQ(Bytes(a.command), "\"%InstallDir%\\app.exe\" \"%1\"");
    EXPECT_EQ(Bytes(a.icon), "app.exe,1");
    EXPECT_EQ(Wide(a.language), "Deutsch");
}

TEST(ProjectShortcuts, KeepTheirFieldsAndPathForms) {
    auto s = LoadLists(R"(
[[shortcuts]]
target = '%InstallDir%\app.exe'
name = 'Tools\App'
icon = 'app.ico'
arguments = "--fast"
working_folder = '%InstallDir%'
desktop = true
startup = true
folder = '%DesktopDir%\Ünïcode ☃'
show = "maximized"
keep = true
[[shortcuts]]
target = 'C:\Tools\run.exe'
)");
    ASSERT_EQ(s.Shortcuts.Count(), 2);
    auto& e = s.Shortcuts[0];
    EXPECT_EQ(Bytes(e.target), "%InstallDir%\\app.exe");
    EXPECT_EQ(Bytes(e.caption), "Tools\\App");
    EXPECT_EQ(Bytes(e.icon), "app.ico");
    EXPECT_EQ(Bytes(e.arguments), "--fast");
    EXPECT_EQ(Bytes(e.workingFolder), "%InstallDir%");
    // The weights 1, 2 and 4 put three switches into one number, so a failure shows which one is
    // off. The start menu is not mentioned in the snippet and is on by default.
    EXPECT_EQ(e.desktop + e.startMenu * 2 + e.startup * 4, 1 + 2 + 4);
    // Not every character fits code page 1252, so the path goes as "|" and UTF-8.
    EXPECT_EQ(Bytes(e.folder), "|%DesktopDir%\\Ünïcode ☃");
    EXPECT_EQ(e.showMode, 2);
    EXPECT_EQ(e.keep, 1);
    auto& plain = s.Shortcuts[1];
    EXPECT_EQ(plain.startMenu, 1);
    // Apart from the start menu, an entry with only a target has its switches off.
    EXPECT_EQ(plain.desktop + plain.startup + plain.keep, 0);
    EXPECT_TRUE(plain.caption.IsEmpty()); // the installer names it after the target
}

TEST(ProjectDeletions, EncodeConditionValueAndFlags) {
    auto s = LoadLists(R"(
[[deletions]]
path = '%InstallDir%\*.tmp'
[[deletions]]
path = 'old.dll'
condition = "modified-on-or-before"
value = 2020-02-03T04:05:06
when = "both"
at_restart = "if-locked"
[[deletions]]
path = 'cache.bin'
condition = "size-at-least"
value = 1048576
when = "uninstall"
at_restart = "always"
[[deletions]]
path = 'x.log'
condition = "modified-on"
value = 2021-12-24
)");
    ASSERT_EQ(s.DeletionList.Count(), 4);
    EXPECT_EQ(s.DeletionList[0].condition, 0);
    // Without a when key the file is deleted during installation only.
    EXPECT_EQ(s.DeletionList[0].flags, kDeleteDuringInstall);
    // The T of a TOML date and time becomes a space in the stored text; a date alone, as in the
    // last entry, gets no time added.
    EXPECT_EQ(Bytes(s.DeletionList[1].conditionValue), "2020-02-03 04:05:06");
    EXPECT_EQ(s.DeletionList[1].condition, 3);
    // The value "both" sets the two phase bits, and "if-locked" adds the restart bit for busy
    // files on top of them.
    EXPECT_EQ(s.DeletionList[1].flags,
              kDeleteDuringInstall | kDeleteDuringUninstall | kDeleteAtRestartWhenBusy);
    EXPECT_EQ(Bytes(s.DeletionList[2].conditionValue), "1048576");
    // Here "always" sets a different restart bit from "if-locked", and "uninstall" leaves the
    // install bit clear.
    EXPECT_EQ(s.DeletionList[2].flags, kDeleteDuringUninstall | kDeleteAtRestartOnly);
    EXPECT_EQ(Bytes(s.DeletionList[3].conditionValue), "2021-12-24");
}

TEST(ProjectClosePrograms, EncodeActionAndPhases) {
    auto s = LoadLists(R"(
[[close_programs]]
window_class = "*AppMain"
name = "App"
[[close_programs]]
window_title = "App Helper"
action = "terminate"
uninstall = false
)");
    ASSERT_EQ(s.AutoCloseList.Count(), 2);
    EXPECT_EQ(Bytes(s.AutoCloseList[0].windowClass), "*AppMain");
    // The action when none is given; "terminate" below gives 3.
    EXPECT_EQ(s.AutoCloseList[0].action, 2);
    // Both phases are on unless switched off, so uninstall = false in the second entry leaves just
    // the install bit.
    EXPECT_EQ(s.AutoCloseList[0].when, kAutoCloseInstall | kAutoCloseUninstall);
    EXPECT_EQ(Bytes(s.AutoCloseList[1].windowTitle), "App Helper");
    EXPECT_EQ(s.AutoCloseList[1].action, 3);
    EXPECT_EQ(s.AutoCloseList[1].when, kAutoCloseInstall);
}

TEST(ProjectFirewall, WritesFourFieldsPerRule) {
    auto s = LoadLists(R"(
[[firewall]]
port = 8080
name = "App server"
udp = true
[[firewall]]
program = '%InstallDir%\app.exe'
name = "App"
keep = true
)");
    // The fields are port or program, name, a code and the keep switch, parted by semicolons. The
    // code is 3 for the UDP port and 0 for the program, and every rule ends in CR LF, the last one
    // too.
    EXPECT_EQ(Bytes(s.FirewallRules), "8080;App server;3;0\r\n%InstallDir%\\app.exe;App;0;1\r\n");
}

TEST(ProjectUninstallValues, NameTypeAndValue) {
    auto s = LoadLists(R"(
[[uninstall_values]]
name = "HelpLink"
value = "https://example.com/help"
[[uninstall_values]]
name = 'HKLM\Software\Vendor\App\Size'
type = "dword"
value = 12
[[uninstall_values]]
name = "Comments"
type = "expand-string"
value = '%InstallDir%'
)");
    ASSERT_EQ(s.UninstallValues.Count(), 3);
    EXPECT_EQ(Bytes(s.UninstallValues[0].name), "HelpLink");
    EXPECT_EQ(s.UninstallValues[0].kind, 1);
    EXPECT_EQ(Wide(s.UninstallValues[0].value), "https://example.com/help");
    // A name that starts at a root key gets a leading backslash, while a plain one such as
    // HelpLink stays as written.
    EXPECT_EQ(Bytes(s.UninstallValues[1].name), "\\HKLM\\Software\\Vendor\\App\\Size");
    EXPECT_EQ(s.UninstallValues[1].kind, 4);
    // The value is text whatever its type, so the number 12 is stored as its digits.
    EXPECT_EQ(Wide(s.UninstallValues[1].value), "12");
    EXPECT_EQ(s.UninstallValues[2].kind, 2);
}

TEST(ProjectLists, StopAtTheInstallersLimits) {
    ScratchFolder folder;
    std::string deletions;
    for (int i = 0; i < 1001; ++i)
        deletions += "[[deletions]]\npath = \"f" + std::to_string(i) + "\"\n";
    // This list takes 1001 entries and refuses the 1002nd, whereas close_programs below stops
    // after 1000. The two limits differ, so neither loop can stand in for the other.
    EXPECT_EQ(Load(folder, kMinimal + deletions).input.settings.DeletionList.Count(), 1001);
    EXPECT_NE(ErrorOf(folder, kMinimal + deletions + "[[deletions]]\npath = \"x\"\n"), "loaded");
    std::string closes;
    for (int i = 0; i < 1001; ++i)
        closes += "[[close_programs]]\nwindow_title = \"w\"\naction = \"close\"\n";
    EXPECT_EQ(ErrorOf(folder, kMinimal + closes),
              "3003:1: too many [[close_programs]] entries (at most 1000)");
}

} // namespace
} // namespace vd::builder::testing
