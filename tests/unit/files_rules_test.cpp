// File installation rules: stamps, versions, the overwrite decision with its log
// lines, destination overrides and the entries of the shared-file and font lists.
#include <gtest/gtest.h>

#include <string>

#include "operations/files_rules.h"
#include "operations/shared_dlls.h"
#include "test_strings.h"

using vd::DateTime;
using vd::FileKind;
using vd::FileRecord;
using vd::String;

namespace {

// Feeds hand-made stamps, versions and file records to the rules for installing files and compares
// the answers with tables. Stamps come first because the overwrite decision rests on them:
// DecideOverwrite takes a FileRecord and an ExistingFile and returns whether to write, whether to
// record the file for removal, and a log line. The later tests cover where a file goes and how it
// is entered in the font list and the shared files value. The inputs are built in memory, so no
// file is touched.
DateTime At(int y, int mo, int d, int h, int mi, int s) {
    return DateTime{y, mo, d, h, mi, s};
}
// Year, month and day 0 stand for a missing date; the time still counts.
DateTime NoDate(int h, int mi, int s) {
    return DateTime{0, 0, 0, h, mi, s};
}
// An hour of -1 marks a missing time, since 0 is midnight.
DateTime NoTime(int y, int mo, int d) {
    return DateTime{y, mo, d, -1, 0, 0};
}

TEST(CompareStamps, DatesThenTimesWithTwoSecondsOfSlack) {
    // The date decides before the time, so the slack does not reach across midnight: 23:59:59 and
    // 00:00:00 are one second apart and still unequal. Within a date, 1 second apart is equal and
    // 2 seconds is not. A missing date or time ranks later than a present one; when both dates are
    // missing, the times are compared.
    struct Case {
        DateTime a, b;
        int expected;
    } cases[] = {
        {At(2024, 3, 7, 14, 5, 9), At(2024, 3, 7, 14, 5, 10), 0}, // one second apart: equal
        {At(2024, 3, 7, 14, 5, 9), At(2024, 3, 7, 14, 5, 11), -1},
        {At(2024, 3, 7, 14, 5, 11), At(2024, 3, 7, 14, 5, 9), 1},
        {At(2023, 12, 31, 23, 59, 59), At(2024, 1, 1, 0, 0, 0), -1}, // year decides first
        {At(2024, 2, 28, 0, 0, 0), At(2024, 3, 1, 0, 0, 0), -1},
        {At(2024, 3, 2, 0, 0, 0), At(2024, 3, 1, 23, 0, 0), 1},
        {NoDate(10, 0, 0), At(2024, 3, 1, 12, 0, 0), 1}, // no date is later
        {At(2024, 3, 1, 12, 0, 0), NoDate(10, 0, 0), -1},
        {NoDate(10, 0, 0), NoDate(10, 0, 1), 0},
        {NoDate(10, 0, 0), NoDate(9, 0, 0), 1},
        {NoTime(2024, 3, 1), At(2024, 3, 1, 12, 0, 0), 1}, // no time is later
        {At(2024, 3, 1, 12, 0, 0), NoTime(2024, 3, 1), -1},
        {NoTime(2024, 3, 1), NoTime(2024, 3, 1), 0},
        {NoTime(2024, 3, 1), NoTime(2024, 3, 2), -1},
        {DateTime{}, DateTime{}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vd::CompareStamps(c.a, c.b), c.expected)
            << vd::StampText(c.a).CStr() << " vs " << vd::StampText(c.b).CStr();
    }
}

TEST(StampText, YearMonthDayHourMinuteSecond) {
    EXPECT_STREQ(vd::StampText(At(2024, 3, 7, 4, 5, 9)).CStr(), "2024/03/07 04:05:09");
}

TEST(FileTime, KnownMomentsBothWays) {
    // A file time counts steps of 100 nanoseconds from the start of 1601, so 1970 is 11644473600
    // seconds times 10000000.
    struct Case {
        DateTime stamp;
        uint64_t fileTime;
    } cases[] = {
        {At(1601, 1, 1, 0, 0, 0), 0},
        {At(1970, 1, 1, 0, 0, 0), 116444736000000000ull},
        {At(2000, 2, 29, 12, 30, 15), 125963010150000000ull},
        {At(2024, 3, 7, 14, 5, 9), 133542939090000000ull},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that the 0 expected for 1601 has to be written by the call.
        uint64_t ft = 1;
        ASSERT_TRUE(vd::FileTimeFromStamp(c.stamp, &ft)) << vd::StampText(c.stamp).CStr();
        EXPECT_EQ(ft, c.fileTime) << vd::StampText(c.stamp).CStr();
        EXPECT_EQ(vd::StampFromFileTime(c.fileTime), c.stamp) << vd::StampText(c.stamp).CStr();
    }
    // Parts of a second are not part of a stamp.
    EXPECT_EQ(vd::StampFromFileTime(116444736000000000ull + 9999999), At(1970, 1, 1, 0, 0, 0));
}

TEST(FileTime, StampsThatNameNoMomentAreRefused) {
    // Each row breaks one rule: a missing time or date, a part out of range, or a year too early
    // or too late. 1900 is divisible by 100 but not by 400, so like 2023 it has no February 29.
    const DateTime bad[] = {
        NoTime(2024, 3, 7),       NoDate(12, 0, 0),         At(1600, 12, 31, 0, 0, 0),
        At(2024, 13, 1, 0, 0, 0), At(2023, 2, 29, 0, 0, 0), At(1900, 2, 29, 0, 0, 0),
        At(2024, 4, 31, 0, 0, 0), At(2024, 1, 0, 0, 0, 0),  At(2024, 1, 1, 24, 0, 0),
        At(2024, 1, 1, 0, 60, 0), At(2024, 1, 1, 0, 0, -1), At(30828, 1, 1, 0, 0, 0),
        At(-5, 1, 1, 0, 0, 0),
    };
    for (const DateTime& t : bad) {
        uint64_t ft = 0;
        EXPECT_FALSE(vd::FileTimeFromStamp(t, &ft)) << vd::StampText(t).CStr();
    }
}

TEST(FileVersion, CommasBecomeDotsAndBlanksGo) {
    EXPECT_STREQ(vd::NormalizeFileVersion(String("1, 2, 3, 4")).CStr(), "1.2.3.4");
    // Blanks inside the text go too, not just those at its ends.
    EXPECT_STREQ(vd::NormalizeFileVersion(String(" 2.0 beta\r\n\t")).CStr(), "2.0beta");
    EXPECT_FALSE(vd::HasNonBlank(String(" \t\r\n")));
    EXPECT_TRUE(vd::HasNonBlank(String(" x ")));
}

// ---- the overwrite decision ----

FileRecord Record(FileKind kind, uint32_t mode, DateTime stamp, const char* version = "") {
    FileRecord r;
    r.kind = uint32_t(kind);
    // The mode shares the flags field. The table below uses 4, 8, 12, 16 and 28, and 0 where the
    // kind alone decides.
    r.flags = mode;
    r.stamp = stamp;
    // The info text carries the version; an empty one means that the record has none.
    r.info = String(version);
    return r;
}

vd::ExistingFile Existing(DateTime stamp, const char* version = "") {
    vd::ExistingFile e;
    e.exists = true;
    e.stampKnown = true;
    e.stamp = stamp;
    e.version = String(version);
    return e;
}

// A default ExistingFile has exists false, which is how the decision learns that no file is there.
vd::ExistingFile Missing() {
    return vd::ExistingFile();
}

// stampKnown stays false: the file is there, but its date must not be used.
vd::ExistingFile UnknownStamp() {
    vd::ExistingFile e;
    e.exists = true;
    return e;
}

// The other three moments lie one second after, one hour after and one month before this one, so
// they fall inside and outside the slack of CompareStamps.
const DateTime kT = At(2024, 5, 1, 10, 0, 0);
const DateTime kT1 = At(2024, 5, 1, 10, 0, 1); // one second later: the same
const DateTime kTLater = At(2024, 5, 1, 11, 0, 0);
const DateTime kTEarlier = At(2024, 4, 1, 10, 0, 0);

struct DecisionCase {
    const char* what;
    FileRecord record;
    vd::ExistingFile existing;
    // recordRemoval is expected where a file is kept by mode 12 or 16 or by the Versioned rule;
    // kept Shared, Font and System files do not get it. existed is expected where a kind rule met
    // a file on the disk, not where the mode settled the matter and not for Program.
    bool write, recordRemoval, existed;
    const char* log; // after the path; "" for no line
};

// Versions compare part by part as numbers, so 1.10 is newer than 1.9, while 2.0 and 2.0.0 are
// equal. A newer version is not enough when the date is known: 3.1b against 3.1a is still kept out
// by its older date. Without a version in the record the date decides. When the stamp cannot be
// read, a newer version is enough, and with no versions either the file is replaced.
TEST(DecideOverwrite, ModesThenKindRules) {
    // The mode is asked first: 4 skips the file, 8 needs one to be there, 12 keeps one that is,
    // and 16 keeps a newer one. What the mode lets through goes on to the kind: Program replaces,
    // Shared and Font compare dates, and the versioned and system kinds compare versions and then
    // dates.
    const DecisionCase cases[] = {
        {"program replaces", Record(FileKind::Program, 0, kT), Existing(kTLater), true, false,
         false, ""},
        {"program new", Record(FileKind::Program, 0, kT), Missing(), true, false, false, ""},
        {"skip: nothing at all", Record(FileKind::Program, 4, kT), Existing(kT), false, false,
         false, ""},
        {"skip: also for a missing file", Record(FileKind::Shared, 4, kT), Missing(), false, false,
         false, ""},
        {"only if exists: missing", Record(FileKind::Program, 8, kT), Missing(), false, false,
         false, " was not installed because it does not already exist.\r\n"},
        {"only if exists: present", Record(FileKind::Program, 8, kT), Existing(kT), true, false,
         false, ""},
        {"never overwrite: present", Record(FileKind::Versioned, 12, kT), Existing(kTEarlier),
         false, true, false, " was not installed because it already exists.\r\n"},
        {"never overwrite: missing", Record(FileKind::Program, 12, kT), Missing(), true, false,
         false, ""},
        {"unless newer: newer", Record(FileKind::Program, 16, kT), Existing(kTLater), false, true,
         false, " was not installed because the existing file is newer.\r\n"},
        {"unless newer: a second is the same", Record(FileKind::Program, 16, kT), Existing(kT1),
         true, false, false, ""},
        {"unless newer: record without time", Record(FileKind::Program, 16, NoTime(2024, 5, 1)),
         Existing(kTLater), true, false, false, ""},
        {"unless newer: stamp unreadable", Record(FileKind::Program, 16, kT), UnknownStamp(), true,
         false, false, ""},
        {"modes 20, 24, 28 act by kind", Record(FileKind::Program, 28, kT), Existing(kT), true,
         false, false, ""},
        {"shared one second older: up to date", Record(FileKind::Shared, 0, kT1), Existing(kT),
         false, false, true, " is up to date.\r\n"},
        {"shared older: replaced", Record(FileKind::Shared, 0, kTLater), Existing(kT), true, false,
         true, " is out of date and will be replaced.\r\n"},
        {"shared newer: kept", Record(FileKind::Font, 0, kT), Existing(kTLater), false, false, true,
         " is up to date.\r\n"},
        {"font without time: replaced", Record(FileKind::Font, 0, NoTime(2024, 5, 1)),
         Existing(kTLater), true, false, true, " is out of date and will be replaced.\r\n"},
        {"shared stamp unreadable: replaced", Record(FileKind::Shared, 0, kT), UnknownStamp(), true,
         false, true, " is out of date and will be replaced.\r\n"},
        {"only if exists, then the date rule", Record(FileKind::Shared, 8, kT), Existing(kT), false,
         false, true, " is up to date.\r\n"},
        {"versioned: 2.0 is not newer than 2.0.0", Record(FileKind::Versioned, 0, kTLater, "2.0"),
         Existing(kT, "2.0.0"), false, true, true,
         " was not installed because its version (2.0) is not newer than 2.0.0\r\n"},
        {"system: same version kept, no removal", Record(FileKind::System, 0, kTLater, "1.2"),
         Existing(kT, "1.2"), false, false, true,
         " was not installed because its version (1.2) is not newer than 1.2\r\n"},
        {"system: version and date newer", Record(FileKind::System, 0, kTLater, "1.10"),
         Existing(kT, "1.9"), true, false, true,
         " needs replacement because its version (1.10) is newer than 1.9 and its date "
         "(2024/05/01 11:00:00) is newer than 2024/05/01 10:00:00\r\n"},
        {"com server: newer version, older date", Record(FileKind::SystemComServer, 0, kT, "3.1b"),
         Existing(kTLater, "3.1a"), false, false, true,
         " was not installed because its date (2024/05/01 10:00:00) is not newer than "
         "2024/05/01 11:00:00.\r\n"},
        {"versioned: same date kept and recorded", Record(FileKind::Versioned, 0, kT1),
         Existing(kT), false, true, true,
         " was not installed because its date (2024/05/01 10:00:01) is not newer than "
         "2024/05/01 10:00:00.\r\n"},
        {"type library: no versions, newer date", Record(FileKind::SystemTypeLibrary, 0, kTLater),
         Existing(kT, "1.0"), true, false, true,
         " needs replacement because its date (2024/05/01 11:00:00) is newer than 2024/05/01 "
         "10:00:00\r\n"},
        {"versioned: blank versions, stamp unreadable", Record(FileKind::Versioned, 0, kT, " "),
         UnknownStamp(), true, false, true, " is out of date and will be replaced.\r\n"},
        {"versioned: newer version, stamp unreadable", Record(FileKind::Versioned, 0, kT, "2.1"),
         [] {
             // UnknownStamp sets no version, so this row adds one in place.
             vd::ExistingFile e = UnknownStamp();
             e.version = String("2.0");
             return e;
         }(),
         true, false, true, " needs replacement because its version (2.1) is newer than 2.0\r\n"},
        {"versioned: new file", Record(FileKind::Versioned, 0, kT, "1.0"), Missing(), true, false,
         false, ""},
    };
    const String path(u"C:\\App\\f.dll");
    for (const DecisionCase& c : cases) {
        vd::OverwriteDecision d = vd::DecideOverwrite(c.record, path, c.existing);
        EXPECT_EQ(d.write, c.write) << c.what;
        EXPECT_EQ(d.recordRemoval, c.recordRemoval) << c.what;
        EXPECT_EQ(d.existed, c.existed) << c.what;
        // An empty log means that the whole line is empty, without even the path.
        const std::string expected = *c.log ? std::string("C:\\App\\f.dll") + c.log : "";
        EXPECT_EQ(Utf8(d.logLine), expected) << c.what;
    }
}

TEST(DecideOverwrite, LogLineShowsTheRecordVersionAsUnicode) {
    // The version is held as UTF-8 bytes and the path comes from UTF-16, and both have to arrive
    // as the right characters in one line. The file is kept because 2.0 is below 3.
    FileRecord r = Record(FileKind::Versioned, 0, kT, "2.0 \xC3\x9F"); // UTF-8 sharp s
    vd::OverwriteDecision d = vd::DecideOverwrite(r, String(u"C:\\\u00e9.dll"), Existing(kT, "3"));
    EXPECT_EQ(Utf8(d.logLine), "C:\\\xC3\xA9.dll was not installed because its version (2.0 "
                               "\xC3\x9F) is not newer than 3\r\n");
}

// ---- destinations ----

TEST(Destination, AnOverrideWithoutBackslashRenames) {
    // An override without a backslash is a new name and is used up: the name takes it and the
    // override becomes empty. The folder in the old name is lost, so sub\a.txt with b.txt gives
    // b.txt. With a backslash in the override both strings stay as they are.
    struct Case {
        const char16_t *name, *override, *newName, *newOverride;
    } cases[] = {
        {u"a.txt", u"readme.txt", u"readme.txt", u""},
        {u"sub\\a.txt", u"b.txt", u"b.txt", u""},
        {u"a.txt", u"Docs\\", u"a.txt", u"Docs\\"},
        {u"a.txt", u"%InstallDir%\\x.txt", u"a.txt", u"%InstallDir%\\x.txt"},
        {u"a.txt", u"", u"a.txt", u""},
    };
    for (const Case& c : cases) {
        String name(c.name), dest(c.override);
        vd::ApplyRenameOverride(name, dest);
        EXPECT_TRUE(name.EqualsW(c.newName)) << Utf8(String(c.override));
        EXPECT_TRUE(dest.EqualsW(c.newOverride)) << Utf8(String(c.override));
    }
}

TEST(Destination, OverridesResolveAgainstTheBase) {
    struct Case {
        const char16_t *override, *name, *path;
    } cases[] = {
        {u"Docs\\", u"sub\\readme.txt", u"C:\\App\\Docs\\readme.txt"},
        {u"Docs\\\\", u"sub\\readme.txt", u"C:\\App\\Docs\\readme.txt"},
        {u"Docs\\readme.txt", u"x.txt", u"C:\\App\\Docs\\readme.txt"},
        {u"D:\\Data\\", u"x.txt", u"D:\\Data\\x.txt"},
        {u"D:\\Data\\y.txt", u"x.txt", u"D:\\Data\\y.txt"},
        {u"\\\\srv\\share\\", u"x.txt", u"\\\\srv\\share\\x.txt"},
        {u"..\\Other\\", u"x.txt", u"C:\\Other\\x.txt"},
        {u"\\Top\\", u"x.txt", u"C:\\Top\\x.txt"},
    };
    for (const Case& c : cases) {
        String got = vd::ResolveOverride(String(c.override), String(u"C:\\App"), String(c.name));
        EXPECT_EQ(Utf8(got), Utf8(String(c.path))) << Utf8(String(c.override));
    }
}

TEST(Destination, FolderComparisonIgnoresCaseAndTrailingBackslash) {
    EXPECT_TRUE(vd::SameFolder(String(u"C:\\App\\"), String(u"c:\\app")));
    // A folder inside another one is not the same folder, though the paths start alike.
    EXPECT_FALSE(vd::SameFolder(String(u"C:\\App\\Sub\\"), String(u"C:\\App")));
    EXPECT_EQ(Utf8(vd::FolderWithBackslash(String(u"C:\\App\\a\\b.txt"))), "C:\\App\\a\\");
    EXPECT_EQ(Utf8(vd::FileNamePart(String(u"a\\b\\c.txt"))), "c.txt");
    // Without a backslash the whole text is the name.
    EXPECT_EQ(Utf8(vd::FileNamePart(String(u"c.txt"))), "c.txt");
}

// ---- lists ----

TEST(Lists, SharedFileMarkersByKind) {
    // kRecordNeverRemove outranks the kind: a SystemComServer file gets ^ without the flag and a
    // blank with it. Marker 0 means that no character is added, as for a plain Shared file.
    struct Case {
        FileKind kind;
        uint32_t flags;
        bool counted;
        char marker;
    } cases[] = {
        {FileKind::Shared, 0, true, 0},
        {FileKind::Shared, vd::kRecordNeverRemove, true, ' '},
        {FileKind::System, 0, true, ' '},
        {FileKind::SystemComServer, 0, true, '^'},
        {FileKind::SystemComServer, vd::kRecordNeverRemove, true, ' '},
        {FileKind::SystemTypeLibrary, 0, true, char(0xA9)},
        {FileKind::Program, 0, false, 0},
        {FileKind::Versioned, 0, false, 0},
        {FileKind::Font, 0, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vd::IsCountedKind(c.kind), c.counted) << vd::FileKindName(uint32_t(c.kind));
        EXPECT_EQ(vd::SharedFileMarker(c.kind, c.flags), c.marker)
            << vd::FileKindName(uint32_t(c.kind));
    }
}

TEST(Lists, FontEntriesArePairsOfQuotedTexts) {
    String list;
    // Each pair ends with a blank, so the next one can simply be appended. A text that starts with
    // | goes in with its bytes unchanged.
    vd::AppendFontEntry(list, String("Demo Sans"), String("demo.ttf"));
    vd::AppendFontEntry(list, String("Demo Serif (TrueType)"), String("|s\xC3\xA9rif.ttf"));
    EXPECT_STREQ(list.CStr(),
                 "\"Demo Sans\" \"demo.ttf\" \"Demo Serif (TrueType)\" \"|s\xC3\xA9rif.ttf\" ");
}

TEST(SharedFilesValue, EachPathOnceWithoutRegardToCase) {
    String value;
    // The quotes mark both ends of an entry, so C:\Common\a.dl is not found inside
    // C:\Common\a.dll.
    const String a = vd::QuotedSharedEntry(String("C:\\Common\\a.dll"));
    const String b = vd::QuotedSharedEntry(String("C:\\Windows\\system32\\b.dll^"));
    EXPECT_FALSE(vd::SharedFilesValueHas(value, a));
    vd::AppendToSharedFilesValue(value, a);
    // A semicolon goes between two entries; the first one was added to an empty value and got
    // none.
    vd::AppendToSharedFilesValue(value, b);
    EXPECT_STREQ(value.CStr(), "\"C:\\Common\\a.dll\";\"C:\\Windows\\system32\\b.dll^\"");
    EXPECT_TRUE(vd::SharedFilesValueHas(value, vd::QuotedSharedEntry(String("c:\\common\\A.DLL"))));
    // The marker is part of the entry: the same file as a plain shared file is another entry.
    EXPECT_FALSE(vd::SharedFilesValueHas(value, vd::QuotedSharedEntry(String("C:\\Common\\a.dl"))));
    EXPECT_FALSE(vd::SharedFilesValueHas(
        value, vd::QuotedSharedEntry(String("C:\\Windows\\system32\\b.dll"))));
}

TEST(SharedFilesValue, MarkersComeOffInTheirOrderOnly) {
    // The rows fit a single pass that takes off ^, then a blank, then the byte A9, each at most
    // once. From a.dll followed by a blank and ^ both go; from a.dll^^ one ^ stays as part of the
    // path.
    struct Case {
        const char *entry, *path;
    } cases[] = {
        {"C:\\a.dll", "C:\\a.dll"},
        {"C:\\a.dll ", "C:\\a.dll"},
        {"C:\\a.dll^", "C:\\a.dll"},
        {"C:\\a.tlb\xA9", "C:\\a.tlb"},
        {"C:\\a.tlb\xA9 ", "C:\\a.tlb"},
        {"C:\\a.dll ^", "C:\\a.dll"},
        {"C:\\a.dll^^", "C:\\a.dll^"}, // one marker of each kind at most
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(vd::SharedEntryPath(String(c.entry)).CStr(), c.path) << c.entry;
    // The last byte of this path belongs to a UTF-8 letter, so Entry must not take it for a
    // marker. With marker 0 the entry is the path alone.
    vd::SharedFile f{String("|C:\\Caf\xC3\xA9"), 0}; // UTF-8 ending in the marker's byte
    EXPECT_STREQ(f.Entry().CStr(), "|C:\\Caf\xC3\xA9");
    // A marker that is set goes behind the path as one more character.
    f.marker = '^';
    EXPECT_STREQ(f.Entry().CStr(), "|C:\\Caf\xC3\xA9^");
}

} // namespace
