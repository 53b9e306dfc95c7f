// Path rules: parents, absolute paths and the name check, on text alone.
#include <gtest/gtest.h>

#include <string>

#include "core/paths.h"
#include "test_strings.h"

using vd::String;

namespace {

struct ParentCase {
    const char16_t* path;
    const char16_t* parent;
};

// A trailing backslash is dropped before the cut, so "C:\a\b\" gives "C:\a" and not "C:\a\b". Code
// that walks upwards has two ends to expect: a drive root, which returns itself, and the empty
// string, reached from a bare name or "\\server".
TEST(ParentPath, CutsAtLastBackslashAndKeepsRoots) {
    const ParentCase cases[] = {
        {u"C:\\a\\b\\c.txt", u"C:\\a\\b"},
        {u"C:\\a\\b\\", u"C:\\a"},
        {u"C:\\dir", u"C:\\"},
        {u"C:\\dir\\", u"C:\\"},
        {u"C:\\", u"C:\\"}, // a root is its own parent: folder creation stops there
        {u"\\\\server\\share\\x", u"\\\\server\\share"},
        {u"\\\\server\\share", u"\\\\server"},
        {u"\\\\server", u""},
        {u"\\dir", u"\\"},
        {u"dir\\file", u"dir"},
        {u"file", u""},
        {u"", u""},
    };
    for (const ParentCase& c : cases) {
        EXPECT_EQ(U16(vd::ParentPathW(FromU16(c.path))), std::u16string(c.parent))
            << vd::Utf8FromUtf16(c.path).CStr();
    }
}

// The leading bar marks the text as UTF-8 and has to survive the cut, or the bytes C3 A9 would
// lose their meaning for the next reader. The drive root must also be recognised behind the bar:
// "|C:\x" gives "|C:\", not "|C:".
TEST(ParentPath, NarrowFormKeepsUtf8Marker) {
    EXPECT_STREQ(vd::ParentPath(String("|C:\\\xC3\xA9t\xC3\xA9\\x")).CStr(),
                 "|C:\\\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(vd::ParentPath(String("|C:\\x")).CStr(), "|C:\\");
    EXPECT_STREQ(vd::ParentPath(String("C:\\a\\b")).CStr(), "C:\\a");
}

struct AbsoluteCase {
    const char16_t* path;
    const char16_t* base;
    const char16_t* result;
};

// What the path lacks is taken from the base. "\x.txt" takes only the root, a drive or a
// \\server\share pair; "D:x.txt" keeps its own drive and takes the directory, so base "C:\base"
// gives "D:\base\x.txt". Outer spaces are removed from both inputs before joining.
TEST(MakeAbsolutePath, Table) {
    const AbsoluteCase cases[] = {
        {u"x.txt", u"C:\\base\\dir", u"C:\\base\\dir\\x.txt"},
        {u"x.txt", u"C:\\base\\dir\\", u"C:\\base\\dir\\x.txt"},
        {u"x.txt", u"C:\\", u"C:\\x.txt"},
        {u"  sub\\x.txt ", u" C:\\base ", u"C:\\base\\sub\\x.txt"},
        {u"..\\x.txt", u"C:\\base\\dir", u"C:\\base\\x.txt"},
        {u"..\\..\\x.txt", u"C:\\base\\dir", u"C:\\x.txt"},
        {u"..\\..\\..\\x.txt", u"C:\\base\\dir", u"C:\\x.txt"}, // stops at the root
        {u"\\x.txt", u"D:\\base", u"D:\\x.txt"},
        {u"\\x.txt", u"\\\\srv\\share\\dir", u"\\\\srv\\share\\x.txt"},
        {u"C:x.txt", u"C:\\base", u"C:\\base\\x.txt"},
        {u"D:x.txt", u"C:\\base", u"D:\\base\\x.txt"},
        {u"C:\\abs\\x.txt", u"D:\\base", u"C:\\abs\\x.txt"},
        {u"\\\\srv\\share\\x", u"C:\\base", u"\\\\srv\\share\\x"},
        {u"\\\\srv\\x", u"relative", u"\\\\srv\\x"}, // needs no base
        {u"x", u"\\\\srv\\share", u"\\\\srv\\share\\x"},
        {u"x", u"\\dir", u"\\dir\\x"}, // a base that begins with a backslash is accepted
        {u"", u"C:\\base", u""},
        {u"   ", u"C:\\base", u""},
    };
    for (const AbsoluteCase& c : cases) {
        String out;
        // An empty or blank path is a success with an empty result, so a caller cannot tell it
        // from a real path by the return value alone.
        EXPECT_TRUE(vd::MakeAbsolutePathW(out, FromU16(c.path), FromU16(c.base)));
        EXPECT_EQ(U16(out), std::u16string(c.result));
    }
}

TEST(MakeAbsolutePath, RelativeBaseIsRefusedUnlessAllowed) {
    // Stale text shows that a refusal clears the output, so no old path can be taken for the
    // result.
    String out(u"stale");
    EXPECT_FALSE(vd::MakeAbsolutePathW(out, FromU16(u"x.txt"), FromU16(u"base\\dir")));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(vd::MakeAbsolutePathW(out, FromU16(u"x.txt"), FromU16(u"")));
    // kAnyBase lifts only the demand for an absolute base. The two parts are joined as they are
    // and the result is still relative.
    EXPECT_TRUE(vd::MakeAbsolutePathW(out, FromU16(u"x.txt"), FromU16(u"base\\dir"), vd::kAnyBase));
    EXPECT_EQ(U16(out), u"base\\dir\\x.txt");
}

struct CheckCase {
    const char* text;
    int flags;
    bool valid;
};

// Both the narrow and the UTF-16 test run over this table. Its rows are plain ASCII, so they mean
// the same in either encoding; text where the encodings differ has its own test below. Several
// rows repeat a path with another flag to show what that flag alone changes: kPathAllowStar admits
// '*' but still refuses '?', which needs kPathAllowWildcards.
const CheckCase kChecks[] = {
    {"C:\\dir\\file.txt", 0, true},
    {"C:\\", vd::kPathAllowTrailingBackslash, true},
    {"C:", 0, true},
    {"relative\\name", 0, true},
    {"\\\\server\\share\\x", 0, true},
    {"\"C:\\quoted name\\x\"", 0, true},
    {"", 0, false},
    {"   ", vd::kPathTrim, false},
    {"  C:\\x  ", vd::kPathTrim, true},
    {"  C:\\x", 0, false},              // untrimmed, the colon is no longer a drive's
    {"C:\\x\\ ", vd::kPathTrim, false}, // trimmed, then the trailing backslash counts
    {"C:\\a\\\\b", 0, false},
    {"\\\\\\x", 0, false},
    {"a:b\\c", 0, false},
    {"1:\\x", 0, false},
    {"C:\\dir\\", 0, false},
    {"C:\\dir\\", vd::kPathAllowTrailingBackslash, true},
    {"C:\\a:b", 0, false},
    {"C:/x", 0, false},
    {"C:\\a<b", 0, false},
    {"C:\\a>b", 0, false},
    {"C:\\a;b", 0, false},
    {"C:\\*.txt", 0, false},
    {"C:\\*.txt", vd::kPathAllowStar, true},
    {"C:\\?.txt", vd::kPathAllowStar, false},
    {"C:\\?.txt", vd::kPathAllowWildcards, true},
    {"C:\\*.t?t", vd::kPathAllowWildcards, true},
};

TEST(PathCheck, NarrowTable) {
    for (const CheckCase& c : kChecks)
        EXPECT_EQ(vd::IsValidPath(String(c.text), c.flags), c.valid) << c.text;
}

// The same expectations for the UTF-16 check, so a rule changed in one form only makes one of the
// two tests fail.
TEST(PathCheck, Utf16TableAgrees) {
    for (const CheckCase& c : kChecks) {
        String wide = vd::Utf16FromUtf8(c.text);
        EXPECT_EQ(vd::IsValidPathW(wide, c.flags), c.valid) << c.text;
    }
}

// In narrow text a leading bar is skipped and the rest is checked as UTF-8. UTF-16 text needs no
// marker, so there the bar is a forbidden character like any other.
TEST(PathCheck, BarIsTheUtf8MarkerOnlyInNarrowText) {
    EXPECT_TRUE(vd::IsValidPath(String("|C:\\\xC3\xA9t\xC3\xA9")));
    EXPECT_FALSE(vd::IsValidPathW(FromU16(u"|C:\\x")));
    EXPECT_TRUE(vd::IsValidPathW(FromU16(u"C:\\\u00e9t\u00e9\\\u4e2d")));
}

// A join leaves exactly one backslash between the parts, whether the first part ends with one or
// the second begins with one. Removal spares "C:\", since "C:" alone means the current directory
// of that drive.
TEST(PathHelpers, JoinAndTrailingBackslash) {
    EXPECT_EQ(U16(vd::JoinPathW(FromU16(u"C:\\"), FromU16(u"x"))), u"C:\\x");
    EXPECT_EQ(U16(vd::JoinPathW(FromU16(u"C:\\a"), FromU16(u"\\x"))), u"C:\\a\\x");
    String p(u"C:\\a\\");
    vd::RemoveTrailingBackslashW(p);
    EXPECT_EQ(U16(p), u"C:\\a");
    String root(u"C:\\");
    vd::RemoveTrailingBackslashW(root);
    EXPECT_EQ(U16(root), u"C:\\");
}

} // namespace
