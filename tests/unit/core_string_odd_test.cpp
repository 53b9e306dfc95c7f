// Strings of an odd byte length (raw bytes, damaged package text) seen through
// the UTF-16 operations: len/2 whole units, never half a unit past the end.
// Run under AddressSanitizer, so a read past the buffer fails the test.
#include <gtest/gtest.h>

#include <string>

#include "core/stream.h"
#include "core/string.h"
#include "test_strings.h"

using vd::String;

namespace {

// "De" and a dangling "m": five bytes, two whole units.
String OddDe() {
    return String::FromBytes("D\0e\0m", 5);
}

// What a NUL-terminated UTF-16 reader (a system call) sees.
std::u16string Terminated(const char16_t* p) {
    std::u16string out;
    while (*p)
        out += *p++;
    return out;
}

// Hands out its bytes a few at a time, so units and terminators straddle reads.
class TrickleReader : public vd::MemoryReader {
  public:
    TrickleReader(const std::string& bytes, int32_t piece)
        : MemoryReader(bytes.data(), int32_t(bytes.size())), piece_(piece) {}
    int32_t ReadSome(void* dst, int32_t max) override {
        return MemoryReader::ReadSome(dst, max < piece_ ? max : piece_);
    }

  private:
    int32_t piece_;
};

} // namespace

TEST(CoreStringOdd, TerminatedUtf16ReadStopsInsideTheBuffer) {
    // Every way a string gets an odd length, each with an exact-size buffer
    // (the tightest case) and with slack.
    String grown;
    grown.SetLength(3);
    String edited = String::FromBytes("a\0b\0c\0", 6);
    edited.Delete(5, 1);
    String sub = String::FromBytes("xyz", 3).Sub(0, 3);
    for (const String* s : {&grown, &edited, &sub}) {
        ASSERT_EQ(s->Length() % 2, 1);
        std::u16string seen = Terminated(s->WStr());
        EXPECT_LE(seen.size(), size_t(s->LengthW()) + 1);
        // Measuring such a string as wide text stays inside it, too.
        EXPECT_LE(String(s->WStr()).LengthW(), s->LengthW() + 1);
    }
    for (int32_t len = 1; len < 80; len += 2) {
        String s = String::FromBytes(std::string(size_t(len), 'q').data(), len);
        ASSERT_EQ(s.Capacity(), len + 2) << "assignment stays exact";
        EXPECT_EQ(Terminated(s.WStr()).size(), size_t(len / 2 + 1)) << len;
        s.SetLength(len + 2); // slack, then back to odd
        s.SetLength(len);
        EXPECT_EQ(Terminated(s.WStr()).size(), size_t(len / 2 + 1)) << len;
    }
}

TEST(CoreStringOdd, ReadingOperationsSeeWholeUnitsOnly) {
    const String s = OddDe();
    EXPECT_EQ(s.LengthW(), 2);
    EXPECT_EQ(s.GetW(2), 0);
    EXPECT_EQ(s.FindCharW(u'm'), -1);
    EXPECT_EQ(s.FindLastCharW(u'm'), -1);
    EXPECT_EQ(s.FindW(u"em"), -1);
    EXPECT_EQ(s.FindLastW(u"m"), -1);
    EXPECT_EQ(s.FindAnyW(u"m"), -1);
    EXPECT_EQ(s.FindLastAnyW(u"m"), -1);
    EXPECT_TRUE(s.EndsWithW(u"e"));
    EXPECT_FALSE(s.EndsWithW(u"m"));
    EXPECT_EQ(s.CompareNoCaseW(u"de"), 0);
    EXPECT_EQ(U16(s.SubW(1)), u"e");

    String digits = String::FromBytes("1\0002", 3);
    int32_t pos = 0;
    EXPECT_EQ(digits.ParseIntW(pos), 1);
    EXPECT_EQ(pos, 1) << "the odd byte is no digit";

    String cased = String::FromBytes("a\0b", 3);
    cased.ToUpperW();
    EXPECT_EQ(std::string(cased.CStr(), 3), std::string("A\0b", 3)) << "the odd byte is no letter";
}

TEST(CoreStringOdd, WideEditsLeaveAnEvenLength) {
    // The dangling byte is not text: wide edits drop it, so the text they add
    // lands on a unit boundary instead of one byte off.
    struct Case {
        const char* name;
        void (*edit)(String&);
        std::u16string expected;
    } cases[] = {
        {"AppendW", [](String& s) { s.AppendW(u"!"); }, u"De!"},
        {"AppendCharW", [](String& s) { s.AppendCharW(u'\\'); }, u"De\\"},
        {"ConcatW", [](String& s) { s.ConcatW(u"x", u"y", nullptr); }, u"Dexy"},
        {"AppendFormatW", [](String& s) { s.AppendFormatW(u"%d", 7); }, u"De7"},
        {"AppendIntW", [](String& s) { s.AppendIntW(42); }, u"De42"},
        {"AppendFormatW long",
         [](String& s) { s.AppendFormatW(u"%s", std::u16string(300, u'z').c_str()); },
         u"De" + std::u16string(300, u'z')},
        {"InsertW at the end", [](String& s) { s.InsertW(2, u"X"); }, u"DeX"},
        {"InsertW past the end", [](String& s) { s.InsertW(9, u"X"); }, u"DeX"},
        {"InsertW inside", [](String& s) { s.InsertW(1, u"X"); }, u"DXe"},
        {"DeleteW", [](String& s) { s.DeleteW(0, 1); }, u"e"},
        {"TrimW", [](String& s) { s.TrimW(u"D"); }, u"e"},
        {"TrimRightW nothing to trim", [](String& s) { s.TrimRightW(); }, u"De"},
        {"TrimUnquoteW", [](String& s) { s.TrimUnquoteW(); }, u"De"},
        {"CutAtAnyW", [](String& s) { s.CutAtAnyW(u"e"); }, u"D"},
        {"CutAtAnyW no cut", [](String& s) { s.CutAtAnyW(u"q"); }, u"De"},
        {"ReplaceAllW", [](String& s) { s.ReplaceAllW(u"e", u"ee"); }, u"Dee"},
        {"ReplaceAllW no match", [](String& s) { s.ReplaceAllW(u"q", u"r"); }, u"De"},
    };
    for (const Case& c : cases) {
        String s = OddDe();
        c.edit(s);
        EXPECT_EQ(s.Length() % 2, 0) << c.name;
        EXPECT_EQ(U16(s), c.expected) << c.name;
        EXPECT_EQ(Terminated(s.WStr()), c.expected) << c.name;
    }
    String one = String::FromBytes("m", 1);
    one.AppendCharW(u'x');
    EXPECT_EQ(U16(one), u"x") << "a lone odd byte is no unit either";
    String concat = OddDe();
    concat.ConcatW(u"x", nullptr);
    EXPECT_EQ(concat.Capacity(), 6 + 1024) << "the concatenation still reserves its slack";
    String self = OddDe();
    self.AppendW(self.WStr(), self.LengthW());
    EXPECT_EQ(U16(self), u"DeDe") << "appending its own units";
}

TEST(CoreStringOdd, StreamReadsWholeUnitsAcrossPieces) {
    auto wide = [](const std::u16string& s) {
        return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    };
    const std::u16string longText(600, u'\u0101'); // more than one 1024-byte chunk
    struct Case {
        std::string bytes;
        std::u16string first;
        int32_t after;
    } cases[] = {
        {wide(u"ab") + std::string("\0\0", 2) + "z", u"ab", 6},
        // Zero bytes at odd offsets are halves of two units, not a terminator.
        {std::string("A\0\0B\0\0", 6), u"A\u4200", 6},
        {wide(u"abc") + "q", u"abc", 6}, // the dangling byte stays unread
        {wide(longText) + std::string("\0\0", 2), longText, 1202},
        {wide(longText) + "q", longText, 1200},
    };
    for (int32_t piece : {1, 3, 5, 1023}) {
        for (const Case& c : cases) {
            TrickleReader r(c.bytes, piece);
            String out;
            ASSERT_TRUE(r.ReadWString(out));
            EXPECT_EQ(out.Length() % 2, 0);
            EXPECT_EQ(U16(out), c.first) << "piece " << piece;
            EXPECT_EQ(r.Tell(), c.after) << "piece " << piece;
        }
    }
}
