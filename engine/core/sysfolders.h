#pragma once
// The system's special folders, each with its chain of sources (the shell, the
// "Shell Folders" values, the CurrentVersion values, the environment, a derived or
// fixed path), tried in order until one gives a non-empty text; and the Windows
// and system folders, the boot drive and the well-known registry key names.
// Results are UTF-16 without a trailing backslash (a drive root keeps its own);
// the narrow forms are in the narrow text form ("|" + UTF-8 when needed).
// The temporary folder is the file layer's (file.h).
#include "core/string.h"

namespace vd {

// Views of the Program Files and Common Files lookups.
enum FolderView : int {
    kViewBits32 = 1,  // the 32-bit folder
    kViewBits64 = 2,  // the 64-bit folder
    kViewDefault = 3, // what this process sees by default (32-bit on 64-bit Windows)
    kViewNative = 4,  // the system's native folder
};
// On 32-bit Windows every view is kViewDefault; on 64-bit Windows kViewNative is
// kViewBits64 and kViewBits32 is kViewDefault.
int NormalizeFolderView(int view, bool is64BitWindows);

String ProgramFilesFolder(int view);
String CommonFilesFolder(int view);

// AppData to ProfilesRoot are the shell's own folders, which the uninstaller's
// walks never remove: keep them together.
enum class SpecialFolder {
    AppData,
    CommonAppData,
    Desktop,
    CommonDesktop,
    Documents,
    CommonDocuments,
    Favorites,
    CommonFavorites,
    Fonts,
    StartMenu,
    CommonStartMenu,
    Programs,
    CommonPrograms,
    Startup,
    CommonStartup,
    Profile,
    ProfilesRoot,
    DevicePath, // where drivers are searched ("DevicePath")
    Media,
    WebRoot,
    WebRootParent,
};

String SpecialFolderPath(SpecialFolder folder);
String SpecialFolderPathNarrow(SpecialFolder folder);

// GetWindowsDirectory.
String WindowsFolder();
String WindowsFolderNarrow();
// GetSystemDirectory; when empty, the Windows folder + "System32" (NT) or "System".
String SystemFolder();
String SystemFolderNarrow();
// The 32-bit system folder (SysWOW64 on 64-bit Windows); the system folder otherwise.
String SystemFolderX86();

// "BootDir" of HKLM\Software\Microsoft\Windows\CurrentVersion\Setup: its drive
// letter upper-cased, or 'C' when it does not start with a letter and ":".
char BootDriveLetter();

// Well-known keys under HKEY_LOCAL_MACHINE.
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char16_t kUninstallKeyW[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr char16_t kSharedDllsKeyW[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// "Software\Microsoft\Windows NT\CurrentVersion\Fonts" on NT, the 9x key otherwise.
const char* FontsKey();
const char16_t* FontsKeyW();

} // namespace vd
