#include "compress.h"

#include <algorithm>
#include <cmath>
#include <new>

#ifdef VD_DEFLATE_WITH_ZLIB
#include "deflate_zlib.h"
#else
#include <libdeflate.h>
#endif

#include "package/blowfish.h"
#include "package/checksum.h"
#include "package_writer.h"

namespace vd::builder {
namespace {

// Order-0 entropy above this (bits per byte) in every 32 KiB stretch makes a
// block a candidate for storing; a fast trial then decides, so compressible
// data with a flat byte histogram (repeated random runs, say) is still
// compressed.
constexpr double kFlatEntropy = 7.9;
// The trial must save at least this share for compression to be worth it.
constexpr double kWorthwhile = 0.99;
// The length field of an uncompressed deflate block has 16 bits, so this is the most one can hold.
constexpr std::size_t kStoredPiece = 65535;
constexpr std::size_t kTrialPiece = 64u << 10;
constexpr std::size_t kTrialPieces = 4;
constexpr std::size_t kEntropyStretch = 32u << 10;

void PutLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bits per byte: 8 when all 256 values are equally common, 1 when two values share the input
// evenly. Unused values are skipped because log2(0) is minus infinity. The input must not be
// empty, as the result is divided by its size.
double Entropy(std::span<const std::uint8_t> in) {
    std::size_t counts[256] = {};
    for (std::uint8_t b : in)
        ++counts[b];
    double bits = 0, n = static_cast<double>(in.size());
    for (std::size_t c : counts)
        if (c) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / n);
    return bits / n;
}

// Whether every stretch of deflate's reach has a flat byte histogram: one
// stretch of text among random data is enough to make compression pay.
bool FlatEverywhere(std::span<const std::uint8_t> in) {
    // The last stretch may be short. One of 200 bytes reaches at most log2(200), about 7.6 bits,
    // so it doesn't count as flat and the block gets the full compression.
    for (std::size_t at = 0; at < in.size(); at += kEntropyStretch)
        if (Entropy(in.subspan(at, std::min(kEntropyStretch, in.size() - at))) < kFlatEntropy)
            return false;
    return true;
}

libdeflate_compressor* NewCompressor(int level) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) throw std::bad_alloc();
    return c;
}

} // namespace

// At level 0 both compressors stay null, so Compress() must test the level before anything touches
// them.
BlockCompressor::BlockCompressor(int level) : level_(std::clamp(level, 0, kMaxCompressionLevel)) {
    if (level_ > 0) {
        best_ = NewCompressor(level_);
        fast_ = NewCompressor(1);
    }
}

BlockCompressor::~BlockCompressor() {
    if (best_) libdeflate_free_compressor(best_);
    if (fast_) libdeflate_free_compressor(fast_);
}

bool BlockCompressor::LooksIncompressible(std::span<const std::uint8_t> in) {
    if (in.size() < 4096 || !FlatEverywhere(in)) return false;
    // A fast trial on pieces spread over the block; a piece as long as deflate's
    // reach (32 KiB) and more sees every repeat the real compression could use.
    const std::size_t piece = std::min(kTrialPiece, in.size());
    const std::size_t pieces = std::min(kTrialPieces, in.size() / piece);
    // Spreads the pieces so that the first starts the block and the last ends it. For 1 MiB there
    // are 4 pieces of 65536 bytes with a stride of 327680, the last running from 983040 to
    // 1048576. A block under 128 KiB gets one piece at its start.
    const std::size_t stride = pieces > 1 ? (in.size() - piece) / (pieces - 1) : 0;
    std::vector<std::uint8_t> trial(libdeflate_zlib_compress_bound(fast_, piece));
    std::size_t packed = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        std::size_t n = libdeflate_zlib_compress(fast_, in.data() + i * stride, piece, trial.data(),
                                                 trial.size());
        // libdeflate returns 0 when the output doesn't fit; the piece then counts as not shrinking
        // at all.
        packed += n ? n : piece;
    }
    return static_cast<double>(packed) > kWorthwhile * static_cast<double>(piece * pieces);
}

void BlockCompressor::Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    if (level_ == 0 || LooksIncompressible(in)) return ZlibStore(in, out);
    // The output is appended, since MakeStoredBlock passes a vector that already holds its header.
    // It grows to the worst-case size first and is cut to the real size afterwards.
    std::size_t at = out.size();
    out.resize(at + libdeflate_zlib_compress_bound(best_, in.size()));
    std::size_t n =
        libdeflate_zlib_compress(best_, in.data(), in.size(), out.data() + at, out.size() - at);
    if (n == 0) throw std::bad_alloc(); // the bound guarantees room
    out.resize(at + n);
}

void ZlibStore(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0x01); // no dictionary, fastest; 0x7801 is a multiple of 31
    std::size_t pos = 0;
    // The body runs at least once, so empty input still yields the final block a valid stream
    // needs. 70000 bytes become two blocks of 65535 and 4465, or 70016 bytes with the block
    // headers, the zlib header and the checksum.
    do {
        std::size_t n = std::min(kStoredPiece, in.size() - pos);
        bool last = pos + n == in.size();
        out.push_back(last ? 1 : 0); // BFINAL, BTYPE 00
        // The length, low byte first, then its one's complement, which deflate requires as a
        // check: 65535 is written FF FF 00 00.
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), in.begin() + pos, in.begin() + pos + n);
        pos += n;
    } while (pos < in.size());
    // zlib ends with the Adler-32 of the uncompressed bytes, starting from 1 and stored high byte
    // first, unlike the lengths above.
    std::uint32_t adler = libdeflate_adler32(1, in.data(), in.size());
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(adler >> (8 * i)));
}

std::vector<std::uint8_t> MakeStoredBlock(std::span<const std::uint8_t> decoded,
                                          const BlockCoding& coding, BlockCompressor& compressor) {
    // Room for the size and the checksum, filled in last because both depend on the bytes after
    // compression and enciphering.
    std::vector<std::uint8_t> block(8);
    if (coding.compress)
        compressor.Compress(decoded, block);
    else
        block.insert(block.end(), decoded.begin(), decoded.end());
    if (coding.cipher) {
        std::size_t plain = block.size() - 8;
        // Enciphering may lengthen the data. The resize can move the buffer, so it comes before
        // the pointers are taken for the in-place call.
        block.resize(8 + EncipheredLength(plain));
        if (!EncipherBuffer(*coding.cipher, block.data() + 8, plain, block.data() + 8))
            throw WriteError("cipher key not set");
    }
    std::size_t stored = block.size() - 8;
    if (stored > 0x7FFFFFFFu) throw WriteError("a data block is too large");
    PutLe32(block, 0, static_cast<std::uint32_t>(stored));
    PutLe32(block, 4, PackageChecksum(block.data() + 8, stored));
    return block;
}

// The settings are copied, but the cipher inside is a pointer, so the Blowfish object must outlive
// the pipeline. Zero threads means one per core, and at least one, as hardware_concurrency() may
// return 0.
BlockPipeline::BlockPipeline(const BlockCoding& coding, unsigned threads) : coding_(coding) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { Work(); });
}

// Jobs that no worker has taken are dropped. The flag is set under the mutex so that a worker
// about to sleep can't miss the wake-up.
BlockPipeline::~BlockPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    for (auto& t : workers_)
        t.join();
}

// The same slot enters both queues: jobs_ feeds the workers, and order_ remembers whose turn it
// is. Nothing here limits the queue, so the caller bounds memory by taking blocks out.
void BlockPipeline::Submit(std::vector<std::uint8_t> decoded, std::uint64_t tag) {
    auto slot = std::make_shared<Slot>();
    slot->data = std::move(decoded);
    slot->tag = tag;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(slot);
        order_.push_back(std::move(slot));
    }
    jobReady_.notify_one();
}

std::vector<std::uint8_t> BlockPipeline::TakeNext(std::uint64_t* tag) {
    std::unique_lock lock(mutex_);
    if (order_.empty()) throw WriteError("no block submitted");
    std::shared_ptr<Slot> slot = order_.front();
    // Waits for the oldest slot even if later ones are done. The predicate is tested again at each
    // wake-up, since the signal may concern another slot.
    jobDone_.wait(lock, [&] { return slot->done; });
    // Removed before the rethrow, so a failed block is used up and the next call goes on to the
    // one after it.
    order_.pop_front();
    if (slot->error) std::rethrow_exception(slot->error);
    if (tag) *tag = slot->tag;
    return std::move(slot->data);
}

void BlockPipeline::Work() {
    BlockCompressor compressor(coding_.compress ? coding_.level : 0);
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Checked before the queue, so stopping wins over waiting jobs.
            if (stopping_) return;
            slot = jobs_.front();
            jobs_.pop_front();
        }
        std::vector<std::uint8_t> stored;
        std::exception_ptr error;
        // Runs without the lock, which lets blocks be coded in parallel; the slot's data belongs
        // to this worker until done is set. An exception leaving the thread would end the program,
        // so it is kept for TakeNext to rethrow.
        try {
            stored = MakeStoredBlock(slot->data, coding_, compressor);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            slot->data = std::move(stored);
            slot->error = error;
            slot->done = true;
        }
        jobDone_.notify_all();
    }
}

} // namespace vd::builder
