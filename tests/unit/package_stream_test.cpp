// The string encodings of the settings stream and reads past its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "package/inflate.h"
#include "package/package_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Callers pass braced lists that are gone at the end of the statement, while the stream is read
// after it, so these tests rely on the String holding its own bytes.
vd::PackageStream StreamOf(const Bytes& b) {
    return vd::PackageStream(vd::String::FromBytes(b.data(), int32_t(b.size())));
}

// payload is a count of 'x' bytes put after the prefix: With({0x05}, 5) gives six bytes.
Bytes With(Bytes prefix, size_t payload) {
    prefix.resize(prefix.size() + payload, 'x');
    return prefix;
}

// A first byte below 0xFF is the length itself. 0xFF leads to a 16-bit little-endian length, so
// 0x10 0x01 gives 0x0110 = 272, and 0xFF 0xFF leads to a 32-bit one. The prefix ending in 0x3F
// reads as 0x3FFFFFFF, just under the 0x40000000 limit, so that row has to fail on its absent
// payload and not on the limit.
TEST(PackageStream, VarStringPrefixes) {
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        int32_t length;
    } cases[] = {
        {"empty", {0x00}, true, 0},
        {"one byte", With({0x05}, 5), true, 5},
        {"254", With({0xFE}, 254), true, 254},
        {"0xFF 0x10 0x01 announces 272", With({0xFF, 0x10, 0x01}, 272), true, 272},
        {"0xFF 0xFF and four bytes announce 65,536",
         With({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, 65536), true, 65536},
        {"above 0x40000000 fails", With({0xFF, 0xFF, 0x01, 0x00, 0x00, 0x40}, 8), false, 0},
        {"shorter than announced", With({0x09}, 4), false, 0},
        {"4 GB claimed by a tiny stream", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F}, false, 0},
        {"nothing left", {}, true, 0}, // the zero fill reads as length 0
    };
    for (const Case& c : cases) {
        vd::PackageStream in = StreamOf(c.data);
        // Starts non-empty, so the length check also shows that a failed read clears the output.
        vd::String out = vd::String("stale");
        EXPECT_EQ(in.ReadVarString(out), c.ok) << c.name;
        EXPECT_EQ(out.Length(), c.length) << c.name;
        // The end position is checked only for a failing one-byte length, here nine bytes
        // announced and four present; the 0xFF forms are left out.
        if (!c.ok && c.data.size() > 1 && c.data[0] != 0xFF)
            EXPECT_EQ(in.Remaining(), 0) << c.name << ": a short read ends at the end";
    }
}

TEST(PackageStream, CountedStrings) {
    // One stream serves all three reads, so each has to stop right behind its own text for the
    // next count to be found. The counts take one, two and four bytes, low byte first; 0xFE 0xFF
    // 0xFF 0xFF is -2 as a signed number.
    vd::PackageStream in =
        StreamOf({2, 'a', 'b', 3, 0, 'c', 'd', 'e', 0xFE, 0xFF, 0xFF, 0xFF, 'z'});
    vd::String s;
    EXPECT_TRUE(in.ReadString8(s));
    EXPECT_TRUE(s.Equals("ab"));
    EXPECT_TRUE(in.ReadString16(s));
    EXPECT_TRUE(s.Equals("cde"));
    EXPECT_FALSE(in.ReadString32(s)) << "a negative length";
    EXPECT_TRUE(s.IsEmpty());
}

// The end of the stream stands in for an absent terminator, but a read that starts at the end
// returns false. A wide read drops an odd last byte yet still consumes it: 'A', 0, 'B' gives one
// unit and leaves nothing.
TEST(PackageStream, TerminatedStrings) {
    struct Case {
        const char* name;
        Bytes data;
        bool wide, ok;
        Bytes value;
        int32_t left;
    } cases[] = {
        {"CString", {'a', 'b', 0, 'c'}, false, true, {'a', 'b'}, 1},
        {"CString without a terminator at the end", {'a', 'b'}, false, true, {'a', 'b'}, 0},
        {"CString with nothing left", {}, false, false, {}, 0},
        {"empty CString", {0, 'x'}, false, true, {}, 1},
        {"WString", {'A', 0, 'B', 0, 0, 0, 7}, true, true, {'A', 0, 'B', 0}, 1},
        // The zero unit is looked for at even offsets only.
        {"WString with an odd zero pair", {'A', 0, 0, 'B', 0, 0}, true, true, {'A', 0, 0, 'B'}, 0},
        {"WString without a terminator", {'A', 0, 'B'}, true, true, {'A', 0}, 0},
        {"WString with nothing left", {}, true, false, {}, 0},
    };
    for (const Case& c : cases) {
        vd::PackageStream in = StreamOf(c.data);
        vd::String out;
        EXPECT_EQ(c.wide ? in.ReadWString(out) : in.ReadCString(out), c.ok) << c.name;
        // Compared as raw bytes because the wide values contain zero bytes, at which a C string
        // comparison would stop.
        EXPECT_EQ(Bytes(out.Bytes(), out.Bytes() + out.Length()), c.value) << c.name;
        EXPECT_EQ(in.Remaining(), c.left) << c.name;
    }
}

TEST(PackageStream, ReadsPastTheEndGiveZeros) {
    vd::PackageStream in = StreamOf({0x11, 0x22, 0x33});
    // Three bytes for a four-byte read: the absent high byte becomes zero, giving 0x00332211.
    EXPECT_EQ(in.ReadU32(), 0x332211u);
    EXPECT_EQ(in.ReadU32(), 0u);
    EXPECT_EQ(in.ReadU8(), 0u);
    vd::String bytes;
    EXPECT_FALSE(in.ReadBytes(5, bytes));
    EXPECT_TRUE(bytes.IsEmpty());
    vd::PackageStream again = StreamOf({1, 2, 3});
    EXPECT_FALSE(again.ReadBytes(0x7FFFFFFF, bytes)) << "no allocation for what is not there";
    EXPECT_EQ(again.Remaining(), 0);
}

TEST(Inflate, DamagedDataGivesShortOutputNotFailure) {
    // zlib stream of "hello hello hello" (level 9).
    const Bytes good = {120, 218, 203, 72, 205, 201, 201, 87, 200, 64, 144, 0, 58, 46, 6, 125};
    vd::String buffer = vd::String::FromBytes(good.data(), int32_t(good.size()));
    ASSERT_TRUE(vd::Inflate(buffer, 1000));
    EXPECT_TRUE(buffer.Equals("hello hello hello"));

    Bytes damaged = good;
    // Byte 5 lies behind the two-byte zlib header, so the header stays valid and only the
    // compressed data is hit.
    damaged[5] ^= 0xFF;
    buffer = vd::String::FromBytes(damaged.data(), int32_t(damaged.size()));
    EXPECT_TRUE(vd::Inflate(buffer, 1000));
    EXPECT_FALSE(buffer.Equals("hello hello hello"));

    // Inflate replaces the buffer's content, so the packed bytes are loaded again. Their 17 bytes
    // of output exceed the limit of 10.
    buffer = vd::String::FromBytes(good.data(), int32_t(good.size()));
    EXPECT_FALSE(vd::Inflate(buffer, 10)) << "more than the limit cannot be stored";

    vd::String empty;
    EXPECT_TRUE(vd::Inflate(empty, 10));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Inflate, LargeOutputsAcrossManyWindows) {
    // 1 MiB of zeros deflates to about a kilobyte: many 16 KiB output windows
    // from few input pieces.
    Bytes zeros(1 << 20, 0);
    std::vector<uint8_t> packed(compressBound(uLong(zeros.size())));
    // In and out for compress2: the capacity goes in and the packed size comes back, which is why
    // the next String takes size and not packed.size().
    uLongf size = packed.size();
    ASSERT_EQ(compress2(packed.data(), &size, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    vd::String buffer = vd::String::FromBytes(packed.data(), int32_t(size));
    ASSERT_TRUE(vd::Inflate(buffer, 1 << 21));
    ASSERT_EQ(buffer.Length(), 1 << 20);
    EXPECT_EQ(Bytes(buffer.Bytes(), buffer.Bytes() + buffer.Length()), zeros);
}

} // namespace
