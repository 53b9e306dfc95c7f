// What the folder pages decide from typed text: the Start-menu name rules that
// enable OK, the drive whose free space is shown, and the space lines.
#include <gtest/gtest.h>

#include "test_strings.h"
#include "ui/folder_rules.h"

namespace {

TEST(StartMenuName, SubFoldersYesEmptyPartsAndReservedCharactersNo) {
    const struct {
        const char16_t* name;
        bool allowed;
    } cases[] = {
        {u"", true},
        {u"Tools", true},
        {u"Tools\\Sub", true},
        {u"Vendor\\Tools\\Sub", true},
        {u"Tools\\", true}, // a trailing separator names no empty part in between
        {u"Tools & Co. (2)", true},
        {u"Caf\u00e9", true},
        {u"\\Tools", false},
        {u"Tools\\\\Sub", false},
        {u"A:B", false},
        {u"A/B", false},
        {u"A\"B", false},
        {u"A<B", false},
        {u"A>B", false},
        {u"A|B", false},
        {u"A*", false},
        {u"A?", false},
        {u"A;B", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::StartMenuNameAllowed(vd::String(c.name)), c.allowed) << Utf8(c.name);
}

TEST(FolderPageSpace, DriveOfTypedTextAndLineText) {
    const struct {
        const char16_t* text;
        char16_t letter;
    } cases[] = {
        {u"C:\\Program Files\\App", u'C'}, {u"d:", u'D'},   {u"|E:\\App", u'E'},
        {u"C", 0},                         {u"", 0},        {u"\\\\server\\share", 0},
        {u"1:\\App", 0},                   {u"|", 0},       {u"App\\C:", 0},
        {u"||C:", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vd::TypedDriveLetter(vd::String(c.text)), c.letter) << Utf8(c.text);

    EXPECT_EQ(Utf8(vd::SpaceLine(vd::String(u"Required:"), 1536 * 1024)), "Required: 1.50 MB");
    EXPECT_EQ(Utf8(vd::SpaceLine(vd::String(u"Free:"), 0)), "Free: 0 bytes");
}

} // namespace
