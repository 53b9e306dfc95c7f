// The decisions of the file associations: which entries apply, the extension,
// the file type each uses, the backup value and when it is written, the texts,
// and the [Associations] line the uninstaller reads back.
#include <gtest/gtest.h>

#include <string>

#include "test_strings.h"
#include "operations/file_associations.h"
#include "records/uninstall_data.h"

using vd::FileTypeChoice;
using vd::String;

namespace {

// Checks the decisions behind file associations with plain strings and records, so no registry is
// needed. The tests go from whether an entry applies, through its extension and file type, to
// saving the old default value and the wording of the messages. The last one writes entries as
// uninstall data and parses them again. W makes a String from a UTF-16 literal, and Utf8 turns
// results back for comparison.
String W(const char16_t* text) {
    return String(text);
}

TEST(FileAssociation, WhichEntriesApply) {
    // An entry without a language applies under Deutsch as well; otherwise the language must match
    // exactly, so deutsch is refused. An empty extension rules the entry out.
    struct {
        const char* extension;
        const char16_t* language;
        bool applies;
    } cases[] = {
        {".txt", u"", true},         {"txt", u"Deutsch", true}, {".txt", u"English", false},
        {".txt", u"deutsch", false}, {"", u"", false},
    };
    for (const auto& c : cases) {
        vd::FileAssociation a;
        a.extension = String(c.extension);
        a.language = W(c.language);
        EXPECT_EQ(vd::AssociationApplies(a, W(u"Deutsch")), c.applies) << c.extension;
    }
}

TEST(FileAssociation, ExtensionAndBackupName) {
    vd::FileAssociation a;
    a.extension = String("vdx");
    EXPECT_EQ(Utf8(vd::AssociationExtension(a)), ".vdx");
    a.extension = String(".vdx");
    EXPECT_EQ(Utf8(vd::AssociationExtension(a)), ".vdx");
    // A lone E9 byte is not valid UTF-8. It is read by the code page instead and comes out as the
    // two bytes C3 A9.
    a.extension = String("\xE9t");
    EXPECT_EQ(Utf8(vd::AssociationExtension(a)), ".\xC3\xA9t"); // code page 1252
    // The backslash, the line end and the tab are dropped before the suffix is added.
    EXPECT_EQ(Utf8(vd::AssociationBackupName(W(u"My\\Tool\r\n\t2"))), "MyTool2 Backup");
}

TEST(FileAssociation, DefaultValueSavedOnlyWhenReplaced) {
    // The old value is saved when it has a non-blank character and differs from the new one in
    // more than case. A trailing blank counts as a difference.
    struct {
        const char16_t *old, *now;
        bool saved;
    } cases[] = {
        {u"txtfile", u"Vendor.Doc", true},     {u"", u"Vendor.Doc", false},
        {u"  \t", u"Vendor.Doc", false},       {u"VENDOR.doc", u"Vendor.Doc", false},
        {u"Vendor.Doc ", u"Vendor.Doc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::SavesDefaultValue(W(c.old), W(c.now)), c.saved) << Utf8(W(c.old));
}

TEST(FileAssociation, FileTypeChoice) {
    // A leading ! prefers the type already registered and falls back to the rest of the name when
    // there is none. An empty request can use just the existing type; with neither, the result is
    // NoLabel and chosen stays empty.
    struct {
        const char16_t *asked, *existing;
        FileTypeChoice choice;
        const char* chosen;
    } cases[] = {
        {u"Vendor.Doc", u"txtfile", FileTypeChoice::Own, "Vendor.Doc"},
        {u"Vendor.Doc", u"", FileTypeChoice::Own, "Vendor.Doc"},
        {u"!Vendor.Doc", u"txtfile", FileTypeChoice::Existing, "txtfile"},
        {u"!Vendor.Doc", u"", FileTypeChoice::Own, "Vendor.Doc"},
        {u"", u"txtfile", FileTypeChoice::Existing, "txtfile"},
        {u"", u"", FileTypeChoice::NoLabel, ""},
    };
    for (const auto& c : cases) {
        String chosen;
        EXPECT_EQ(vd::ChooseFileType(W(c.asked), W(c.existing), chosen), c.choice)
            << Utf8(W(c.asked));
        EXPECT_EQ(Utf8(chosen), c.chosen) << Utf8(W(c.asked));
    }
}

TEST(FileAssociation, OpenWithList) {
    vd::FileAssociation a;
    // In mode 1 the verb matters: Open is listed and edit is not. With kAssociationOpenWith edit
    // is listed too.
    a.mode = 1;
    a.verb = String("Open");
    EXPECT_TRUE(vd::ListsUnderOpenWith(a, W(u"T")));
    EXPECT_FALSE(vd::ListsUnderOpenWith(a, W(u"")));
    a.verb = String("edit");
    EXPECT_FALSE(vd::ListsUnderOpenWith(a, W(u"T")));
    a.mode = vd::kAssociationOpenWith;
    EXPECT_TRUE(vd::ListsUnderOpenWith(a, W(u"T")));
}

TEST(FileAssociation, Texts) {
    EXPECT_EQ(Utf8(vd::KeyInaccessibleLog(W(u".vdx"))),
              "Association failed/key inaccessible:  \".vdx\".\r\n\r\n");
    EXPECT_STREQ(vd::NoLabelError(W(u".vdx")).CStr(),
                 "Association failed/no label:  \".vdx\".\r\n\r\n");
    EXPECT_STREQ(vd::NotAssociatedError(W(u".vdx")).CStr(),
                 "Failed to associate file type:  \".vdx\".\r\n\r\n");
    EXPECT_EQ(Utf8(vd::AssociatedLog(W(u".vdx"), W(u"\"C:\\App\\a.exe\" \"%1\""))),
              "Associated .vdx with \"C:\\App\\a.exe\" \"%1\"\r\n");
}

TEST(FileAssociation, RecordReadsBack) {
    vd::UninstallData written;
    written.AddAssociation(String(".vdx"), String("Vendor.Doc"), String("open"),
                           String("%InstallDir%\\a.ico"));
    written.AddAssociation(String(".vdy"), String("txtfile"), String("edit"), String(""));
    // The callback gives an empty string for each number it is asked about; the checks below read
    // just the associations.
    const String text = vd::UninstallDataText(written, [](int32_t) { return String(); });
    vd::UninstallData loaded;
    vd::ParseUninstallData(text.CStr(), text.Length(), loaded);
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(loaded.associationList.Count(), 2);
    const vd::FileAssociation& a = loaded.associationList[0];
    EXPECT_STREQ(a.extension.CStr(), ".vdx");
    EXPECT_STREQ(a.fileType.CStr(), "Vendor.Doc");
    EXPECT_STREQ(a.verb.CStr(), "open");
    // The folder variable comes back as it was written, not expanded.
    EXPECT_STREQ(a.icon.CStr(), "%InstallDir%\\a.ico");
    EXPECT_STREQ(loaded.associationList[1].fileType.CStr(), "txtfile");
}

} // namespace
