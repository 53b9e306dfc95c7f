// Data blocks: zlib streams the engine's inflate reads back, stored-block
// framing, the cipher, the worker pool's ordering and the cutting of records
// into blocks.

#include <gtest/gtest.h>
#include <zlib.h>

#include "builder_writer_fixture.h"
#include "compress.h"
#include "data_area.h"
#include "package/blowfish.h"
#include "package/checksum.h"

namespace vd::builder {
namespace {

std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> z, std::size_t expected) {
    // The 16 spare bytes let a stream that inflates to slightly too much show up as a wrong
    // length, and they keep the buffer from being empty when no data is expected.
    std::vector<std::uint8_t> out(expected + 16);
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    uLongf n = static_cast<uLongf>(out.size());
    int rc = uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(n);
    return out;
}

TEST(BuilderWriterBlocks, ZlibStreamsInflateToTheInput) {
    // A stored deflate piece holds at most 65535 bytes, so that size and one more test the split.
    // Level 0 always stores; at the other levels the compressor may still choose to store, as for
    // random data.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        int level;
    } cases[] = {
        {"empty, stored", {}, 0},
        {"empty, compressed", {}, 12},
        {"one byte", {0x42}, 12},
        {"exactly one stored piece", test::RandomBytes(65535), 0},
        {"one byte over a stored piece", test::RandomBytes(65536), 0},
        {"text", test::TextBytes(300000), 12},
        {"text, fast level", test::TextBytes(300000), 1},
        {"random, detected and stored", test::RandomBytes(300000), 12},
        {"text after random",
         [] {
             // Random bytes come first, so a compressor that judged the block by its start alone
             // would meet text afterwards. Here only the round trip matters, not the size.
             auto v = test::RandomBytes(100000);
             auto t = test::TextBytes(100000);
             v.insert(v.end(), t.begin(), t.end());
             return v;
         }(),
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockCompressor compressor(c.level);
        std::vector<std::uint8_t> z = {0xEE}; // appended after what is there
        compressor.Compress(c.data, z);
        ASSERT_EQ(z[0], 0xEE);
        EXPECT_EQ(Inflate(std::span(z).subspan(1), c.data.size()), c.data);
    }
}

TEST(BuilderWriterBlocks, IncompressibleDataCostsOnlyFraming) {
    auto random = test::RandomBytes(1 << 20);
    BlockCompressor compressor(12);
    std::vector<std::uint8_t> z;
    compressor.Compress(random, z);
    // zlib header and trailer, 5 bytes per 64 KiB piece.
    EXPECT_LE(z.size(), random.size() + 6 + 5 * 17);
    auto plain = test::TextBytes(1 << 20);
    // Compress appends, so without clearing the sizes of two runs would add up.
    z.clear();
    compressor.Compress(plain, z);
    EXPECT_LT(z.size(), plain.size() / 3);
    // A flat byte histogram with repeats in deflate's reach still compresses.
    auto run = test::RandomBytes(20000);
    std::vector<std::uint8_t> repeated;
    for (int i = 0; i < 50; ++i)
        repeated.insert(repeated.end(), run.begin(), run.end());
    z.clear();
    compressor.Compress(repeated, z);
    EXPECT_LT(z.size(), repeated.size() / 10);
    // Text among random data, away from where a sample would look, is found.
    auto mixed = test::RandomBytes(1 << 20, 3);
    auto text = test::TextBytes(40000, 3);
    std::copy(text.begin(), text.end(), mixed.begin() + 150000);
    z.clear();
    compressor.Compress(mixed, z);
    // The 40000 bytes of text must save at least half their size; storing the whole block would
    // save nothing and fail.
    EXPECT_LT(z.size(), mixed.size() - text.size() / 2);
}

TEST(BuilderWriterBlocks, StoredBlockFramingAndCipher) {
    auto decoded = test::TextBytes(5000);
    vd::Blowfish cipher;
    const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(cipher.SetKey(key, 8));
    struct Case {
        bool compress;
        bool encipher;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compress << c.encipher);
        BlockCompressor compressor(12);
        // A null cipher means the block is not enciphered.
        BlockCoding coding{c.compress, 12, c.encipher ? &cipher : nullptr};
        auto block = MakeStoredBlock(decoded, coding, compressor);
        // A block starts with the stored length and a checksum, four bytes each. The length does
        // not count these eight bytes.
        std::uint32_t size = test::Le32(block, 0);
        ASSERT_EQ(size + 8, block.size());
        // The checksum covers the bytes as stored, after compressing and enciphering, so it can be
        // checked without the key.
        EXPECT_EQ(test::Le32(block, 4), PackageChecksum(block.data() + 8, size));
        std::vector<std::uint8_t> stored(block.begin() + 8, block.end());
        if (c.encipher) {
            std::size_t plain = 0;
            // Undoes the steps in reverse: first decipher, in place on a copy, then inflate. The
            // plain length is handed back separately, and cutting to it removes whatever the
            // cipher added at the end.
            ASSERT_TRUE(DecipherBuffer(cipher, stored.data(), stored.size(), &plain));
            stored.resize(plain);
        }
        EXPECT_EQ(c.compress ? Inflate(stored, decoded.size()) : stored, decoded);
    }
}

TEST(BuilderWriterBlocks, PipelineKeepsSubmissionOrder) {
    BlockCoding coding{true, 6, nullptr};
    BlockPipeline pipeline(coding, 4);
    std::vector<std::vector<std::uint8_t>> inputs;
    // Every third input is 50000 random bytes; the others are text of 1000 to 81000 bytes,
    // depending on i % 5.
    for (std::uint32_t i = 0; i < 40; ++i) // mixed sizes so workers finish out of order
        inputs.push_back(i % 3 ? test::TextBytes(1000 + 20000 * (i % 5), i)
                               : test::RandomBytes(50000, i));
    // All 40 blocks are submitted before any is taken, so Submit must not wait for a reader even
    // with only four workers.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        pipeline.Submit(inputs[i], i);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // No block has the tag 99, so a tag that was never filled in shows up.
        std::uint64_t tag = 99;
        auto block = pipeline.TakeNext(&tag);
        EXPECT_EQ(tag, i);
        // Skips the length and the checksum in front of the zlib stream.
        EXPECT_EQ(Inflate(std::span(block).subspan(8), inputs[i].size()), inputs[i]);
    }
    EXPECT_EQ(pipeline.InFlight(), 0u);
}

// Records cut into blocks: the concatenation is the record stream, no block
// exceeds the size, and every length prefix lies inside one block.
TEST(BuilderWriterBlocks, RecordPrefixesNeverStraddleBlocks) {
    // Each record costs 4 bytes more than its number. In blocks of 16, a record of 10 ends at 14
    // and the next prefix does not fit into the 2 bytes left, so it must start a new block. In
    // blocks of 64, the records 60 and 56 leave exactly 4 bytes, just enough for the next prefix,
    // while its body goes into the following block.
    struct Case {
        std::size_t blockSize;
        std::vector<std::uint32_t> records;
    } cases[] = {
        {16, {12, 12, 12}},     // a record ending 1-3 bytes before the block end
        {16, {10, 0, 1, 2, 3}}, // short records, one empty
        {16, {100}},            // one record over many blocks
        {64, {60, 56, 1, 200, 3}},
        {20, {16, 16, 16, 16}}, // a record ending exactly at the block end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        RecordBlocker blocker(c.blockSize);
        std::vector<std::uint8_t> expected;
        std::vector<std::size_t> prefixAt;
        for (std::uint32_t i = 0; i < c.records.size(); ++i) {
            blocker.BeginRecord(c.records[i]);
            prefixAt.push_back(expected.size());
            // The blocker writes the prefix itself in BeginRecord; this is the expected copy, low
            // byte first.
            for (int k = 0; k < 4; ++k)
                expected.push_back(static_cast<std::uint8_t>(c.records[i] >> (8 * k)));
            auto body = test::RandomBytes(c.records[i], i);
            blocker.Append(body.data(), body.size());
            expected.insert(expected.end(), body.begin(), body.end());
        }
        // Ends the last block, which may be only partly filled; the comparison below needs its
        // bytes too.
        blocker.Finish();
        std::vector<std::uint8_t> joined;
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        while (blocker.HasBlock()) {
            auto b = blocker.TakeBlock();
            ASSERT_FALSE(b.empty());
            ASSERT_LE(b.size(), c.blockSize);
            // Start and end within the joined stream, the end not included, so prefix positions
            // can be compared directly.
            blocks.push_back({joined.size(), joined.size() + b.size()});
            joined.insert(joined.end(), b.begin(), b.end());
        }
        EXPECT_EQ(joined, expected);
        for (std::size_t at : prefixAt) {
            bool inside = false;
            for (auto [from, to] : blocks)
                inside |= at >= from && at + 4 <= to;
            EXPECT_TRUE(inside) << "prefix at " << at;
        }
    }
}

} // namespace
} // namespace vd::builder
