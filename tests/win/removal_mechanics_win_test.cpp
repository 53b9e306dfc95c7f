// The deletion mechanics both roads share, against the real registry value of
// pending renames and real files: the clean-up of PendingFileRenameOperations,
// the conditional deletions, and the batch that removes the uninstaller.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/file.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/sysfolders.h"
#include "core/tempfile.h"
#include "core/win.h"
#include "operations/conditional_deletions.h"
#include "operations/pending_renames.h"
#include "operations/variables.h"
#include "test_strings.h"
#include "uninstall/self_removal.h"

using namespace vd;

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPending[] = L"PendingFileRenameOperations";

// The value as it is stored: its type and its data as UTF-16 units.
struct RawValue {
    bool exists = false;
    DWORD type = 0;
    std::u16string data;
};

RawValue ReadPending() {
    RawValue v;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key)) return v;
    DWORD size = 0;
    if (!RegQueryValueExW(key, kPending, nullptr, &v.type, nullptr, &size)) {
        std::vector<BYTE> bytes(size + 2);
        if (!RegQueryValueExW(key, kPending, nullptr, &v.type, bytes.data(), &size)) {
            v.exists = true;
            v.data.assign(reinterpret_cast<const char16_t*>(bytes.data()), size / 2);
        }
    }
    RegCloseKey(key);
    return v;
}

void WritePending(const RawValue& v) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key), 0);
    if (v.exists)
        RegSetValueExW(key, kPending, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                       DWORD(v.data.size() * 2));
    else
        RegDeleteValueW(key, kPending);
    RegCloseKey(key);
}

// Strings joined by zeros, with the list's closing zero.
std::u16string MultiString(const std::vector<std::u16string>& list) {
    std::u16string s;
    for (const std::u16string& item : list) {
        s += item;
        s += u'\0';
    }
    s += u'\0';
    return s;
}

bool Exists(const std::u16string& p) {
    return GetFileAttributesW(W(p.c_str())) != INVALID_FILE_ATTRIBUTES;
}

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= 'A' && c <= 'Z') c = char16_t(c + 32);
    return s;
}

// A unique folder of the test's own, and the pending renames as they were:
// every test here may change the system's list, and puts it back.
class RemovalMechanics : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = ReadPending();
        static int counter = 0;
        root_ = U16(TempFolder()) + u"vdremove-" +
                U16(String::FormattedW(u"%lu-%d", GetCurrentProcessId(), ++counter));
        ASSERT_TRUE(CreateDirectoryW(W(root_.c_str()), nullptr));
    }
    void TearDown() override {
        WritePending(saved_);
        RemoveFolderTree(FromU16(root_));
    }
    std::u16string P(const std::u16string& rel) const { return root_ + u"\\" + rel; }
    std::u16string Put(const std::u16string& rel, size_t size, DWORD attrs = 0) {
        std::u16string p = P(rel);
        CreateFolderWithParents(ParentPathW(FromU16(p)));
        std::string content(size, 'x');
        EXPECT_EQ(WriteWholeFile(p.c_str(), content.data(), int32_t(content.size())), 0);
        if (attrs) SetFileAttributesW(W(p.c_str()), attrs);
        return p;
    }
    RawValue saved_;
    std::u16string root_;
};

// ---- pending renames ----

TEST_F(RemovalMechanics, PendingRenamesAimedAtOurFilesGoAndTheRestStaysInOrder) {
    const std::u16string ours = Put(u"App.dll", 4), ours2 = Put(u"Gone.txt", 4);
    const std::u16string source = Put(u"new.tmp", 4), other = Put(u"other.tmp", 4);
    PathSet files;
    files.Set(FromU16(Lower(ours)), true);
    files.Set(FromU16(Lower(ours2)), true);
    const std::u16string nt = u"\\??\\";
    RawValue v;
    v.exists = true;
    v.type = REG_MULTI_SZ;
    // A deletion's empty target is a lone zero inside the list; the last pair is
    // a deletion too, so the value ends in three zeros.
    v.data = MultiString({nt + source, u"!" + nt + ours,        // a move onto our file: goes
                          nt + other, nt + P(u"elsewhere.dll"), // stays
                          nt + ours2, u"",                      // a deletion of ours: goes
                          u"", u"",                             // no source: goes
                          nt + P(u"old.dll"), u""});            // stays
    WritePending(v);

    CleanPendingRenames(files, false);

    EXPECT_EQ(ReadPending().data,
              MultiString({nt + other, nt + P(u"elsewhere.dll"), nt + P(u"old.dll"), u""}));
    // The move's source went to the Recycle Bin, not the one that stayed.
    EXPECT_FALSE(Exists(source));
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(Exists(ours));
}

TEST_F(RemovalMechanics, PendingRenamesAreNotRewrittenWithoutAChange) {
    PathSet files;
    files.Set(FromU16(Lower(P(u"mine.dll"))), true);
    RawValue v;
    v.exists = true;
    v.type = REG_MULTI_SZ;
    // Without the closing zero: a rewrite would add it.
    v.data = u"\\??\\C:\\x.tmp" + std::u16string(1, u'\0') + u"\\??\\C:\\y.dll" +
             std::u16string(1, u'\0');
    WritePending(v);
    CleanPendingRenames(files, false);
    EXPECT_EQ(ReadPending().data, v.data);

    // A list of an odd count: its last source stands alone, a deletion.
    v.data = MultiString({u"\\??\\C:\\x.tmp", u"\\??\\C:\\y.dll", u"\\??\\" + P(u"mine.dll")});
    WritePending(v);
    CleanPendingRenames(files, false);
    EXPECT_EQ(ReadPending().data, MultiString({u"\\??\\C:\\x.tmp", u"\\??\\C:\\y.dll"}));

    // No value at all: nothing is created.
    WritePending(RawValue());
    CleanPendingRenames(files, false);
    EXPECT_FALSE(ReadPending().exists);
}

// ---- conditional deletions ----

FileDeletion Entry(const char* pattern, int condition, const char* value, uint8_t flags) {
    FileDeletion e;
    e.pattern = String(pattern);
    e.condition = uint8_t(condition);
    e.conditionValue = String(value);
    e.flags = flags;
    return e;
}

bool PendingDeletionOf(const std::u16string& path) {
    std::u16string data = ReadPending().data, want = Lower(path);
    std::vector<std::u16string> list;
    for (size_t i = 0; i < data.size();) {
        size_t end = data.find(u'\0', i);
        if (end == std::u16string::npos) end = data.size();
        list.push_back(data.substr(i, end - i));
        i = end + 1;
    }
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        std::u16string s = Lower(list[i]);
        while (!s.empty() && (s[0] == '\\' || s[0] == '?' || s[0] == '!'))
            s.erase(0, 1);
        if (s == want && list[i + 1].empty()) return true;
    }
    return false;
}

TEST_F(RemovalMechanics, ConditionalDeletionsOfTheInstallation) {
    const std::u16string small = Put(u"small.log", 3);
    const std::u16string hidden = Put(
        u"hidden.log", 5, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const std::u16string big = Put(u"big.log", 100);
    const std::u16string later = Put(u"sub\\later.bin", 7);
    const std::u16string theirs = Put(u"sub\\uninstall.bin", 7);
    VariableState variables;
    variables.installDir = FromU16(root_);
    Vector<FileDeletion> entries;
    entries.Append(Entry("*.log", 6, "10", kDeleteDuringInstall)); // at most 10 bytes
    entries.Append(Entry("%InstallDir%\\sub\\later.bin", 0, "",    // always, at the restart
                         kDeleteDuringInstall | kDeleteAtRestartOnly));
    entries.Append(Entry("sub\\uninstall.bin", 0, "", kDeleteDuringUninstall));
    entries.Append(Entry("missing\\*.*", 0, "", kDeleteDuringInstall));
    String errors;
    ConditionalDeletionRun run{variables.installDir, variables, true, &errors};

    EXPECT_EQ(RunConditionalDeletions(entries, run), 0);

    EXPECT_FALSE(Exists(small));
    EXPECT_FALSE(Exists(hidden));
    EXPECT_TRUE(Exists(big));
    EXPECT_TRUE(Exists(later)); // not before the restart
    EXPECT_TRUE(PendingDeletionOf(later));
    EXPECT_TRUE(Exists(theirs));
    EXPECT_TRUE(run.restartNeeded);
    EXPECT_EQ(Utf8(errors), "");
    EXPECT_EQ(entries.Count(), 4); // the installation keeps its list
}

TEST_F(RemovalMechanics, ConditionalDeletionsOfTheUninstallationDropHandledEntries) {
    const std::u16string a = Put(u"a.tmp", 1), b = Put(u"b.tmp", 2), keep = Put(u"keep.dat", 50);
    VariableState variables;
    variables.installDir = FromU16(root_);
    Vector<FileDeletion> entries;
    entries.Append(Entry("*.tmp", 5, "0", kDeleteDuringUninstall));     // both files
    entries.Append(Entry("keep.dat", 4, "49", kDeleteDuringUninstall)); // not met: stays
    entries.Append(Entry("*.tmp", 0, "", kDeleteDuringInstall));        // other phase: stays
    ConditionalDeletionRun run{variables.installDir, variables, false};

    EXPECT_EQ(RunConditionalDeletions(entries, run), 0);

    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_TRUE(Exists(keep));
    EXPECT_FALSE(run.restartNeeded);
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(BytesOf(entries[0].pattern), "keep.dat");
    EXPECT_EQ(entries[1].flags, kDeleteDuringInstall);
}

TEST_F(RemovalMechanics, ADateThatIsNoDateStopsTheInstallation) {
    const std::u16string file = Put(u"dated.txt", 1), next = Put(u"next.txt", 1);
    VariableState variables;
    variables.installDir = FromU16(root_);
    Vector<FileDeletion> entries;
    entries.Append(Entry("dated.txt", 2, "2024-02-30", kDeleteDuringInstall));
    entries.Append(Entry("next.txt", 0, "", kDeleteDuringInstall));
    ConditionalDeletionRun install{variables.installDir, variables, true};
    EXPECT_EQ(RunConditionalDeletions(entries, install), kErrorDeletionDate);
    EXPECT_TRUE(Exists(file));
    EXPECT_TRUE(Exists(next));

    // The uninstallation keeps the entry and goes on.
    for (FileDeletion& e : entries.Elements())
        e.flags = kDeleteDuringUninstall;
    ConditionalDeletionRun uninstall{variables.installDir, variables, false};
    EXPECT_EQ(RunConditionalDeletions(entries, uninstall), kErrorDeletionDate);
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(next));
    EXPECT_EQ(entries.Count(), 1);
}

// ---- the self-removal batch ----

// Waits up to a minute for the batch, which runs on its own.
bool GoneWithin(const std::vector<std::u16string>& paths) {
    for (int i = 0; i < 600; i++) {
        bool any = false;
        for (const std::u16string& p : paths)
            any = any || Exists(p);
        if (!any) return true;
        Sleep(100);
    }
    return false;
}

std::u16string Env(const wchar_t* name) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH);
    return std::u16string(U(buf), n < MAX_PATH ? n : 0);
}

// Points this process's temporary folder at `folder` for one test. The batch's
// name is fixed, and every uninstaller running beside the tests writes one into
// the shared temporary folder: only a folder of the test's own shows whether
// this batch removed itself.
class OwnTempFolder {
public:
    explicit OwnTempFolder(const std::u16string& folder)
        : tmp_(Env(L"TMP")), temp_(Env(L"TEMP")) {
        CreateFolderWithParents(FromU16(folder));
        SetEnvironmentVariableW(L"TMP", W(folder.c_str()));
        SetEnvironmentVariableW(L"TEMP", W(folder.c_str()));
        EXPECT_EQ(U16(TempFolder()), folder + u"\\");
    }
    ~OwnTempFolder() {
        SetEnvironmentVariableW(L"TMP", tmp_.empty() ? nullptr : W(tmp_.c_str()));
        SetEnvironmentVariableW(L"TEMP", temp_.empty() ? nullptr : W(temp_.c_str()));
    }

private:
    std::u16string tmp_, temp_;
};

// The end-to-end scenario names its own tree (VD_SELF_REMOVAL_DIR with the
// uninstaller copy in VD_SELF_REMOVAL_SUBDIR); otherwise the test makes one.
TEST_F(RemovalMechanics, TheBatchRemovesTheUninstallerItsEmptyFoldersAndItself) {
    std::u16string install = Env(L"VD_SELF_REMOVAL_DIR"), subdir = Env(L"VD_SELF_REMOVAL_SUBDIR"),
                   temp = Env(L"VD_SELF_REMOVAL_TEMP");
    OwnTempFolder own(temp.empty() ? P(u"temp") : temp);
    if (install.empty()) {
        // A "%" the batch must double. The names stay ASCII: Wine's command
        // processor reads a batch in its OEM code page whatever "chcp" says (the
        // encoding has tests of its own).
        install = P(u"Product 100% done");
        subdir = u"uninst\\bin";
        CreateFolderWithParents(FromU16(install + u"\\" + subdir));
    }
    const std::u16string exe = install + u"\\" + subdir + u"\\uninstall.exe";
    // A program that is not running stands for the uninstaller.
    if (!Exists(exe)) {
        ASSERT_TRUE(
            CopyFileW(W((U16(SystemFolder()) + u"\\hostname.exe").c_str()), W(exe.c_str()), TRUE));
    }
    std::vector<std::u16string> gone = {exe, U16(TempFolder()) + u"delunins.bat"};
    for (std::u16string folder = subdir; !folder.empty();) {
        gone.push_back(install + u"\\" + folder);
        size_t cut = folder.rfind(u'\\');
        folder.resize(cut == std::u16string::npos ? 0 : cut);
    }
    gone.push_back(install);

    ASSERT_TRUE(WriteSelfRemovalBatch(FromU16(exe), FromU16(install), FromU16(subdir)));

    EXPECT_TRUE(GoneWithin(gone)) << Utf8(install);
}

TEST_F(RemovalMechanics, TheBatchLeavesFoldersThatStillHoldFiles) {
    OwnTempFolder own(P(u"temp"));
    const std::u16string install = P(u"App");
    const std::u16string exe = Put(u"App\\uninst.exe", 10), data = Put(u"App\\data.txt", 1);
    ASSERT_TRUE(WriteSelfRemovalBatch(FromU16(exe), FromU16(install), String()));
    EXPECT_TRUE(GoneWithin({exe, U16(TempFolder()) + u"delunins.bat"}));
    EXPECT_TRUE(Exists(data));
    EXPECT_TRUE(Exists(install));
}

} // namespace
