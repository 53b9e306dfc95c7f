#pragma once
// The data area's content: file records, and their cutting into the decoded
// blocks that become stored blocks.
//
// The decoded data is a run of records, each a 4-byte little-endian length R
// followed by R bytes: the record fields, the file's data and the package
// checksum of that data. Records run on from block to block; only a length
// prefix must lie wholly inside one block, so a block ends early when fewer
// than 4 bytes are left in it as a record begins.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "package_writer.h"

namespace vd::builder {

// Decoded bytes per block unless the options say otherwise: large enough that
// deflate's 32 KiB window is rarely restarted, small enough that many blocks
// keep every core busy and the engine holds little at once.
constexpr std::size_t kDefaultBlockSize = 1u << 20;

// The record fields before the data (name to msiLevel). Throws WriteError
// when the engine would refuse the record.
std::vector<std::uint8_t> RecordFields(const PackageFile& file);

// The whole record without its length prefix, for a file held in memory.
std::vector<std::uint8_t> EncodeRecord(const PackageFile& file,
                                       const std::vector<std::uint8_t>& data);

class RecordBlocker {
  public:
    explicit RecordBlocker(std::size_t blockSize);

    // Starts a record of `length` bytes (its prefix is written here).
    void BeginRecord(std::uint32_t length);
    void Append(const std::uint8_t* data, std::size_t n);
    // Closes the block being filled, when it holds anything.
    void Finish();

    bool HasBlock() const { return !ready_.empty(); }
    std::vector<std::uint8_t> TakeBlock();

  private:
    void CloseBlock();
    std::size_t blockSize_;
    std::vector<std::uint8_t> current_;
    std::deque<std::vector<std::uint8_t>> ready_;
};

} // namespace vd::builder
