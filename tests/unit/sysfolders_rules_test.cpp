// Text rules of the system-folder lookups.
#include <gtest/gtest.h>

#include "core/sysfolders.h"
#include "core/sysfolders_rules.h"
#include "test_strings.h"

namespace vd {
namespace {

// The second argument of NormalizeFolderView selects the 64-bit column. With false, each view here
// falls back to the default; with true, the native view becomes the 64-bit one, while the 32-bit
// view and 0 still give the default.
TEST(SysFolderRules, ViewNormalisation) {
    struct Case {
        int view;
        int on32, on64;
    } cases[] = {
        {kViewBits32, kViewDefault, kViewDefault},
        {kViewBits64, kViewDefault, kViewBits64},
        {kViewDefault, kViewDefault, kViewDefault},
        {kViewNative, kViewDefault, kViewBits64},
        {0, kViewDefault, kViewDefault},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeFolderView(c.view, false), c.on32) << c.view;
        EXPECT_EQ(NormalizeFolderView(c.view, true), c.on64) << c.view;
    }
}

// A trailing backslash is not a component of its own, so "C:\A\B\C\" less one is "C:\A\B". A drive
// root keeps its backslash when trimmed, and removing more components than exist gives an empty
// path.
TEST(SysFolderRules, TrailingBackslashAndComponents) {
    struct Case {
        const char* path;
        const char* trimmed;
        const char* less1;
        const char* less2;
    } cases[] = {
        {"C:\\A\\B\\C\\", "C:\\A\\B\\C", "C:\\A\\B", "C:\\A"},
        {"C:\\A", "C:\\A", "C:\\", ""},
        {"C:\\", "C:\\", "", ""},
        {"\\\\srv\\share\\dir", "\\\\srv\\share\\dir", "\\\\srv\\share", "\\\\srv"},
        {"name", "name", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Trimming edits the string in place, so the removals below start from fresh copies.
        String s = FromUtf8(c.path);
        TrimFolderBackslash(s);
        EXPECT_EQ(Utf8(s), c.trimmed) << c.path;
        EXPECT_EQ(Utf8(RemoveLastComponents(FromUtf8(c.path), 1)), c.less1) << c.path;
        EXPECT_EQ(Utf8(RemoveLastComponents(FromUtf8(c.path), 2)), c.less2) << c.path;
    }
}

TEST(SysFolderRules, JoinAndX86) {
    EXPECT_EQ(Utf8(JoinFolder(FromUtf8("C:\\Windows"), u"Fonts")), "C:\\Windows\\Fonts");
    EXPECT_EQ(Utf8(JoinFolder(FromUtf8("C:\\"), u"Fonts")), "C:\\Fonts");
    // An unknown base folder must stay empty and not turn into "\Fonts".
    EXPECT_EQ(Utf8(JoinFolder(String(), u"Fonts")), "");
    EXPECT_EQ(Utf8(WithoutX86(FromUtf8("C:\\Program Files (x86)"))), "C:\\Program Files");
    // Only the first " (x86)" goes; the one in the subfolder stays.
    EXPECT_EQ(Utf8(WithoutX86(FromUtf8("D:\\A (x86)\\B (x86)"))), "D:\\A\\B (x86)");
    EXPECT_EQ(Utf8(WithoutX86(FromUtf8("C:\\Program Files"))), "C:\\Program Files");
}

// Only the entry before the first semicolon counts, even when it is empty. The variable is matched
// without regard to case.
TEST(SysFolderRules, DevicePath) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"%SystemRoot%\\inf", "C:\\WINDOWS\\inf"},
        {"%systemroot%\\inf;D:\\drivers", "C:\\WINDOWS\\inf"},
        {"D:\\drivers", "D:\\drivers"},
        {";D:\\drivers", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(DevicePathFrom(FromUtf8(c.value), FromUtf8("C:\\WINDOWS"))), c.expected)
            << c.value;
}

// A letter followed by a colon is needed; anything else falls back to C. Lower case is raised, so
// "e:" gives 'E'.
TEST(SysFolderRules, BootLetter) {
    struct Case {
        const char* bootDir;
        char letter;
    } cases[] = {
        {"D:\\", 'D'}, {"e:", 'E'}, {"\\\\srv\\x", 'C'}, {"1:\\", 'C'}, {"D", 'C'}, {"", 'C'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BootLetterFrom(FromUtf8(c.bootDir)), c.letter) << c.bootDir;
}

} // namespace
} // namespace vd
