// The link writer under Wine: what it saves reads back through the shell's link
// object, the path it reports, the folders it makes, and how it fails; the
// desktop folder's icon file and attributes.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "core/file.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/tempfile.h"
#include "core/win.h"
#include "operations/shortcuts.h"
#include "test_strings.h"

using namespace vd;

namespace {

struct Scratch {
    String root;
    Scratch() {
        root = NewTempFileName(nullptr);
        DeleteFileW(W(root.WStr()));
    }
    ~Scratch() { RemoveFolderTree(root); }
    String At(const char16_t* name) const { return JoinPathW(root, String(name)); }
};

struct Read {
    std::u16string target, arguments, folder, icon;
    int show = 0;
};

Read ReadLink(const String& path) {
    Read out;
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    EXPECT_EQ(file->Load(W(path.WStr()), STGM_READ), S_OK) << Utf8(path);
    wchar_t text[4][MAX_PATH] = {};
    int index = 0;
    link->GetPath(text[0], MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(text[1], MAX_PATH);
    link->GetWorkingDirectory(text[2], MAX_PATH);
    link->GetIconLocation(text[3], MAX_PATH, &index);
    out.target = U(text[0]);
    out.arguments = U(text[1]);
    out.folder = U(text[2]);
    out.icon = U(text[3]);
    file->Release();
    link->Release();
    // The show command from the header: Wine's object gives back 1 whatever is stored.
    String bytes;
    if (ReadWholeFile(path.WStr(), bytes) == kFileOk && bytes.Length() >= 0x40)
        out.show = int(bytes.Bytes()[0x3C]);
    return out;
}

TEST(ShellLink, WritesWhatReadsBack) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Scratch dir;
    struct {
        const char16_t *name, *saved;
        const char16_t *arguments, *folder, *icon;
        uint32_t flags;
        const char16_t *readFolder, *readIcon;
        int show;
    } cases[] = {
        {u"a\\b\\Plain", u"a\\b\\Plain.LNK", u"", u"", u"", 0, u"", u"C:\\windows\\notepad.exe", 1},
        {u"Min.lnk", u"Min.lnk", u"-x \"y z\"", u" C:\\windows\\\\ ", u"C:\\i.ico",
         kLinkMinimized | kLinkAllUsers, u"C:\\windows", u"C:\\i.ico", SW_SHOWMINNOACTIVE},
        {u"Max", u"Max.LNK", u"", u"C:", u"", kLinkMaximized, u"C:\\", u"C:\\windows\\notepad.exe",
         SW_SHOWMAXIMIZED},
    };
    for (const auto& c : cases) {
        String path = dir.At(c.name);
        ASSERT_TRUE(CreateShellLink(path, String(u"C:\\windows\\notepad.exe"), String(c.arguments),
                                    String(c.folder), String(c.icon), c.flags))
            << Utf8(String(c.name));
        EXPECT_EQ(U16(path), U16(dir.At(c.saved)));
        const Read r = ReadLink(path);
        EXPECT_EQ(r.target, u"C:\\windows\\notepad.exe");
        EXPECT_EQ(r.arguments, c.arguments);
        EXPECT_EQ(r.folder, c.readFolder) << Utf8(String(c.name));
        EXPECT_EQ(r.icon, c.readIcon) << Utf8(String(c.name));
        EXPECT_EQ(r.show, c.show) << Utf8(String(c.name));
    }
    CoUninitialize();
}

TEST(ShellLink, FailuresLeaveTheirReason) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Scratch dir;
    String empty = dir.At(u"NoTarget");
    EXPECT_FALSE(CreateShellLink(empty, String(), String(), String(), String(), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(FileExists(dir.At(u"NoTarget.LNK").WStr()));
    // A file where the link's folder should be.
    ASSERT_TRUE(CreateFolderWithParents(dir.root));
    ASSERT_EQ(WriteWholeFile(dir.At(u"taken").WStr(), "x", 1), kFileOk);
    String blocked = dir.At(u"taken\\Link");
    EXPECT_FALSE(CreateShellLink(blocked, String(u"C:\\x.exe"), String(), String(), String(), 0));
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
    CoUninitialize();
}

TEST(ShellLink, FolderIconIsHiddenSystemIni) {
    Scratch dir;
    const String folder = dir.At(u"Desk");
    ASSERT_TRUE(CreateFolderWithParents(folder));
    // A second run finds the hidden, system file of the first.
    for (const char16_t* icon : {u"C:\\one.ico", u"C:\\two.ico"})
        ASSERT_TRUE(SetFolderIcon(folder, String(icon)));
    const String ini = JoinPathW(folder, String(u"Desktop.ini"));
    EXPECT_EQ(FileAttributes(ini.WStr()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(FileAttributes(folder.WStr()) & FILE_ATTRIBUTE_SYSTEM);
    wchar_t value[MAX_PATH] = {};
    GetPrivateProfileStringW(L".ShellClassInfo", L"IconFile", L"", value, MAX_PATH, W(ini.WStr()));
    EXPECT_EQ(std::u16string(U(value)), u"C:\\two.ico");
    EXPECT_EQ(GetPrivateProfileIntW(L".ShellClassInfo", L"IconIndex", -1, W(ini.WStr())), 0);
    SetFileAttributesW(W(ini.WStr()), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
