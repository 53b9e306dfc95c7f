#pragma once
// The sum used for String keys and for the package checksums: start 0x79E2BC9D,
// add every complete 32-bit little-endian word, then each remaining byte as a
// signed 8-bit value, then the length; wrapping 32-bit arithmetic.
#include <stdint.h>

namespace vd {

constexpr uint32_t kHashStart = 0x79E2BC9Du;
uint32_t HashBytes(const void* data, int32_t len);

} // namespace vd
