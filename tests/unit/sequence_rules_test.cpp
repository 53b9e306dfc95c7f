// Install sequence rules: the checks of a chosen folder, the required space,
// message texts filled without formats, batch scripts and the pause clock.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/drives.h"
#include "core/paths.h"
#include "installer/destination.h"
#include "operations/auto_close.h"
#include "installer/install_sequence_text.h"
#include "operations/batch_points.h"
#include "operations/progress.h"
#include "test_strings.h"

using vd::String;

namespace {

// C: fixed, D: read-only, E: removable, F: volume unreadable, N: network.
class FakeDrives : public vd::DestinationSystem {
  public:
    bool DriveExists(char16_t letter) override { return kinds.count(letter) != 0; }
    // Gives 0 for a letter that is not in the table and also for a path without a letter, since
    // DriveLetterOf returns 0 for "\\server\share" and the table has no such key.
    uint32_t DriveKind(const String& path) override {
        auto it = kinds.find(vd::DriveLetterOf(path));
        return it == kinds.end() ? 0 : it->second;
    }
    bool VolumeFlags(char16_t letter, uint32_t* flags) override {
        // F: is listed as an existing fixed drive whose query fails. The flags are left unset
        // then, so the caller has to look at the result before reading them. CheckDestinationRules
        // must answer this with message 96, the same as for the read-only D:.
        if (letter == u'F') return false;
        *flags = letter == u'D' ? 0x00080000 : 0;
        return true;
    }
    // Fixed folders keep the Program Files cases independent of the machine the tests run on.
    String ProgramFiles64() override { return String(u"C:\\Program Files"); }
    String ProgramFiles32() override { return String(u"C:\\Program Files (x86)"); }

    // D: and F: are plain fixed drives here, so their refusal can come only from VolumeFlags. E:
    // has clean flags, so its refusal under the strict policy can come only from its kind. Letters
    // not listed, such as Q, do not exist.
    std::map<char16_t, uint32_t> kinds = {{u'C', vd::kDriveFixed},
                                          {u'D', vd::kDriveFixed},
                                          {u'E', vd::kDriveRemovable},
                                          {u'F', vd::kDriveFixed},
                                          {u'N', vd::kDriveNetwork}};
};

// A message of 0 means the folder is accepted. The policy is held by value, so each row carries
// its own copy.
struct FolderCase {
    const char16_t* folder;
    int message;
    const char16_t* argument;
    vd::DestinationPolicy policy;
};

// The argument follows the message: 14 gets the folder as typed, 16 and 96 the upper-case drive
// letter, 18 the system's own spelling of Program Files, and 17, 30 and 66 none. Message 14 covers
// relative paths, "C:App" without its backslash, forbidden characters and doubled backslashes, and
// it alone sets appendPath.
TEST(DestinationRules, EachRefusalWithItsMessage) {
    const vd::DestinationPolicy plain;
    vd::DestinationPolicy strict;
    // Several folders appear under both policies, so that the policy is the one difference: E:\App
    // gives 0 with the plain one and 96 with this one, and C:\Café gives 0 and 30.
    strict.refuseNetwork = strict.refuseRemovable = strict.asciiOnly = true;
    const FolderCase cases[] = {
        {u"C:\\Program Files\\App", 0, u"", plain},
        {u"C:\\Programme\\App", 0, u"", strict},
        {u"c:\\program files\\App", 0, u"", plain},
        {u"App", 14, u"App", plain},
        {u"C:App", 14, u"C:App", plain},
        {u"C:\\A|B", 14, u"C:\\A|B", plain},
        {u"C:\\A\\\\B", 14, u"C:\\A\\\\B", plain},
        {u"Q:\\App", 16, u"Q", plain},
        {u"q:\\", 16, u"Q", plain}, // a missing drive before the root check
        {u"\\\\server\\share\\App", 0, u"", plain},
        {u"\\\\server\\share\\App", 66, u"", strict},
        {u"N:\\App", 66, u"", strict},
        {u"N:\\App", 0, u"", plain},
        {u"C:\\", 17, u"", plain},
        {u"C:\\Program Files", 18, u"C:\\Program Files", plain},
        {u"C:\\PROGRAM FILES\\", 18, u"C:\\Program Files", plain},
        {u"C:\\Program Files (x86)", 18, u"C:\\Program Files (x86)", plain},
        {u"D:\\App", 96, u"D", plain},
        {u"F:\\App", 96, u"F", plain},
        {u"E:\\App", 0, u"", plain},
        {u"E:\\App", 96, u"E", strict},
        {u"C:\\Caf\u00e9", 0, u"", plain},
        {u"C:\\Caf\u00e9", 30, u"", strict},
    };
    FakeDrives drives;
    for (const FolderCase& c : cases) {
        vd::DestinationProblem p = vd::CheckDestinationRules(String(c.folder), c.policy, drives);
        EXPECT_EQ(p.message, c.message) << Utf8(String(c.folder));
        EXPECT_EQ(Utf8(p.argument), Utf8(String(c.argument))) << Utf8(String(c.folder));
        EXPECT_EQ(p.appendPath, c.message == 14) << Utf8(String(c.folder));
    }
}

// DriveLetterOf returns the letter in upper case, so "e:\x" gives E and can be looked up directly.
// A network path or a digit before the colon gives 0. Kind 0, which the fake drives give for an
// unknown letter, must not count as removable.
TEST(DestinationRules, RemovableKindsAndDriveLetters) {
    EXPECT_TRUE(vd::IsRemovableDriveKind(vd::kDriveRemovable));
    EXPECT_TRUE(vd::IsRemovableDriveKind(vd::kDriveOptical));
    EXPECT_TRUE(vd::IsRemovableDriveKind(vd::kDriveRam));
    EXPECT_FALSE(vd::IsRemovableDriveKind(vd::kDriveFixed));
    EXPECT_FALSE(vd::IsRemovableDriveKind(vd::kDriveNetwork));
    EXPECT_FALSE(vd::IsRemovableDriveKind(0));
    EXPECT_EQ(vd::DriveLetterOf(String(u"e:\\x")), u'E');
    EXPECT_EQ(vd::DriveLetterOf(String(u"\\\\s\\x")), 0);
    EXPECT_EQ(vd::DriveLetterOf(String(u"1:\\x")), 0);
}

TEST(RequiredSpace, FilesRoundUpToClusters) {
    // Each file is rounded up on its own before it is added: 0 bytes take no cluster, 1 and 4096
    // take one, 4097 takes two, 16384 in total. Rounding the sum of the sizes instead would give
    // 12288.
    vd::RequiredSpace unknown(0); // an unreadable cluster size counts as 4096
    for (int64_t size : {0, 1, 4096, 4097})
        unknown.AddFile(size);
    EXPECT_EQ(unknown.Total(), 0 + 4096 + 4096 + 8192);

    vd::RequiredSpace small(512);
    // AddFile rounds to whole clusters, so 1 becomes 512 and 513 becomes 1024, while 0x40000000 is
    // already a multiple of 512. Add takes its amount exactly as given, including a negative one.
    // The total is 1074042360.
    small.AddFile(1);
    small.AddFile(513);
    small.AddFile(0x40000000);
    small.Add(300000); // the uninstaller
    small.Add(-1000);  // a negative extra space lowers the estimate
    EXPECT_EQ(small.Total(), 512 + 1024 + 0x40000000 + 300000 - 1000);
}

// Values are taken by position, and the letter of the conversion does not matter: %d and %c
// receive the same ready-made strings as %s. Width and precision are read over without effect, so
// "%-10s" gives "Q" with no padding. Conversions beyond the last value become empty, %% becomes
// one %, and unknown ones such as %q, %n or a lone % at the end stay as they are.
TEST(MessageText, ConversionsTakeTheValuesInOrder) {
    struct Case {
        const char16_t *text, *expected;
    } cases[] = {
        {u"Drive %c: does not exist.", u"Drive Q: does not exist."},
        {u"%s is needed, drive %c: has %s free.", u"Q is needed, drive 3 MB: has C:\\x free."},
        {u"requires the %d-bit version", u"requires the Q-bit version"},
        {u"%-10s|%5.2ls|%I64d", u"Q|3 MB|C:\\x"},
        {u"100%% sure", u"100% sure"},
        {u"a %s b %s c %s d %s", u"a Q b 3 MB c C:\\x d "}, // more conversions than values
        {u"no conversion %q here %", u"no conversion %q here %"},
        {u"%n is not a conversion", u"%n is not a conversion"},
        {u"", u""},
    };
    const String values[3] = {String(u"Q"), String(u"3 MB"), String(u"C:\\x")};
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(vd::FillMessageText(String(c.text), values, 3)), Utf8(String(c.expected)))
            << Utf8(String(c.text));
    // A value holding a conversion is never read as one.
    const String tricky[1] = {String(u"%s%s%n")};
    EXPECT_EQ(Utf8(vd::FillMessageText(String(u"[%s]"), tricky, 1)), "[%s%s%n]");
}

// A line break goes between the two parts unless the package text is empty or already ends in a
// blank. A space or tab counts as well as CR LF, so "echo a " and "echo b" end up on one line. The
// break is added even when there is nothing to follow, which turns "echo a" into "echo a\r\n".
TEST(BatchScript, PackageTextThenCommandLine) {
    struct Case {
        const char *package, *extra, *script;
    } cases[] = {
        {"", "", ""},
        {"", "echo b", "echo b"},
        {"echo a", "echo b", "echo a\r\necho b"},
        {"echo a", "", "echo a\r\n"},
        {"echo a\r\n", "echo b", "echo a\r\necho b"},
        {"echo a ", "echo b", "echo a echo b"},
        {"echo a\t", "", "echo a\t"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(vd::ComposeBatchScript(String(c.package), String(c.extra)).CStr(), c.script)
            << c.package;
}

TEST(BatchScript, OnlyTextWithSomethingButBlanksRuns) {
    // A null pointer and a pointer to an empty string mean different things to BatchPointScript.
    // Null returns the package text without an added line break; a pointer, even to an empty
    // string, goes through the joining of the two parts. In both cases a result made up only of
    // blanks becomes an empty script.
    const String blank(" \r\n\t"), none, extra("echo b");
    // A point without command-line commands runs its text as it stands.
    EXPECT_STREQ(vd::BatchPointScript({String("echo x"), nullptr, nullptr, false}).CStr(),
                 "echo x");
    EXPECT_STREQ(vd::BatchPointScript({blank, nullptr, "Upgrade Batch", true}).CStr(), "");
    EXPECT_STREQ(vd::BatchPointScript({blank, &none, nullptr, false}).CStr(), "");
    EXPECT_STREQ(vd::BatchPointScript({String("echo a"), &extra, nullptr, false}).CStr(),
                 "echo a\r\necho b");
    EXPECT_STREQ(vd::BatchPointScript({none, &extra, "Pre-Installation Batch", false}).CStr(),
                 "echo b");
}

// Ticks are unsigned 32-bit counts, so a difference taken the wrong way round wraps to a huge
// number; the smaller of the two directions is the distance. From 0xFFFFFF00 to the wrap are 256
// ticks, and 100 more give 356.
TEST(PauseClock, DistanceTakesTheShortWayRound) {
    EXPECT_EQ(vd::TickDistance(1500, 1000), 500u);
    EXPECT_EQ(vd::TickDistance(1000, 1500), 500u);
    EXPECT_EQ(vd::TickDistance(100, 0xFFFFFF00u), 356u); // the counter wrapped
    EXPECT_EQ(vd::TickDistance(7, 7), 0u);
}

// Keeps each call in order, so a test can see what got through to the view and also what did not.
class RecordingView : public vd::ProgressView {
  public:
    void ShowStatus(const String& text) override { statuses.push_back(Utf8(text)); }
    void ShowPercent(int percent) override { percents.push_back(percent); }
    std::vector<std::string> statuses;
    std::vector<int> percents;
};

TEST(ProgressReports, GoToTheViewWhileOneIsSet) {
    // The view is declared before the report and so is destroyed after it; the report is never
    // left holding a pointer to a view that has gone.
    RecordingView view;
    vd::ProgressReport report;
    report.Progress(5); // nobody watching: dropped, but remembered
    // Setting a view does not replay the remembered 5: the view sees 28 as its first percentage.
    report.SetView(&view);
    report.StatusDetail(String(u"C:\\App\\a.txt"));
    report.Progress(28);
    // From here on nothing is forwarded, but the report goes on remembering, which is why
    // LastProgress gives 90 while the view stopped at 28.
    report.SetView(nullptr);
    report.Progress(90);
    EXPECT_EQ(view.statuses, std::vector<std::string>{"C:\\App\\a.txt"});
    EXPECT_EQ(view.percents, std::vector<int>{28});
    EXPECT_EQ(report.LastProgress(), 90);
}

} // namespace

namespace {

// Entries hold narrow text while window names are UTF-16, so AutoCloseMatches has to convert
// before it compares. The byte E9 in an entry must equal é in a window's class.
vd::AutoCloseEntry Entry(const char* windowClass, const char* title) {
    vd::AutoCloseEntry e;
    e.windowClass = String(windowClass);
    e.windowTitle = String(title);
    return e;
}

// Without an asterisk a field must equal the window's text; with a leading one the rest has to
// occur somewhere in it, with the same letter case. An empty field is not compared, which is
// different from "*": that looks for an empty text, which any window contains. If both fields were
// merely skipped, an empty entry would close every window, so it matches none.
TEST(ProgramsToClose, ClassAndTitleMatchExactlyOrContained) {
    struct Case {
        const char *entryClass, *entryTitle;
        const char16_t *windowClass, *title;
        bool matches;
    } cases[] = {
        {"Notepad", "", u"Notepad", u"a.txt - Notepad", true},
        {"Notepad", "", u"NotepadX", u"", false},
        {"*Notepad", "", u"MyNotepadClass", u"", true},
        {"*Notepad", "", u"MyNotePadClass", u"", false}, // case matters
        {"", "Demo Viewer", u"AnyClass", u"Demo Viewer", true},
        {"", "*Viewer", u"AnyClass", u"Demo Viewer 2", true},
        {"Cls", "Title", u"Cls", u"Other", false}, // both given: both must match
        {"Cls", "Title", u"Cls", u"Title", true},
        {"", "", u"Cls", u"Title", false}, // an entry naming nothing matches nothing
        {"*", "", u"Whatever", u"", true},
        {"Caf\xE9", "", u"Caf\u00e9", u"", true}, // the entry's text is code page 1252
    };
    for (const Case& c : cases)
        EXPECT_EQ(vd::AutoCloseMatches(Entry(c.entryClass, c.entryTitle), String(c.windowClass),
                                       String(c.title)),
                  c.matches)
            << c.entryClass << " / " << c.entryTitle;
}

// The explicit length is needed because UTF-16 bytes contain zeros. It counts the byte order mark
// too: "<product>" is 2 + 9 * 2 = 20 bytes and "<description>" is 2 + 13 * 2 = 28.
String Bytes(const char* text, int32_t len) {
    return String::FromBytes(text, len);
}

// Placeholders are replaced in the encoding of each text: narrow ones get code page 1252 bytes,
// and the two UTF-16 forms keep their byte order mark and byte order. The introduction comes in as
// a UTF-16 string and leaves with a little-endian mark, so "About Demoé" is 2 + 11 * 2 = 24 bytes.
// The third placeholder value is the one that <os> takes.
TEST(LicensePages, IntroductionFirstAndPlaceholdersInEachForm) {
    const vd::PlaceholderValues values{String(u"Demo\u00e9"), String(u"Desc"), String(u"C:\\W")};
    vd::Vector<String> texts;
    texts.Append(String("Narrow <product> <os>"));
    texts.Append(String()); // empty texts get no page
    texts.Append(Bytes("\xFF\xFE<\0p\0r\0o\0d\0u\0c\0t\0>\0", 20));
    texts.Append(Bytes("\xFE\xFF\0<\0d\0e\0s\0c\0r\0i\0p\0t\0i\0o\0n\0>", 28));
    vd::Vector<String> pages = vd::PageTexts(String(u"About <product>"), texts, values);
    // Must hold before the four pages are read by index below.
    ASSERT_EQ(pages.Count(), 4);
    EXPECT_EQ(std::string(pages[0].CStr(), size_t(pages[0].Length())),
              std::string("\xFF\xFE"
                          "A\0b\0o\0u\0t\0 \0D\0e\0m\0o\0\xE9\0",
                          24));
    EXPECT_STREQ(pages[1].CStr(), "Narrow Demo\xE9 C:\\W");
    EXPECT_EQ(std::string(pages[2].CStr(), size_t(pages[2].Length())),
              std::string("\xFF\xFE"
                          "D\0e\0m\0o\0\xE9\0",
                          12));
    EXPECT_EQ(std::string(pages[3].CStr(), size_t(pages[3].Length())),
              std::string("\xFE\xFF\0D\0e\0s\0c", 10));
    // Without an introduction only the package's texts show.
    EXPECT_EQ(vd::PageTexts(String(), texts, values).Count(), 3);
}

} // namespace
