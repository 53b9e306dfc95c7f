// The special folders and their chains of sources.
#include "core/sysfolders.h"

#include <windows.h>
#include <shlobj.h>

#include "core/dynfunc.h"
#include "core/osinfo.h"
#include "core/registry.h"
#include "core/sysfolders_rules.h"
#include "core/win.h"

namespace vd {
namespace {

// Opened under HKEY_CURRENT_USER for the user's own folders and under HKEY_LOCAL_MACHINE for the
// common ones.
constexpr char16_t kShellFolders[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char16_t kCurrentVersion[] = u"Software\\Microsoft\\Windows\\CurrentVersion";

// Ids for SHGetKnownFolderPath. The plain ones follow the bitness of this process; the X64 ones
// name the 64-bit folder and are refused in a 32-bit process, which is why the 64-bit lookups have
// further sources.
constexpr GUID kProgramFilesId = {
    0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}};
constexpr GUID kProgramFilesX64Id = {
    0x6d809377, 0x6af0, 0x444b, {0x89, 0x57, 0xa3, 0x77, 0x3f, 0x02, 0x20, 0x0e}};
constexpr GUID kProgramFilesCommonId = {
    0xf7f1ed05, 0x9f6d, 0x47a2, {0xaa, 0xae, 0x29, 0xd3, 0x17, 0xc6, 0xf0, 0x66}};
constexpr GUID kProgramFilesCommonX64Id = {
    0x6365d5a7, 0x0f0d, 0x45e5, {0x87, 0xf6, 0x0d, 0xa5, 0x6b, 0x6a, 0x4f, 0x7d}};

// Every source keeps the caller's last error: a lookup is not an operation.
class KeepLastError {
  public:
    // Declare it as the first local: destructors run in reverse order, so the saved value is put
    // back after the other locals have been cleaned up. Nested guards do no harm, as each restores
    // what it found.
    KeepLastError() : saved_(GetLastError()) {}
    ~KeepLastError() { SetLastError(saved_); }

  private:
    DWORD saved_;
};

// Gives the sources one common form without a trailing backslash, so callers can append or cut
// components alike whichever source answered.
String Cleaned(String s) {
    TrimFolderBackslash(s);
    return s;
}

String FromShell(int csidl) {
    using Fn = BOOL WINAPI(HWND, LPWSTR, int, BOOL);
    // Looked up at run time; when the function is not found the result is empty and the caller's
    // chain moves on to its next source.
    auto* fn = SystemFunction<Fn>("shell32.dll", "SHGetSpecialFolderPathW");
    wchar_t buf[MAX_PATH + 1] = {};
    // FALSE asks the shell not to create a folder that does not exist.
    if (!fn || !fn(nullptr, buf, csidl, FALSE)) return String();
    return Cleaned(String(U(buf)));
}

String FromKnownFolder(const GUID& id) {
    using Fn = HRESULT WINAPI(const GUID&, DWORD, HANDLE, PWSTR*);
    auto* fn = SystemFunction<Fn>("shell32.dll", "SHGetKnownFolderPath");
    PWSTR path = nullptr;
    if (!fn) return String();
    HRESULT hr = fn(id, 0, nullptr, &path);
    String s;
    if (SUCCEEDED(hr) && path) s = Cleaned(String(U(path)));
    CoTaskMemFree(path); // also on failure, where it is null or must be freed anyway
    return s;
}

String FromRegistry(HKEY root, const char16_t* key, const char16_t* name) {
    RegistryKey k;
    String value;
    // A key that cannot be opened leaves `value` empty, which the chains read as "try the next
    // source".
    if (k.Open(root, key, kRegOpenOnly, kRegAccessRead)) k.ReadString(name, value);
    return Cleaned(static_cast<String&&>(value));
}

String FromShellFolder(const char16_t* name, bool allUsers) {
    return FromRegistry(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFolders, name);
}

String FromCurrentVersion(const char16_t* name) {
    return FromRegistry(HKEY_LOCAL_MACHINE, kCurrentVersion, name);
}

String FromEnvironment(const char16_t* name) {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(W(name), buf, MAX_PATH + 1);
    // On success n is the length without the NUL; when the buffer is too small it is the size
    // needed, NUL included. A value of 260 characters fits and gives 260, one of 261 gives 262 and
    // is treated as missing.
    if (n == 0 || n > MAX_PATH) return String();
    return Cleaned(String(U(buf), static_cast<int32_t>(n)));
}

String ExpandEnvironment(const String& text) {
    constexpr DWORD kCap = 32767;
    String out;
    // Room for the longest expansion plus its NUL; the length is cut to the real one after the
    // call.
    out.SetLengthW(kCap + 1);
    DWORD n = ExpandEnvironmentStringsW(W(text.WStr()), W(out.DataW()), kCap + 1);
    // On failure the text comes back unexpanded rather than empty, so a path without variables is
    // still usable.
    if (n == 0 || n > kCap + 1) return text;
    out.SetLengthW(static_cast<int32_t>(n - 1)); // n counts the terminating NUL
    return out;
}

// ---- Program Files and Common Files ----

String ProgramFilesDefault() {
    String s = FromShell(CSIDL_PROGRAM_FILES);
    if (s.IsEmpty()) s = FromKnownFolder(kProgramFilesId);
    if (s.IsEmpty()) s = FromCurrentVersion(u"ProgramFilesDir");
    // The fixed text ends the chain, so the result is never empty and CommonFilesDefault can rely
    // on it as a base.
    if (s.IsEmpty()) s = String(u"c:\\Program Files");
    return s;
}

String ProgramFiles64() {
    String s = FromKnownFolder(kProgramFilesX64Id);
    // Windows sets this variable to the 64-bit folder for 32-bit processes too, where the known
    // folder id gives nothing.
    if (s.IsEmpty()) s = FromEnvironment(u"ProgramW6432");
    // The last guess works on the default folder: "C:\Program Files (x86)" becomes "C:\Program
    // Files", and a path without the suffix stays as it is.
    if (s.IsEmpty()) s = WithoutX86(ProgramFilesDefault());
    return s;
}

String CommonFilesDefault() {
    String s = FromShell(CSIDL_PROGRAM_FILES_COMMON);
    if (s.IsEmpty()) s = FromKnownFolder(kProgramFilesCommonId);
    if (s.IsEmpty()) s = FromCurrentVersion(u"CommonFilesDir");
    if (s.IsEmpty()) s = JoinFolder(ProgramFilesDefault(), u"Common Files");
    return s;
}

String CommonFiles64() {
    String s = FromKnownFolder(kProgramFilesCommonX64Id);
    if (s.IsEmpty()) s = FromEnvironment(u"CommonProgramW6432");
    // Same derivation as in ProgramFiles64, with the suffix in the middle of the path instead of
    // at its end.
    if (s.IsEmpty()) s = WithoutX86(CommonFilesDefault());
    return s;
}

// ---- The table of shell folders ----

enum class Base { Windows, Folder, CommonFiles, Fixed };

// One row per folder, read by FromChain: csidl first, then shellValue, then startupStrip, and the
// base fields when all of these gave nothing.
struct Chain {
    SpecialFolder folder;
    int csidl;
    const char16_t* shellValue; // under "Shell Folders"
    bool allUsers;              // HKLM's "Shell Folders" instead of HKCU's
    int startupStrip;           // > 0: "Common Startup" less this many components
    Base base;                  // the last resort
    // LastResort looks this folder up through its own chain, so the rows must not form a circle.
    // The longest path now is CommonStartup, Startup, Programs, StartMenu, which ends at the
    // Windows folder.
    SpecialFolder baseFolder;   // with Base::Folder
    // Null with Base::Folder means the base folder itself; Base::CommonFiles ignores it.
    const char16_t* leaf;       // appended to the base; the text itself with Base::Fixed
};

using SF = SpecialFolder;
// Rows are found by their folder, so their order is free. A folder without a row goes to Other,
// which returns an empty text for those it does not know.
constexpr Chain kChains[] = {
    {SF::AppData, CSIDL_APPDATA, u"AppData", false, 0, Base::CommonFiles, SF::AppData, nullptr},
    {SF::CommonAppData, CSIDL_COMMON_APPDATA, u"Common AppData", true, 0, Base::CommonFiles,
     SF::AppData, nullptr},
    {SF::Desktop, CSIDL_DESKTOPDIRECTORY, u"Desktop", false, 0, Base::Windows, SF::Desktop,
     u"Desktop"},
    {SF::CommonDesktop, CSIDL_COMMON_DESKTOPDIRECTORY, u"Common Desktop", true, 0, Base::Folder,
     SF::Desktop, nullptr},
    {SF::Documents, CSIDL_PERSONAL, u"Personal", false, 0, Base::Fixed, SF::Documents,
     u"c:\\My Documents"},
    {SF::CommonDocuments, CSIDL_COMMON_DOCUMENTS, u"Common Documents", true, 0, Base::Folder,
     SF::Documents, nullptr},
    {SF::Favorites, CSIDL_FAVORITES, u"Favorites", false, 0, Base::Windows, SF::Favorites,
     u"Favorites"},
    {SF::CommonFavorites, CSIDL_COMMON_FAVORITES, u"Common Favorites", true, 0, Base::Folder,
     SF::Favorites, nullptr},
    {SF::Fonts, CSIDL_FONTS, u"Fonts", false, 0, Base::Windows, SF::Fonts, u"Fonts"},
    {SF::StartMenu, CSIDL_STARTMENU, u"Start Menu", false, 0, Base::Windows, SF::StartMenu,
     u"Start Menu"},
    {SF::CommonStartMenu, CSIDL_COMMON_STARTMENU, u"Common Start Menu", true, 2, Base::Folder,
     SF::StartMenu, nullptr},
    {SF::Programs, CSIDL_PROGRAMS, u"Programs", false, 0, Base::Folder, SF::StartMenu, u"Programs"},
    {SF::CommonPrograms, CSIDL_COMMON_PROGRAMS, u"Common Programs", true, 1, Base::Folder,
     SF::Programs, nullptr},
    {SF::Startup, CSIDL_STARTUP, u"Startup", false, 0, Base::Folder, SF::Programs, u"StartUp"},
    {SF::CommonStartup, CSIDL_COMMON_STARTUP, u"Common Startup", true, 0, Base::Folder, SF::Startup,
     nullptr},
};

String LastResort(const Chain& c) {
    switch (c.base) {
    case Base::Windows:
        return JoinFolder(WindowsFolder(), c.leaf);
    case Base::CommonFiles:
        return CommonFilesDefault();
    case Base::Fixed:
        return String(c.leaf);
    case Base::Folder: {
        // Runs the whole lookup for the base folder, not just its last resort: Startup becomes
        // whatever Programs resolves to, plus "StartUp".
        String s = SpecialFolderPath(c.baseFolder);
        return c.leaf ? JoinFolder(s, c.leaf) : s;
    }
    }
    return String();
}

String FromChain(const Chain& c) {
    String s = FromShell(c.csidl);
    if (s.IsEmpty()) s = FromShellFolder(c.shellValue, c.allUsers);
    // The common Startup folder lies in Programs, which lies in the Start Menu. From "C:\X\Start
    // Menu\Programs\Startup" less 1 gives the Programs folder and less 2 the Start Menu.
    if (s.IsEmpty() && c.startupStrip > 0)
        s = RemoveLastComponents(FromShellFolder(u"Common Startup", true), c.startupStrip);
    if (s.IsEmpty()) s = LastResort(c);
    return s;
}

// ---- The others ----

String UserProfile() {
    String s = FromShell(CSIDL_PROFILE);
    if (!s.IsEmpty()) return s;
    wchar_t name[257];
    // In characters, including the NUL; GetUserNameW needs the buffer size here on entry and
    // overwrites it.
    DWORD n = 257;
    // Without an answer from the shell the path is built as "C:\Windows\Profiles\name", or without
    // the name when that cannot be read.
    String profiles = JoinFolder(WindowsFolder(), u"Profiles");
    if (!GetUserNameW(name, &n) || name[0] == 0) return profiles;
    return JoinFolder(profiles, U(name));
}

String WebRoot() {
    String s = FromRegistry(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\INetStp", u"PathWWWRoot");
    // The stored path may contain variables such as "%SystemDrive%". It is cleaned again because
    // the expansion can bring in a new trailing backslash.
    if (!s.IsEmpty()) s = Cleaned(ExpandEnvironment(s));
    if (s.IsEmpty()) s = String(u"c:\\Inetpub\\wwwroot");
    return s;
}

String DevicePath() {
    // An absent registry value stays empty through DevicePathFrom, which leads to the INF folder
    // below.
    String s = DevicePathFrom(FromCurrentVersion(u"DevicePath"), FromEnvironment(u"SystemRoot"));
    if (s.IsEmpty()) s = JoinFolder(WindowsFolder(), u"INF");
    return s;
}

String Media() {
    String s = FromCurrentVersion(u"MediaPath");
    if (s.IsEmpty()) s = JoinFolder(WindowsFolder(), u"Media");
    return s;
}

String Other(SpecialFolder folder) {
    switch (folder) {
    case SF::Profile:
        return UserProfile();
    case SF::ProfilesRoot:
        // The parent of this user's profile: "C:\Users\name" gives "C:\Users".
        return RemoveLastComponents(UserProfile(), 1);
    case SF::DevicePath:
        return DevicePath();
    case SF::Media:
        return Media();
    case SF::WebRoot:
        return WebRoot();
    case SF::WebRootParent:
        return RemoveLastComponents(WebRoot(), 1);
    default:
        return String();
    }
}

String Narrow(const String& w) {
    return NarrowForm(w.WStr(), w.LengthW(), kCodePageAnsi);
}

} // namespace

String ProgramFilesFolder(int view) {
    KeepLastError keep;
    bool is64 = Is64BitWindows();
    // After normalizing, just two cases remain: kViewNative has become kViewBits64 on 64-bit
    // Windows, and on 32-bit Windows every view takes the default branch.
    return NormalizeFolderView(view, is64) == kViewBits64 ? ProgramFiles64()
                                                          : ProgramFilesDefault();
}

String CommonFilesFolder(int view) {
    KeepLastError keep;
    bool is64 = Is64BitWindows();
    return NormalizeFolderView(view, is64) == kViewBits64 ? CommonFiles64() : CommonFilesDefault();
}

String SpecialFolderPath(SpecialFolder folder) {
    // LastResort can enter this function again for a base folder; the outermost guard still
    // restores the error its caller had.
    KeepLastError keep;
    for (const Chain& c : kChains)
        if (c.folder == folder) return FromChain(c);
    return Other(folder);
}

String SpecialFolderPathNarrow(SpecialFolder folder) {
    return Narrow(SpecialFolderPath(folder));
}

String WindowsFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length, and the buffer then holds no
    // path. Empty on failure, which JoinFolder passes on as empty.
    return n > 0 && n < MAX_PATH ? String(U(buf), static_cast<int32_t>(n)) : String();
}

String WindowsFolderNarrow() {
    return Narrow(WindowsFolder());
}

String SystemFolder() {
    wchar_t buf[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return String(U(buf), static_cast<int32_t>(n));
    return JoinFolder(WindowsFolder(), IsNtFamily() ? u"System32" : u"System");
}

String SystemFolderNarrow() {
    return Narrow(SystemFolder());
}

String SystemFolderX86() {
    KeepLastError keep;
    String s = FromShell(CSIDL_SYSTEMX86);
    return s.IsEmpty() ? SystemFolder() : s;
}

char BootDriveLetter() {
    KeepLastError keep;
    return BootLetterFrom(FromRegistry(
        HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Setup", u"BootDir"));
}

const char* FontsKey() {
    // Both results are string literals: they stay valid for the whole run and must not be freed.
    return IsNtFamily() ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                        : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

const char16_t* FontsKeyW() {
    return IsNtFamily() ? u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                        : u"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

} // namespace vd
