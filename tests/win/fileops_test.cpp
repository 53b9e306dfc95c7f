// Folders, file operations, drives, version texts, searches and specification
// lists on a real (Wine) file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/drives.h"
#include "core/dynfunc.h"
#include "core/file.h"
#include "core/fileops.h"
#include "core/filesearch.h"
#include "core/filelists_disk.h"
#include "core/fileversion.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/sysfolders.h"
#include "core/tempfile.h"
#include "core/win.h"
#include "test_strings.h"

using namespace vd;
namespace DF = vd::DeleteFlags;
namespace MF = vd::MoveFlags;

namespace {

// Gives the folder of the running test program, without a trailing backslash. The version tests
// look for their DLLs there, so those files must lie beside the executable.
std::u16string OwnFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(U(path), n);
    return p.substr(0, p.rfind(u'\\'));
}

DWORD Attr(const std::u16string& p) {
    return GetFileAttributesW(W(p.c_str()));
}
// True for folders as well as files. Every failure to read the attributes counts as absent.
bool Exists(const std::u16string& p) {
    return Attr(p) != INVALID_FILE_ATTRIBUTES;
}
// A failed read gives "<missing>" rather than an empty text, so a comparison tells an absent file
// from an empty one.
std::string Content(const std::u16string& p) {
    String bytes;
    if (ReadWholeFile(p.c_str(), bytes) != 0) return "<missing>";
    return std::string(bytes.CStr(), size_t(bytes.Length()));
}

// The pending renames of the next restart, each path lower-cased.
std::vector<std::u16string> PendingRenames() {
    std::vector<std::u16string> out;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key))
        return out;
    // The first query passes no buffer and only learns the size, which is in bytes. A missing
    // value leaves the list empty, which the callers read as nothing pending.
    DWORD size = 0;
    if (!RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size)) {
        // Half the byte count is the number of wide characters. The two extra zeros end the last
        // string even if the stored value lacks its terminator.
        std::vector<wchar_t> data(size / 2 + 2);
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size);
        for (size_t i = 0; i < size / 2;) {
            std::u16string s(U(data.data() + i));
            // Only ASCII letters change. PendingPair lowers its arguments by the same rule, so
            // other characters must match exactly.
            std::transform(s.begin(), s.end(), s.begin(),
                           [](char16_t c) { return c < 128 ? char16_t(tolower(c)) : c; });
            out.push_back(s);
            i += s.size() + 1;
        }
    }
    RegCloseKey(key);
    return out;
}

// Tells whether the registry holds the rename of one path to another. An empty target asks for a
// pending deletion.
bool PendingPair(const std::u16string& from, const std::u16string& to) {
    auto lower = [](std::u16string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](char16_t c) { return c < 128 ? char16_t(tolower(c)) : c; });
        return s;
    };
    std::vector<std::u16string> list = PendingRenames();
    // Sources stand at even positions and targets at odd ones. The bound skips an unpaired last
    // entry, such as the empty text that the closing zero of the list leaves.
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        std::u16string a = list[i], b = list[i + 1];
        auto strip = [](std::u16string s) {
            while (!s.empty() && (s[0] == '\\' || s[0] == '?' || s[0] == '!'))
                s.erase(0, 1);
            return s;
        };
        if (strip(a) == lower(from) && strip(b) == lower(to)) return true;
    }
    return false;
}

// Gives each test a new folder under the temporary folder and removes it afterwards. Tests build
// their paths with P and their files with Put, so they don't meet each other's files.
class FileOps : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static, because the framework makes a new fixture object for each test. Together with
        // the process id it keeps the names apart, both within a run and between runs at the same
        // time.
        static int counter = 0;
        root_ = U16(TempFolder()) + u"vdops-" +
                U16(String::FormattedW(u"%lu-%d", GetCurrentProcessId(), ++counter));
        // CreateDirectoryW fails on a folder that exists already, so a leftover with the same name
        // stops the test here instead of mixing into its results.
        ASSERT_TRUE(CreateDirectoryW(W(root_.c_str()), nullptr));
    }
    // Uses the tree removal that is itself under test and ignores its result. Tests must close
    // their handles first, or the held file and the folders above it stay behind.
    void TearDown() override { RemoveFolderTree(FromU16(root_)); }
    std::u16string P(const std::u16string& rel) const { return root_ + u"\\" + rel; }
    // Writes a file below the root, making its parent folders as needed, and returns the full
    // path. A failed write is recorded, but the test goes on.
    std::u16string Put(const std::u16string& rel, const std::string& content, DWORD attrs = 0) {
        std::u16string p = P(rel);
        CreateFolderWithParents(ParentPathW(FromU16(p)));
        EXPECT_EQ(WriteWholeFile(p.c_str(), content.data(), int32_t(content.size())), 0);
        // Set only after writing, since a read-only file could not be opened for writing.
        if (attrs) SetFileAttributesW(W(p.c_str()), attrs);
        return p;
    }
    std::u16string root_;
};

// ---- folders ----

TEST_F(FileOps, CreateFolderWithParents) {
    std::u16string deep = P(u"a\\b\\c\\d");
    ASSERT_TRUE(CreateFolderWithParents(FromU16(deep)));
    EXPECT_TRUE(FolderExists(deep.c_str()));
    EXPECT_TRUE(CreateFolderWithParents(FromU16(deep))); // already there
    // Cleared first, here and in the tests below, so that the code checked afterwards must come
    // from the call and not from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(CreateFolderWithParents(String(u"  ")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    // A file where a parent folder would have to be can't be passed through, so the call has to
    // fail.
    Put(u"file", "x");
    EXPECT_FALSE(CreateFolderWithParents(FromU16(P(u"file\\sub"))));
}

TEST_F(FileOps, CreateFolderOnAMissingDriveFails) {
    wchar_t letter = 0;
    DWORD drives = GetLogicalDrives();
    // Bit 0 of the mask is A:, so R: is bit 17. The loop ends at the first unused letter; if R: to
    // Y: are all taken, letter stays 0 and the assertion below stops the test.
    for (wchar_t l = L'R'; l <= L'Y' && !letter; l++)
        if (!(drives & (1u << (l - L'A')))) letter = l;
    ASSERT_NE(letter, 0);
    std::u16string path = std::u16string(1, char16_t(letter)) + u":\\vd\\x";
    EXPECT_FALSE(CreateFolderWithParents(FromU16(path)));
}

TEST_F(FileOps, RemoveFolderTakesTheShellFilesAlong) {
    std::u16string dir = P(u"shell");
    CreateDirectoryW(W(dir.c_str()), nullptr);
    Put(u"shell\\desktop.ini", "[x]",
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    Put(u"shell\\Thumbs.db", "x", FILE_ATTRIBUTE_HIDDEN);
    SetLastError(0);
    // With kKeepShellFiles the two files count as content, so the folder is not empty and stays.
    EXPECT_FALSE(RemoveFolder(FromU16(dir), kKeepShellFiles));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    // Without the flag both files go too, even the read-only desktop.ini, and a trailing backslash
    // on the path does no harm.
    EXPECT_TRUE(RemoveFolder(FromU16(dir + u"\\")));
    EXPECT_FALSE(Exists(dir));
    // A missing folder is an error here, whereas RemoveFolderTree treats a missing tree as
    // success.
    EXPECT_FALSE(RemoveFolder(FromU16(dir)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    for (const char16_t* p : {u"C:\\", u"C:", u""}) {
        SetLastError(0);
        EXPECT_FALSE(RemoveFolder(String(p)));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_PATHNAME));
    }
}

TEST_F(FileOps, TreeRemovalRefusesRootsAndSystemFolders) {
    std::u16string file = Put(u"plain.txt", "x");
    // Each path is paired with the error its refusal must leave. Malformed paths, relative ones
    // and roots give ERROR_BAD_PATHNAME, a plain file gives ERROR_DIRECTORY, and system folders
    // and their ancestors give ERROR_ACCESS_DENIED.
    struct {
        std::u16string path;
        DWORD error;
    } cases[] = {
        {u"C:\\", ERROR_BAD_PATHNAME},
        {u"C:", ERROR_BAD_PATHNAME},
        {u"c:\\\\", ERROR_BAD_PATHNAME},
        {root_ + u"\\..\\..\\..\\..\\..\\..\\..", ERROR_BAD_PATHNAME}, // resolves to the root
        {u"relative\\folder", ERROR_BAD_PATHNAME},
        {root_ + u"\\*", ERROR_BAD_PATHNAME},
        {u"\\\\server\\share", ERROR_BAD_PATHNAME},
        {file, ERROR_DIRECTORY},
        {U16(WindowsFolder()), ERROR_ACCESS_DENIED},
        {U16(WindowsFolder()) + u"\\", ERROR_ACCESS_DENIED},
        {U16(SystemFolder()), ERROR_ACCESS_DENIED},
        {U16(SystemFolderX86()), ERROR_ACCESS_DENIED},
        {U16(ProgramFilesFolder(kViewDefault)), ERROR_ACCESS_DENIED},
        {U16(ProgramFilesFolder(kViewBits64)), ERROR_ACCESS_DENIED},
        {U16(CommonFilesFolder(kViewDefault)), ERROR_ACCESS_DENIED},
        {U16(CommonFilesFolder(kViewBits64)), ERROR_ACCESS_DENIED},
        {U16(SpecialFolderPath(SpecialFolder::ProfilesRoot)), ERROR_ACCESS_DENIED},
        {U16(SpecialFolderPath(SpecialFolder::Profile)), ERROR_ACCESS_DENIED},
        {U16(SpecialFolderPath(SpecialFolder::Desktop)), ERROR_ACCESS_DENIED},
        // An ancestor of a system folder holds it.
        {U16(ParentPathW(SpecialFolderPath(SpecialFolder::Desktop))), ERROR_ACCESS_DENIED},
        {U16(ParentPathW(TempFolder())), ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // Each path is tried again with its ASCII letters in upper case, because the file system
        // ignores case and the refusal must do so too.
        std::u16string upper = c.path;
        for (char16_t& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = char16_t(ch - 32);
        for (const std::u16string& p : {c.path, upper}) {
            SetLastError(0);
            // These are real folders of the system the test runs on. If a refusal were lost, this
            // call would begin to delete them, so be careful when changing the checks behind it.
            EXPECT_FALSE(RemoveFolderTree(FromU16(p))) << Utf8(p);
            EXPECT_EQ(GetLastError(), c.error) << Utf8(p);
        }
    }
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(FolderExists(SystemFolder().WStr()));
}

TEST_F(FileOps, TreeRemovalTakesEverything) {
    // The tree mixes read-only, hidden and system files with nested and empty folders, each of
    // which could stop a simple deletion.
    Put(u"t\\a.txt", "a");
    Put(u"t\\ro.txt", "r", FILE_ATTRIBUTE_READONLY);
    Put(u"t\\sub\\deep\\h.txt", "h", FILE_ATTRIBUTE_HIDDEN);
    Put(u"t\\sub\\desktop.ini", "[x]", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    CreateFolderWithParents(FromU16(P(u"t\\empty")));
    ASSERT_TRUE(RemoveFolderTree(FromU16(P(u"t")), DF::kPumpMessages));
    EXPECT_FALSE(Exists(P(u"t")));
    SetLastError(0);
    EXPECT_TRUE(RemoveFolderTree(FromU16(P(u"t")))); // a missing tree is removed already
}

TEST_F(FileOps, TreeRemovalReportsWhatStays) {
    std::u16string held = Put(u"t\\held.txt", "h");
    Put(u"t\\other.txt", "o");
    // A share mode of 0 keeps others from opening the file, for deletion too, for as long as the
    // handle is open.
    HANDLE h = CreateFileW(W(held.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(RemoveFolderTree(FromU16(P(u"t"))));
    // The reported error is that of the file that stayed, although the removal went on to the
    // other entries.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(Exists(P(u"t\\other.txt"))); // the rest went on
    EXPECT_TRUE(Exists(held));
    // Must happen before TearDown, which could not remove the folder while the file is held.
    CloseHandle(h);
}

TEST_F(FileOps, NearestExistingFolderAndNames) {
    std::u16string longDir = P(u"A Rather Long Folder Name");
    ASSERT_TRUE(CreateFolderWithParents(FromU16(longDir)));
    // Neither "not" nor "there" exists, so the search climbs two levels to the long folder.
    EXPECT_EQ(U16(NearestExistingFolder(FromU16(longDir + u"\\not\\there"))), longDir);
    EXPECT_EQ(U16(NearestExistingFolder(FromU16(longDir))), longDir);
    // No part of this relative path exists, and the answer is an empty text rather than the
    // current folder.
    EXPECT_EQ(U16(NearestExistingFolder(String(u"nowhere-vd\\x"))), u"");
    String shortName = ShortPathName(FromU16(longDir));
    // Not strictly shorter, because a volume may keep no short names and the path then stays as it
    // is.
    EXPECT_LE(shortName.LengthW(), int32_t(longDir.size()));
    EXPECT_TRUE(LongPathName(shortName).EqualsNoCaseW(longDir.c_str()));
    String missing(u"C:\\vd-missing-folder\\file name.txt");
    EXPECT_EQ(U16(ShortPathName(missing)), U16(missing)); // unchanged when the system fails
}

// ---- deletion ----

TEST_F(FileOps, DeleteWithFlags) {
    // For each case: whether the call succeeds, whether the file is gone afterwards, and the error
    // expected on failure. A read-only file is deleted by default, and kOnlyEmpty spares a file
    // that has content.
    struct {
        const char* content;
        DWORD attrs;
        uint32_t flags;
        bool ok;
        bool gone;
        DWORD error;
    } cases[] = {
        {"x", 0, 0, true, true, 0},
        {"x", FILE_ATTRIBUTE_READONLY, 0, true, true, 0},
        {"x", FILE_ATTRIBUTE_READONLY, DF::kKeepReadOnly, false, false, ERROR_ACCESS_DENIED},
        {"x", 0, DF::kOnlyEmpty, false, false, ERROR_FILE_EXISTS},
        {"", 0, DF::kOnlyEmpty, true, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter goes up here, so the messages below number the cases from 1 while the files
        // are named from del0.
        std::u16string f = Put(u"del" + U16(String::FormattedW(u"%d", n++)), c.content, c.attrs);
        SetLastError(0);
        EXPECT_EQ(DeleteFileWithOptions(FromU16(f), c.flags), c.ok) << n;
        EXPECT_EQ(!Exists(f), c.gone) << n;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << n;
        }
    }
    std::u16string missing = P(u"missing.txt");
    EXPECT_FALSE(DeleteFileWithOptions(FromU16(missing), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(DeleteFileWithOptions(FromU16(missing), DF::kMissingOk));
    // The flag also covers a file whose folder is missing, not only a missing name in an existing
    // folder.
    EXPECT_TRUE(DeleteFileWithOptions(FromU16(P(u"no\\such\\x")), DF::kMissingOk));
    // An empty name is still refused, since it names no file that could be missing.
    EXPECT_FALSE(DeleteFileWithOptions(String(), DF::kMissingOk));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
}

TEST_F(FileOps, DeleteAtRestartIsRegistered) {
    std::u16string now = Put(u"later.txt", "x");
    SetLastError(0);
    ASSERT_TRUE(DeleteFileWithOptions(FromU16(now), DF::kAtRestart));
    // Success together with ERROR_BUSY tells the caller that the work waits for a restart. The
    // file is still there until then.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
    EXPECT_TRUE(Exists(now));
    EXPECT_TRUE(PendingPair(now, u""));

    // Held open: deleting now fails, so it waits for the restart.
    std::u16string held = Put(u"held.txt", "x");
    HANDLE h = CreateFileW(W(held.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_TRUE(DeleteFileWithOptions(FromU16(held), DF::kRestartIfFails));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
    EXPECT_TRUE(PendingPair(held, u""));
    CloseHandle(h);
    std::u16string missing = P(u"missing.txt");
    // A file that isn't there is not a reason to wait: the call fails and registers nothing.
    EXPECT_FALSE(DeleteFileWithOptions(FromU16(missing), DF::kRestartIfFails));
    EXPECT_FALSE(PendingPair(missing, u""));
}

// ---- moving and copying ----

TEST_F(FileOps, MoveRules) {
    std::u16string src = Put(u"src.txt", "new");
    SetLastError(0);
    EXPECT_FALSE(MoveFileWithOptions(FromU16(P(u"none.txt")), FromU16(P(u"x.txt")), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveFileWithOptions(FromU16(src), String(u"  "), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    // Moving a file onto itself succeeds and must not delete it as an existing destination. The
    // content check further down would notice the loss.
    EXPECT_TRUE(MoveFileWithOptions(FromU16(src), FromU16(src), 0));

    std::u16string ro = Put(u"ro.txt", "old", FILE_ATTRIBUTE_READONLY);
    // The refusals come before the successful move on purpose, because each needs the source still
    // in place. The read-only destination exists, so it meets both kReadOnlyFails and
    // kMustNotExist.
    EXPECT_FALSE(MoveFileWithOptions(FromU16(src), FromU16(ro), MF::kReadOnlyFails));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileWithOptions(FromU16(src), FromU16(ro), MF::kMustNotExist));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_FALSE(MoveFileWithOptions(FromU16(src), FromU16(P(u"absent.txt")), MF::kMustExist));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Content(src), "new");

    // By default an existing destination, read-only or not, is replaced.
    ASSERT_TRUE(MoveFileWithOptions(FromU16(src), FromU16(ro), MF::kMustExist));
    EXPECT_EQ(Content(ro), "new");
    EXPECT_FALSE(Exists(src));
}

TEST_F(FileOps, MoveDestinations) {
    std::u16string src = Put(u"m\\a.txt", "a");
    CreateFolderWithParents(FromU16(P(u"into")));
    // The destination names a folder, and the file keeps its own name in it, giving into\a.txt.
    ASSERT_TRUE(MoveFileWithOptions(FromU16(src), FromU16(P(u"into")), MF::kIntoFolder));
    EXPECT_EQ(Content(P(u"into\\a.txt")), "a");
    // The path is resolved against the source's folder and not the current one: into plus
    // ..\m\b.txt gives m\b.txt.
    ASSERT_TRUE(MoveFileWithOptions(FromU16(P(u"into\\a.txt")), String(u"..\\m\\b.txt"),
                                    MF::kRelativeToSource));
    EXPECT_EQ(Content(P(u"m\\b.txt")), "a");
    // Without kCreateFolder a missing destination folder makes the move fail and leaves the source
    // alone, so the next call can repeat it with the flag.
    EXPECT_FALSE(MoveFileWithOptions(FromU16(P(u"m\\b.txt")), FromU16(P(u"new\\dir\\c.txt")), 0));
    ASSERT_TRUE(MoveFileWithOptions(FromU16(P(u"m\\b.txt")), FromU16(P(u"new\\dir\\c.txt")),
                                    MF::kCreateFolder));
    EXPECT_EQ(Content(P(u"new\\dir\\c.txt")), "a");
    // A change of case only: the same file, so it is no "existing destination".
    ASSERT_TRUE(MoveFileWithOptions(FromU16(P(u"new\\dir\\c.txt")), FromU16(P(u"new\\dir\\C.TXT")),
                                    MF::kMustNotExist));
    EXPECT_EQ(Content(P(u"new\\dir\\C.TXT")), "a");
}

TEST_F(FileOps, FailedReplacementKeepsTheDestination) {
    std::u16string src = Put(u"src.txt", "new");
    std::u16string dst = Put(u"dst.txt", "old", FILE_ATTRIBUTE_READONLY);
    // Holding the source without sharing lets the move fail at the point where the existing
    // destination is already in question.
    HANDLE h = CreateFileW(W(src.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileWithOptions(FromU16(src), FromU16(dst), 0));
    CloseHandle(h);
    EXPECT_EQ(Content(dst), "old");
    // The attribute has to be there after the failure as well, even if it was cleared for the
    // attempt.
    EXPECT_TRUE(Attr(dst) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileOps, MoveAtRestartIsRegistered) {
    std::u16string src = Put(u"r\\new.dll", "new");
    std::u16string dst = Put(u"r\\old.dll", "old");
    SetLastError(0);
    ASSERT_TRUE(MoveFileWithOptions(FromU16(src), FromU16(dst), MF::kAtRestart));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
    // Until the restart the old file keeps its content; only the registry entry exists.
    EXPECT_EQ(Content(dst), "old");
    EXPECT_TRUE(PendingPair(src, dst));
}

TEST_F(FileOps, Copy) {
    std::u16string src = Put(u"c.txt", "copy");
    std::u16string dst = Put(u"d.txt", "there");
    // The refusal must leave the destination untouched. Without this flag the next copy overwrites
    // it.
    EXPECT_FALSE(CopyFileWithOptions(FromU16(src), FromU16(dst), CopyFlags::kFailIfExists));
    EXPECT_EQ(Content(dst), "there");
    ASSERT_TRUE(CopyFileWithOptions(FromU16(src), FromU16(dst), CopyFlags::kCopySecurity));
    EXPECT_EQ(Content(dst), "copy");
}

// Without MoveFileExW (the oldest systems) a replacement deletes and then moves,
// and a restart entry needs wininit.ini, which an NT system lacks.
TEST_F(FileOps, WithoutMoveFileEx) {
    // A null replacement makes the function look absent to code that finds it by name at run time.
    SetSystemFunctionForTest("kernel32.dll", "MoveFileExW", nullptr);
    std::u16string src = Put(u"a.txt", "new");
    std::u16string dst = Put(u"b.txt", "old", FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(MoveFileWithOptions(FromU16(src), FromU16(dst), 0));
    EXPECT_EQ(Content(dst), "new");
    std::u16string later = Put(u"c.txt", "x");
    SetLastError(0);
    EXPECT_FALSE(DeleteFileWithOptions(FromU16(later), DF::kAtRestart));
    // Nothing could be registered, so the code must not be the one that promises a restart.
    EXPECT_NE(GetLastError(), DWORD(ERROR_BUSY));
    // Up to here the test uses only EXPECT. An ASSERT would return early and leave the function
    // missing for the tests that follow.
    ResetSystemFunctionForTest("kernel32.dll", "MoveFileExW");
}

TEST(WininitText, Insertion) {
    // The new line goes directly below the section header, ahead of entries already there. The
    // header is found whatever its case. A missing section is added at the end, after a line break
    // if the text doesn't finish with one.
    struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "[rename]\r\nNUL=C:\\X.TMP"},
        {"[other]\r\na=b", "[other]\r\na=b\r\n[rename]\r\nNUL=C:\\X.TMP"},
        {"[other]\r\n", "[other]\r\n[rename]\r\nNUL=C:\\X.TMP"},
        {"[Rename]\r\nC:\\A=C:\\B\r\n", "[Rename]\r\nNUL=C:\\X.TMP\r\nC:\\A=C:\\B\r\n"},
    };
    for (const auto& c : cases) {
        String ini(c.before);
        // The target comes first and the source second, as in the file itself, where NUL as the
        // target means deletion.
        AddWininitRenameText(ini, "NUL", "C:\\X.TMP");
        EXPECT_STREQ(ini.CStr(), c.after);
    }
}

// ---- drives ----

TEST(Drives, SpaceKindAndVolume) {
    uint64_t freeBytes = 0, total = 0;
    // Only the drive counts, so the rest of the path need not exist.
    ASSERT_TRUE(DiskSpace(String(u"C:\\anything"), freeBytes, total));
    EXPECT_GT(total, 0u);
    EXPECT_LE(freeBytes, total);
    EXPECT_GT(ClusterSize(String(u"c:")), 0u);
    SetLastError(0);
    EXPECT_FALSE(DiskSpace(String(u"\\\\server\\share"), freeBytes, total));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DRIVE));
    // Masked, because the result may carry other bits besides the one for existence.
    EXPECT_EQ(DriveKind(String(u"C:\\")) & kDriveExists, kDriveExists);
    EXPECT_TRUE(DriveExists(String(u"C:")));
    // A digit is no drive letter, so no bit at all is set.
    EXPECT_EQ(DriveKind(String(u"1:\\")), 0u);
    // Without GetDiskFreeSpaceExA the cluster counts give the sizes.
    SetSystemFunctionForTest("kernel32.dll", "GetDiskFreeSpaceExA", nullptr);
    uint64_t free2 = 0, total2 = 0;
    // Kept an EXPECT so that the line restoring the function is always reached.
    EXPECT_TRUE(DiskSpace(String(u"C:\\"), free2, total2));
    ResetSystemFunctionForTest("kernel32.dll", "GetDiskFreeSpaceExA");
    EXPECT_GT(total2, 0u);
    VolumeInfo info;
    ASSERT_TRUE(GetVolumeInfo(String(u"C:\\x"), info));
    EXPECT_FALSE(info.fileSystem.IsEmpty());
    EXPECT_GT(info.maxComponent, 0u);
    EXPECT_FALSE(GetVolumeInfo(String(u"relative"), info));
}

// ---- version texts ----

TEST(FileVersion, TextsOfTestDlls) {
    std::u16string dir = OwnFolder();
    EXPECT_EQ(U16(FileVersionTextW(FromU16(dir + u"\\versioned.dll"))), u"1.2.3.4");
    // With the second argument each part is padded to ten digits, enough for any 32-bit number.
    // Padded texts sort like the numbers: plain "10" comes before "9", but 0000000010 comes after
    // 0000000009.
    EXPECT_EQ(U16(FileVersionTextW(FromU16(dir + u"\\versioned.dll"), true)),
              u"0000000001.0000000002.0000000003.0000000004");
    // No translation table: 040904E4.
    EXPECT_EQ(U16(FileVersionTextW(FromU16(dir + u"\\untranslated.dll"))), u"5.6.7.8");
    EXPECT_STREQ(FileVersionText(AnsiFromUtf16((dir + u"\\untranslated.dll").c_str())).CStr(),
                 "5.6.7.8");
    // A file without a version text and a file that doesn't exist both give an empty text, so
    // callers can't tell them apart by it.
    EXPECT_EQ(U16(FileVersionTextW(FromU16(dir + u"\\exitwith.exe"))), u"");
    EXPECT_EQ(U16(FileVersionTextW(FromU16(dir + u"\\no-such.dll"))), u"");
    String block;
    EXPECT_TRUE(ReadVersionResource(FromU16(dir + u"\\versioned.dll"), block));
    EXPECT_GT(block.Length(), 0);
}

// ---- searches and specification lists ----

class Names : public FileSearchCollector {
  public:
    void SearchBegins(const String&) override { begins++; }
    // Keeps each name reported and, once stopAfter names are in, sets the stop flag inherited from
    // the collector. A stopAfter of 0 never stops the search.
    void Found(const FileSearchEntry& e) override {
        names.push_back(Utf8(U16(e.name)));
        if (stopAfter && int(names.size()) >= stopAfter) stop = true;
    }
    // Sorts a copy, so the tests don't depend on the order in which the file system lists entries.
    // Capitals sort first, which is why Thumbs.db precedes a.txt in the expected lists.
    std::vector<std::string> Sorted() {
        std::vector<std::string> s = names;
        std::sort(s.begin(), s.end());
        return s;
    }
    std::vector<std::string> names;
    int begins = 0;
    int stopAfter = 0;
};

TEST_F(FileOps, SearchOptions) {
    Put(u"s\\a.txt", "12");
    Put(u"s\\b.log", "123");
    Put(u"s\\Thumbs.db", "x");
    Put(u"s\\sub\\c.txt", "1234");
    Put(u"s\\sub\\deeper\\d.txt", "12345");
    std::string base = Utf8(P(u"s"));
    // The total is the sum of the sizes found; folders add nothing. The three .txt files give 2 +
    // 4 + 5 = 11, and the files directly in s give 2 + 3 + 1 = 6, or 5 without Thumbs.db. Writing
    // /s in the pattern works like kSearchSubfolders.
    struct {
        std::u16string pattern;
        uint32_t options;
        int64_t total;
        std::vector<std::string> names;
    } cases[] = {
        {u"s\\*.txt", 0, 2, {base + "\\a.txt"}},
        {u"s\\*.txt /s",
         0,
         11,
         {base + "\\a.txt", base + "\\sub\\c.txt", base + "\\sub\\deeper\\d.txt"}},
        {u"s\\*.txt", kSearchSubfolders | kSearchNamesOnly, 11, {"a.txt", "c.txt", "d.txt"}},
        {u"s\\*", kSearchNamesOnly, 6, {"Thumbs.db", "a.txt", "b.log"}},
        {u"s\\*", kSearchNamesOnly | kSearchSkipShellFiles, 5, {"a.txt", "b.log"}},
        {u"s\\*",
         kSearchNamesOnly | kSearchFolders | kSearchSkipShellFiles,
         5,
         {"a.txt", "b.log", "sub"}},
        {u"s\\*", kSearchNamesOnly | kSearchFoldersOnly | kSearchSubfolders, 0, {"deeper", "sub"}},
        {u"s\\none*", 0, 0, {}},
    };
    for (const auto& c : cases) {
        Names n;
        EXPECT_EQ(SearchFiles(FromU16(P(c.pattern)), c.options, n), c.total) << Utf8(c.pattern);
        EXPECT_EQ(n.Sorted(), c.names) << Utf8(c.pattern);
        // Announced once per search, not once per subfolder, and also when nothing matches.
        EXPECT_EQ(n.begins, 1) << Utf8(c.pattern);
    }
    Names quiet;
    SearchFiles(FromU16(P(u"s\\*")), kSearchQuiet | kSearchNoMessages, quiet);
    EXPECT_EQ(quiet.begins, 0);
}

TEST_F(FileOps, SearchStopsWhenAsked) {
    for (const char16_t* f : {u"s\\1.txt", u"s\\2.txt", u"s\\sub\\3.txt", u"s\\sub\\4.txt"})
        Put(f, "x");
    Names n;
    n.stopAfter = 1;
    SetLastError(0);
    // A stopped search returns this value instead of a partial total.
    EXPECT_EQ(SearchFiles(FromU16(P(u"s\\*.txt /s")), 0, n), kSearchStopped);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_REQUEST_ABORTED));
    // No further name may arrive after the flag is set, even though three more files match.
    EXPECT_EQ(n.names.size(), 1u);
}

TEST_F(FileOps, SpecificationListOnDisk) {
    Put(u"d\\a.txt", "aa");
    Put(u"d\\b.txt", "bbb");
    Put(u"d\\sub\\c.txt", "c");
    String def = FromU16(P(u"d"));
    Vector<String> out;
    String messages;
    FileSpecCounts counts;
    // The lines with no match make the result false, but the good lines are still expanded into
    // the list.
    EXPECT_FALSE(ExpandFileSpecListOnDisk(FromU16(u"*.txt /s\r\nsub\\\r\nnope.txt\r\nq*.zip"), &def,
                                          kSpecSortAscending, out, &messages, &counts));
    std::vector<std::string> names;
    for (int32_t i = 0; i < out.Count(); i++)
        names.push_back(Utf8(U16(out[i])));
    std::string d = Utf8(P(u"d"));
    // The folder keeps its trailing backslash, which tells it from a file and sorts it just before
    // its contents.
    EXPECT_EQ(names, (std::vector<std::string>{d + "\\a.txt", d + "\\b.txt", d + "\\sub\\",
                                               d + "\\sub\\c.txt"}));
    // The folder is not counted: three files with 2 + 3 + 1 = 6 bytes.
    EXPECT_EQ(counts.files, 3);
    EXPECT_EQ(counts.bytes, 6);
    EXPECT_EQ(Utf8(U16(messages)),
              "The file \"nope.txt\" on line 3 does not exist.\r\n"
              "The file specification \"q*.zip\" on line 4 does not match any files.\r\n");

    String missing = FromU16(P(u"gone"));
    // Emptied so that the comparison below sees only what the second call reports.
    messages.Clear();
    // The missing default folder is reported first. The relative name then has nothing to be
    // resolved against, which gives a second message.
    EXPECT_FALSE(ExpandFileSpecListOnDisk(FromU16(u"a.txt"), &missing, 0, out, &messages));
    EXPECT_EQ(Utf8(U16(messages)),
              "The default path \"" + Utf8(P(u"gone")) +
                  "\" does not exist.\r\nThe file specification \"a.txt\" is not an absolute "
                  "path.  Please include the drive and directory.\r\n");
}

// The portable rules, built with this compiler for this system.
TEST(PathRulesHere, CheckAndAbsolute) {
    EXPECT_FALSE(IsValidPathW(String(u"C:\\a\\\\b")));
    EXPECT_FALSE(IsValidPathW(String(u"a:b\\c")));
    EXPECT_FALSE(IsValidPath(String("C:\\dir\\")));
    EXPECT_TRUE(IsValidPath(String("C:\\dir\\"), kPathAllowTrailingBackslash));
    String out;
    // The base is taken as a folder: the two dots drop b from C:\a\b, which leaves C:\a\x.
    ASSERT_TRUE(MakeAbsolutePathW(out, String(u"..\\x"), String(u"C:\\a\\b")));
    EXPECT_EQ(U16(out), u"C:\\a\\x");
    // A path starting with a backslash takes only the drive from the base.
    ASSERT_TRUE(MakeAbsolutePathW(out, String(u"\\x"), String(u"D:\\a")));
    EXPECT_EQ(U16(out), u"D:\\x");
}

} // namespace

namespace {

// Run by the end-to-end restart test, which names the files and then restarts
// the prefix; skipped otherwise.
TEST(RestartRegistration, FromTheEnvironment) {
    String from, to, gone;
    // Asked with no buffer, the function returns the size needed, or 0 if the variable isn't set.
    // This one variable decides whether the test runs.
    if (!GetEnvironmentVariableW(L"VD_RESTART_FROM", nullptr, 0)) GTEST_SKIP() << "not asked";
    auto value = [](const wchar_t* name) {
        wchar_t buf[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH);
        // When the value doesn't fit, n is the size needed and not a length, so the result is
        // empty rather than a cut path. An unset variable gives 0 and an empty text too.
        return String(U(buf), int32_t(n < MAX_PATH ? n : 0));
    };
    from = value(L"VD_RESTART_FROM");
    to = value(L"VD_RESTART_TO");
    gone = value(L"VD_RESTART_DELETE");
    SetLastError(0);
    // The entries are left in place deliberately, as the restart that follows has to carry them
    // out.
    ASSERT_TRUE(MoveFileWithOptions(from, to, MoveFlags::kAtRestart));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
    ASSERT_TRUE(DeleteFileWithOptions(gone, DeleteFlags::kAtRestart));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
}

} // namespace
