// String storage, editing, searching, comparison and parsing.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "core/fatal.h"
#include "core/string.h"

using vd::String;

// An empty string owns no memory, so Data is null, but CStr and WStr still give readable,
// terminated text. Callers can pass those two on without checking for emptiness.
TEST(CoreString, EmptyStringHasNoBufferYetReadsAsTerminatedText) {
    String s;
    EXPECT_FALSE(s.HasBuffer());
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 0);
    ASSERT_NE(s.CStr(), nullptr);
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(s.WStr()[0], u'\0');
    EXPECT_EQ(s.Data(), nullptr);
}

// The capacity includes the two closing zero bytes. Short strings get exactly length + 2, and from
// length 64 on growth adds 40 spare bytes, so that appending does not reallocate for each
// character.
TEST(CoreString, AppendingByteByByteFollowsTheCapacityRule) {
    String s;
    std::vector<int32_t> caps;
    for (int i = 0; i < 200; i++) {
        s.AppendChar('a');
        caps.push_back(s.Capacity());
        // Two zero bytes always follow the content.
        ASSERT_EQ(s.Data()[s.Length()], 0);
        ASSERT_EQ(s.Data()[s.Length() + 1], 0);
    }
    for (int len = 1; len <= 63; len++)
        EXPECT_EQ(caps[len - 1], len + 2) << len;
    // caps[i] belongs to length i + 1. Length 64 gives 104 bytes, which lasts up to length 102
    // because 102 + 2 = 104. Length 103 needs 105 and so grows to 143.
    EXPECT_EQ(caps[63], 64 + 40);   // length 64
    EXPECT_EQ(caps[101], 104);      // length 102 still fits
    EXPECT_EQ(caps[102], 103 + 40); // length 103 grows by 40 again
}

TEST(CoreString, LengthRules) {
    String s;
    // A string this long gets 1024 spare bytes instead of the 40 that shorter ones get.
    s.SetLength(20000);
    EXPECT_EQ(s.Capacity(), 20000 + 1024);
    s.SetLength(20500); // at most 1024 unused: no reallocation
    EXPECT_EQ(s.Capacity(), 20000 + 1024);
    // The buffer of 21024 would have 2024 bytes unused, over the limit of 1024, so it is replaced
    // by one of 20024.
    s.SetLength(19000); // more than 1024 unused: shrink to the slack rule
    EXPECT_EQ(s.Capacity(), 19000 + 1024);
    // Shrinking uses the slack of the new length: 100 + 40.
    s.SetLength(100); // more than 1024 unused: give it back
    EXPECT_EQ(s.Capacity(), 140);
    // Length zero releases the buffer, and a negative length is treated the same way.
    s.SetLength(0);
    EXPECT_FALSE(s.HasBuffer());
    s.SetLength(-5);
    EXPECT_FALSE(s.HasBuffer());
    s.Assign("hello");
    EXPECT_EQ(s.Capacity(), 7); // assignment is exact
    s.SetLength(8);             // grown bytes are zero
    // Ten bytes are compared: five letters, three grown zeros and the two closing zeros. The
    // literal spells out four zeros and its own terminator is the fifth.
    EXPECT_EQ(memcmp(s.Data(), "hello\0\0\0\0", 10), 0);
    s.Assign("");
    EXPECT_FALSE(s.HasBuffer());
}

TEST(CoreString, ConstructionAndMeasuring) {
    EXPECT_EQ(String("abc").Length(), 3);
    EXPECT_EQ(String("abcdef", 2).Length(), 2);
    // LengthW counts UTF-16 units and Length counts bytes, so the same text measures 3 and 6.
    EXPECT_EQ(String(u"\u00e9t\u00e9").LengthW(), 3);
    EXPECT_EQ(String(u"\u00e9t\u00e9").Length(), 6);
    // A null pointer counts as empty text. The cast is needed to choose between the narrow and the
    // wide constructor.
    EXPECT_EQ(String((const char*)nullptr).Length(), 0);
    // With a given byte count the zero in the middle is content. Measuring the text would stop
    // after "a".
    String bytes = String::FromBytes("a\0b", 3);
    EXPECT_EQ(bytes.Length(), 3);
    String copy(bytes);
    EXPECT_TRUE(copy == bytes);
    // A copy has its own buffer, so editing one string cannot change the other.
    EXPECT_NE(copy.CStr(), bytes.CStr());
    String moved(std::move(copy));
    EXPECT_TRUE(moved == bytes);
    // Moving hands the buffer over and leaves the source empty but usable.
    EXPECT_FALSE(copy.HasBuffer());
}

// The source pointer may lie inside the string being changed. The edits must then use the old
// content, even when it is shifted or its buffer is replaced.
TEST(CoreString, AssignAndEditFromOwnBuffer) {
    String s("abcdefgh");
    s.Assign(s.CStr() + 2, 3);
    EXPECT_TRUE(s.Equals("cde"));
    s.Append(s);
    EXPECT_TRUE(s.Equals("cdecde"));
    // The source is the second "cde", and the insertion moves those very bytes: "c" + "cde" +
    // "decde".
    s.Insert(1, s.CStr() + 3, 3);
    EXPECT_TRUE(s.Equals("ccdedecde"));
    String big;
    for (int i = 0; i < 50; i++)
        big.Append("0123456789");
    // 500 bytes are doubled to 1000. A copy from the old address after reallocation would read
    // freed memory.
    big.Append(big.CStr(), big.Length()); // growth moves the buffer under the source
    // The last byte is checked as well, since it comes from the very end of the moved source.
    EXPECT_EQ(big.Length(), 1000);
    EXPECT_EQ(big.Get(999), '9');
}

TEST(CoreString, RangeOperations) {
    struct Case {
        const char* start;
        // Out-of-range values are clamped. Position -4 becomes 0 with the count kept, so two
        // characters go and "J" + "llo" remains. Position 9 becomes the end, and a count of 99
        // stops there.
        int32_t pos, count;
        const char* with;
        const char* want;
    } cases[] = {
        {"hello", 0, 0, ">", ">hello"}, {"hello", 5, 0, "!", "hello!"},
        {"hello", 1, 3, "", "ho"},      {"hello", 1, 3, "ipp", "hippo"},
        {"hello", -4, 2, "J", "Jllo"},  {"hello", 9, 2, "?", "hello?"},
        {"hello", 2, 99, "", "he"},     {"hello", 0, 5, "", ""},
    };
    for (auto& c : cases) {
        String s(c.start);
        // An empty replacement makes this a deletion, and a count of zero makes it an insertion.
        s.ReplaceRange(c.pos, c.count, c.with, int32_t(strlen(c.with)));
        EXPECT_TRUE(s.Equals(c.want)) << c.start << " " << c.pos << " -> " << s.CStr();
    }
    String w(u"h\u00e9llo");
    w.InsertW(1, u"\u4e2d");
    // Wide positions and counts are units. After the insertion the two l's are units 3 and 4.
    w.DeleteW(3, 2);
    EXPECT_TRUE(w.EqualsW(u"h\u4e2d\u00e9o"));
    EXPECT_TRUE(w.SubW(1, 2).EqualsW(u"\u4e2d\u00e9"));
    // Without a count the rest of the string is taken. A start past the end gives an empty result.
    EXPECT_TRUE(String("abcdef").Sub(4).Equals("ef"));
    EXPECT_TRUE(String("abcdef").Sub(10).IsEmpty());
}

TEST(CoreString, ConcatReservesSlack) {
    String s("x");
    // The argument list ends at the null pointer, not at an empty string, so "ef" is still added.
    // Leaving out the nullptr would read arguments that do not exist.
    s.Concat("ab", "cd", "", "ef", nullptr);
    EXPECT_TRUE(s.Equals("xabcdef"));
    EXPECT_EQ(s.Capacity(), 7 + 1024);
    // The string's own text is a valid argument, although appending writes directly behind it.
    s.Concat(s.CStr(), nullptr);
    EXPECT_TRUE(s.Equals("xabcdefxabcdef"));
    String w;
    w.ConcatW(u"a", u"\u00e9", nullptr);
    EXPECT_TRUE(w.EqualsW(u"a\u00e9"));
}

TEST(CoreString, NumbersAppended) {
    String s;
    s.AppendInt(-12);
    s.AppendChar(' ');
    s.AppendInt64(-9000000000LL);
    s.AppendChar(' ');
    s.AppendFloat(2.5);
    s.AppendChar(' ');
    // 1.25 is exact in binary, so one digit is a tie, and it goes to the even digit: 1.2, not 1.3.
    s.AppendFloat(1.25, 1);
    EXPECT_TRUE(s.Equals("-12 -9000000000 2.500000 1.2")) << s.CStr();
    String w;
    w.AppendIntW(7);
    w.AppendFloatW(0.5, 2);
    // Nothing separates appended numbers: "7" and "0.50" run together.
    EXPECT_TRUE(w.EqualsW(u"70.50"));
}

TEST(CoreString, CharacterAccess) {
    String s("ab");
    EXPECT_EQ(s.At(1), 'b');
    // Get is the lenient form and returns zero outside the text. At treats the same index as a
    // fatal error.
    EXPECT_EQ(s.Get(2), 0);
    EXPECT_EQ(s.Get(-1), 0);
    // Index 2 is where the terminator sits. Set refuses it, so the text cannot lose its ending.
    EXPECT_FALSE(s.Set(2, 'x'));
    EXPECT_TRUE(s.Set(0, 'z'));
    EXPECT_TRUE(s.Equals("zb"));
    String w(u"\u00e9");
    EXPECT_EQ(w.AtW(0), u'\u00e9');
    EXPECT_EQ(w.GetW(1), 0);
    EXPECT_FALSE(w.SetW(1, u'x'));
}

TEST(CoreStringDeathTest, StrictIndexOutsideIsAnInternalFatalError) {
    String s("ab");
    // The process ends, so the call runs in a death test's child process. The pattern leaves the
    // line number open, so moving code in string.cpp does not break it.
    EXPECT_EXIT(s.At(2), testing::ExitedWithCode(1),
                "Internal Fatal Error\r\nModule: string\\.cpp\r\nLine: [0-9]+");
    EXPECT_EXIT(String().AtW(0), testing::ExitedWithCode(1), "Internal Fatal Error");
}

TEST(CoreString, Searching) {
    String s("Hello, hello world");
    struct Case {
        // Forward searches begin at the given index. Backward ones take it as the highest index
        // where a match may start: the l's are at 2, 3, 9, 10 and 16, so starting from 15 finds
        // 10. kMeasure means from the end, and true ignores case.
        int32_t got, want;
    } cases[] = {
        {s.FindChar('l'), 2},
        {s.FindChar('L', 0, true), 2},
        {s.FindChar('l', 4), 9},
        {s.FindChar('z'), -1},
        {s.FindLastChar('l'), 16},
        {s.FindLastChar('l', 15), 10},
        {s.FindLastChar('H', -1), -1},
        {s.Find("hello"), 7},
        {s.Find("hello", 0, true), 0},
        {s.Find("HELLO", 1, true), 7},
        {s.Find("world", 14), -1},
        {s.Find(""), 0},
        {s.FindLast("hello", String::kMeasure, true), 7},
        {s.FindLast("hello", 6, true), 0},
        {s.FindLast("Hello"), 0},
        {s.FindAny(", "), 5},
        {s.FindAny("xyz"), -1},
        {s.FindLastAny("lo"), 16},
        {s.FindLastAny("H", 3), 0},
    };
    // The results were computed while the table was filled, so only the case number is left to
    // identify a failure.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // The units are numbered 0 to 6 with the space at 3. Only the search that ignores case accepts
    // the capital at 0, and the exact one finds 4.
    String w(u"\u00c9t\u00e9 \u00e9t\u00e9");
    EXPECT_EQ(w.FindW(u"\u00e9t"), 4);
    EXPECT_EQ(w.FindW(u"\u00e9t", 0, true), 0);
    EXPECT_EQ(w.FindLastCharW(u'\u00e9'), 6);
    EXPECT_EQ(w.FindCharW(u'\u00e9', 0, true), 0);
    EXPECT_EQ(w.FindAnyW(u" t"), 1);
    EXPECT_EQ(w.FindLastAnyW(u" "), 3);
}

TEST(CoreString, ReplaceAll) {
    struct Case {
        const char *start, *from, *to;
        int flags;
        // The start index for the search and the highest number of replacements, with kMeasure for
        // no limit.
        int32_t at, max;
        const char* want;
        int32_t count;
    } cases[] = {
        {"aaaa", "aa", "b", 0, 0, String::kMeasure, "bb", 2},     // no overlap
        {"abab", "a", "aa", 0, 0, String::kMeasure, "aabaab", 2}, // inserted text not searched
        {"xAx", "a", "_", String::kNoCase, 0, String::kMeasure, "x_x", 1},
        {"xAx", "a", "_", 0, 0, String::kMeasure, "xAx", 0},
        {"a.a.a", ".", "", 0, 0, 1, "aa.a", 1},                  // limited count
        {"a.a.a", ".", "-", 0, 2, String::kMeasure, "a.a-a", 1}, // start position
        {"abc", "", "x", 0, 0, String::kMeasure, "abc", 0},
        {"abc", "abc", "", 0, 0, String::kMeasure, "", 1},
    };
    for (auto& c : cases) {
        String s(c.start);
        // The return value is the number of replacements. An empty search text matches nowhere, so
        // it gives 0 and leaves the string alone.
        EXPECT_EQ(s.ReplaceAll(c.from, c.to, c.flags, c.at, c.max), c.count) << c.start;
        EXPECT_TRUE(s.Equals(c.want)) << c.start << " -> " << s.CStr();
    }
    String w(u"\u00e9A\u00e9a");
    // Both the capital and the small letter match, and each single unit becomes two, so the text
    // grows from four units to six.
    EXPECT_EQ(w.ReplaceAllW(u"a", u"\u4e2d\u4e2d", String::kNoCase), 2);
    EXPECT_TRUE(w.EqualsW(u"\u00e9\u4e2d\u4e2d\u00e9\u4e2d\u4e2d"));
}

TEST(CoreString, Trims) {
    struct Case {
        const char* start;
        // A null set selects the default whitespace, which covers at least space, tab, carriage
        // return and line feed.
        void (String::*op)(const char*);
        const char* set;
        const char* want;
    } cases[] = {
        {" \t a b \r\n", &String::Trim, nullptr, "a b"},
        {" \t a b \r\n", &String::TrimLeft, nullptr, "a b \r\n"},
        {" \t a b \r\n", &String::TrimRight, nullptr, " \t a b"},
        {"xxaxx", &String::Trim, "x", "a"},
        {"  \" C:\\Program Files\\\"  ", &String::TrimUnquote, nullptr, "C:\\Program Files\\"},
        {" \"a\"b\" ", &String::TrimUnquote, nullptr, "ab"},
        {"first second", &String::CutAtAny, nullptr, "first"},
        {"a,b;c", &String::CutAtAny, ";,", "a"},
        {" lead", &String::CutAtAny, nullptr, ""},
        {"   ", &String::Trim, nullptr, ""},
    };
    for (auto& c : cases) {
        String s(c.start);
        (s.*c.op)(c.set);
        // TrimUnquote also drops quotes in the middle, so "a"b" becomes ab, and a backslash before
        // a quote does not protect it. CutAtAny keeps what comes before the first separator, so a
        // leading blank leaves nothing.
        EXPECT_TRUE(s.Equals(c.want)) << "[" << c.start << "] -> [" << s.CStr() << "]";
    }
    String w(u" \"\u00e9 x\" ");
    w.TrimUnquoteW();
    EXPECT_TRUE(w.EqualsW(u"\u00e9 x"));
    // The default set cuts at the space between the two letters.
    w.CutAtAnyW();
    EXPECT_TRUE(w.EqualsW(u"\u00e9"));
}

TEST(CoreString, CaseAndComparison) {
    String s("Ab\xc9z");
    s.ToUpper();
    EXPECT_TRUE(s.Equals("AB\xc9Z")); // narrow: ASCII only
    s.ToLower();
    EXPECT_TRUE(s.Equals("ab\xc9z"));
    EXPECT_EQ(String("abc").Compare("abd") < 0, true);
    EXPECT_EQ(String("abc").Compare("abc"), 0);
    EXPECT_EQ(String("ABC").CompareNoCase("abc"), 0);
    // The shorter string is a prefix of the other, and then the shorter one sorts first.
    EXPECT_LT(String("ab").CompareNoCase("ABC"), 0);
    // '_' is 0x5F, below 'a' at 0x61 but above 'A' at 0x41. Folding to upper case would turn the
    // order round.
    EXPECT_LT(String("_").CompareNoCase("A"), 0); // folds to lower case, like the C library
    EXPECT_TRUE(String("Setup.EXE").EndsWith(".exe", true));
    EXPECT_FALSE(String("Setup.EXE").EndsWith(".exe"));
    EXPECT_TRUE(String("Setup").StartsWith("Set"));
    EXPECT_FALSE(String("Se").StartsWith("Set"));
    // Equality includes the length, so a trailing zero byte makes a different string.
    EXPECT_FALSE(String("ab") == String::FromBytes("ab\0", 3));
    EXPECT_FALSE(String("ab").Equals("abc"));
    EXPECT_TRUE(String(u"X\u00e9").StartsWithW(u"x", true));
    // The wide forms fold accented letters too, unlike the narrow case changes above.
    EXPECT_TRUE(String(u"X\u00e9").EndsWithW(u"\u00c9", true));
}

TEST(CoreString, ParseInt) {
    struct Case {
        const char* text;
        // The position goes in as start and comes out behind the last character used. A start
        // outside the text gives 0x80000000 and does not move. A lone sign is consumed and gives
        // 0.
        int32_t start, want, end;
    } cases[] = {
        {"-12a", 0, -12, 3},
        {"-12a", 4, int32_t(0x80000000u), 4}, // at the length: nothing moves
        {"-12a", -1, int32_t(0x80000000u), -1},
        {"+7", 0, 7, 2},
        {"x5", 0, 0, 0},
        {"x5", 1, 5, 2},
        {"-", 0, 0, 1},
        {"4294967297", 0, 1, 10}, // wraps like 32-bit arithmetic
    };
    for (auto& c : cases) {
        int32_t pos = c.start;
        EXPECT_EQ(String(c.text).ParseInt(pos), c.want) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
    int32_t pos = 0;
    EXPECT_EQ(String(u"-34x").ParseIntW(pos), -34);
    EXPECT_EQ(pos, 3);
    pos = 0;
    EXPECT_EQ(String("12345678901x").ParseInt64(pos), 12345678901LL);
    EXPECT_EQ(pos, 11);
    pos = 0;
    // With no digit at the position the result is 0 and the position stays. Only a start outside
    // the text gives -1, as the next check shows.
    EXPECT_EQ(String("-5").ParseInt64(pos), 0); // no sign in the 64-bit form
    EXPECT_EQ(pos, 0);
    pos = 2;
    EXPECT_EQ(String("-5").ParseInt64(pos), -1);
    EXPECT_EQ(pos, 2);
    pos = 0;
    // Both letter cases count as digits, and the semicolon ends the number at position 3.
    EXPECT_EQ(String("1aF;").ParseHex(pos), 0x1AFu);
    EXPECT_EQ(pos, 3);
}

TEST(CoreString, HashIsTheSharedByteSum) {
    // With no bytes and length 0 nothing is added, so the start value itself comes out.
    EXPECT_EQ(String().Hash(), 0x79E2BC9Du);
    EXPECT_EQ(String("").Hash(), 0x79E2BC9Du);
    // One word 0x64636261 ("abcd"), then the signed bytes 0xFF (-1) and 'e', then length 6.
    uint32_t want = 0x79E2BC9Du + 0x64636261u + uint32_t(-1) + uint32_t('e') + 6u;
    // The literal is split because \xff followed by e would be read as one longer hex escape. The
    // byte 0xFF is added as -1, so treating the tail as unsigned would change the hash.
    EXPECT_EQ(String::FromBytes("abcd\xff"
                                "e",
                                6)
                  .Hash(),
              want);
}
