// The uninstall entry's values and rules, the extra values, the names of the
// kept texts, and icon files taken apart for the uninstaller's resources.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "operations/uninstall_registration_icon.h"
#include "operations/uninstall_registration_values.h"
#include "test_strings.h"

using vd::EntryAction;
using vd::EntryValue;
using vd::EntryValueKind;
using vd::InstallSettings;
using vd::String;
namespace pf = vd::pf;

namespace {

// Tests the rules that turn install settings and facts about the installation into the uninstall
// entry, without touching a registry. Product and Facts give a plain baseline, Values runs both
// value builders over it, and the tests change single fields and look at the text, number or
// action that results. The remaining tests cover helpers with rules of their own: version numbers,
// decimal text, the key name, extra values and the names of kept texts. The icon tests build a
// small icon file in memory, then split it into images and a group or damage it in one place.
InstallSettings Product() {
    InstallSettings s;
    s.ProductName = String(u"Hello");
    s.ProductNameNarrow = String("Hello");
    s.UninstallKey = String("Hello");
    s.DisplayVersion = String("4.12.7");
    s.Publisher = String(u"Example");
    s.Bitness = 2;
    s.ProductFlags = 0x8000000000000044ull; // negative as a signed number
    // The top bit is set here as well, but this one must come out unsigned, as 2147483680.
    s.ProductFlags2 = 0x80000020u;
    s.ShortcutMode = 1;
    s.TitleSize = 1.5;
    s.TopColor = 0x112233;
    s.BottomColor = 0x445566;
    s.CopyrightColor = 0x00CCBBAA; // a colour reference: red is the low byte
    s.CopyrightSize = 1;
    return s;
}

vd::EntryFacts Facts() {
    vd::EntryFacts f;
    f.uninstallerPath = String(u"C:\\P\\Hello\\uninstall\\uninstall.exe");
    f.installerPath = String(u"Z:\\setup.exe");
    f.installDir = String(u"C:\\P\\Hello");
    // This is 6143 bytes, one short of 6 KiB, so rounding up or to the nearest would give 6
    // instead of 5.
    f.sizeEstimate = 5 * 1024 + 1023;
    f.year = 2024;
    // A month and a day of one digit show that InstallDate pads both with a zero.
    f.month = 3;
    f.day = 7;
    return f;
}

// The vector keeps the order of the values, which the map loses by sorting its keys. The map
// serves the tests that want one value by name.
struct Table {
    std::vector<std::string> names;
    std::map<std::string, EntryValue> values;
};

// The two builders append to one list in the order of their calls, with the place for the extra
// values between them. The second gets only the facts, so its values cannot depend on the
// settings.
Table Values(const InstallSettings& s, const vd::EntryFacts& f) {
    vd::Vector<EntryValue> list;
    vd::EntryValuesBeforeExtras(s, f, list);
    vd::EntryValuesAfterExtras(f, list);
    Table t;
    for (int32_t i = 0; i < list.Count(); i++) {
        t.names.push_back(list[i].name);
        t.values[list[i].name] = list[i];
    }
    return t;
}

TEST(UninstallEntry, ValuesInTableOrder) {
    const std::vector<std::string> expected = {"UninstallString",  "QuietUninstallString",
                                               "DisplayName",      "InstallSource",
                                               "Publisher",        "Bitness",
                                               "DisplayVersion",   "NoDowngradeBelow",
                                               "DisplayIcon",      "VersionMajor",
                                               "VersionMinor",     "ProductRegistry",
                                               "ProductStartMenu", "SharedPath",
                                               "ProductFonts",     "ProductFlags",
                                               "ProductFlags2",    "UninstallBatch1",
                                               "UninstallBatch2",  "SharedFiles",
                                               "UninstallSubdir",  "ShortcutMode",
                                               "NotifyURL",        "SupportOffer",
                                               "EstimatedSize",    "DisplayTitle",
                                               "TitleColor",       "TitleSize",
                                               "TopColor",         "BottomColor",
                                               "MonoColor",        "TitleShadow",
                                               "TitlePosition",    "TitleFont",
                                               "TaskbarText",      "CopyrightText",
                                               "CopyrightFont",    "CopyrightSize",
                                               "CopyrightColor",   "CopyrightPos",
                                               "BitmapSize",       "BitmapTPI",
                                               "StretchMode",      "InstallLocation",
                                               "InstallDate"};
    // The whole list is compared, so a value added, dropped or moved fails. Values to be deleted
    // or left alone are listed too: DisplayIcon is here although the baseline has no icon path.
    EXPECT_EQ(Values(Product(), Facts()).names, expected);
}

TEST(UninstallEntry, TextsAndNumbers) {
    Table t = Values(Product(), Facts());
    // Looking up with [] inserts a default entry for a name the table lacks, so t cannot be const.
    auto text = [&](const char* name) { return U16(t.values[name].text); };
    EXPECT_EQ(text("UninstallString"), u"\"C:\\P\\Hello\\uninstall\\uninstall.exe\" /u:\"Hello\"");
    // The quiet command differs only by /a, which stands before /u.
    EXPECT_EQ(text("QuietUninstallString"),
              u"\"C:\\P\\Hello\\uninstall\\uninstall.exe\" /a /u:\"Hello\"");
    // The flags are written as a signed 64-bit number: 0x8000000000000044 is -9223372036854775808
    // + 68.
    EXPECT_EQ(text("ProductFlags"), u"-9223372036854775740");
    EXPECT_EQ(text("ProductFlags2"), u"2147483680");
    EXPECT_EQ(text("TitleSize"), u"1.5");
    EXPECT_EQ(text("CopyrightSize"), u"1");
    // The bytes are written from the lowest up, red first, so 0x00CCBBAA gives AA, BB, CC.
    // BottomColor below is a number and keeps its value unchanged.
    EXPECT_EQ(text("CopyrightColor"), u"AABBCC");
    EXPECT_EQ(text("InstallDate"), u"20240307");
    EXPECT_EQ(text("InstallLocation"), u"C:\\P\\Hello");
    // Only the first two parts of "4.12.7" are used.
    EXPECT_EQ(t.values["VersionMajor"].number, 4u);
    EXPECT_EQ(t.values["VersionMinor"].number, 12u);
    EXPECT_EQ(t.values["EstimatedSize"].number, 5u); // rounded down
    EXPECT_EQ(t.values["Bitness"].number, 2u);
    EXPECT_EQ(t.values["BottomColor"].number, 0x445566u);
    EXPECT_EQ(t.values["MonoColor"].number, 0u);
}

TEST(UninstallEntry, NarrowTextsAreCodePage1252) {
    InstallSettings s = Product();
    // Byte 0x80 tells the code pages apart: Latin-1 would make it U+0080, and alone it is not
    // valid UTF-8.
    s.DisplayVersion = String("1.0 \x80"); // the euro sign of 1252
    s.UninstallKey = String("Caf\xE9");    // the key in the command too
    Table t = Values(s, Facts());
    EXPECT_EQ(U16(t.values["DisplayVersion"].text), u"1.0 \u20AC");
    EXPECT_EQ(U16(t.values["UninstallString"].text),
              u"\"C:\\P\\Hello\\uninstall\\uninstall.exe\" /u:\"Caf\u00E9\"");
}

// A row changes the baseline through a plain function pointer, so its lambda must not capture
// anything. An empty lambda tests the baseline itself.
struct ActionCase {
    const char* name;
    void (*change)(InstallSettings&, vd::EntryFacts&);
    const char* value;
    EntryAction action;
};

// EstimatedSize counts whole KiB and has to fit 32 bits: 1023 bytes give 0 and are deleted, 1024
// give 1 and are written. 4398046511104 bytes are 2^32 KiB, one more than the largest 32-bit
// number, so the value is deleted instead of wrapping to 0. The version rules differ by value: an
// empty version deletes DisplayVersion, while "7" without a dot leaves VersionMajor alone. An
// empty publisher is deleted, but an empty title is still written.
TEST(UninstallEntry, DeletionRules) {
    const ActionCase cases[] = {
        {"empty publisher", [](InstallSettings& s, vd::EntryFacts&) { s.Publisher.Clear(); },
         "Publisher", EntryAction::Delete},
        {"publisher", [](InstallSettings&, vd::EntryFacts&) {}, "Publisher", EntryAction::Write},
        {"no version", [](InstallSettings& s, vd::EntryFacts&) { s.DisplayVersion.Clear(); },
         "DisplayVersion", EntryAction::Delete},
        {"version without a dot",
         [](InstallSettings& s, vd::EntryFacts&) { s.DisplayVersion = String("7"); },
         "VersionMajor", EntryAction::Leave},
        {"no icon written", [](InstallSettings&, vd::EntryFacts&) {}, "DisplayIcon",
         EntryAction::Leave},
        {"icon written",
         [](InstallSettings&, vd::EntryFacts& f) { f.productIconPath = String(u"C:\\i.ico"); },
         "DisplayIcon", EntryAction::Write},
        {"shortcut mode 0", [](InstallSettings& s, vd::EntryFacts&) { s.ShortcutMode = 0; },
         "ShortcutMode", EntryAction::Delete},
        {"below 1 KiB", [](InstallSettings&, vd::EntryFacts& f) { f.sizeEstimate = 1023; },
         "EstimatedSize", EntryAction::Delete},
        {"exactly 1 KiB", [](InstallSettings&, vd::EntryFacts& f) { f.sizeEstimate = 1024; },
         "EstimatedSize", EntryAction::Write},
        {"4 TiB", [](InstallSettings&, vd::EntryFacts& f) { f.sizeEstimate = 4398046511104LL; },
         "EstimatedSize", EntryAction::Delete},
        {"negative size", [](InstallSettings&, vd::EntryFacts& f) { f.sizeEstimate = -4096; },
         "EstimatedSize", EntryAction::Delete},
        {"one colour", [](InstallSettings& s, vd::EntryFacts&) { s.MonoColor = true; },
         "BottomColor", EntryAction::Delete},
        {"no bitmap", [](InstallSettings&, vd::EntryFacts&) {}, "BitmapSize", EntryAction::Delete},
        {"bitmap flag without data",
         [](InstallSettings& s, vd::EntryFacts&) { s.Set(pf::kBackgroundBitmap, true); },
         "StretchMode", EntryAction::Delete},
        {"empty shared folder", [](InstallSettings&, vd::EntryFacts&) {}, "SharedPath",
         EntryAction::Delete},
        {"empty title is written", [](InstallSettings&, vd::EntryFacts&) {}, "DisplayTitle",
         EntryAction::Write},
    };
    for (const ActionCase& c : cases) {
        // Settings and facts are made anew for each row, so no change carries over to the next.
        InstallSettings s = Product();
        vd::EntryFacts f = Facts();
        c.change(s, f);
        // The casts make a failure print the actions as numbers.
        EXPECT_EQ(int(Values(s, f).values[c.value].action), int(c.action)) << c.name;
    }
}

TEST(UninstallEntry, BitmapValuesWithAPicture) {
    InstallSettings s = Product();
    // Both the flag and the picture bytes are needed: with the flag alone, StretchMode is deleted,
    // as DeletionRules shows. The bytes need not form a real bitmap here.
    s.Set(pf::kBackgroundBitmap, true);
    s.BackgroundBitmap = String("BM...");
    s.BitmapSize = 80;
    s.StretchMode = 3;
    s.BitmapTPI = -1;
    Table t = Values(s, Facts());
    EXPECT_EQ(t.values["BitmapSize"].number, 80u);
    EXPECT_EQ(t.values["StretchMode"].number, 3u);
    // A tile value of -1 removes BitmapTPI although the picture's other values are written.
    EXPECT_EQ(t.values["BitmapTPI"].action, EntryAction::Delete);
    s.BitmapTPI = 5;
    // The table t was built before BitmapTPI changed, so the values have to be worked out again.
    EXPECT_EQ(Values(s, Facts()).values["BitmapTPI"].number, 5u);
}

// The dot decides the result: "7" has none, so the call returns false and both numbers are 0.
// Major is read from the very start and minor right after the first dot, and a part that does not
// begin with a digit counts as 0. That is why "v2.5" gives 0 and 5, and "3.x" gives 3 and 0.
TEST(VersionNumbers, StartAndAfterFirstDot) {
    struct Case {
        const char* version;
        bool has;
        uint32_t major, minor;
    };
    const Case cases[] = {
        {"4.12.7", true, 4, 12}, {"10.0", true, 10, 0}, {"7", false, 0, 0}, {"v2.5", true, 0, 5},
        {"3.x", true, 3, 0},     {".9", true, 0, 9},    {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 99 shows that both outputs are set even when the call returns false.
        uint32_t major = 99, minor = 99;
        EXPECT_EQ(vd::VersionNumbers(String(c.version), major, minor), c.has) << c.version;
        EXPECT_EQ(major, c.major) << c.version;
        EXPECT_EQ(minor, c.minor) << c.version;
    }
}

// Zeros are trimmed only after the decimal point, so 20.0 keeps its zero and does not become "2".
// Digits beyond the precision are rounded away, as 1.0000001 shows, and negative zero loses its
// sign.
TEST(DecimalText, ShortestFixedForm) {
    EXPECT_EQ(BytesOf(vd::DecimalText(1.0)), "1");
    EXPECT_EQ(BytesOf(vd::DecimalText(0.25)), "0.25");
    EXPECT_EQ(BytesOf(vd::DecimalText(20.0)), "20");
    EXPECT_EQ(BytesOf(vd::DecimalText(0.0)), "0");
    EXPECT_EQ(BytesOf(vd::DecimalText(-0.0)), "0");
    EXPECT_EQ(BytesOf(vd::DecimalText(1.0000001)), "1");
}

TEST(UninstallKeyName, BlankKeyTakesTheProductName) {
    InstallSettings s = Product();
    // A key of only blanks counts as empty, so the check cannot be for length alone.
    s.UninstallKey = String(" \t");
    EXPECT_EQ(U16(vd::UninstallKeyName(s)), u"Hello");
}

// The columns after ok matter only for rows that resolve, and number only for those of type Dword.
struct ExtraCase {
    const char* name;
    uint8_t kind;
    const char16_t* value;
    bool ok, inEntry;
    const char16_t* key;
    const char16_t* valueName;
    EntryValueKind type;
    EntryAction action;
    uint32_t number;
    bool expand;
};

// A name that starts with a backslash leaves the entry and is split at its last backslash, so
// "\HKCU\Software\V\" ends up with an empty value name. An empty text or a number of 0 deletes the
// value. Text that is no number counts as 0 and so deletes too, while "-1" wraps to 0xFFFFFFFF and
// is written. Kind 2 is the one that sets expand.
TEST(ResolveExtraValue, Table) {
    using K = EntryValueKind;
    using A = EntryAction;
    const ExtraCase cases[] = {
        {"HelpLink", 1, u"http://x", true, true, u"", u"HelpLink", K::Text, A::Write, 0, false},
        {"Comments", 2, u"%PATH%", true, true, u"", u"Comments", K::Text, A::Write, 0, true},
        {"Empty", 1, u"", true, true, u"", u"Empty", K::Text, A::Delete, 0, false},
        {"Size", 4, u" 42 ", true, true, u"", u"Size", K::Dword, A::Write, 42, false},
        {"Zero", 4, u"0", true, true, u"", u"Zero", K::Dword, A::Delete, 0, false},
        {"NotANumber", 4, u"abc", true, true, u"", u"NotANumber", K::Dword, A::Delete, 0, false},
        {"Minus", 4, u"-1", true, true, u"", u"Minus", K::Dword, A::Write, 0xFFFFFFFFu, false},
        {"\\HKLM\\Software\\V\\App\\Size", 1, u"1", true, false, u"\\HKLM\\Software\\V\\App",
         u"Size", K::Text, A::Write, 0, false},
        {"\\HKCU\\Software\\V\\", 1, u"d", true, false, u"\\HKCU\\Software\\V", u"", K::Text,
         A::Write, 0, false},
        {"Bad", 3, u"1", false, true, u"", u"", K::Text, A::Write, 0, false},
        {"Bad0", 0, u"1", false, true, u"", u"", K::Text, A::Write, 0, false},
    };
    for (const ExtraCase& c : cases) {
        vd::UninstallValue entry;
        entry.name = String(c.name);
        entry.kind = c.kind;
        // A new target for each row keeps results of the row before from passing as this one's.
        vd::ExtraValueTarget t;
        ASSERT_EQ(vd::ResolveExtraValue(entry, String(c.value), t), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(t.inEntry, c.inEntry) << c.name;
        EXPECT_EQ(U16(t.keyPath), c.key) << c.name;
        EXPECT_EQ(U16(t.valueName), c.valueName) << c.name;
        EXPECT_EQ(t.value.kind, c.type) << c.name;
        EXPECT_EQ(t.value.action, c.action) << c.name;
        EXPECT_EQ(t.expand, c.expand) << c.name;
        if (c.type == K::Dword) EXPECT_EQ(t.value.number, c.number) << c.name;
    }
}

// Empty texts are not kept, and the numbers count the kept texts, not their places: in the fifth
// row the text at index 3 becomes readme2.txt. The number is left out only when the single kept
// text is also the last in the list, so "a" followed by an empty text is still readme1.txt.
TEST(KeptTextNames, SingleOrNumbered) {
    struct Case {
        std::vector<const char*> texts;
        std::vector<std::pair<int, std::string>> kept;
    };
    const Case cases[] = {
        {{"a"}, {{0, "readme.txt"}}},
        {{"a", "b"}, {{0, "readme1.txt"}, {1, "readme2.txt"}}},
        {{"", "b"}, {{1, "readme.txt"}}}, // the only written text is the list's last
        {{"a", ""}, {{0, "readme1.txt"}}},
        {{"", "b", "", "d"}, {{1, "readme1.txt"}, {3, "readme2.txt"}}},
        {{"", ""}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        vd::Vector<String> texts;
        for (const char* t : c.texts)
            texts.Append(String(t));
        vd::Vector<vd::KeptText> kept;
        vd::KeptTextNames(texts, "readme", kept);
        std::vector<std::pair<int, std::string>> got;
        for (int32_t i = 0; i < kept.Count(); i++)
            got.emplace_back(kept[i].index, BytesOf(kept[i].name));
        EXPECT_EQ(got, c.kept) << c.texts.size();
    }
}

// An icon file with `count` images of the given sizes, laid out after the directory.
std::string IconFile(const std::vector<std::string>& images) {
    // The braces build the string from single characters, so the zero bytes stay in; a plain
    // literal would end at the first one. The count fills only the low byte of its 16-bit field.
    std::string ico = {0, 0, 1, 0, char(images.size()), 0};
    // The first image starts after the 6-byte header and 16 bytes for each entry, which is 38 for
    // two images.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); i++) {
        uint32_t size = uint32_t(images[i].size());
        // The last eight bytes start as zero and get the image's size and offset in the loop
        // below.
        char entry[16] = {char(16 << i), char(16 << i), 0, 0, 1, 0, 32, 0};
        for (int b = 0; b < 4; b++) {
            // Both numbers are stored with the low byte first: a size of 11 becomes 0B 00 00 00.
            entry[8 + b] = char(size >> (8 * b));
            entry[12 + b] = char(offset >> (8 * b));
        }
        ico.append(entry, 16);
        // Images follow each other without gaps, so with 11 bytes at offset 38 the second one
        // starts at 49.
        offset += size;
    }
    for (const std::string& image : images)
        ico += image;
    return ico;
}

TEST(IconResources, DirectoryBecomesGroupWithIds) {
    std::string ico = IconFile({"first-image", "second"});
    vd::IconResources res;
    ASSERT_TRUE(
        vd::IconResourcesFromFile(String::FromBytes(ico.data(), int32_t(ico.size())), 7, res));
    ASSERT_EQ(res.images.Count(), 2);
    EXPECT_EQ(BytesOf(res.images[0]), "first-image");
    EXPECT_EQ(BytesOf(res.images[1]), "second");
    std::string group = BytesOf(res.group);
    // A group entry has 14 bytes instead of the file's 16, because a 2-byte id replaces the 4-byte
    // offset.
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group.substr(0, 6), ico.substr(0, 6));
    EXPECT_EQ(group.substr(6, 12), ico.substr(6, 12)); // the entry's first 12 bytes
    // Ids count up from the 7 passed in. The explicit length keeps the zero byte in the expected
    // string.
    EXPECT_EQ(group.substr(18, 2), std::string("\x07\x00", 2));
    // The second entry starts at 6 + 14 = 20 in the group but at 6 + 16 = 22 in the file.
    EXPECT_EQ(group.substr(20, 12), ico.substr(22, 12));
    EXPECT_EQ(group.substr(32, 2), std::string("\x08\x00", 2));
}

TEST(IconResources, DamagedFilesAreRefused) {
    // The valid file has 25 bytes: 6 for the header, 16 for the entry and 3 for the image. Each
    // case below damages a copy of it in one place.
    std::string good = IconFile({"abc"});
    auto refuse = [](std::string bytes, const char* why) {
        vd::IconResources res;
        EXPECT_FALSE(vd::IconResourcesFromFile(
            String::FromBytes(bytes.data(), int32_t(bytes.size())), 1, res))
            << why;
        // A refused file must not leave some of its images behind in the result.
        EXPECT_EQ(res.images.Count(), 0) << why;
    };
    refuse("", "empty");
    refuse(good.substr(0, 5), "short header");
    refuse(good.substr(0, 10), "entry cut off");
    refuse(good.substr(0, good.size() - 1), "image cut off");
    std::string cursor = good;
    cursor[2] = 2;
    refuse(cursor, "a cursor file");
    std::string none = good;
    none[4] = 0;
    refuse(none, "no images");
    std::string far = good;
    // Byte 15 of the entry is the top byte of the offset, so 22 becomes 0x80000016, which is
    // negative as a signed 32-bit number. A bounds check on the signed number alone could let it
    // pass.
    far[6 + 15] = char(0x80); // offset beyond 2 GiB
    refuse(far, "offset far outside");
    std::string huge = good;
    // Byte 11 is the top byte of the size, which turns 3 into 0xFF000003.
    huge[6 + 11] = char(0xFF); // size near 4 GiB
    refuse(huge, "size outside");
}

} // namespace
