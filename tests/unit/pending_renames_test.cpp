// The restart-time rename lists: cleaning PendingFileRenameOperations of the
// entries that would undo what was just installed or deleted, and the
// wininit.ini text of the oldest Windows family.
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "core/fileops.h"
#include "operations/pending_renames.h"

using vd::String;
using vd::Vector;

namespace {

// Keeps the order of the items, which matters because the cleaning reads them as pairs: source,
// then target.
Vector<String> List(std::initializer_list<const char16_t*> items) {
    Vector<String> v;
    for (const char16_t* s : items)
        v.Append(String(s));
    return v;
}

TEST(PendingRenames, PrefixesAndComparisonKey) {
    struct {
        const char16_t* path;
        const char *stripped, *key;
    } cases[] = {
        {u"\\??\\C:\\App\\A.dll", "C:\\App\\A.dll", "c:\\app\\a.dll"},
        {u"!\\??\\C:\\App\\A.dll", "C:\\App\\A.dll", "c:\\app\\a.dll"},
        {u"C:\\\u00c9T\u00c9.txt", "C:\\\xC3\x89T\xC3\x89.txt", "c:\\\xC3\xA9t\xC3\xA9.txt"},
        {u"\\\\?\\!", "", ""},
        {u"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(vd::StripRenamePrefix(String(c.path))), c.stripped);
        EXPECT_EQ(Utf8(vd::RenameComparisonKey(String(c.path))), c.key);
    }
}

class PendingRenamesClean : public ::testing::Test {
  protected:
    // Entries are stored in the form RenameComparisonKey returns, without prefix and in lower
    // case. A path added in another form would not match the list.
    PendingRenamesClean() {
        files.Set(String(u"c:\\app\\a.dll"), true);
        files.Set(String(u"c:\\app\\\u00e9.txt"), true);
    }
    vd::PathSet files;
};

// An empty target marks a deletion. A move is matched by its target and a deletion by its source,
// since that is the file the restart would change.
TEST_F(PendingRenamesClean, MovesOntoAndDeletionsOfOurFilesGo) {
    Vector<String> list = List({
        u"\\??\\C:\\Temp\\new.tmp", u"!\\??\\C:\\APP\\A.DLL",  // a move onto a.dll: goes
        u"\\??\\C:\\Other\\x.tmp", u"!\\??\\C:\\Other\\x.dll", // stays
        u"\\??\\C:\\App\\\u00c9.TXT", u"",                     // deletion of a file of ours: goes
        u"\\??\\C:\\Other\\old.dll", u"",                      // stays
        u"", u"",                                              // deletion without a source: goes
    });
    vd::PendingRenameCleanup r = vd::CleanPendingRenameList(list, files);
    EXPECT_TRUE(r.Changed());
    // Joined puts " | " between entries, so the bar at the end stands for the empty target of the
    // last deletion.
    EXPECT_EQ(Joined(r.kept), "\\??\\C:\\Other\\x.tmp | !\\??\\C:\\Other\\x.dll | "
                              "\\??\\C:\\Other\\old.dll | ");
    // Only the dropped move adds its source here, without the prefix: new.tmp would otherwise stay
    // behind with nothing left to move it. Dropped deletions add nothing.
    EXPECT_EQ(Joined(r.recycle), "C:\\Temp\\new.tmp");
    // Stops the test before the indexing below if the count is off. The removed pairs keep their
    // original spelling and list order, while the log lines show the comparison key.
    ASSERT_EQ(r.removed.Count(), 3);
    EXPECT_EQ(Utf8(r.removed[0].source), "\\??\\C:\\Temp\\new.tmp");
    EXPECT_EQ(Utf8(r.removed[0].target), "!\\??\\C:\\APP\\A.DLL");
    EXPECT_EQ(Utf8(r.removed[0].logLine),
              "File \"c:\\app\\a.dll\" was removed from the list of pending moves.\r\n");
    EXPECT_EQ(Utf8(r.removed[1].logLine),
              "File \"c:\\app\\\xC3\xA9.txt\" was removed from the list of pending deletions.\r\n");
    EXPECT_EQ(Utf8(r.removed[2].logLine),
              "File \"\" was removed from the list of pending deletions.\r\n");
}

// A last source without a target is read as a deletion and judged like one. Filling up the pair
// does not count as a change: "z" alone comes back as two entries with Changed() false, so
// Changed() tells of removed pairs and not of a longer list.
TEST_F(PendingRenamesClean, OddListGetsAnEmptyTarget) {
    struct {
        std::initializer_list<const char16_t*> list;
        const char* kept;
        bool changed;
    } cases[] = {
        // The lone source is a pending deletion of a file of ours.
        {{u"\\??\\C:\\Other\\x", u"\\??\\C:\\Other\\y", u"\\??\\C:\\App\\a.dll"},
         "\\??\\C:\\Other\\x | \\??\\C:\\Other\\y",
         true},
        // Not ours: it stays, now in a pair.
        {{u"\\??\\C:\\Other\\x", u"\\??\\C:\\Other\\y", u"\\??\\C:\\Other\\z"},
         "\\??\\C:\\Other\\x | \\??\\C:\\Other\\y | \\??\\C:\\Other\\z | ",
         false},
        {{u"\\??\\C:\\Other\\z"}, "\\??\\C:\\Other\\z | ", false},
        {{}, "", false},
    };
    for (const auto& c : cases) {
        vd::PendingRenameCleanup r = vd::CleanPendingRenameList(List(c.list), files);
        EXPECT_EQ(Joined(r.kept), c.kept);
        EXPECT_EQ(r.Changed(), c.changed) << c.kept;
    }
}

TEST_F(PendingRenamesClean, SourcesAreNeverComparedForMoves) {
    // A move away from one of our files does not touch it at the restart's end.
    Vector<String> list = List({u"\\??\\C:\\App\\a.dll", u"!\\??\\C:\\Other\\a.dll"});
    // The target shares the file name a.dll with an entry of the set but lies in another
    // directory. Whole paths are compared, so the pair stays.
    vd::PendingRenameCleanup r = vd::CleanPendingRenameList(list, files);
    EXPECT_FALSE(r.Changed());
    EXPECT_EQ(r.kept.Count(), 2);
    EXPECT_TRUE(r.recycle.IsEmpty());
}

// The new line goes directly below the header, ahead of older entries, with the target before the
// equals sign. Without a header, one is added at the end, after a line break only if the text does
// not already end in CR or LF: "a=b" gets one, "a=b\n" does not.
TEST(WininitText, HeaderFoundWithoutRegardToCaseAndLineEnds) {
    struct {
        const char *before, *after;
    } cases[] = {
        {"[RENAME]\r\nA=B\r\n", "[RENAME]\r\nNUL=C:\\X.TMP\r\nA=B\r\n"},
        {"[x]\r\n[ReNaMe]", "[x]\r\n[ReNaMe]\r\nNUL=C:\\X.TMP"},
        {"a=b\n", "a=b\n[rename]\r\nNUL=C:\\X.TMP"},
        {"a=b\r", "a=b\r[rename]\r\nNUL=C:\\X.TMP"},
        {"a=b", "a=b\r\n[rename]\r\nNUL=C:\\X.TMP"},
        {"[x]\r\na=b\r\n[rename]\r\nc=d\r\n", "[x]\r\na=b\r\n[rename]\r\nNUL=C:\\X.TMP\r\nc=d\r\n"},
    };
    for (const auto& c : cases) {
        String ini(c.before);
        // NUL as the target makes the entry a deletion of the source at restart. The text is
        // changed in place.
        vd::AddWininitRenameText(ini, "NUL", "C:\\X.TMP");
        EXPECT_EQ(std::string(ini.CStr()), c.after) << c.before;
    }
}

} // namespace
