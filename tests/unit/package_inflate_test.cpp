// The engine's own inflate against zlib's: the same bytes for good streams of
// every kind of block, and for damaged ones (truncated, bits flipped, bytes
// replaced) the same short output that zlib gives, fed as the engine once fed
// it (16 KB input pieces, 16 KB output windows, the output limit probed).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "package/block_buffer.h"
#include "package/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's output for a stream, and whether it fits in limit bytes.
struct Reference {
    Bytes out;
    bool ok;
};

Reference ZlibInflate(const Bytes& in, size_t limit) {
    constexpr size_t kPiece = 16384;
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    Reference r{{}, true};
    for (size_t at = 0; at < in.size() && r.ok; at += kPiece) {
        z.next_in = const_cast<Bytef*>(in.data() + at);
        z.avail_in = uInt(std::min(kPiece, in.size() - at));
        int result;
        do {
            const size_t room = std::min(kPiece, limit - r.out.size());
            uint8_t probe;
            std::vector<uint8_t> window(room ? room : 1);
            z.next_out = room ? window.data() : &probe;
            z.avail_out = room ? uInt(room) : 1;
            result = inflate(&z, Z_NO_FLUSH);
            if (!room) {
                r.ok = z.avail_out == 1;
                break;
            }
            r.out.insert(r.out.end(), window.begin(), window.begin() + (room - z.avail_out));
            if (z.avail_out != 0) break;
        } while (result == Z_OK);
    }
    inflateEnd(&z);
    return r;
}

Bytes Compress(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Checks both entry points against zlib for one stream and limit.
void ExpectSameAsZlib(const Bytes& in, int32_t limit, const std::string& what) {
    const Reference want = ZlibInflate(in, size_t(limit));
    vd::String s = vd::String::FromBytes(in.data(), int32_t(in.size()));
    const bool ok = vd::Inflate(s, limit);
    ASSERT_EQ(ok, want.ok) << what;
    if (ok) ASSERT_EQ(Bytes(s.Bytes(), s.Bytes() + s.Length()), want.out) << what;

    vd::BlockBuffer buffer;
    int32_t used = -1;
    ASSERT_EQ(vd::InflateInto(in.data(), int32_t(in.size()), buffer, &used, limit), want.ok)
        << what;
    if (want.ok) ASSERT_EQ(Bytes(buffer.Bytes(), buffer.Bytes() + used), want.out) << what;
}

// Text with repeats near and far, bytes of every value, long runs.
Bytes Sample(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    const std::string words[] = {"install ", "the ", "program ", "files\r\n", "Uninstall.DAT "};
    while (b.size() < n) {
        switch (rng() % 4) {
        case 0:
            for (char c : words[rng() % 5]) b.push_back(uint8_t(c));
            break;
        case 1:
            b.push_back(uint8_t(rng()));
            break;
        case 2:
            b.insert(b.end(), rng() % 300, uint8_t(rng()));
            break;
        default:
            if (b.size() > 10) {
                const size_t back = 1 + rng() % std::min<size_t>(b.size(), 40000);
                const size_t len = rng() % 400;
                for (size_t i = 0; i < len; ++i) b.push_back(b[b.size() - back]);
            }
        }
    }
    b.resize(n);
    return b;
}

struct Stream {
    const char* name;
    Bytes data;
    int level;
    int strategy;
};

std::vector<Stream> Streams() {
    Bytes noise(70000);
    std::mt19937 rng(7);
    for (auto& c : noise) c = uint8_t(rng());
    return {
        {"empty", {}, 9, Z_DEFAULT_STRATEGY},
        {"one byte", {'x'}, 6, Z_DEFAULT_STRATEGY},
        {"text, dynamic codes", Sample(100000, 1), 9, Z_DEFAULT_STRATEGY},
        {"text, fixed codes", Sample(50000, 2), 6, Z_FIXED},
        {"text, fast level", Sample(60000, 3), 1, Z_DEFAULT_STRATEGY},
        {"literals only", Sample(40000, 4), 6, Z_HUFFMAN_ONLY},
        {"runs", Sample(40000, 5), 6, Z_RLE},
        {"stored blocks", Sample(90000, 6), 0, Z_DEFAULT_STRATEGY},
        {"noise, stored by deflate", noise, 9, Z_DEFAULT_STRATEGY},
        {"zeros", Bytes(300000, 0), 9, Z_DEFAULT_STRATEGY},
    };
}

TEST(InflateAsZlib, GoodStreamsAndLimits) {
    for (const Stream& s : Streams()) {
        const Bytes z = Compress(s.data, s.level, s.strategy);
        ExpectSameAsZlib(z, 1 << 24, s.name);
        const int32_t size = int32_t(s.data.size());
        for (int32_t limit : {0, size - 1, size, size + 1})
            if (limit >= 0) ExpectSameAsZlib(z, limit, std::string(s.name) + " at a limit");
    }
}

TEST(InflateAsZlib, DamagedStreamsGiveZlibsShortOutput) {
    std::mt19937 rng(11);
    for (const Stream& s : Streams()) {
        Bytes data = s.data;
        data.resize(std::min<size_t>(data.size(), 6000)); // small: many damages each
        const Bytes z = Compress(data, s.level, s.strategy);
        for (size_t cut = 0; cut < z.size(); cut += 1 + cut / 8)
            ExpectSameAsZlib(Bytes(z.begin(), z.begin() + cut), 1 << 20,
                             std::string(s.name) + " cut at " + std::to_string(cut));
        for (int i = 0; i < 400 && !z.empty(); ++i) {
            Bytes bad = z;
            const size_t at = rng() % bad.size();
            if (i % 2) bad[at] ^= uint8_t(1 << (rng() % 8));
            else bad[at] = uint8_t(rng());
            ExpectSameAsZlib(bad, 1 << 20, std::string(s.name) + " damaged at " +
                                               std::to_string(at));
        }
    }
}

TEST(InflateAsZlib, HandMadeStreams) {
    // Hand-made headers and blocks: what the builder never writes, zlib's answer still holds.
    const std::vector<Bytes> cases = {
        {0x78},                                          // header cut short
        {0x78, 0x9D, 0x03, 0x00},                        // header check fails
        {0x79, 0xDA, 0x03, 0x00},                        // not method 8 (check is off too)
        {0x88, 0x98, 0x03, 0x00},                        // a 64 KB window
        {0x78, 0xBB, 0, 0, 0, 0, 0x03, 0x00},            // a preset dictionary
        {0x08, 0x1D, 0x4B, 0x04, 0x00},                  // a 256-byte window
        {0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}, // stored, last
        {0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'}, // stored lengths disagree
        {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'},      // stored, cut short
        {0x78, 0x01, 0x07},                              // block type 3
        // a fixed block: "a" then a match at distance 2 before any second byte
        {0x78, 0x01, 0x4B, 0x04, 0x22, 0x00},
        {0x78, 0x01, 0x00, 0x01, 0x00, 0xFE, 0xFF, 'z', 0x03, 0x00}, // two blocks
    };
    for (size_t i = 0; i < cases.size(); ++i)
        for (int32_t limit : {0, 2, 100})
            ExpectSameAsZlib(cases[i], limit, "case " + std::to_string(i));
    // Every two-byte header with a fixed empty block after it.
    for (int cmf = 0; cmf < 256; ++cmf)
        for (int flg = 0; flg < 256; ++flg)
            if ((cmf * 256 + flg) % 31 == 0)
                ExpectSameAsZlib({uint8_t(cmf), uint8_t(flg), 0x4B, 0x04, 0x00}, 100,
                                 "header " + std::to_string(cmf) + "," + std::to_string(flg));
}

// Bits in deflate's order: each value lowest bit first; codes highest bit first.
struct BitWriter {
    Bytes bytes{0x78, 0x01};
    int used = 8;
    void Put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i, ++used) {
            if (used == 8) bytes.push_back(0), used = 0;
            bytes.back() |= uint8_t(((value >> i) & 1) << used);
        }
    }
    void Code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) Put(code >> i, 1);
    }
};

// A last dynamic block of "aaa": literal 'a' and the end each with a one-bit
// code, one distance code of one bit. The code-length code gives 0 and 1 one
// bit each, and 16 a code when `repeatFirst` makes the first length a repeat.
Bytes DynamicBlock(int hlit, int hdist, bool repeatFirst) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(uint32_t(hlit), 5);
    w.Put(uint32_t(hdist), 5);
    w.Put(14, 4); // 18 code-length lengths, the last of them for symbol 1
    // Lengths in the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 0 gets 1
    // bit, 1 and 16 two ('0', '10', '11') or 0 and 1 one bit ('0', '1').
    for (int i = 0; i < 18; ++i)
        w.Put(i == 3 ? 1 : i == 17 ? (repeatFirst ? 2 : 1) : i == 0 && repeatFirst ? 2 : 0, 3);
    const int nlen = hlit + 257, ndist = hdist + 1;
    if (repeatFirst) w.Code(3, 2), w.Put(0, 2); // 16 with nothing before it
    for (int i = repeatFirst ? 3 : 0; i < nlen + ndist; ++i) {
        const bool one = i == 'a' || i == 256 || i == nlen;
        if (repeatFirst) one ? w.Code(2, 2) : w.Code(0, 1);
        else w.Code(one ? 1 : 0, 1);
    }
    for (int i = 0; i < 3; ++i) w.Code(0, 1); // 'a'
    w.Code(1, 1);                             // the end
    return w.bytes;
}

TEST(InflateAsZlib, DynamicBlockHeaderBounds) {
    const struct {
        int hlit, hdist;
        bool repeatFirst;
        bool decodes;
    } cases[] = {
        {0, 0, false, true},   {29, 29, false, true}, {30, 0, false, false},
        {31, 0, false, false}, {0, 30, false, false}, {0, 31, false, false},
        {0, 0, true, false},
    };
    for (const auto& c : cases) {
        const std::string what = "hlit " + std::to_string(c.hlit) + " hdist " +
                                 std::to_string(c.hdist) + (c.repeatFirst ? " repeat" : "");
        const Bytes b = DynamicBlock(c.hlit, c.hdist, c.repeatFirst);
        const Bytes want = c.decodes ? Bytes{'a', 'a', 'a'} : Bytes{};
        ASSERT_EQ(ZlibInflate(b, 100).out, want) << what;
        ExpectSameAsZlib(b, 100, what);
    }
}

TEST(InflateAsZlib, RandomDynamicHeaders) {
    // Random bits after a dynamic block's first bits: bad code-length codes,
    // repeats, incomplete and over-subscribed sets, each where zlib stops.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        Bytes b = {0x78, 0x01};
        const int n = 3 + int(rng() % 60);
        for (int k = 0; k < n; ++k) b.push_back(uint8_t(rng()));
        b[2] = uint8_t((b[2] & ~7) | 0x05); // last, dynamic
        ExpectSameAsZlib(b, 1 << 16, "random dynamic block " + std::to_string(i));
    }
}

} // namespace
