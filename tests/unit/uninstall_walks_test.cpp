// The uninstaller's walks: the removal list as a plan (line kinds, progress of
// file lines, folders longest first), the folders climbed after a folder or
// the Start-menu group, and the keys above the product's registry key.
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "uninstall/parent_walks.h"
#include "uninstall/removal_walk.h"

using vd::RemovalLineKind;
using vd::String;
using vd::Vector;

namespace {

// Feeds hand-made lines and paths to the planning functions and compares the lists they return.
// The removal tests go from the kind of one line, through the progress number, to a whole plan
// that combines both with the folder order. The parent tests start with path comparison and go on
// to the climbs, whose ends depend on it or on a level limit. Joined puts " | " between the
// entries of a list, so one comparison covers content, order and count.
Vector<String> Lines(std::initializer_list<const char*> lines) {
    Vector<String> v;
    for (const char* l : lines)
        v.Append(String(l));
    return v;
}

// The first character decides the kind and is cut off; a mark with nothing after it is skipped
// like an empty line. In C:\App\~x.txt the tilde is inside the path, so the line is a file. A "|"
// after the tilde stays in the path at this stage.
TEST(RemovalWalk, LineKinds) {
    struct {
        const char* line;
        RemovalLineKind kind;
        const char* path;
    } cases[] = {
        {"", RemovalLineKind::Skip, ""},
        {"~", RemovalLineKind::Skip, ""},
        {"!", RemovalLineKind::Skip, ""},
        {"~C:\\App\\docs", RemovalLineKind::Folder, "C:\\App\\docs"},
        {"~|C:\\\xC3\xA9", RemovalLineKind::Folder, "|C:\\\xC3\xA9"},
        {"!HKLM\\Software\\V\\P\\Path", RemovalLineKind::RegistryValue,
         "HKLM\\Software\\V\\P\\Path"},
        {"C:\\App\\a.exe", RemovalLineKind::File, "C:\\App\\a.exe"},
        {"C:\\App\\~x.txt", RemovalLineKind::File, "C:\\App\\~x.txt"},
    };
    for (const auto& c : cases) {
        vd::RemovalLine line = vd::ClassifyRemovalLine(String(c.line));
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_STREQ(line.path.CStr(), c.path) << c.line;
    }
}

// The value is 11 plus 81 * passed / total, rounded down: 9 of 10 gives 72.9, so 72 and 83. A
// total of 0 or a negative count gives 11, and a finished list gives 92.
TEST(RemovalWalk, FileLineProgressFrom11To91) {
    struct {
        int32_t passed, total, progress;
    } cases[] = {
        {0, 1, 11},   {0, 10, 11},   {1, 10, 19}, // 8.1 counts as 8
        {9, 10, 83},  {99, 100, 91}, {1, 3, 38},  // 27 exactly
        {10, 10, 92}, {5, 0, 11},    {-1, 5, 11}, {1000000, 1000001, 91},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::FileLineProgress(c.passed, c.total), c.progress)
            << c.passed << "/" << c.total;
}

TEST(RemovalWalk, PlanKeepsOrderAndCollectsFolders) {
    Vector<String> lines =
        Lines({"~C:\\App\\a", "C:\\App\\a\\x.txt", "", "!HKCU\\Software\\V\\v", "~C:\\App\\a\\b",
               "C:\\App\\y.txt", "~|C:\\App\\\xC3\xA9t\xC3\xA9s"});
    // The seven lines give three steps, because the empty line is dropped and the folder lines go
    // to a list of their own.
    vd::RemovalPlan plan = vd::PlanRemovalWalk(lines);
    ASSERT_EQ(plan.steps.Count(), 3);
    EXPECT_EQ(plan.steps[0].kind, RemovalLineKind::File);
    EXPECT_STREQ(plan.steps[0].path.CStr(), "C:\\App\\a\\x.txt");
    // Progress counts lines of the whole list, not steps: this file is at index 1 of 7, so 81 / 7
    // gives 11 and the value is 22. The file at index 5 gets 405 / 7 = 57, so 68.
    EXPECT_EQ(plan.steps[0].progress, 11 + 81 * 1 / 7);
    EXPECT_EQ(plan.steps[1].kind, RemovalLineKind::RegistryValue);
    EXPECT_STREQ(plan.steps[1].path.CStr(), "HKCU\\Software\\V\\v");
    EXPECT_STREQ(plan.steps[2].path.CStr(), "C:\\App\\y.txt");
    EXPECT_EQ(plan.steps[2].progress, 11 + 81 * 5 / 7);
    // UTF-16, longest first; the "|" form is decoded before it is measured.
    EXPECT_EQ(Joined(plan.folders), "C:\\App\\\xC3\xA9t\xC3\xA9s | C:\\App\\a\\b | C:\\App\\a");
}

TEST(RemovalWalk, SortLongestFirstKeepsEqualLengthsInOrder) {
    Vector<String> folders;
    // The lengths are 4, 8, 4, 10 and 8, so both ties show whether the sort is stable. A longer
    // path sorts before its parent, which puts a\b ahead of a.
    for (const char16_t* f : {u"C:\\b", u"C:\\App\\a", u"C:\\a", u"C:\\App\\a\\b", u"C:\\App\\c"})
        folders.Append(String(f));
    vd::SortFoldersLongestFirst(folders);
    EXPECT_EQ(Joined(folders), "C:\\App\\a\\b | C:\\App\\a | C:\\App\\c | C:\\b | C:\\a");
}

// Case is ignored for accented letters too, and any number of closing backslashes. A shared
// beginning is not enough: App and App2 differ.
TEST(ParentWalks, SameFullPath) {
    struct {
        const char16_t *a, *b;
        bool same;
    } cases[] = {
        {u"C:\\App", u"c:\\app", true},     {u"C:\\App\\", u"C:\\App", true},
        {u"C:\\App", u"C:\\App\\\\", true}, {u"C:\\\u00c9t\u00e9", u"c:\\\u00e9T\u00c9", true},
        {u"C:\\App", u"C:\\App2", false},   {u"C:\\App", u"C:\\Ap", false},
        {u"C:\\App\\a", u"C:\\App", false}, {u"", u"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::SameFullPath(String(c.a), String(c.b)), c.same)
            << Utf8(String(c.a)) << " vs " << Utf8(String(c.b));
}

TEST(ParentWalks, FolderWalkStopsBeforeTheInstallationFolder) {
    struct {
        const char16_t *folder, *install;
        const char* walk;
    } cases[] = {
        {u"C:\\App\\a\\b", u"C:\\App", "C:\\App\\a\\b | C:\\App\\a"},
        {u"C:\\App\\a\\b\\", u"c:\\app\\", "C:\\App\\a\\b | C:\\App\\a"},
        {u"C:\\App", u"C:\\APP", ""},
        // Outside the installation folder it climbs up to, not into, the root.
        {u"C:\\Other\\x", u"C:\\App", "C:\\Other\\x | C:\\Other"},
        // A folder that only starts like the installation folder is another one.
        {u"C:\\App2\\x", u"C:\\App", "C:\\App2\\x | C:\\App2"},
        {u"C:\\", u"C:\\App", ""},
        {u"", u"C:\\App", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Joined(vd::FolderWalk(String(c.folder), String(c.install))), c.walk)
            << Utf8(String(c.folder));
}

// A path `depth` folders deep below C:\.
String Deep(int depth) {
    // No closing backslash here, since each level adds its own: depth 2 gives C:\d\d.
    String path(u"C:");
    for (int i = 0; i < depth; i++)
        path.AppendW(u"\\d");
    return path;
}

TEST(ParentWalks, WalkLimits) {
    struct {
        int depth;
        int folderWalk, startMenuWalk;
    } cases[] = {{49, 49, 20}, {50, 50, 20}, {51, 50, 20},
                 {19, 19, 19}, {20, 20, 20}, {21, 21, 20}};
    for (const auto& c : cases) {
        // The installation folder is on another drive, so the climb can end just at the root or at
        // the limit of 50 folders.
        Vector<String> walk = vd::FolderWalk(Deep(c.depth), String(u"D:\\App"));
        EXPECT_EQ(walk.Count(), c.folderWalk) << c.depth;
        EXPECT_EQ(vd::StartMenuWalk(Deep(c.depth)).Count(), c.startMenuWalk) << c.depth;
        EXPECT_EQ(Utf8(walk[0]), Utf8(Deep(c.depth)));
        // The walk starts with the folder itself, so its last entry is count - 1 levels higher:
        // depth 51 with 50 entries ends at depth 2.
        EXPECT_EQ(Utf8(walk.Last()), Utf8(Deep(c.depth - c.folderWalk + 1)));
    }
}

// Both walks share the tree key and differ in where the parents end: the machine walk includes
// Software, the user walk leaves it out because it has 8 characters. A name of nothing but spaces
// and backslashes gives an empty tree and no parents.
TEST(ParentWalks, ProductKeys) {
    struct {
        const char16_t* name;
        const char *tree, *machine, *users;
    } cases[] = {
        {u"Vendor\\Product", "Software\\Vendor\\Product", "Software\\Vendor | Software",
         "Software\\Vendor"},
        // The user walk keeps keys of at least 10 characters: "Software\A" is 10.
        {u"A\\B", "Software\\A\\B", "Software\\A | Software", "Software\\A"},
        {u"Product", "Software\\Product", "Software", ""},
        {u"\\Vendor\\Product\\ ", "Software\\Vendor\\Product", "Software\\Vendor | Software",
         "Software\\Vendor"},
        // Nothing must ever stand for the whole of "Software".
        {u"", "", "", ""},
        {u" \\\\ ", "", "", ""},
    };
    for (const auto& c : cases) {
        vd::ProductKeyWalk machine = vd::MachineProductKeyWalk(String(c.name));
        vd::ProductKeyWalk users = vd::UserProductKeyWalk(String(c.name));
        EXPECT_EQ(Utf8(machine.tree), c.tree);
        EXPECT_EQ(Utf8(users.tree), c.tree);
        EXPECT_EQ(Joined(machine.emptyParents), c.machine) << c.tree;
        EXPECT_EQ(Joined(users.emptyParents), c.users) << c.tree;
    }
}

TEST(ParentWalks, MachineKeyWalkStopsAfterTwentyLevels) {
    // The name gets 25 levels of two characters each below Software, so 25 parents exist. The
    // machine walk returns the nearest 20, each 2 characters shorter than the one before; the user
    // walk has no such limit and gives 24.
    String name(u"k");
    for (int i = 0; i < 24; i++)
        name.AppendW(u"\\k");
    vd::ProductKeyWalk walk = vd::MachineProductKeyWalk(name);
    ASSERT_EQ(walk.emptyParents.Count(), 20);
    EXPECT_EQ(walk.emptyParents[0].LengthW(), walk.tree.LengthW() - 2);
    EXPECT_EQ(walk.emptyParents[19].LengthW(), walk.tree.LengthW() - 40);
    EXPECT_EQ(vd::UserProductKeyWalk(name).emptyParents.Count(), 24); // down to "Software\k"
}

} // namespace
