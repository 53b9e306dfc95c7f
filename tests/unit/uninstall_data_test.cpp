// Uninstall.DAT: removal records, the exact file text of a fixture with every
// section, loading it back, the rewrite an uninstaller makes, and the loader's
// edge cases and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "records/uninstall_data.h"
#include "test_strings.h"

using vd::String;
using vd::UninstallData;

namespace {

// Supplies message texts to the writer by number. The chosen texts cover an inner blank line, a
// non-ASCII letter and an unpaired surrogate, which the file shows as "?". Other numbers return an
// empty text, and the writer still emits their "~number" line.
String Messages(int32_t n) {
    switch (n) {
    case 10:
        return String(u"Some items could not be removed:\r\n\r\n%s");
    case 15:
        return String(u"Entfernung abgeschlossen \u00FC");
    case 20:
        return String(u"lone \xD800 surrogate");
    case 111:
        return String(u"Last");
    default:
        return String();
    }
}

// Builds the data behind kFixtureText, so the two must change together. Five removals are recorded
// but four lines result, because "c:\app" repeats the folder "C:\App" in another case.
void Fill(UninstallData& d) {
    d.RecordRemoval(String("C:\\App\\a.txt"), vd::kRemoveFile);
    // The wide form is written as UTF-8 behind a "|" marker, as the second fixture line shows.
    d.RecordRemovalW(String(u"C:\\\u00C4pp\\b.txt"), vd::kRemoveFile);
    d.RecordRemoval(String("C:\\App"), vd::kRemoveFolder);
    d.RecordRemoval(String("c:\\app"), vd::kRemoveFolder);
    d.RecordRemoval(String("HKLM\\Software\\V\\P\\InstallPath"), vd::kRemoveRegistryValue);
    d.windowTitle = String(u"Tool \u00C9dition Setup");
    vd::AutoCloseEntry& a = d.autoClose.Append();
    a.windowClass = String("ToolWnd");
    a.windowTitle = String("Tool");
    a.displayName = String("Tool.exe");
    a.action = 3;
    // The title is left unset on purpose for the expected text: it becomes the empty second field
    // in "*Viewer,,viewer.exe,2".
    vd::AutoCloseEntry& b = d.autoClose.Append();
    b.windowClass = String("*Viewer");
    b.displayName = String("viewer.exe");
    b.action = 2;
    d.AddAssociation(String(".tl"), String("Tool.Doc"), String("open"),
                     String("C:\\App\\tool.exe,0"));
    // These buffers hold finished lines, so each text brings its own CR LF; the writer copies them
    // under their section header.
    d.firewall.Append("8080;Tool server;3;0\r\n");
    d.inf.Append("C:\\Windows\\INF\\oem7.inf\r\n");
    d.msi.Append("\"C:\\App\\x.msi\",2\r\n");
    d.registry.Append("\\HKLM\\Software\\Cpls\\Tool\r\n");
    d.registry2.Append("HKLM\\Software\\V\\P\r\nHKLM\\Software\\V\\P,Path,1,%InstallDir%,1,1\r\n");
    // The entry with flags 4 applies only during installation and must be missing from the file.
    // The ones with flags 8 and 9 are written.
    const struct {
        const char* pattern;
        uint8_t condition;
        const char* value;
        uint8_t flags;
    } deletions[] = {
        {"%InstallDir%\\*.tmp", 0, "", 8},
        {"C:\\install-only.log", 1, "5", 4},
        {"%Temp%\\t.dat", 2, "x", 9},
    };
    for (const auto& e : deletions) {
        vd::FileDeletion& f = d.deletions.Append();
        f.pattern = String(e.pattern);
        f.condition = e.condition;
        f.conditionValue = String(e.value);
        f.flags = e.flags;
    }
}

// Removal lines come first without a header; each section then follows two line breaks. The window
// title travels as number 999 after the last message. The literal is split after \x89 because a
// hex escape takes every hex digit that follows, and the "d" of "dition" would join it.
const char kFixtureText[] =
    "C:\\App\\a.txt\r\n"
    "|C:\\\xC3\x84pp\\b.txt\r\n"
    "~C:\\App\r\n"
    "!HKLM\\Software\\V\\P\\InstallPath\r\n"
    "\r\n\r\n[Strings]\r\n"
    "~10\r\nSome items could not be removed:\r\n\r\n%s\r\n"
    "~15\r\nEntfernung abgeschlossen \xC3\xBC\r\n"
    "~20\r\nlone ? surrogate\r\n"
    "~30\r\n\r\n~34\r\n\r\n~35\r\n\r\n~49\r\n\r\n~53\r\n\r\n~55\r\n\r\n~56\r\n\r\n"
    "~57\r\n\r\n~58\r\n\r\n~59\r\n\r\n~65\r\n\r\n~67\r\n\r\n~68\r\n\r\n~69\r\n\r\n"
    "~70\r\n\r\n~71\r\n\r\n~74\r\n\r\n~79\r\n\r\n~80\r\n\r\n~99\r\n\r\n~100\r\n\r\n"
    "~101\r\n\r\n~104\r\n\r\n~107\r\n\r\n~108\r\n\r\n~109\r\n\r\n~110\r\n\r\n"
    "~111\r\nLast\r\n"
    "~999\r\nTool \xC3\x89"
    "dition Setup\r\n"
    "\r\n\r\n[AutoClose]\r\n"
    "ToolWnd,Tool,Tool.exe,3\r\n"
    "*Viewer,,viewer.exe,2\r\n"
    "\r\n\r\n[Associations]\r\n.tl~!~Tool.Doc~!~open~!~C:\\App\\tool.exe,0\r\n"
    "\r\n\r\n[Firewall]\r\n8080;Tool server;3;0\r\n"
    "\r\n\r\n[INF]\r\nC:\\Windows\\INF\\oem7.inf\r\n"
    "\r\n\r\n[MSI]\r\n\"C:\\App\\x.msi\",2\r\n"
    "\r\n\r\n[Registry]\r\n\\HKLM\\Software\\Cpls\\Tool\r\n"
    "\r\n\r\n[Registry2]\r\nHKLM\\Software\\V\\P\r\nHKLM\\Software\\V\\P,Path,1,%InstallDir%,1,"
    "1\r\n"
    "\r\n\r\n[ConditionalDelete]\r\n"
    "%InstallDir%\\*.tmp,0,,8\r\n"
    "%Temp%\\t.dat,2,x,9\r\n";

TEST(UninstallDataWrite, EverySectionInOrder) {
    UninstallData d;
    Fill(d);
    EXPECT_EQ(BytesOf(vd::UninstallDataText(d, &Messages)), std::string(kFixtureText));
}

TEST(UninstallDataWrite, EmptySectionsAreLeftOut) {
    UninstallData d;
    std::string text = BytesOf(vd::UninstallDataText(d, &Messages));
    // Searching backwards from position 0 can match only at the start, so this checks that nothing
    // precedes the strings section when there are no removals.
    EXPECT_EQ(text.rfind("\r\n\r\n[Strings]\r\n~10\r\n", 0), 0u);
    EXPECT_EQ(text.find("[AutoClose]"), std::string::npos);
    // Without the closing bracket the search covers both [Registry] and [Registry2].
    EXPECT_EQ(text.find("[Registry"), std::string::npos);
    // Install-only deletions do not make a section.
    vd::FileDeletion& f = d.deletions.Append();
    f.pattern = String("C:\\x");
    f.flags = vd::kDeleteDuringInstall;
    EXPECT_EQ(BytesOf(vd::UninstallDataText(d, &Messages)), text);
}

// CR and LF are each replaced by a space, so "two\r\n[Registry2]" becomes one field with two
// spaces. Left as they were, they would start a line that the loader takes for a section header.
TEST(UninstallDataWrite, FieldsCannotBreakTheirLine) {
    UninstallData d;
    vd::AutoCloseEntry& a = d.autoClose.Append();
    a.windowClass = String("W");
    a.windowTitle = String("two\r\n[Registry2]");
    a.displayName = String("n");
    d.AddAssociation(String(".x"), String("T\n"), String("open"), String(""));
    std::string text = BytesOf(vd::UninstallDataText(d, &Messages));
    EXPECT_NE(text.find("W,two  [Registry2],n,0\r\n"), std::string::npos);
    // An empty icon still gets its separator, so the line ends in "~!~".
    EXPECT_NE(text.find(".x~!~T ~!~open~!~\r\n"), std::string::npos);
}

// Copies the records an uninstaller needs from the package settings. The class names carry the
// `when` bits: W1 is install only and is dropped, W2 is uninstall only and W3 is both.
TEST(UninstallDataWrite, PackageRecords) {
    vd::InstallSettings s;
    const uint8_t when[] = {vd::kAutoCloseInstall, vd::kAutoCloseUninstall,
                            vd::kAutoCloseInstall | vd::kAutoCloseUninstall};
    for (uint8_t w : when) {
        vd::AutoCloseEntry& e = s.AutoCloseList.Append();
        e.windowClass = String::Formatted("W%d", w);
        e.when = w;
    }
    s.DeletionList.Append().pattern = String("%InstallDir%\\*.tmp");
    s.WindowTitle = String(u"Tool Setup");
    UninstallData d;
    // An entry from before the call must be gone afterwards: the list is replaced, not extended.
    d.autoClose.Append().windowClass = String("stale");
    vd::TakePackageRecords(d, s);
    // Programs closed only while installing are not the uninstaller's business.
    ASSERT_EQ(d.autoClose.Count(), 2);
    EXPECT_EQ(BytesOf(d.autoClose[0].windowClass), "W2");
    EXPECT_EQ(BytesOf(d.autoClose[1].windowClass), "W3");
    ASSERT_EQ(d.deletions.Count(), 1);
    EXPECT_EQ(U16(d.windowTitle), u"Tool Setup");
}

// The cases share one object and run in order, since a duplicate is refused only after its first
// form was added. Bare drives and empty paths are refused, as are a line break or a leading "~" or
// "!", which would change how the line is read back.
TEST(UninstallDataRecord, Rules) {
    const struct {
        const char* path;
        int kind;
        bool added;
    } cases[] = {
        {"C:\\", vd::kRemoveFolder, false},
        {"C:", vd::kRemoveFile, false},
        {"", vd::kRemoveFile, false},
        {"C:\\a", vd::kRemoveFile, true},
        {"C:\\App", vd::kRemoveFolder, true},
        {"c:\\app", vd::kRemoveFolder, false},
        {"C:\\APP", vd::kRemoveFolder, false},
        {"|C:\\\xC3\x84pp", vd::kRemoveFolder, true},
        {"|c:\\\xC3\xA4PP", vd::kRemoveFolder, false}, // the same folder, lower-cased in UTF-16
        {"C:\\App", vd::kRemoveFile, true},            // a file line is not a folder line
        {"C:\\x\r\n~C:\\Windows", vd::kRemoveFile, false},
        {"~C:\\x", vd::kRemoveFile, false},
        {"!HKLM\\x", vd::kRemoveFile, false},
        {"HKCU\\Software\\V\\Value", vd::kRemoveRegistryValue, true},
    };
    UninstallData d;
    for (const auto& c : cases)
        EXPECT_EQ(d.RecordRemoval(String(c.path), c.kind), c.added) << c.path;
    // The folder marker comes before the wide marker, giving "~|" for a non-ASCII folder. Refused
    // paths leave no line behind.
    const char* lines[] = {"C:\\a", "~C:\\App", "~|C:\\\xC3\x84pp", "C:\\App",
                           "!HKCU\\Software\\V\\Value"};
    ASSERT_EQ(d.removals.Count(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(BytesOf(d.removals[i]), lines[i]) << i;
    // The length is given because the path holds a zero byte after "C:\ab"; such a path is
    // refused.
    std::string zero("C:\\ab\0c", 7);
    EXPECT_FALSE(d.RecordRemoval(String(zero.data(), 7), vd::kRemoveFile));
}

TEST(UninstallDataLoad, ReadsBackTheFixture) {
    UninstallData d;
    // The size leaves out the literal's terminating zero, which is not part of the file.
    vd::ParseUninstallData(kFixtureText, int32_t(sizeof kFixtureText - 1), d);

    // Loaded lines go to removalLines with their markers still on, apart from `removals`, which
    // RecordRemoval fills.
    ASSERT_EQ(d.removalLines.Count(), 4);
    EXPECT_EQ(BytesOf(d.removalLines[1]), "|C:\\\xC3\x84pp\\b.txt");
    EXPECT_EQ(BytesOf(d.removalLines[2]), "~C:\\App");
    EXPECT_EQ(BytesOf(d.removalLines[3]), "!HKLM\\Software\\V\\P\\InstallPath");

    // The fixture has 32 numbered texts, but 999 goes to windowTitle, which leaves 31 messages
    // with 111 at index 30.
    ASSERT_EQ(d.messages.Count(), 31);
    EXPECT_EQ(d.messages[0].number, 10);
    // The blank line inside the text survives; only the break that ends it is dropped.
    EXPECT_EQ(U16(d.messages[0].text), u"Some items could not be removed:\r\n\r\n%s");
    EXPECT_EQ(U16(d.messages[1].text), u"Entfernung abgeschlossen \u00FC");
    EXPECT_EQ(d.messages[30].number, 111);
    EXPECT_EQ(U16(d.windowTitle), u"Tool \u00C9dition Setup");

    ASSERT_EQ(d.autoClose.Count(), 2);
    EXPECT_EQ(BytesOf(d.autoClose[0].windowClass), "ToolWnd");
    EXPECT_EQ(d.autoClose[0].action, 3);
    // `when` is not stored in the file but derived from the action: 3 gives 2 here, and 2 gives 4
    // below.
    EXPECT_EQ(d.autoClose[0].when, 2);
    EXPECT_EQ(BytesOf(d.autoClose[1].windowTitle), "");
    EXPECT_EQ(d.autoClose[1].when, 4); // asking the user is the second pass

    ASSERT_EQ(d.associationList.Count(), 1);
    EXPECT_EQ(BytesOf(d.associationList[0].extension), ".tl");
    EXPECT_EQ(BytesOf(d.associationList[0].fileType), "Tool.Doc");
    EXPECT_EQ(BytesOf(d.associationList[0].verb), "open");
    EXPECT_EQ(BytesOf(d.associationList[0].icon), "C:\\App\\tool.exe,0");

    ASSERT_EQ(d.firewallLines.Count(), 1);
    EXPECT_EQ(BytesOf(d.firewallLines[0]), "8080;Tool server;3;0");
    ASSERT_EQ(d.infLines.Count(), 1);
    ASSERT_EQ(d.msiLines.Count(), 1);
    EXPECT_EQ(BytesOf(d.msiLines[0]), "\"C:\\App\\x.msi\",2");
    ASSERT_EQ(d.registryLines.Count(), 1);
    // Unlike the other line sections, this one is kept as a single block with its line breaks.
    EXPECT_EQ(BytesOf(d.registry2),
              "HKLM\\Software\\V\\P\r\nHKLM\\Software\\V\\P,Path,1,%InstallDir%,1,1\r\n");

    // The install-only deletion was never written, so two of the three entries come back.
    ASSERT_EQ(d.deletions.Count(), 2);
    EXPECT_EQ(BytesOf(d.deletions[1].pattern), "%Temp%\\t.dat");
    EXPECT_EQ(d.deletions[1].condition, 2);
    EXPECT_EQ(BytesOf(d.deletions[1].conditionValue), "x");
    EXPECT_EQ(d.deletions[1].flags, 9);
}

// The message callback receives only a number, so the table reaches it through this pointer. It
// must be set before UninstallDataText runs and cleared before the table goes out of scope.
const vd::MessageTable* g_loaded = nullptr;
String LoadedMessage(int32_t n) {
    const String* text = g_loaded->Text(n, 0);
    // A number the table does not cover gives an empty text, like the default case in Messages.
    return text ? *text : String();
}

// What an uninstaller does when nothing could be removed: record everything
// again and rewrite the file with the loaded messages. The file must not change.
TEST(UninstallDataLoad, RewriteGivesTheSameFile) {
    UninstallData d;
    vd::ParseUninstallData(kFixtureText, int32_t(sizeof kFixtureText - 1), d);
    for (int32_t i = 0; i < d.removalLines.Count(); i++) {
        const String& line = d.removalLines[i];
        char first = line.Get(0);
        int kind = first == '~' ? vd::kRemoveFolder
                                : (first == '!' ? vd::kRemoveRegistryValue : vd::kRemoveFile);
        // RecordRemoval adds the folder or registry marker itself and refuses paths that already
        // start with one, so the first character is cut off. File lines go in whole, because a
        // leading "|" is part of what it accepts.
        d.RecordRemoval(kind == vd::kRemoveFile ? line : line.Sub(1), kind);
    }
    // Associations load into a list but are written from what AddAssociation collects, so they
    // have to be added again.
    for (int32_t i = 0; i < d.associationList.Count(); i++) {
        const vd::FileAssociation& a = d.associationList[i];
        d.AddAssociation(a.extension, a.fileType, a.verb, a.icon);
    }
    // Loaded lines have lost their CR LF, which the write buffers need. The null pointer ends the
    // argument list of Concat. Registry2, AutoClose and the deletions need no refill, as they are
    // loaded into the members the writer reads.
    auto refill = [](String& buffer, const vd::Vector<String>& lines) {
        for (int32_t i = 0; i < lines.Count(); i++)
            buffer.Concat(lines[i].CStr(), "\r\n", nullptr);
    };
    refill(d.firewall, d.firewallLines);
    refill(d.inf, d.infLines);
    refill(d.msi, d.msiLines);
    refill(d.registry, d.registryLines);

    vd::MessageTable table;
    // Moves the numbered texts to where LoadedMessage can look them up by number.
    vd::StoreMessagesInTable(d, table);
    g_loaded = &table;
    EXPECT_EQ(BytesOf(vd::UninstallDataText(d, &LoadedMessage)), std::string(kFixtureText));
    g_loaded = nullptr;
}

UninstallData* Parse(UninstallData& d, const std::string& text) {
    vd::ParseUninstallData(text.data(), int32_t(text.size()), d);
    return &d;
}

TEST(UninstallDataLoad, RemovalListAloneAndLineBreaks) {
    // CR LF, LF, CR and LF CR each end one line; "\n\n" is two.
    UninstallData d;
    // Blank lines vanish, and spaces and tabs around a line are trimmed. Headers are
    // case-sensitive, so "[strings]" is only another removal line.
    Parse(d, "C:\\a\r\nC:\\b\nC:\\c\rC:\\d\n\rC:\\e\r\r\n\n\n  [strings]  \r\n\t C:\\f \t");
    ASSERT_EQ(d.removalLines.Count(), 7);
    const char* expected[] = {"C:\\a", "C:\\b", "C:\\c", "C:\\d", "C:\\e", "[strings]", "C:\\f"};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(BytesOf(d.removalLines[i]), expected[i]) << i;
    EXPECT_EQ(d.messages.Count(), 0);
    EXPECT_TRUE(d.registry2.IsEmpty());
    EXPECT_TRUE(d.windowTitle.IsEmpty());
}

// Spaces or tabs around a header do not matter, but other text after it or a different case makes
// it an ordinary line. "[INF] more" and "[Inf]" therefore join "C:\a.inf" in the INF list.
TEST(UninstallDataLoad, HeadersStandAlone) {
    UninstallData d;
    Parse(d,
          "x\r\n  [INF]\t\r\nC:\\a.inf\r\n[INF] more\r\n[Inf]\r\n[Firewall]\r\n\r\n80;n;1;0\r\n");
    ASSERT_EQ(d.infLines.Count(), 3);
    EXPECT_EQ(BytesOf(d.infLines[1]), "[INF] more");
    EXPECT_EQ(BytesOf(d.infLines[2]), "[Inf]");
    ASSERT_EQ(d.firewallLines.Count(), 1); // blank lines only separate sections
}

TEST(UninstallDataLoad, StringsTexts) {
    UninstallData d;
    // Numbers 1 to 1000 are kept and 999 becomes the title; 0, 1001, a non-number and an
    // overflowing number lose their text as well. A tilde line or a header prefix ends the current
    // text, even with junk behind it. After "[AutoClose]junk" the strings section still goes on,
    // since "~999" is read as the title.
    Parse(d, "[Strings]\r\n"
             "ignored before any number\r\n"
             "~53\r\nfirst line\r\n\r\n  indented third  \r\n\r\n"
             "~0\r\nnot kept\r\n"
             "~1001\r\nnot kept either\r\n"
             "~abc\r\nnor this\r\n"
             "~99999999999999999999\r\nnor this\r\n"
             "~1\nends at a tilde line\n~ stray\nafter stray\n"
             "~1000\rends at a header prefix\r[AutoClose]junk\r"
             "~999\r\nTitle  \r\n"
             "[Registry2]\r\n"
             "~5\r\nnot a text outside [Strings]\r\n");
    ASSERT_EQ(d.messages.Count(), 3);
    EXPECT_EQ(d.messages[0].number, 53);
    // Leading spaces and inner blank lines are kept, while trailing blanks and line breaks are
    // cut.
    EXPECT_EQ(U16(d.messages[0].text), u"first line\r\n\r\n  indented third");
    EXPECT_EQ(d.messages[1].number, 1);
    EXPECT_EQ(U16(d.messages[1].text), u"ends at a tilde line");
    EXPECT_EQ(d.messages[2].number, 1000);
    EXPECT_EQ(U16(d.messages[2].text), u"ends at a header prefix");
    EXPECT_EQ(U16(d.windowTitle), u"Title");
    // In Registry2 a tilde line has no special meaning and stays in the block.
    EXPECT_EQ(BytesOf(d.registry2), "~5\r\nnot a text outside [Strings]\r\n");

    vd::MessageTable table;
    vd::StoreMessagesInTable(d, table);
    ASSERT_NE(table.Text(53, 0), nullptr);
    EXPECT_EQ(U16(*table.Text(53, 0)), u"first line\r\n\r\n  indented third");
    // Number 2 was not in the file but lies within the table, so it gives an empty text; 1001 is
    // beyond it and gives null.
    EXPECT_EQ(U16(*table.Text(2, 0)), u"");
    EXPECT_EQ(table.Text(1001, 0), nullptr);
}

TEST(UninstallDataLoad, FieldCountsAndBlankFields) {
    UninstallData d;
    // AutoClose and ConditionalDelete lines need exactly four fields, so the lines with three or
    // five are dropped. An association needs three, and whatever follows the third separator
    // belongs to the icon. A blank extension or file type drops the association.
    Parse(d, "[AutoClose]\r\n"
             "a,b,c\r\n"
             "a,b,c,d,e\r\n"
             "Cls,,name, 2 \r\n"
             "Cls,T,name,999\r\n"
             "[Associations]\r\n"
             ".a~!~T~!~open~!~icon,0~!~extra\r\n"
             ".b~!~ \t~!~open~!~i\r\n"
             "~!~T~!~open~!~i\r\n"
             ".c~!~T~!~open\r\n"
             "[ConditionalDelete]\r\n"
             "C:\\a,b\\*.x,1,v,8\r\n"
             "C:\\*.tmp,x,,12\r\n");
    ASSERT_EQ(d.autoClose.Count(), 2);
    EXPECT_EQ(d.autoClose[0].action, 2);
    EXPECT_EQ(d.autoClose[0].when, 4);
    EXPECT_EQ(d.autoClose[1].action, 255); // out of range: no action we know
    ASSERT_EQ(d.associationList.Count(), 2);
    EXPECT_EQ(BytesOf(d.associationList[0].icon), "icon,0~!~extra");
    EXPECT_EQ(BytesOf(d.associationList[1].extension), ".c");
    EXPECT_EQ(BytesOf(d.associationList[1].icon), "");
    ASSERT_EQ(d.deletions.Count(), 1); // a comma in the path makes five fields
    // The condition "x" is not a number and loads as 0; the entry is still kept.
    EXPECT_EQ(d.deletions[0].condition, 0);
    EXPECT_EQ(d.deletions[0].flags, 12);
}

TEST(UninstallDataLoad, DamagedFilesLoadWhatTheyCan) {
    // Covers empty input, zero bytes, texts cut off at different points, invalid UTF-8, bare
    // separators and long runs of one character. The loop checks only that loading finishes and
    // that kept message numbers lie within 1 to 1000.
    const std::string cases[] = {
        std::string(),
        std::string("\r\n"),
        std::string("\0\0\0", 3),
        std::string("[Strings]"),
        std::string("[Strings]\r\n~5"),
        std::string("[Strings]\r\n~5\r\n"),
        std::string("[Strings]\r\n~5\r\n\xFF\xFE\xC3"),
        std::string("[AutoClose]\r\n,,,\r\n,,,,\r\n"),
        std::string("[Associations]\r\n~!~~!~~!~\r\n~!~"),
        std::string(4096, '\r') + "[MSI]" + std::string(4096, '\n'),
        std::string(3000, '~'),
    };
    for (const std::string& text : cases) {
        UninstallData d;
        Parse(d, text);
        for (int32_t i = 0; i < d.messages.Count(); i++)
            EXPECT_TRUE(d.messages[i].number >= 1 && d.messages[i].number <= 1000);
    }
    UninstallData d;
    Parse(d, "[Strings]\r\n~5\r\n\xFF ok");
    ASSERT_EQ(d.messages.Count(), 1);
    // The invalid byte becomes the replacement character, and the rest of the text is kept.
    EXPECT_EQ(U16(d.messages[0].text), u"\uFFFD ok");
    // Three commas make four empty fields, which is enough for an AutoClose entry, unlike an
    // association with a blank extension.
    ASSERT_EQ(Parse(d, std::string("[AutoClose]\r\n,,,\r\n"))->autoClose.Count(), 1);
}

} // namespace

namespace {

// An installation over an earlier one keeps every removal record of the earlier
// file that it does not make itself, in the earlier order after its own.
TEST(UninstallData, CarriesTheEarlierRemovals) {
    UninstallData d;
    d.RecordRemoval(String("C:\\App\\app.exe"), vd::kRemoveFile);
    d.RecordRemoval(String("C:\\App\\Docs"), vd::kRemoveFolder);
    d.RecordRemoval(String("HKLM\\Software\\App\\Path"), vd::kRemoveRegistryValue);
    vd::Vector<String> earlier;
    for (const char* line :
         {"C:\\APP\\App.exe", "C:\\App\\faq.txt", "", "~c:\\app\\docs", "~C:\\App\\Old",
          "!HKLM\\Software\\App\\Path", "!HKLM\\Software\\App\\Old", "C:\\", "C:\\App\\faq.txt",
          "|C:\\\xC3\x84pp\\x.txt"})
        earlier.Append(String(line));
    d.CarryEarlierRemovals(earlier);
    std::string joined;
    for (int32_t i = 0; i < d.removals.Count(); i++)
        joined += BytesOf(d.removals[i]) + "\n";
    EXPECT_EQ(joined, "C:\\App\\app.exe\n~C:\\App\\Docs\n!HKLM\\Software\\App\\Path\n"
                      "C:\\App\\faq.txt\n~C:\\App\\Old\n!HKLM\\Software\\App\\Old\n"
                      "|C:\\\xC3\x84pp\\x.txt\n");
    // A folder carried over stays unique for what the run still records.
    EXPECT_FALSE(d.RecordRemoval(String("C:\\app\\old"), vd::kRemoveFolder));
}

} // namespace
