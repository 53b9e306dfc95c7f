// Version texts: the string-table key from the translation table, and the
// normalised (optionally padded) FileVersion text.
#include <gtest/gtest.h>

#include <string>

#include "core/fileversion.h"
#include "test_strings.h"

using vd::String;

namespace {

// The key is the table's first language and code page pair, written as eight hex digits. Both
// values are little-endian words: 07 04 E4 04 gives 0407 and 04E4, so "040704E4". The second pair
// in the German table, 0409 with 04B0, leaves no trace in the key.
TEST(VersionText, KeyFromTranslationTable) {
    const uint8_t german1252[] = {0x07, 0x04, 0xE4, 0x04, 0x09, 0x04, 0xB0, 0x04};
    const uint8_t neutralUnicode[] = {0x00, 0x00, 0xB0, 0x04};
    // Three bytes cannot hold a whole pair, so the key falls back to 040904E4, as it does for a
    // null table. Using the half-read language would show up as 0407.
    const uint8_t tooShort[] = {0x07, 0x04, 0xE4};
    struct {
        const void* table;
        uint32_t len;
        const char16_t* key;
    } cases[] = {
        {german1252, sizeof german1252, u"\\StringFileInfo\\040704E4\\FileVersion"},
        {neutralUnicode, sizeof neutralUnicode, u"\\StringFileInfo\\000004B0\\FileVersion"},
        {tooShort, sizeof tooShort, u"\\StringFileInfo\\040904E4\\FileVersion"},
        {nullptr, 0, u"\\StringFileInfo\\040904E4\\FileVersion"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U16(vd::VersionStringKeyW(c.table, c.len, u"FileVersion")), c.key);
}

// Commas become dots and outer blanks go. Padding fills each number to ten digits, the width of
// 4294967295; the eleven-digit 12345678901 is kept whole, not cut.
TEST(VersionText, NormalisedAndPadded) {
    struct {
        const char16_t* raw;
        const char16_t* plain;
        const char16_t* padded;
    } cases[] = {
        {u"1, 2, 3, 4", u"1.2.3.4", u"0000000001.0000000002.0000000003.0000000004"},
        {u"  10.0.19041.1 \r\n", u"10.0.19041.1", u"0000000010.0000000000.0000019041.0000000001"},
        {u"2,5", u"2.5", u"0000000002.0000000005"},
        {u"4294967295", u"4294967295", u"4294967295"},
        {u"12345678901.2", u"12345678901.2", u"12345678901.0000000002"},
        {u"", u"", u""},
        {u"   ", u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U16(vd::NormalizeVersionTextW(String(c.raw), false)), c.plain);
        EXPECT_EQ(U16(vd::NormalizeVersionTextW(String(c.raw), true)), c.padded);
    }
    // Padding is what makes plain text comparison agree with the numbers.
    String a = vd::NormalizeVersionTextW(String(u"1.10"), true);
    // The padded texts end in 0000000010 and 0000000009, so the first is greater. Unpadded, "1.10"
    // would sort below "1.9", because '1' comes before '9'.
    String b = vd::NormalizeVersionTextW(String(u"1.9"), true);
    EXPECT_GT(U16(a), U16(b));
}

} // namespace
