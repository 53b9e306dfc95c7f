// File-specification lists: what they expand to and the messages for the user,
// over a small in-memory disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filelists.h"
#include "test_strings.h"

using vd::String;

namespace {

// Runs ExpandFileSpecList against an in-memory disk and compares the names found and the messages
// with exact text. The code under test reaches the disk through FolderExists, CurrentFolder and
// Match. FakeDisk answers from a flat list of nodes in their stored order, so the expected names
// follow that order unless a sort flag is set. Paths are compared in lower case but returned as
// stored.
std::string Lower(std::string s) {
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// "*" and "?" as the system's search understands them for ordinary names.
bool Matches(const char* pat, const char* name) {
    if (*pat == 0) return *name == 0;
    // A star either ends here or takes one more character and stays in force. The test of *name
    // keeps it from running past the end of the name.
    if (*pat == '*') return Matches(pat + 1, name) || (*name && Matches(pat, name + 1));
    if (*name == 0) return false;
    if (*pat == '?' || tolower(*pat) == tolower(*name)) return Matches(pat + 1, name + 1);
    return false;
}

struct Node {
    std::string path; // folders end with a backslash
    int64_t size;
};

// A folder exists here when it has a node of its own. C:\cur and C:\e have none, so Match finds
// their files while FolderExists says no.
class FakeDisk : public vd::FileSpecDisk {
  public:
    explicit FakeDisk(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

    bool FolderExists(const String& path) override {
        std::string p = Lower(Utf8(path));
        if (p.back() != '\\') p += '\\';
        if (p == "c:\\") return true;
        for (const Node& n : nodes_)
            if (Lower(n.path) == p) return true;
        return false;
    }
    // Relative entries without a default folder start here: here.txt becomes C:\cur\here.txt.
    String CurrentFolder() override { return FromUtf8("C:\\cur"); }
    void Match(const String& pattern, bool subfolders, bool foldersOnly,
               vd::Vector<vd::FileSpecEntry>& out) override {
        std::string p = Utf8(pattern);
        size_t cut = p.rfind('\\');
        std::string folder = Lower(p.substr(0, cut + 1)), name = p.substr(cut + 1);
        for (const Node& n : nodes_) {
            bool isFolder = n.path.back() == '\\';
            std::string path = isFolder ? n.path.substr(0, n.path.size() - 1) : n.path;
            size_t slash = path.rfind('\\');
            std::string parent = Lower(path.substr(0, slash + 1));
            bool inside = subfolders ? parent.rfind(folder, 0) == 0 : parent == folder;
            if (!inside || (foldersOnly && !isFolder)) continue;
            if (!Matches(name.c_str(), path.c_str() + slash + 1)) continue;
            vd::FileSpecEntry& e = out.Append();
            // Folders are handed over without a backslash and marked by the folder flag; the
            // expected names show the backslash added again.
            e.path = FromUtf8(path);
            e.size = n.size;
            e.folder = isFolder;
        }
    }

  private:
    std::vector<Node> nodes_;
};

// The files of C:\e are stored out of order so that both sort flags have work to do. The sizes
// under C:\d all differ, so a wrong total points to the files that were counted.
FakeDisk Disk() {
    return FakeDisk({
        {"C:\\d\\", 0},
        {"C:\\d\\a.txt", 10},
        {"C:\\d\\b.txt", 20},
        {"C:\\d\\c.log", 5},
        {"C:\\d\\sub\\", 0},
        {"C:\\d\\sub\\a.txt", 100},
        {"C:\\d\\sub\\deep\\", 0},
        {"C:\\d\\sub\\deep\\z.txt", 1000},
        {"C:\\cur\\here.txt", 7},
        {"C:\\e\\B.txt", 1},
        {"C:\\e\\a.txt", 1},
        {"C:\\e\\C.txt", 1},
    });
}

struct ExpandCase {
    const char* list;
    const char* defaultFolder; // null: none given
    int flags;
    const char* names;    // joined by "|"
    const char* messages; // exact text
};

const ExpandCase kCases[] = {
    // What is found.
    {"C:\\d\\a.txt", nullptr, 0, "C:\\d\\a.txt", ""},
    {"C:\\d\\*.txt", nullptr, 0, "C:\\d\\a.txt|C:\\d\\b.txt", ""},
    {"C:\\d\\*.txt;C:\\d\\c.log", nullptr, 0, "C:\\d\\a.txt|C:\\d\\b.txt|C:\\d\\c.log", ""},
    {" \"C:\\d\\c.log\" ; ;C:\\d\\a.txt ", nullptr, 0, "C:\\d\\c.log|C:\\d\\a.txt", ""},
    {"C:\\d\\a.txt\r\nC:\\d\\b.txt\nC:\\d\\c.log\r\r\n", nullptr, 0,
     "C:\\d\\a.txt|C:\\d\\b.txt|C:\\d\\c.log", ""},
    {"C:\\d\\*.txt /s", nullptr, 0,
     "C:\\d\\a.txt|C:\\d\\b.txt|C:\\d\\sub\\a.txt|C:\\d\\sub\\deep\\z.txt", ""},
    {"a.txt;sub\\", "C:\\d", 0, "C:\\d\\a.txt|C:\\d\\sub\\", ""},
    {"..\\b.txt", "C:\\d\\sub", 0, "C:\\d\\b.txt", ""},
    {"here.txt", nullptr, 0, "C:\\cur\\here.txt", ""},
    {"C:\\d\\s*\\", nullptr, 0, "C:\\d\\sub\\", ""},
    {"C:\\d\\*", nullptr, 0, "C:\\d\\a.txt|C:\\d\\b.txt|C:\\d\\c.log|C:\\d\\sub\\", ""},
    {"; a comment\r\nC:\\d\\a.txt", nullptr, vd::kSpecComments, "C:\\d\\a.txt", ""},
    // Sorting and filtering.
    {"C:\\e\\*", nullptr, vd::kSpecSortAscending, "C:\\e\\a.txt|C:\\e\\B.txt|C:\\e\\C.txt", ""},
    {"C:\\e\\*", nullptr, vd::kSpecSortDescending, "C:\\e\\C.txt|C:\\e\\B.txt|C:\\e\\a.txt", ""},
    {"C:\\d\\*", nullptr, vd::kSpecFilesOnly, "C:\\d\\a.txt|C:\\d\\b.txt|C:\\d\\c.log", ""},
    {"C:\\d\\*", nullptr, vd::kSpecFoldersOnly, "C:\\d\\sub\\", ""},
    // Duplicates.
    {"C:\\d\\a.txt;C:\\d\\*.txt", nullptr, 0, "C:\\d\\a.txt|C:\\d\\b.txt",
     "The file \"C:\\d\\a.txt\" occurs more than once.\r\n"},
    {"C:\\D\\SUB\\;C:\\d\\s*\\", nullptr, 0, "C:\\D\\SUB\\",
     "The file \"C:\\d\\sub\\\" occurs more than once.\r\n"},
    {"C:\\d\\a.txt;C:\\d\\*.txt", nullptr, vd::kSpecAllowDuplicates,
     "C:\\d\\a.txt|C:\\d\\a.txt|C:\\d\\b.txt", ""},
    // Nothing found, in its four wordings.
    {"C:\\d\\nope.txt", nullptr, 0, "", "The file \"C:\\d\\nope.txt\" does not exist.\r\n"},
    {"C:\\d\\*.zip", nullptr, 0, "",
     "The file specification \"C:\\d\\*.zip\" does not match any files.\r\n"},
    {"C:\\d\\nosub\\", nullptr, 0, "", "The folder \"C:\\d\\nosub\\\" does not exist.\r\n"},
    {"C:\\d\\q*\\", nullptr, 0, "",
     "The folder specification \"C:\\d\\q*\\\" does not match any files.\r\n"},
    {"C:\\d\\a.txt\r\n\r\nC:\\d\\*.zip", nullptr, 0, "C:\\d\\a.txt",
     "The file specification \"C:\\d\\*.zip\" on line 3 does not match any files.\r\n"},
    {"C:\\d\\a.txt\r\nC:\\d\\*.zip", nullptr, vd::kSpecNoLineNumbers, "C:\\d\\a.txt",
     "The file specification \"C:\\d\\*.zip\" does not match any files.\r\n"},
    {"; only one line counts\r\nC:\\d\\nope", nullptr, vd::kSpecComments, "",
     "The file \"C:\\d\\nope\" does not exist.\r\n"},
    // The default folder.
    {"a.txt", "C:\\missing", 0, "",
     "The default path \"C:\\missing\" does not exist.\r\n"
     "The file specification \"a.txt\" is not an absolute path.  Please include the drive and "
     "directory.\r\n"},
    {"C:\\d\\a.txt\r\nx.txt", "C:\\missing", 0, "C:\\d\\a.txt",
     "The default path \"C:\\missing\" does not exist.\r\n"
     "The file specification \"x.txt\" on line 2 is not an absolute path.  Please include the "
     "drive and directory.\r\n"},
    // Empty lists.
    {"", nullptr, 0, "", "No files were specified.\r\n"},
    {" \r\n\t", nullptr, 0, "", "No files were specified.\r\n"},
    {" \r\n\t", nullptr, vd::kSpecBlankIsEmpty, "", ""},
    {"; just a comment", nullptr, vd::kSpecComments | vd::kSpecBlankIsEmpty, "",
     "No files were specified.\r\n"},
    {" ; ; ", nullptr, 0, "", "No files were specified.\r\n"},
};

TEST(FileSpecList, ExpansionTable) {
    for (const ExpandCase& c : kCases) {
        FakeDisk disk = Disk();
        String def = c.defaultFolder ? FromUtf8(c.defaultFolder) : String();
        vd::Vector<String> out;
        String messages;
        // A null default folder means none was given, which is not the same as passing an empty
        // string.
        bool clean = vd::ExpandFileSpecList(
            disk, FromUtf8(c.list), c.defaultFolder ? &def : nullptr, c.flags, out, &messages);
        std::string names;
        for (int32_t i = 0; i < out.Count(); i++)
            names += (i ? "|" : "") + Utf8(out[i]);
        EXPECT_EQ(names, c.names) << c.list;
        EXPECT_EQ(Utf8(messages), c.messages) << c.list;
        // The result is true exactly when there is no message, even if some names were found.
        EXPECT_EQ(clean, *c.messages == 0) << c.list;
    }
}

TEST(FileSpecList, CountersHoldFilesAndTheirSize) {
    FakeDisk disk = Disk();
    vd::Vector<String> out;
    vd::FileSpecCounts counts;
    // The start value of 99 shows that the count is set anew and not added to.
    counts.files = 99;
    EXPECT_TRUE(
        vd::ExpandFileSpecList(disk, FromUtf8("C:\\d\\* /s"), nullptr, 0, out, nullptr, &counts));
    // Five files and two folders: folders are in the list but not in the counts. C:\d itself is
    // not listed, as its parent is C:\.
    EXPECT_EQ(out.Count(), 7);
    EXPECT_EQ(counts.files, 5);
    EXPECT_EQ(counts.bytes, 10 + 20 + 5 + 100 + 1000);
}

TEST(FileSpecList, MessagesAreOptional) {
    FakeDisk disk = Disk();
    vd::Vector<String> out;
    // Without a string for the messages, the failure still shows in the return value.
    EXPECT_FALSE(vd::ExpandFileSpecList(disk, FromUtf8("C:\\d\\nope"), nullptr, 0, out));
    EXPECT_TRUE(out.IsEmpty());
}

} // namespace
