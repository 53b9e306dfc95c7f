#pragma once
// The package checksum: a 32-bit sum that guards every part of a package (the
// settings, the data area, each stored block, each file's data and the stub).
//
//   sum = 0x79E2BC9D
//       + each complete 4-byte group, read little-endian, in order
//       + each of the 1-3 trailing bytes as a signed 8-bit value
//       + the length
// All additions wrap modulo 2^32. An empty range gives the start value.

#include <stddef.h>
#include <stdint.h>

namespace vd {

constexpr uint32_t kChecksumStart = 0x79E2BC9Du;

uint32_t PackageChecksum(const void* data, size_t length);

// The same sum fed in pieces of any size, for ranges too large to hold at
// once (a data area read from the file in chunks).
class ChecksumStream {
  public:
    void Add(const void* data, size_t length);
    uint32_t Finish() const;

  private:
    uint32_t sum_ = kChecksumStart;
    uint32_t length_ = 0; // wraps like the sum does
    uint8_t pending_[4] = {};
    size_t pendingCount_ = 0;
};

} // namespace vd
