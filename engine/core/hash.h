#pragma once
// The sum used for String keys and for the package checksums: start 0x79E2BC9D,
// add every complete 32-bit little-endian word, then each remaining byte as a
// signed 8-bit value, then the length; wrapping 32-bit arithmetic. An empty
// range gives the start value.
#include <stddef.h>
#include <stdint.h>

namespace vd {

constexpr uint32_t kHashStart = 0x79E2BC9Du;

// The sum fed in pieces of any size (a data area read from the file in
// chunks); pieces give the same sum as one whole range.
class HashStream {
  public:
    void Add(const void* data, size_t length);
    uint32_t Finish() const;

  private:
    uint32_t sum_ = kHashStart;
    uint32_t length_ = 0; // wraps like the sum does
    uint8_t pending_[4] = {};
    size_t pendingCount_ = 0;
};

// One whole range; null data or a length of 0 or less gives the start value.
uint32_t HashBytes(const void* data, int32_t len);

} // namespace vd
