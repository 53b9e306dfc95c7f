// What differs on Windows: conversion through the system's code pages, the
// user32 character functions and the invariant locale's comparison.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/fatal.h"
#include "core/string.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/typename.h"
#include "core/vector.h"
#include "test_strings.h"

using vd::String;

namespace {

// Runs the text layer against the real system, so the expected values are what Windows code pages,
// character functions and locale rules give. The tests share a fixture that calls InitCore before
// each of them, and the character test then expects a filled function table. Conversions go
// through String objects in both directions, and the results are compared as raw bytes or UTF-16
// units so that nothing is lost in printing.
struct CoreWin : testing::Test {
    void SetUp() override { vd::InitCore(); }
};
} // namespace

namespace core_test {
struct Point {
    int x;
};
} // namespace core_test

TEST_F(CoreWin, DecodesThroughTheSystemCodePages) {
    struct Case {
        int cp;
        // A std::string carries its own length, which the 1201 row needs: its first byte is zero,
        // and a plain literal would end there.
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {1252, "\x80\x81\xe9\x9f", u"\u20ac\u0081\u00e9\u0178"},
        {1251, "\xcf\xf0\xe8", u"\u041f\u0440\u0438"},
        {932, "\x93\xfa\x96\x7b", u"\u65e5\u672c"},                   // double-byte code page
        {65001, "\xe2\x82\xac\xf0\x9f\x98\x80", u"\u20ac\U0001F600"}, // refuses MB_PRECOMPOSED
        {65000, "+AKM-", u"\u00a3"},                                  // UTF-7
        {1201, std::string("\x00\x41", 2), u"A"},
    };
    for (auto& c : cases) {
        String out;
        ASSERT_TRUE(vd::Utf16FromCodePage(out, c.bytes.data(), int32_t(c.bytes.size()), c.cp))
            << c.cp;
        EXPECT_EQ(U16(out), c.text) << c.cp;
        String back;
        ASSERT_TRUE(vd::CodePageFromUtf16(back, out.WStr(), out.LengthW(), c.cp)) << c.cp;
        // UTF-7 allows several spellings of the same text, so for 65000 only the success of the
        // way back is checked, not its bytes.
        if (c.cp != 65000) {
            EXPECT_EQ(BytesOf(back), c.bytes) << c.cp;
        }
    }
    // Starts with content, so the empty result shows that a failed conversion clears its output.
    String out("stale");
    EXPECT_FALSE(vd::Utf16FromCodePage(out, "abc", 3, 12345)); // no such code page
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(vd::AnsiCodePage(), int(GetACP()));
}

TEST_F(CoreWin, BestFitOnlyWhenAllowed) {
    String fit, strict;
    ASSERT_TRUE(vd::CodePageFromUtf16(fit, u"\u0100", 1, 1252, "?"));
    // U+0100 has no place in 1252. With best fit it becomes a plain A; with kNoBestFit the given
    // "?" is used instead.
    ASSERT_TRUE(vd::CodePageFromUtf16(strict, u"\u0100", 1, 1252, "?", vd::kNoBestFit));
    EXPECT_EQ(BytesOf(fit), "A");
    EXPECT_EQ(BytesOf(strict), "?");
    // The narrow text form never keeps a best-fit look-alike.
    EXPECT_EQ(BytesOf(vd::NarrowForm(u"\u0100", 1, 1252)), "|\xc4\x80");
    // All four characters exist in 1252, so the result is one byte each without the "|" prefix.
    EXPECT_EQ(BytesOf(vd::NarrowForm(u"D\u00e9j\u00e0", 4, 1252)), "D\xe9j\xe0");
    EXPECT_EQ(U16(vd::Utf16FromNarrowForm("|\xc4\x80", 3, 1252)), u"\u0100");
}

TEST_F(CoreWin, SystemCharacterFunctions) {
    const vd::CharFunctions& fns = vd::GetCharFunctions();
    ASSERT_NE(fns.isAlpha, nullptr);
    ASSERT_NE(fns.toUpper, nullptr);
    // Beyond what the fallbacks know.
    EXPECT_TRUE(vd::IsLetterW(0xE9));
    EXPECT_TRUE(vd::IsLetterW(0x436));
    EXPECT_TRUE(vd::IsLowerW(0x3B1));
    EXPECT_EQ(vd::ToUpperW(0x436), 0x416u);
    EXPECT_EQ(vd::ToLowerW(0x416), 0x436u);
    // Cut to 16 bits this would be 0x41, the letter A, so the value must be judged whole.
    EXPECT_FALSE(vd::IsLetterW(0x10041));
    String w(u"\u0436\u00e9a");
    w.ToUpperW();
    EXPECT_EQ(U16(w), u"\u0416\u00c9A");
}

TEST_F(CoreWin, InvariantCaseInsensitiveOrder) {
    EXPECT_EQ(vd::CompareNoCaseW(u"\u00c9COLE", -1, u"\u00e9cole", -1), 0);
    EXPECT_EQ(vd::CompareNoCaseW(u"a", -1, u"B", -1), -1); // not code-unit order
    EXPECT_EQ(vd::CompareNoCaseW(u"b", -1, u"A", -1), 1);
    EXPECT_EQ(String(u"\u0416").CompareNoCaseW(u"\u0436"), 0);
}

TEST_F(CoreWin, TypeNamesFromTheCompilerSignature) {
    // The expected names drop the namespace and say "class" even where the type is declared as a
    // struct.
    EXPECT_STREQ(vd::TypeName<core_test::Point>::Get(), "class Point");
    EXPECT_STREQ(vd::TypeName<vd::Vector<vd::String>>::Get(), "class Vector<class String>");
    EXPECT_STREQ(vd::TypeName<vd::String>::Get(), "class String");
    EXPECT_STREQ(vd::TypeName<int>::Get(), "int");
}
