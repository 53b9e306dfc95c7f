// Code-page conversion (host: 1252 and UTF-8), the narrow text form,
// byte-order marks and the fallback character classes.
#include <gtest/gtest.h>

#include <string>

#include "core/string.h"
#include "core/text.h"
#include "core/textconv.h"
#include "test_strings.h"

using vd::String;

namespace {} // namespace

TEST(CoreText, Windows1252TableBothWays) {
    // Every byte decodes, and encodes back to itself (the undefined five included).
    std::string all;
    // Zero is left out, so byte b ends up at index b - 1 and 255 units are expected.
    for (int b = 1; b < 256; b++)
        all.push_back(char(b));
    String wide;
    ASSERT_TRUE(vd::Utf16FromCodePage(wide, all.data(), int32_t(all.size()), 1252));
    ASSERT_EQ(wide.LengthW(), 255);
    EXPECT_EQ(wide.GetW(0x80 - 1), u'\u20ac');
    // 0x81 and 0x8D have no character in 1252. They map to the control characters of the same
    // value, which lets them survive the way back.
    EXPECT_EQ(wide.GetW(0x81 - 1), u'\u0081');
    EXPECT_EQ(wide.GetW(0x8D - 1), u'\u008d');
    EXPECT_EQ(wide.GetW(0x9F - 1), u'\u0178');
    EXPECT_EQ(wide.GetW(0x99 - 1), u'\u2122');
    EXPECT_EQ(wide.GetW(0xE9 - 1), u'\u00e9');
    String back;
    ASSERT_TRUE(vd::CodePageFromUtf16(back, wide.WStr(), wide.LengthW(), 1252));
    EXPECT_EQ(BytesOf(back), all);
    // -1 is the ANSI code page, which is 1252 here.
    EXPECT_EQ(U16(vd::Utf16FromAnsi("\x80\xe9")), u"\u20ac\u00e9");
    // The euro sign has a 1252 byte, the Chinese character has none and becomes a question mark.
    EXPECT_EQ(BytesOf(vd::AnsiFromUtf16(u"\u20ac\u4e2d")), "\x80?");
    String withDefault;
    // The last argument replaces the question mark as the substitute.
    vd::CodePageFromUtf16(withDefault, u"a\u4e2d", 2, -1, "#");
    EXPECT_EQ(BytesOf(withDefault), "a#");
}

TEST(CoreText, Utf8BothWays) {
    // Five characters but six units, because the emoji is a surrogate pair. It must become one
    // four-byte sequence, not two of three bytes.
    std::u16string text = u"A\u00e9\u20ac\U0001F600z";
    String utf8 = vd::Utf8FromUtf16(text.data(), int32_t(text.size()));
    EXPECT_EQ(BytesOf(utf8), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(U16(vd::Utf16FromUtf8(utf8.CStr())), text);
    // A cut-off but valid beginning is replaced once as a whole. Where the second byte is already
    // impossible, the bytes are replaced singly: ED A0 would start a surrogate, and F4 90 would go
    // beyond U+10FFFF.
    struct Bad {
        const char* bytes;
        std::u16string want;
    } bad[] = {
        {"a\x80z", u"a\ufffdz"},
        {"\xc3", u"\ufffd"},
        {"\xe2\x82z", u"\ufffdz"},               // one replacement for the truncated sequence
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"}, // an encoded surrogate is not UTF-8
        {"\xc0\xaf", u"\ufffd\ufffd"},           // over-long
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
    };
    for (auto& b : bad)
        EXPECT_EQ(U16(vd::Utf16FromUtf8(b.bytes)), b.want) << b.bytes;
    EXPECT_EQ(BytesOf(vd::Utf8FromUtf16(u"\xd800x")), "\xef\xbf\xbdx"); // lone surrogate
}

TEST(CoreText, Utf16ByteOrdersAndEmptyInput) {
    String out("stale");
    // Empty input is a success, but it still has to clear the old content of the output.
    EXPECT_TRUE(vd::Utf16FromCodePage(out, "", 0, 1252));
    EXPECT_TRUE(out.IsEmpty());
    out.Assign("stale");
    EXPECT_TRUE(vd::CodePageFromUtf16(out, u"", 0, -1));
    EXPECT_TRUE(out.IsEmpty());
    // 1201 is UTF-16 with the high byte first and 1200 with the low byte first. Five bytes hold
    // two whole units here: 00 41 and 4E 2D.
    ASSERT_TRUE(vd::Utf16FromCodePage(out, "\x00\x41\x4e\x2d\x07", 5, 1201));
    EXPECT_EQ(U16(out), u"A\u4e2d"); // swapped pairs; the odd byte is no unit
    ASSERT_TRUE(vd::Utf16FromCodePage(out, "\x41\x00", 2, 1200));
    EXPECT_EQ(U16(out), u"A");
    ASSERT_TRUE(vd::CodePageFromUtf16(out, u"A\u4e2d", 2, 1201));
    // The explicit length is needed because the first expected byte is zero.
    EXPECT_EQ(BytesOf(out), std::string("\x00\x41\x4e\x2d", 4));
    // A code page the host does not know fails with an empty result.
    out.Assign("stale");
    // A failed conversion may not leave the old text behind, or a caller ignoring the result would
    // take it for the converted one.
    EXPECT_FALSE(vd::Utf16FromCodePage(out, "abc", 3, 932));
    EXPECT_TRUE(out.IsEmpty());
}

// Text that the code page can carry is stored in it directly. Other text is stored as UTF-8 behind
// a leading '|', and that mark tells the reader which decoding to use.
TEST(CoreText, NarrowFormRoundTrips) {
    struct Case {
        std::u16string text;
        int cp;
        std::string narrow;
    } cases[] = {
        {u"C:\\Program Files\\App", 0, "C:\\Program Files\\App"},
        {u"C:\\Caf\u00e9", 1252, "C:\\Caf\xe9"},
        {u"C:\\Caf\u00e9", 0, "|C:\\Caf\xc3\xa9"}, // no code page given
        {u"C:\\\u4e2d\u6587", 1252, "|C:\\\xe4\xb8\xad\xe6\x96\x87"},
        {u"\u0100", 1252, "|\xc4\x80"}, // a look-alike in 1252 is not a round trip
        {u"|pipe", 1252, "||pipe"},     // would otherwise read back as "pipe"
        {u"", 1252, ""},
    };
    for (auto& c : cases) {
        String narrow = vd::NarrowForm(c.text.data(), int32_t(c.text.size()), c.cp);
        EXPECT_EQ(BytesOf(narrow), c.narrow);
        // For writing, 0 means that no code page is given and non-ASCII text goes to UTF-8.
        // Reading back needs a real one for unmarked text, so -1 is passed.
        int back = c.cp ? c.cp : -1;
        EXPECT_EQ(U16(vd::Utf16FromNarrowForm(narrow.CStr(), narrow.Length(), back)), c.text);
    }
    // Without the mark and without further arguments the text is taken as ANSI.
    EXPECT_EQ(U16(vd::Utf16FromNarrowForm("plain\xe9")), u"plain\u00e9");
}

TEST(CoreText, ByteOrderMarks) {
    using M = vd::ByteOrderMark;
    EXPECT_EQ(vd::DetectByteOrderMark("\xff\xfex", 3), M::Utf16LE);
    EXPECT_EQ(vd::DetectByteOrderMark("\xfe\xff", 2), M::Utf16BE);
    EXPECT_EQ(vd::DetectByteOrderMark("\xef\xbb\xbf", 3), M::Ansi); // only the stream form
    // One byte cannot be a mark, even if it is the first half of one.
    EXPECT_EQ(vd::DetectByteOrderMark("\xff", 1), M::Ansi);
    EXPECT_EQ(vd::DetectByteOrderMark(nullptr, 0), M::Ansi);
}

TEST(CoreText, FallbackCharacterClasses) {
    // The character functions are shared by the whole process. They are saved here and put back at
    // the end, so that later tests do not run on the fallback.
    vd::CharFunctions saved = vd::GetCharFunctions();
    // An empty set removes the installed functions and leaves the built-in rules in charge.
    vd::SetCharFunctions({});
    struct Case {
        uint32_t c;
        bool letter, lower;
        // The case mappings cover more than the class tests do: 0xC0 maps to 0xE0 but is not
        // reported as a letter. 0xFF pairs with 376, outside the Latin-1 range. 0x10041 would look
        // like 'A' if cut to 16 bits.
        uint32_t lowerTo, upperTo;
    } cases[] = {
        {'A', true, false, 'a', 'A'},
        {'z', true, true, 'z', 'Z'},
        {0xC0, false, false, 0xE0, 0xC0},
        {0xD7, false, false, 0xD7, 0xD7}, // multiplication sign
        {0xDE, false, false, 0xFE, 0xDE},
        {0xDF, false, false, 0xDF, 0xDF}, // sharp s: neither case range
        {0xF7, false, false, 0xF7, 0xF7},
        {0xFF, false, true, 0xFF, 376},
        {376, false, false, 0xFF, 376},
        {0x10041, false, false, 0x10041, 0x10041},
    };
    for (auto& c : cases) {
        EXPECT_EQ(vd::IsLetterW(c.c), c.letter) << c.c;
        EXPECT_EQ(vd::IsLowerW(c.c), c.lower) << c.c;
        EXPECT_EQ(vd::ToLowerW(c.c), c.lowerTo) << c.c;
        EXPECT_EQ(vd::ToUpperW(c.c), c.upperTo) << c.c;
    }
    String w(u"\u00c9cole \u00ff");
    // String uses the same functions, so the fallback applies here as well: the capital stays and
    // the last letter becomes U+0178.
    w.ToUpperW();
    EXPECT_TRUE(w.EqualsW(u"\u00c9COLE \u0178"));
    EXPECT_EQ(w.CompareNoCaseW(u"\u00e9cole \u00ff"), 0);
    EXPECT_EQ(String(u"abc").CompareNoCaseW(u"ABD"), -1);
    EXPECT_EQ(String(u"abcd").CompareNoCaseW(u"ABC"), 1);
    // The checks above are EXPECTs, which do not leave the test on failure, so this line is still
    // reached.
    vd::SetCharFunctions(saved);
}

TEST(CoreText, NarrowClasses) {
    EXPECT_TRUE(vd::IsIdentChar('_', false));
    // The second argument speaks only for 128..255 and cannot turn an ASCII '-' into an identifier
    // character.
    EXPECT_FALSE(vd::IsIdentChar('-', true));
    EXPECT_TRUE(vd::IsIdentChar(0xE9, true)); // the caller decides for 128..255
    // A negative value, such as a signed char passed on unconverted, is no identifier character.
    EXPECT_FALSE(vd::IsIdentChar(-3, false));
    EXPECT_TRUE(vd::IsSpace('\t') && vd::IsSpace('\r') && !vd::IsSpace('\v'));
    EXPECT_TRUE(vd::IsLineBreak('\n') && !vd::IsLineBreak(' '));
    EXPECT_EQ(vd::HexValue('f'), 15);
    // -1 marks a character that is no hex digit, since 0 is a valid value.
    EXPECT_EQ(vd::HexValue('g'), -1);
}
