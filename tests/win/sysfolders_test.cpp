// System folders, OS identification, file-system redirection and optional system
// functions, under Wine. The fallback chains are driven by hiding the shell's
// functions and pointing HKCU and HKLM at prepared keys of our own.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string>

#include "core/dynfunc.h"
#include "core/fsredirect.h"
#include "core/osinfo.h"
#include "core/registry.h"
#include "core/sysfolders.h"
#include "core/win.h"

namespace vd {
namespace {

// The tests turn each folder, version or search answer into UTF-8 text or a plain value and
// compare it with what the Windows API reports, with a fixed text, or with a value planted in the
// registry. FolderSources hides two shell functions and redirects HKCU and HKLM, so its tests
// reach the registry values and built-in defaults behind the shell. Those redirections and the
// swapped function entries act on the whole process, so whoever sets one must undo it before the
// next test runs. The later tests read PE headers to see which System32 is in view, and plant a
// DLL to see which folders a library search covers.
std::string N(const String& w) {
    return Utf8FromUtf16(w.WStr()).CStr();
}
std::string Lower(std::string s) {
    // tolower is undefined for negative arguments, and bytes of non-ASCII UTF-8 text are negative
    // where char is signed, hence the cast to unsigned char first.
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Windows() {
    return N(WindowsFolder());
}

// The default view must agree with the 32-bit view and the native view with the 64-bit one. On
// 32-bit Windows both expected texts are the same folder, so all four views must give one answer
// there.
TEST(SysFolders, ProgramAndCommonFilesInEveryView) {
    bool is64 = Is64BitWindows();
    std::string x86 = is64 ? "c:\\program files (x86)" : "c:\\program files";
    std::string native = "c:\\program files";
    struct Case {
        int view;
        std::string expected;
    } cases[] = {
        {kViewBits32, x86}, {kViewBits64, native}, {kViewDefault, x86}, {kViewNative, native}};
    for (const Case& c : cases) {
        EXPECT_EQ(Lower(N(ProgramFilesFolder(c.view))), c.expected) << c.view;
        EXPECT_EQ(Lower(N(CommonFilesFolder(c.view))), c.expected + "\\common files") << c.view;
    }
}

TEST(SysFolders, WindowsAndSystemFolders) {
    wchar_t buf[MAX_PATH];
    GetWindowsDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(Windows(), N(String(U(buf))));
    // The narrow form is turned back to UTF-16 before comparing, so the check is that no character
    // is lost on the way, not what the narrow bytes look like.
    EXPECT_EQ(N(Utf16FromNarrowForm(WindowsFolderNarrow().CStr())), Windows());
    GetSystemDirectoryW(buf, MAX_PATH);
    EXPECT_EQ(N(SystemFolder()), N(String(U(buf))));
    // On 64-bit Windows this must name SysWOW64 even though SystemFolder() still reports what
    // GetSystemDirectoryW says; on 32-bit Windows the two are one folder.
    std::string x86 = Lower(N(SystemFolderX86()));
    if (Is64BitWindows())
        EXPECT_EQ(x86, Lower(Windows()) + "\\syswow64");
    else
        EXPECT_EQ(x86, Lower(N(SystemFolder())));
    EXPECT_EQ(Lower(std::string(FontsKey())),
              "software\\microsoft\\windows nt\\currentversion\\fonts");
}

// The loop below covers just what is listed here, so a new SpecialFolder value has to be added by
// hand to be tested.
constexpr SpecialFolder kAll[] = {
    SpecialFolder::AppData,        SpecialFolder::CommonAppData,   SpecialFolder::Desktop,
    SpecialFolder::CommonDesktop,  SpecialFolder::Documents,       SpecialFolder::CommonDocuments,
    SpecialFolder::Favorites,      SpecialFolder::CommonFavorites, SpecialFolder::Fonts,
    SpecialFolder::StartMenu,      SpecialFolder::CommonStartMenu, SpecialFolder::Programs,
    SpecialFolder::CommonPrograms, SpecialFolder::Startup,         SpecialFolder::CommonStartup,
    SpecialFolder::Profile,        SpecialFolder::ProfilesRoot,    SpecialFolder::DevicePath,
    SpecialFolder::Media,          SpecialFolder::WebRoot,         SpecialFolder::WebRootParent,
};

TEST(SysFolders, EveryFolderIsAbsoluteWithoutTrailingBackslash) {
    for (SpecialFolder f : kAll) {
        std::string p = N(SpecialFolderPath(f));
        // This has to be an ASSERT: the next checks index p[0] to p[2] and call p.back(), which
        // need a text of at least three characters such as "c:\".
        ASSERT_GE(p.size(), 3u) << int(f);
        EXPECT_TRUE(isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\') << p;
        // A folder that is a bare drive root keeps its backslash, as "E:\" does in
        // RegistryValuesAnswerInOrder, so this check relies on no folder of the test machine being
        // a root.
        EXPECT_NE(p.back(), '\\') << p;
        EXPECT_EQ(
            Utf8FromUtf16(Utf16FromNarrowForm(SpecialFolderPathNarrow(f).CStr()).WStr()).CStr(), p);
    }
    auto path = [](SpecialFolder f) { return Lower(N(SpecialFolderPath(f))); };
    EXPECT_EQ(path(SpecialFolder::Fonts), Lower(Windows()) + "\\fonts");
    // rfind with start position 0 can match at index 0 alone, so a result of 0 means "starts
    // with": Programs has to lie below the Start Menu.
    EXPECT_EQ(path(SpecialFolder::Programs).rfind(path(SpecialFolder::StartMenu), 0), 0u);
    EXPECT_EQ(path(SpecialFolder::ProfilesRoot) + "\\",
              path(SpecialFolder::Profile).substr(0, path(SpecialFolder::ProfilesRoot).size() + 1));
    EXPECT_EQ(path(SpecialFolder::WebRootParent), "c:\\inetpub"); // Wine has no web server
    EXPECT_EQ(BootDriveLetter(), 'C');
}

TEST(SysFolders, LookupsKeepTheLastError) {
    // 4242 is a marker that the calls must leave in place. Their results are dropped, because a
    // lookup may fail inside and still has to put the caller's error code back.
    SetLastError(4242);
    SpecialFolderPath(SpecialFolder::Documents);
    ProgramFilesFolder(kViewBits64);
    BootDriveLetter();
    EXPECT_EQ(GetLastError(), 4242u);
}

// The shell hidden, HKCU and HKLM replaced by keys of our own for the test's life.
class FolderSources : public ::testing::Test {
  protected:
    // The order matters. Both keys are opened through the real HKCU, the machine one too, and the
    // overrides come last; once HKCU is overridden, the same path would be looked up inside user_.
    void SetUp() override {
        // Clears what an interrupted earlier run may have left, since a stale value would answer
        // in place of the fallback under test. The result is ignored because the key is normally
        // absent.
        RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
        ASSERT_TRUE(user_.Open(HKEY_CURRENT_USER, u"Software\\VeldraneTest\\Folders\\user", {},
                               kRegAccessWrite));
        ASSERT_TRUE(machine_.Open(HKEY_CURRENT_USER, u"Software\\VeldraneTest\\Folders\\machine",
                                  {}, kRegAccessWrite));
        // A null entry makes the function count as missing, so the folder lookup has to go on to
        // its next source.
        SetSystemFunctionForTest("shell32.dll", "SHGetSpecialFolderPathW", nullptr);
        SetSystemFunctionForTest("shell32.dll", "SHGetKnownFolderPath", nullptr);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_.Handle()), ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_.Handle()), ERROR_SUCCESS);
    }
    // Runs even when an ASSERT in SetUp fails. The overrides go first, because the deletions at
    // the end name paths under the real HKCU and would otherwise search inside user_.
    void TearDown() override {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ResetSystemFunctionForTest("shell32.dll", "SHGetSpecialFolderPathW");
        ResetSystemFunctionForTest("shell32.dll", "SHGetKnownFolderPath");
        user_.CloseAll();
        machine_.CloseAll();
        RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VeldraneTest"); // only when empty
    }
    // Writes below the given root key, so a test can fill user_ or machine_ and have the code
    // under test find it through HKCU or HKLM. A failed ASSERT in here leaves this helper alone;
    // the calling test is marked as failed but carries on. Pass kRegExpand for values that hold
    // %Name% parts.
    void Put(RegistryKey& root, const char16_t* key, const char16_t* name, const char16_t* value,
             RegFlags flags = {}) {
        RegistryKey k;
        ASSERT_TRUE(k.Open(root.Handle(), key, {}, kRegAccessWrite));
        ASSERT_TRUE(k.WriteString(name, value, flags));
    }
    static constexpr const wchar_t* kBase = L"Software\\VeldraneTest\\Folders";
    RegistryKey user_, machine_;
};

// Both replacement keys are empty here, so each expected path is a built-in default. A common
// folder falls back to the same path as the user's own, and the texts are compared with their
// exact case.
TEST_F(FolderSources, LastResortsWhenNothingAnswers) {
    std::string w = Windows();
    std::string sm = w + "\\Start Menu";
    wchar_t name[257];
    // On entry n is the buffer size in characters, the ending null included; the name is needed
    // for the default profile path.
    DWORD n = 257;
    ASSERT_TRUE(GetUserNameW(name, &n));
    struct Case {
        SpecialFolder folder;
        std::string expected;
    } cases[] = {
        {SpecialFolder::Documents, "c:\\My Documents"},
        {SpecialFolder::CommonDocuments, "c:\\My Documents"},
        {SpecialFolder::Desktop, w + "\\Desktop"},
        {SpecialFolder::CommonDesktop, w + "\\Desktop"},
        {SpecialFolder::Favorites, w + "\\Favorites"},
        {SpecialFolder::CommonFavorites, w + "\\Favorites"},
        {SpecialFolder::Fonts, w + "\\Fonts"},
        {SpecialFolder::StartMenu, sm},
        {SpecialFolder::CommonStartMenu, sm},
        {SpecialFolder::Programs, sm + "\\Programs"},
        {SpecialFolder::CommonPrograms, sm + "\\Programs"},
        {SpecialFolder::Startup, sm + "\\Programs\\StartUp"},
        {SpecialFolder::CommonStartup, sm + "\\Programs\\StartUp"},
        {SpecialFolder::AppData, "c:\\Program Files\\Common Files"},
        {SpecialFolder::CommonAppData, "c:\\Program Files\\Common Files"},
        {SpecialFolder::Profile, w + "\\Profiles\\" + N(String(U(name)))},
        {SpecialFolder::ProfilesRoot, w + "\\Profiles"},
        {SpecialFolder::DevicePath, w + "\\INF"},
        {SpecialFolder::Media, w + "\\Media"},
        {SpecialFolder::WebRoot, "c:\\Inetpub\\wwwroot"},
        {SpecialFolder::WebRootParent, "c:\\Inetpub"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(SpecialFolderPath(c.folder)), c.expected) << int(c.folder);
    EXPECT_EQ(N(ProgramFilesFolder(kViewDefault)), "c:\\Program Files");
    EXPECT_EQ(N(CommonFilesFolder(kViewDefault)), "c:\\Program Files\\Common Files");
    EXPECT_EQ(BootDriveLetter(), 'C');
}

TEST_F(FolderSources, SixtyFourBitFolderFromTheEnvironmentOrTheX86Name) {
    if (!Is64BitWindows()) GTEST_SKIP() << "one Program Files folder on 32-bit Windows";
    Put(machine_, u"Software\\Microsoft\\Windows\\CurrentVersion", u"ProgramFilesDir",
        u"D:\\Apps (x86)");
    // Zeroed so that a missing variable leaves an empty text, which the last line of the test
    // takes as "remove it again". The environment belongs to the whole process, so the checks
    // between are EXPECTs, which let the restore run after a failure.
    wchar_t saved[MAX_PATH] = {};
    GetEnvironmentVariableW(L"ProgramW6432", saved, MAX_PATH);
    // The variable wins over the registry value, and its trailing backslash is trimmed:
    // "E:\Apps64\" becomes "E:\Apps64".
    SetEnvironmentVariableW(L"ProgramW6432", L"E:\\Apps64\\");
    EXPECT_EQ(N(ProgramFilesFolder(kViewNative)), "E:\\Apps64");
    // With the variable gone, the 64-bit name comes from the 32-bit one by dropping " (x86)":
    // "D:\Apps (x86)" gives "D:\Apps", while the 32-bit view still returns the value unchanged.
    SetEnvironmentVariableW(L"ProgramW6432", nullptr);
    EXPECT_EQ(N(ProgramFilesFolder(kViewBits64)), "D:\\Apps");
    EXPECT_EQ(N(ProgramFilesFolder(kViewBits32)), "D:\\Apps (x86)");
    SetEnvironmentVariableW(L"ProgramW6432", saved[0] ? saved : nullptr);
}

TEST_F(FolderSources, RegistryValuesAnswerInOrder) {
    const char16_t* sf = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const char16_t* cv = u"Software\\Microsoft\\Windows\\CurrentVersion";
    // Personal loses its trailing backslash in the result, but Desktop is a drive root and must
    // stay "E:\", since "E:" alone means the current folder of that drive.
    Put(user_, sf, u"Personal", u"D:\\Docs\\");
    Put(user_, sf, u"Desktop", u"E:\\");
    Put(user_, sf, u"AppData", u"D:\\Roaming");
    Put(user_, sf, u"Start Menu", u"D:\\SM");
    // The one common value given. The other common menu folders must be found by going up from it:
    // one level for Programs, two for "C:\All\Start Menu".
    Put(machine_, sf, u"Common Startup", u"C:\\All\\Start Menu\\Programs\\Startup");
    Put(machine_, cv, u"ProgramFilesDir", u"D:\\PF\\");
    // A list of folders with a variable in it: just the first entry is expected back, expanded, so
    // "D:\drivers" does not appear in the result.
    Put(machine_, cv, u"DevicePath", u"%SystemRoot%\\inf;D:\\drivers", kRegExpand);
    Put(machine_, cv, u"MediaPath", u"D:\\Media");
    Put(machine_, u"Software\\Microsoft\\Windows\\CurrentVersion\\Setup", u"BootDir", u"d:\\");
    Put(machine_, u"SOFTWARE\\Microsoft\\INetStp", u"PathWWWRoot", u"%SystemDrive%\\web\\root\\",
        kRegExpand);
    // The expanded values differ between machines, so the expected texts are built from the same
    // two variables instead of being fixed.
    wchar_t root[MAX_PATH], drive[8];
    GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
    GetEnvironmentVariableW(L"SystemDrive", drive, 8);
    // Some rows have no value of their own and show a derivation: CommonDocuments uses the user's
    // Personal, Startup is built below "Start Menu", CommonAppData comes from ProgramFilesDir, and
    // WebRootParent drops the last part of WebRoot.
    struct Case {
        SpecialFolder folder;
        std::string expected;
    } cases[] = {
        {SpecialFolder::Documents, "D:\\Docs"},
        {SpecialFolder::CommonDocuments, "D:\\Docs"},
        {SpecialFolder::Desktop, "E:\\"},
        {SpecialFolder::AppData, "D:\\Roaming"},
        {SpecialFolder::Programs, "D:\\SM\\Programs"},
        {SpecialFolder::Startup, "D:\\SM\\Programs\\StartUp"},
        {SpecialFolder::CommonStartMenu, "C:\\All\\Start Menu"},
        {SpecialFolder::CommonPrograms, "C:\\All\\Start Menu\\Programs"},
        {SpecialFolder::CommonStartup, "C:\\All\\Start Menu\\Programs\\Startup"},
        {SpecialFolder::CommonAppData, "D:\\PF\\Common Files"},
        {SpecialFolder::DevicePath, N(String(U(root))) + "\\inf"},
        {SpecialFolder::Media, "D:\\Media"},
        {SpecialFolder::WebRoot, N(String(U(drive))) + "\\web\\root"},
        {SpecialFolder::WebRootParent, N(String(U(drive))) + "\\web"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(SpecialFolderPath(c.folder)), c.expected) << int(c.folder);
    EXPECT_EQ(N(ProgramFilesFolder(kViewDefault)), "D:\\PF");
    // BootDir holds "d:\", so the letter must be made upper case on the way.
    EXPECT_EQ(BootDriveLetter(), 'D');
}

// The name as Wine reports its version (the test program has no compatibility
// manifest, so the system may report 6.2 in place of a later version).
TEST(OsIdentification, VersionNameAsTheSystemReportsIt) {
    OSVERSIONINFOEXW v = {};
    // GetVersionExW tells the plain and the extended structure apart by this size and fails if it
    // is not set.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)));
    const OsVersionRecord& r = OsInfo();
    EXPECT_EQ(&r, &OsInfo()); // read once
    EXPECT_EQ(r.major, v.dwMajorVersion);
    EXPECT_EQ(r.minor, v.dwMinorVersion);
    EXPECT_EQ(r.platform, uint32_t(kPlatformNt));
    // WOW64 is reported just for a 32-bit program on 64-bit Windows, so comparing it with
    // Is64BitWindows() holds for a 32-bit build of the tests.
    BOOL wow = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow);
    EXPECT_EQ(Is64BitWindows(), wow != FALSE);
    EXPECT_STREQ(BitsText(), wow ? "64" : "32");
    // Version and family are not one to one: 6.3 and 6.2 have different names but share family
    // 8192.
    struct Known {
        DWORD major, minor;
        const char* brief;
        uint32_t family;
    } known[] = {{10, 0, "Windows 10", 32768},  {6, 3, "Windows 8.1", 8192},
                 {6, 2, "Windows 8", 8192},     {6, 1, "Windows 7", 4096},
                 {6, 0, "Windows Vista", 1024}, {5, 1, "Windows XP", 256}};
    std::string full = WindowsVersionName().CStr();
    std::string brief = WindowsVersionName(kOsNameShort | kOsNameNoServicePack).CStr();
    printf("Windows version name: %s\n", full.c_str());
    // Server editions share version numbers with workstation ones, so the names in the table apply
    // only after this check.
    ASSERT_EQ(v.wProductType, VER_NT_WORKSTATION) << "Wine reports a workstation";
    // Without this flag, a version absent from the table would skip every comparison and the test
    // would pass without checking a name.
    bool found = false;
    for (const Known& k : known) {
        if (k.major != v.dwMajorVersion || k.minor != v.dwMinorVersion) continue;
        found = true;
        EXPECT_EQ(brief, k.brief);
        EXPECT_EQ(OsFamilyCode(), k.family);
    }
    EXPECT_TRUE(found) << full;
    EXPECT_EQ(full.find(brief), 0u);
    EXPECT_EQ(full.find(" x64") != std::string::npos, Is64BitWindows());
    std::string sp = Utf8FromUtf16(U(v.szCSDVersion)).CStr();
    // Searching for an empty text succeeds at once, so the check means something only when a
    // service pack is reported.
    if (!sp.empty()) {
        EXPECT_NE(full.find(sp), std::string::npos);
    }
}

// Returns the machine type from a PE file's header, or 0 when the file can't be opened or is too
// short, so a failed read can't equal either expected machine.
uint16_t MachineOf(const wchar_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BYTE buf[4096];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    // The four bytes at 0x3C, which hold the offset of the PE header, are all present only from a
    // length of 0x40.
    if (got < 0x40) return 0;
    uint32_t pe = *reinterpret_cast<uint32_t*>(buf + 0x3C);
    // The machine field is two bytes and follows the 4-byte signature. With a header at 0x80 it
    // sits at 0x84, so at least 0x86 bytes must have been read.
    return pe + 6 <= got ? *reinterpret_cast<uint16_t*>(buf + pe + 4) : 0;
}

TEST(FsRedirection, SwitchesWhatSystem32Means) {
    std::wstring k32 = std::wstring(W(SystemFolder().WStr())) + L"\\kernel32.dll";
    // The same path is opened three times in this test. A 32-bit process is redirected to the
    // 32-bit copy at first, which this line makes sure of before anything is switched.
    ASSERT_EQ(MachineOf(k32.c_str()), IMAGE_FILE_MACHINE_I386);
    {
        // The inner block limits the object's life: redirection must be back on once it is
        // destroyed, which the last check of the test shows.
        FsRedirectionOff off;
        if (!Is64BitWindows()) {
            EXPECT_FALSE(off.Active());
            return;
        }
        ASSERT_TRUE(off.Active());
        EXPECT_EQ(MachineOf(k32.c_str()), IMAGE_FILE_MACHINE_AMD64);
    }
    EXPECT_EQ(MachineOf(k32.c_str()), IMAGE_FILE_MACHINE_I386);
}

TEST(FsRedirection, MissingFunctionsFailCleanly) {
    // Hiding the function imitates a Windows without redirection. The call must then report
    // failure with an error code, and the scope object must stay inactive.
    SetSystemFunctionForTest("kernel32.dll", "Wow64DisableWow64FsRedirection", nullptr);
    void* old = nullptr;
    EXPECT_FALSE(DisableFsRedirection(&old));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    {
        FsRedirectionOff off;
        EXPECT_FALSE(off.Active());
    }
    // Restored before the second half, so that the revert call is tested with only its own
    // function missing.
    ResetSystemFunctionForTest("kernel32.dll", "Wow64DisableWow64FsRedirection");
    SetSystemFunctionForTest("kernel32.dll", "Wow64RevertWow64FsRedirection", nullptr);
    EXPECT_FALSE(RevertFsRedirection(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    ResetSystemFunctionForTest("kernel32.dll", "Wow64RevertWow64FsRedirection");
}

TEST(SystemFunctions, PresentMissingAndRemembered) {
    // The second row differs from the first in case alone, as library names ignore case. The last
    // two rows keep a missing function and a missing library apart by their error codes.
    struct Case {
        const char* dll;
        const char* name;
        DWORD error; // ERROR_SUCCESS: found
    } cases[] = {
        {"kernel32.dll", "GetNativeSystemInfo", ERROR_SUCCESS},
        {"KERNEL32.DLL", "GetNativeSystemInfo", ERROR_SUCCESS},
        {"shell32.dll", "SHGetSpecialFolderPathW", ERROR_SUCCESS},
        {"kernel32.dll", "VdNoSuchFunction", ERROR_PROC_NOT_FOUND},
        {"vd-no-such-library.dll", "Anything", ERROR_MOD_NOT_FOUND},
    };
    for (int round = 0; round < 2; round++) { // the second round comes from the table
        for (const Case& c : cases) {
            // A marker that matches no expected code, so the lookup must set the error itself in
            // both rounds, even to ERROR_SUCCESS when the function is found.
            SetLastError(12345);
            void* p = FindSystemFunction(c.dll, c.name);
            EXPECT_EQ(p != nullptr, c.error == ERROR_SUCCESS) << c.name;
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
    }
    EXPECT_EQ(FindSystemFunction("kernel32.dll", "GetNativeSystemInfo"),
              reinterpret_cast<void*>(
                  GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
}

// A DLL planted beside the executable: the default search would find it, ours
// must not, and after hardening neither does the process's own search.
TEST(SystemFunctions, PlantedDllIsNeverLoaded) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    std::wstring planted = exe;
    // Named per process: the 32-bit and 64-bit runs share this folder and run at once.
    const std::wstring name = L"vdplanted" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    // Narrowing one character at a time is right only because the name is made of ASCII letters,
    // digits and a dot.
    const std::string nameA(name.begin(), name.end());
    planted = planted.substr(0, planted.rfind(L'\\') + 1) + name;
    // A copy of the running program is a valid PE file, so a later failure to load it comes from
    // the search and not from a bad format. FALSE lets it replace a leftover of the same name.
    ASSERT_TRUE(CopyFileW(exe, planted.c_str(), FALSE));
    // Deletes the file however the test function is left, a failed ASSERT included.
    struct Remove {
        std::wstring p;
        ~Remove() { DeleteFileW(p.c_str()); }
    } remove{planted};

    // Proves that the planted file can be found by name, without which the null results below
    // would mean nothing. Loading as a data file runs none of its code, and it is freed at once so
    // the file can be deleted.
    HMODULE found = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(found, nullptr) << "the default search should find the planted file";
    FreeLibrary(found);
    EXPECT_EQ(LoadSystemLibrary(nameA.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(FindSystemFunction(nameA.c_str(), "main"), nullptr);

    // Hardening changes the search for the whole process, so it runs in a child that then exits.
    // On Windows the child starts this test from the top and plants a copy under its own process
    // ID. Exit code 0 needs all three: hardening worked, the planted name was not loaded, and a
    // real system library still loads.
    EXPECT_EXIT(
        {
            bool hardened = HardenDllSearch();
            HMODULE m = LoadLibraryW(name.c_str());
            bool systemStillLoads = LoadSystemLibrary("version.dll") != nullptr;
            _exit(hardened && !m && systemStillLoads ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vd
