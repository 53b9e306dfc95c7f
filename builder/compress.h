#pragma once
// zlib-format compression of the package's blocks, and the worker pool that
// turns decoded data blocks into stored blocks on all cores.
//
// The engine inflates every block with zlib, so any valid zlib stream will
// do; libdeflate makes smaller streams than zlib's own deflate at similar
// speed. Blocks that do not compress (already compressed or random data) are
// detected cheaply and stored in uncompressed deflate blocks, which costs 5
// bytes per 64 KiB instead of a slow search for matches that are not there.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace vd {
class Blowfish;
}

namespace vd::builder {

constexpr int kMaxCompressionLevel = 12;

// Compressor state for one thread.
class BlockCompressor {
  public:
    // level 0 stores; 1-12 trade speed for size (12 the smallest output).
    explicit BlockCompressor(int level);
    ~BlockCompressor();
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    // The zlib stream of `in`, appended to `out`.
    void Compress(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

  private:
    bool LooksIncompressible(std::span<const std::uint8_t> in);
    libdeflate_compressor* best_ = nullptr;
    libdeflate_compressor* fast_ = nullptr;
    int level_;
};

// A zlib stream of uncompressed deflate blocks.
void ZlibStore(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

// How a decoded block becomes a stored block of the data area.
struct BlockCoding {
    bool compress = true; // pf::kCompressedBlocks
    int level = kMaxCompressionLevel;
    const vd::Blowfish* cipher = nullptr; // set when the package is enciphered
};

// A stored block: storedSize, the package checksum of the stored bytes, then
// the bytes themselves (compressed and/or enciphered as `coding` says).
std::vector<std::uint8_t> MakeStoredBlock(std::span<const std::uint8_t> decoded,
                                          const BlockCoding& coding, BlockCompressor& compressor);

// Codes blocks on worker threads and hands them back in submission order.
class BlockPipeline {
  public:
    BlockPipeline(const BlockCoding& coding, unsigned threads);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(workers_.size()); }
    std::size_t InFlight() const { return order_.size(); }
    // `tag` travels with the block (the writer counts payload bytes with it).
    void Submit(std::vector<std::uint8_t> decoded, std::uint64_t tag = 0);
    // Waits for the oldest block; rethrows what its worker threw.
    std::vector<std::uint8_t> TakeNext(std::uint64_t* tag = nullptr);

  private:
    struct Slot {
        std::vector<std::uint8_t> data;
        std::uint64_t tag = 0;
        bool done = false;
        std::exception_ptr error;
    };
    void Work();

    BlockCoding coding_;
    std::mutex mutex_;
    std::condition_variable jobReady_, jobDone_;
    std::deque<std::shared_ptr<Slot>> jobs_;  // not yet taken by a worker
    std::deque<std::shared_ptr<Slot>> order_; // submitted, not yet handed back
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace vd::builder
