// The memory reader, the Reader defaults (through a reader that only has the
// primitives, as a file does), the String sink and the stream byte-order mark.
#include <gtest/gtest.h>

#include <string>

#include "core/stream.h"
#include "test_strings.h"

using vd::MemoryReader;
using vd::String;

namespace {

// Only the primitives, so the base class's defaults are what is exercised.
class PlainReader : public vd::Reader {
  public:
    explicit PlainReader(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Read(void* dst, int32_t n) override { return inner_.Read(dst, n); }
    int32_t ReadSome(void* dst, int32_t max) override {
        reads_++;
        return inner_.ReadSome(dst, max);
    }
    int32_t Tell() override { return inner_.Tell(); }
    bool SeekTo(int32_t pos) override { return inner_.SeekTo(pos); }
    bool SeekFromEnd(int32_t delta) override { return inner_.SeekFromEnd(delta); }
    bool InRange() override { return inner_.InRange(); }
    int reads_ = 0;

  private:
    std::string bytes_;
    // inner_ points into bytes_, so it has to stay declared after it. Members are initialised in
    // declaration order, and bytes_.data() must already be this object's own storage when inner_
    // is built.
    MemoryReader inner_{bytes_.data(), int32_t(bytes_.size())};
};

} // namespace

// Runs in order on one four-byte reader, so most checks depend on the position the previous ones
// left behind.
TEST(CoreStream, MemoryReaderEdges) {
    const uint8_t data[4] = {1, 2, 3, 4};
    MemoryReader r(data, 4);
    // The delta is added to the length: 4 + -1 gives position 3.
    EXPECT_TRUE(r.SeekFromEnd(-1));
    EXPECT_EQ(r.Tell(), 3);
    EXPECT_EQ(r.PeekByte(), 4);
    EXPECT_TRUE(r.InRange());
    // The length itself is a legal position, but it is not in range because no byte is left there.
    EXPECT_TRUE(r.SeekFromEnd(0));
    EXPECT_FALSE(r.InRange());
    // 4 + 1 is past the end and 4 - 5 is before the start. Both are refused, as are the two
    // absolute seeks below.
    EXPECT_FALSE(r.SeekFromEnd(1));
    EXPECT_FALSE(r.SeekFromEnd(-5));
    EXPECT_FALSE(r.SeekTo(5));
    EXPECT_FALSE(r.SeekTo(-1));

    ASSERT_TRUE(r.SeekTo(2));
    uint8_t dst[8];
    // The filler shows that the zeros expected below were written by Read and were not there
    // before.
    memset(dst, 0xEE, sizeof dst);
    // A short read fails, yet it delivers the two bytes left, zeroes the other six and moves to
    // the end.
    EXPECT_FALSE(r.Read(dst, 8));
    const uint8_t want[8] = {3, 4, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(dst, want, 8), 0);
    EXPECT_EQ(r.Tell(), 4);

    r.SeekTo(0);
    EXPECT_TRUE(r.Read(dst, 0));
    EXPECT_FALSE(r.Read(dst, -1));
    EXPECT_FALSE(r.Read(nullptr, 1));
    // ReadSome reports a count where Read reports success. From position 0 the three calls after
    // this one return 3, then 1, then 0 at the end.
    EXPECT_EQ(r.ReadSome(nullptr, 3), 0);
    EXPECT_EQ(r.ReadSome(dst, 3), 3);
    EXPECT_EQ(r.ReadSome(dst, 3), 1);
    EXPECT_EQ(r.ReadSome(dst, 3), 0);
    EXPECT_EQ(r.PrevByte(), 4);
    // Looking back does not move the position, so this still sees the last two bytes, 3 and 4, low
    // byte first.
    EXPECT_EQ(r.PrevU16(), 0x0403);
    EXPECT_EQ(r.PeekByte(), 0);
    EXPECT_EQ(r.PeekU16(), 0);
    r.SeekTo(3);
    // A recognisable value proves that a failed peek leaves the caller's variable alone.
    uint16_t u = 0xBEEF;
    EXPECT_FALSE(r.PeekU16Into(&u)); // one byte left is not a unit
    EXPECT_EQ(u, 0xBEEF);
    r.SeekTo(0);
    EXPECT_EQ(r.PrevByte(), 0);
    EXPECT_TRUE(r.Skip(2));
    // 2 + 3 would be past the length of 4, so the skip is refused and the position stays at 2.
    EXPECT_FALSE(r.Skip(3));
    EXPECT_EQ(r.Tell(), 2);
    EXPECT_TRUE(r.PeekU16Into(&u));
    EXPECT_EQ(u, 0x0403);
}

TEST(CoreStream, DefaultPeeksAndPrevsLeaveThePosition) {
    PlainReader r(std::string("\x01\x02\x03", 3));
    uint8_t b = 0;
    uint16_t u = 0;
    EXPECT_TRUE(r.PeekByteInto(&b));
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(r.PeekU16Into(&u));
    EXPECT_EQ(u, 0x0201);
    EXPECT_EQ(r.Tell(), 0);
    // At position 0 there is nothing before the reader, and the answer is zero instead of an
    // error.
    EXPECT_EQ(r.PrevByte(), 0);
    r.SeekTo(3);
    // The bytes at 1 and 2 make the unit. The position is still 3 afterwards, which the Tell below
    // confirms.
    EXPECT_EQ(r.PrevU16(), 0x0302);
    EXPECT_EQ(r.PeekByte(), 0);
    EXPECT_FALSE(r.PeekU16Into(&u));
    EXPECT_EQ(r.Tell(), 3);
    // A negative skip walks back: 3 - 3 reaches the start, and one more step is refused.
    EXPECT_TRUE(r.Skip(-3));
    EXPECT_FALSE(r.Skip(-1));
}

TEST(CoreStream, ReadCStringChunksAndPutsBack) {
    struct Case {
        std::string bytes;
        bool ok;
        std::string first;
        // Position expected after the read. It counts the terminator where there is one: 600
        // characters and a zero end at 601, although reading in chunks has gone further by then.
        int32_t after;
    } cases[] = {
        {std::string("abc\0def\0", 8), true, "abc", 4},
        {std::string(600, 'x') + std::string("\0tail", 5), true, std::string(600, 'x'), 601},
        {std::string(1024, 'y'), true, std::string(1024, 'y'), 1024}, // no zero: all kept
        {std::string("\0", 1), true, "", 1},
        {"", false, "", 0},
    };
    for (auto& c : cases) {
        PlainReader r(c.bytes);
        // Old content must be gone even when the read fails, as the last case with no input
        // checks.
        String out("stale");
        EXPECT_EQ(r.ReadCString(out), c.ok);
        EXPECT_EQ(BytesOf(out), c.first);
        EXPECT_EQ(r.Tell(), c.after);
    }
    PlainReader two(std::string("one\0two\0", 8));
    String s;
    two.ReadCString(s);
    // The second call starts just behind the first terminator and replaces the text instead of
    // adding to it. That uses up the eight bytes, so a third call fails.
    two.ReadCString(s);
    EXPECT_EQ(BytesOf(s), "two");
    EXPECT_FALSE(two.ReadCString(s));
}

TEST(CoreStream, ReadWStringChunksAndPutsBack) {
    // Gives the raw bytes of the units in the host's byte order, without a terminator. The cases
    // add their own.
    auto wide = [](const std::u16string& s) {
        return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    };
    std::u16string longText(700, u'\u00e9'); // 1400 bytes: spans two chunks
    struct Case {
        std::string bytes;
        bool ok;
        std::u16string first;
        // Counted in bytes, not units: "ab" takes four and its zero unit two, hence 6.
        int32_t after;
    } cases[] = {
        {wide(u"ab") + std::string("\0\0", 2) + wide(u"c"), true, u"ab", 6},
        {wide(longText) + std::string("\0\0", 2) + wide(u"z"), true, longText, 1402},
        // A zero byte that is half of a unit does not end the text.
        {wide(u"\u0100\u0041") + std::string("\0\0", 2), true, u"\u0100\u0041", 6},
        {wide(u"xy") + "\x07", true, u"xy", 4}, // a dangling byte stays unread
        {"", false, u"", 0},
    };
    for (auto& c : cases) {
        PlainReader r(c.bytes);
        String out;
        EXPECT_EQ(r.ReadWString(out), c.ok);
        EXPECT_EQ(std::u16string(out.WStr(), size_t(out.LengthW())), c.first);
        EXPECT_EQ(r.Tell(), c.after);
    }
}

TEST(CoreStream, StringWriterAppends) {
    String target("x");
    vd::StringWriter w(target);
    // The writer adds to what the string already holds, so the "x" stays in front.
    EXPECT_TRUE(w.Write("ab", 2));
    // A null source is fine as long as nothing is to be copied. The two failing calls below must
    // leave the target unchanged.
    EXPECT_TRUE(w.Write(nullptr, 0));
    EXPECT_FALSE(w.Write(nullptr, 1));
    EXPECT_FALSE(w.Write("ab", -1));
    EXPECT_EQ(BytesOf(target), "xab");
}

TEST(CoreStream, ByteOrderMarkOfAStream) {
    using M = vd::ByteOrderMark;
    struct Case {
        std::string bytes;
        M mark;
        // A recognised mark is consumed, so reading goes on with the text. Without one the
        // position returns to 0, even when two of the three UTF-8 mark bytes matched.
        int32_t after;
    } cases[] = {
        {"\xef\xbb\xbfhi", M::Utf8, 3}, {"\xff\xfeh", M::Utf16LE, 2}, {"\xfe\xff", M::Utf16BE, 2},
        {"\xef\xbbx", M::Ansi, 0},      {"ab", M::Ansi, 0},           {"", M::Ansi, 0},
    };
    for (auto& c : cases) {
        PlainReader r(c.bytes);
        EXPECT_EQ(vd::DetectByteOrderMark(r), c.mark) << c.bytes;
        EXPECT_EQ(r.Tell(), c.after) << c.bytes;
    }
}
