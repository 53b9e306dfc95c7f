// The formatter must match the C library wherever the C library is portable,
// and follow the Win32 conventions (%I64d, %p, %s width) where it is not.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "core/format.h"
#include "core/string.h"

using vd::String;

namespace {

// The result is cut at 511 characters, which matters for the test with a very long precision.
std::string Fmt(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buf[512];
    vd::FormatToBufferV(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Uses the same buffer size as Fmt, so that both would cut a long result at the same place.
std::string Libc(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buf[512];
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::u16string FmtW(const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char16_t buf[256];
    // The size is given in UTF-16 units, not in bytes.
    vd::FormatToBufferVW(buf, 256, fmt, args);
    va_end(args);
    return buf;
}

} // namespace

TEST(CoreFormat, IntegersMatchTheCLibrary) {
    // Many of these combine flags that override each other: a minus cancels zero padding, and a
    // precision does so for integers. Value 0 with precision 0 prints no digits, except in the
    // alternative octal form, which keeps one zero.
    const char* formats[] = {"%d",    "%5d",      "%-5d|",  "%05d",   "%+d",    "% d",   "%.3d",
                             "%8.3d", "%-+8.3d|", "%.0d",   "%x",     "%X",     "%#x",   "%#X",
                             "%#o",   "%o",       "%08x",   "%#010x", "%u",     "%+5u",  "%#.0o",
                             "%.0x",  "%i",       "%-08d|", "%0#8o",  "%-#8o|", "%#5.3o"};
    // INT32_MIN has no positive counterpart in an int, so its digits cannot be had by simply
    // changing the sign.
    const int values[] = {0, 1, -1, 42, -42, 123456789, INT32_MIN, INT32_MAX};
    for (const char* f : formats)
        for (int v : values)
            EXPECT_EQ(Fmt(f, v), Libc(f, v)) << f << " " << v;
}

TEST(CoreFormat, LengthModifiersReadTheRightWidth) {
    // Each case is followed by a sentinel: a misread width shifts it.
    EXPECT_EQ(Fmt("%lld %d", (long long)-1234567890123LL, 7), "-1234567890123 7");
    EXPECT_EQ(Fmt("%I64d %d", (long long)9000000000LL, 7), "9000000000 7");
    EXPECT_EQ(Fmt("%I64u %d", (unsigned long long)UINT64_MAX, 7), "18446744073709551615 7");
    EXPECT_EQ(Fmt("%I64X %d", (unsigned long long)0xABCDEF0123ULL, 7), "ABCDEF0123 7");
    // Fits in 32 bits but lies above INT32_MAX, so reading it as signed would print a negative
    // number.
    EXPECT_EQ(Fmt("%zu %d", size_t(4000000000u), 7), "4000000000 7");
    EXPECT_EQ(Fmt("%Iu %d", size_t(12), 7), "12 7");
    EXPECT_EQ(Fmt("%I32d %d", -5, 7), "-5 7");
    // Both arguments arrive as int and must be narrowed afterwards: 70000 - 65536 = 4464 and 300 -
    // 256 = 44.
    EXPECT_EQ(Fmt("%hd %hhu %d", 70000, 300, 7), "4464 44 7");
    EXPECT_EQ(Fmt("%ld %d", 123L, 7), "123 7");
    EXPECT_EQ(Fmt("%jd %td %d", intmax_t(-3), ptrdiff_t(-4), 7), "-3 -4 7");
    EXPECT_EQ(Fmt("%lld", (long long)INT64_MIN), "-9223372036854775808");
}

TEST(CoreFormat, FixedPointMatchesTheCLibrary) {
    const char* formats[] = {"%f",    "%.1f",  "%.2f",    "%.6f",  "%.0f",  "%10.3f", "%-10.2f|",
                             "%+.2f", "% .1f", "%010.2f", "%#.0f", "%.20f", "%F"};
    // Chosen for rounding. 0.5, 1.5 and 2.5 are exact ties and go to the even digit: 0, 2 and 2.
    // 2.675 is stored slightly below its decimal form, so two decimals give 2.67. 1023.999 carries
    // through all its digits to 1024.00. The two extremes need 309 digits before the point and
    // over a thousand behind it.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             1.005,
                             0.125,
                             0.375,
                             -1.25,
                             1e-7,
                             123456.789,
                             1023.999,
                             9.995,
                             1e20,
                             4503599627370497.5,
                             1.7976931348623157e308,
                             4.9406564584124654e-324,
                             0.1,
                             2.675};
    for (const char* f : formats)
        for (double v : values)
            EXPECT_EQ(Fmt(f, v), Libc(f, v)) << f << " " << v;
    EXPECT_EQ(Fmt("%.*f", 3, 2.0 / 3.0), "0.667");
    EXPECT_EQ(Fmt("%f %f", 1.0 / 0.0, -1.0 / 0.0), "inf -inf");
    // Only the part up to the first bar is compared, because the sign and text of a NaN differ
    // between C libraries.
    EXPECT_EQ(Fmt("%5.1f|%-6.2f|", 1.0 / 0.0, 0.0 / 0.0).substr(0, 6), "  inf|");
}

TEST(CoreFormat, VeryLongPrecisionIsExactAndBounded) {
    // 2^-1074 has 1074 decimals; more decimals are zeros.
    std::string s = Fmt("%.1100f", 4.9406564584124654e-324);
    char ref[1200];
    snprintf(ref, sizeof ref, "%.1100f", 4.9406564584124654e-324);
    // Fmt cuts its text at 511 characters, so only that much of the reference is compared. It is
    // enough to reach real digits, as the first one that is not zero is decimal 324.
    EXPECT_EQ(s, std::string(ref).substr(0, s.size()));
    String big;
    big.Format("%.3000f", 0.5);
    // "0." and 3000 decimals: a String is not bound to the small buffer used by the helpers.
    EXPECT_EQ(big.Length(), 3002);
    EXPECT_EQ(big.Sub(0, 4), String("0.50"));
    EXPECT_EQ(big.At(3001), '0');
}

TEST(CoreFormat, TextAndCharacters) {
    // Results are kept as std::string, so each is compared by content and outlives the buffer it
    // was formatted in. In the table, a negative width passed for the asterisk means left
    // alignment, and a null text prints as "(null)".
    struct Case {
        std::string got, want;
    } cases[] = {
        {Fmt("[%s]", "abc"), "[abc]"},
        {Fmt("[%5s]", "abc"), "[  abc]"},
        {Fmt("[%-5s]", "abc"), "[abc  ]"},
        {Fmt("[%.2s]", "abc"), "[ab]"},
        {Fmt("[%*s]", 4, "x"), "[   x]"},
        {Fmt("[%*s]", -4, "x"), "[x   ]"},
        {Fmt("[%.*s]", 1, "xyz"), "[x]"},
        {Fmt("[%s]", (const char*)nullptr), "[(null)]"},
        {Fmt("[%c%c]", 'a', 'b'), "[ab]"},
        {Fmt("[%3c]", 'z'), "[  z]"},
        {Fmt("[%hs]", "narrow"), "[narrow]"},
        {Fmt("[%ls]", u"wide \u00e9"), "[wide \xe9]"}, // through code page 1252
        {Fmt("[%S]", u"\u4e2d"), "[?]"},               // not in 1252
        {Fmt("[%lc]", int(u'\u20ac')), "[\x80]"},
        {Fmt("%d%%", 50), "50%"},
        {Fmt("%y %d", 3), "%y 3"}, // unknown: copied, no argument used
        {Fmt("%n|%d", 3), "%n|3"}, // never writes through a pointer
        {Fmt("trailing %"), "trailing %"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CoreFormat, PointersAreUpperCaseHexOfPointerWidth) {
    void* p = reinterpret_cast<void*>(uintptr_t(0x12AB));
    // Two digits for each byte of a pointer, less the four already in "12AB"; there is no 0x in
    // front.
    std::string want = std::string(2 * sizeof(void*) - 4, '0') + "12AB";
    EXPECT_EQ(Fmt("%p", p), want);
    EXPECT_EQ(Fmt("[%-*p]", int(2 * sizeof(void*) + 2), p), "[" + want + "  ]");
}

TEST(CoreFormat, Utf16FormatsTakeUtf16TextByDefault) {
    EXPECT_EQ(FmtW(u"%s=%d", u"\u00e9t\u00e9", 5), u"\u00e9t\u00e9=5");
    // In a UTF-16 format %S means narrow text, the reverse of its meaning in a narrow format.
    // Narrow bytes are widened through code page 1252, so E9 becomes the accented letter.
    EXPECT_EQ(FmtW(u"%hs|%S", "caf\xe9", "x"), u"caf\u00e9|x");
    EXPECT_EQ(FmtW(u"%ls|%ws", u"a", u"b"), u"a|b");
    // Where char is signed, '\x80' arrives as a negative int; it must be cut back to one byte
    // before the code page turns it into the euro sign.
    EXPECT_EQ(FmtW(u"%c%hc%C", int(u'\u4e2d'), int('\x80'), int('y')), u"\u4e2d\u20acy");
    EXPECT_EQ(FmtW(u"%.2f %I64d %-3s|", 2.5, (long long)-7, u"x"), u"2.50 -7 x  |");
}

TEST(CoreFormat, BufferIsNeverOverrun) {
    char buf[8];
    memset(buf, 'X', sizeof buf);
    int32_t n = vd::FormatToBuffer(buf, 5, "%s", "abcdefgh");
    // Differs from the out-of-memory report, which returns only what it wrote: a caller can detect
    // a cut when the result is not below the buffer size.
    EXPECT_EQ(n, 8); // the whole length is reported
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'X');
    // With a size of 0 not even the terminator may be written, so the first byte keeps its old
    // value while the length is still returned.
    EXPECT_EQ(vd::FormatToBuffer(buf, 0, "%d", 123), 3);
    EXPECT_EQ(buf[0], 'a');
    // A huge width is measured without writing past the buffer or spinning forever.
    EXPECT_EQ(vd::FormatToBuffer(buf, 8, "%2147483647d", 1), 65536);
    EXPECT_STREQ(buf, "       ");
}

TEST(CoreFormat, StringFormattingCutsAtTheLimit) {
    String s;
    s.Format("%70000s", "x");
    // The padding alone passes the limit, so the "x" behind it is lost.
    EXPECT_EQ(s.Length(), vd::kFormatLimit);
    s.AppendFormat("%d", 12);
    // The limit applies to each formatting call, not to the whole string: appending to a string
    // already that long still adds both digits.
    EXPECT_EQ(s.Length(), vd::kFormatLimit + 2);
    String w;
    w.FormatW(u"%*s", 70000, u"y");
    EXPECT_EQ(w.LengthW(), vd::kFormatLimit);
    EXPECT_EQ(w.GetW(vd::kFormatLimit - 1), u' '); // cut, so the 'y' at the end is gone
}

// The arguments point into the buffer that is about to grow or be overwritten, so the new text
// must be complete before the target changes. Here the old 40 characters are followed by two bars
// and two more copies, 122 in all.
TEST(CoreFormat, ArgumentsMayPointIntoTheTargetString) {
    String s("0123456789012345678901234567890123456789");
    s.AppendFormat("|%s|%s", s.CStr(), s.CStr());
    EXPECT_EQ(s.Length(), 40 * 3 + 2);
    String t("abc");
    t.Format("%s-%s", t.CStr(), t.CStr());
    EXPECT_TRUE(t.Equals("abc-abc"));
}
