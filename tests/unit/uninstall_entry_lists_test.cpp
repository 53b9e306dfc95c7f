// The uninstall entry's list values read back: SharedFiles against the
// installer's own writer, the shared-count rule and ProductFonts.
#include <gtest/gtest.h>

#include <string>

#include "operations/files_rules.h"
#include "operations/shared_dlls.h"
#include "uninstall/uninstall_entry_lists.h"

using vd::SharedFileItem;
using vd::String;

namespace {

// Checks that the uninstaller's readers can take apart the list values the installer's writers put
// together. Two tests build a value with AppendToSharedFilesValue or AppendFontEntry and parse it
// back, so a change to the format has to be made in writer and reader together. Others feed
// hand-written text to the parsers to pin down what odd input gives. The shared-count rule is
// tested apart from the lists, as a table from the present count to the action and the new count.
struct ItemCase {
    const char* path;
    // The flags stand in the order their markers have in an entry: 0xA9, then a space, then "^".
    bool typeLibrary, keep, comServer;
};

void ExpectItem(const SharedFileItem& item, const ItemCase& c) {
    EXPECT_STREQ(item.path.CStr(), c.path);
    EXPECT_EQ(item.typeLibrary, c.typeLibrary) << c.path;
    EXPECT_EQ(item.keep, c.keep) << c.path;
    EXPECT_EQ(item.comServer, c.comServer) << c.path;
}

// The results are those of taking markers off the end in the reverse order: "^", then a space,
// then 0xA9, each once at most. In "C:\a.dll^ " the end is no "^", the space sets keep, and the
// "^" left behind stays part of the path.
TEST(SharedFilesList, EntryMarkersInTheirOrder) {
    struct {
        const char* entry;
        ItemCase item;
    } cases[] = {
        {"C:\\a.dll", {"C:\\a.dll", false, false, false}},
        {"C:\\a.tlb\xA9", {"C:\\a.tlb", true, false, false}},
        {"C:\\a.dll ", {"C:\\a.dll", false, true, false}},
        {"C:\\a.dll^", {"C:\\a.dll", false, false, true}},
        {"C:\\a.dll\xA9 ^", {"C:\\a.dll", true, true, true}},
        // Out of order, only the last markers count.
        {"C:\\a.dll^ ", {"C:\\a.dll^", false, true, false}},
        // A "|" path ending in U+00A9 (C2 A9) keeps its character...
        {"|C:\\x\xC2\xA9", {"|C:\\x\xC2\xA9", false, false, false}},
        // ...and a marker after it is still one.
        {"|C:\\x\xC2\xA9\xA9", {"|C:\\x\xC2\xA9", true, false, false}},
        {"|C:\\\xE2\x82\xAC\xA9", {"|C:\\\xE2\x82\xAC", true, false, false}},
        {"", {"", false, false, false}},
        {"^", {"", false, false, true}},
    };
    for (const auto& c : cases)
        ExpectItem(vd::ParseSharedFileEntry(String(c.entry)), c.item);
}

TEST(SharedFilesList, ValueAsTheInstallerWritesIt) {
    struct {
        const char* path;
        char marker;
    } files[] = {
        {"C:\\Windows\\System32\\a.dll", 0},
        {"C:\\Windows\\System32\\srv.dll", vd::kComServerMarker},
        {"C:\\Windows\\System32\\t.tlb", vd::kTypeLibraryMarker},
        {"C:\\Common\\keep.dll", vd::kKeepMarker},
        {"C:\\semi;colon\\b.dll", 0},
        {"|C:\\\xC3\xA9\xC2\xA9", vd::kTypeLibraryMarker},
    };
    String value;
    for (const auto& f : files) {
        vd::SharedFile file;
        file.path = String(f.path);
        file.marker = f.marker;
        // The quotes keep the ";" in "C:\semi;colon\b.dll" from ending its entry, so six files
        // come back as six items.
        vd::AppendToSharedFilesValue(value, vd::QuotedSharedEntry(file.Entry()));
    }
    vd::Vector<SharedFileItem> items = vd::ParseSharedFiles(value);
    // This has to stop the test on a mismatch, because the loop below indexes all six items.
    ASSERT_EQ(items.Count(), 6) << value.CStr();
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(items[i].path.CStr(), files[i].path);
        // A file has one marker at most, so marker 0 expects all three flags to be false.
        EXPECT_EQ(items[i].comServer, files[i].marker == vd::kComServerMarker) << i;
        EXPECT_EQ(items[i].typeLibrary, files[i].marker == vd::kTypeLibraryMarker) << i;
        EXPECT_EQ(items[i].keep, files[i].marker == vd::kKeepMarker) << i;
    }
}

// Blanks around entries are skipped, a doubled quote stands for one quote, and unquoted text is
// dropped up to the next ";". A missing closing quote ends the entry at the end of the value, so
// "C:\a"" gives C:\a with a quote after it.
TEST(SharedFilesList, OddValues) {
    struct {
        const char* value;
        const char* paths; // joined by "|"
    } cases[] = {
        {"", ""},
        {"\"C:\\say \"\"hi\"\".dll\"", "C:\\say \"hi\".dll"},
        {" \"C:\\a\" ; \"C:\\b\" ", "C:\\a|C:\\b"},
        {"\"C:\\a\";C:\\unquoted;\"C:\\b\"", "C:\\a|C:\\b"},
        {"\"\";\"C:\\b\"", "C:\\b"},
        {"\"C:\\a\";\"C:\\unterminated", "C:\\a|C:\\unterminated"},
        {"\"C:\\a\"\"", "C:\\a\""},
    };
    for (const auto& c : cases) {
        std::string joined;
        vd::Vector<SharedFileItem> items = vd::ParseSharedFiles(String(c.value));
        for (const SharedFileItem& item : items.Elements())
            joined += (joined.empty() ? "" : "|") + std::string(item.path.CStr());
        EXPECT_EQ(joined, c.paths) << c.value;
    }
}

// The value is deleted at 1 or below and otherwise written back one lower, so 2 becomes 1. Without
// a value nothing is written, deleted or reported as unused, whatever the count says. Testing for
// use before subtracting matters for INT32_MIN, where count - 1 would overflow.
TEST(SharedFilesList, CountDecision) {
    struct {
        bool exists;
        int32_t count;
        bool unused, write, remove;
        uint32_t newCount;
    } cases[] = {
        {false, 5, false, false, false, 0},
        {true, 3, false, true, false, 2},
        {true, 2, false, true, false, 1},
        {true, 1, true, false, true, 0},
        {true, 0, true, false, true, 0},
        {true, -1, true, false, true, 0}, // 0xFFFFFFFF as the registry holds it
        {true, INT32_MIN, true, false, true, 0},
        {true, INT32_MAX, false, true, false, uint32_t(INT32_MAX) - 1},
    };
    for (const auto& c : cases) {
        vd::SharedCountDecision d = vd::DecideSharedCount(c.exists, c.count);
        EXPECT_EQ(d.noLongerUsed, c.unused) << c.count;
        EXPECT_EQ(d.writeCount, c.write) << c.count;
        EXPECT_EQ(d.deleteValue, c.remove) << c.count;
        EXPECT_EQ(d.newCount, c.newCount) << c.count;
    }
}

TEST(ProductFonts, PairsAsTheInstallerWritesThem) {
    String value;
    vd::AppendFontEntry(value, String("Demo Sans"), String("demosans.ttf"));
    vd::AppendFontEntry(value, String("Caf\xC3\xA9 Bold"), String("cafe.ttf"));
    vd::Vector<vd::ProductFont> fonts = vd::ParseProductFonts(value);
    ASSERT_EQ(fonts.Count(), 2);
    EXPECT_STREQ(fonts[0].name.CStr(), "Demo Sans");
    EXPECT_STREQ(fonts[0].file.CStr(), "demosans.ttf");
    EXPECT_STREQ(fonts[1].name.CStr(), "Caf\xC3\xA9 Bold");
    EXPECT_STREQ(fonts[1].file.CStr(), "cafe.ttf");
}

// Unlike in SharedFiles, two quotes in a row are not an escaped quote here: "a.ttf""B" closes one
// item and opens the next. Pairs read before the bad spot are kept.
TEST(ProductFonts, StopsAtTheFirstIncompletePair) {
    struct {
        const char* value;
        int count;
    } cases[] = {
        {"", 0},
        {"\"A\" \"a.ttf\"", 1},
        {"  \"A\"\t\"a.ttf\"\"B\" \"b.ttf\" ", 2},
        {"\"A\" \"a.ttf\" \"B\"", 1},      // a name without its file
        {"\"A\" \"\" \"B\" \"b.ttf\"", 0}, // an empty item ends the list
        {"\"A\" \"a.ttf\" junk \"B\" \"b.ttf\"", 1},
        {"A \"a.ttf\"", 0},
        {"\"A\" \"a.ttf", 1}, // the last item runs to the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::ParseProductFonts(String(c.value)).Count(), c.count) << c.value;
}

} // namespace
