#pragma once
// The package checksum: a 32-bit sum that guards every part of a package (the
// settings, the data area, each stored block, each file's data and the stub).
// It is the String hash's sum (core/hash.h):
//
//   sum = 0x79E2BC9D
//       + each complete 4-byte group, read little-endian, in order
//       + each of the 1-3 trailing bytes as a signed 8-bit value
//       + the length
// All additions wrap modulo 2^32. An empty range gives the start value.

#include <stddef.h>
#include <stdint.h>

#include "core/hash.h"

namespace vd {

constexpr uint32_t kChecksumStart = kHashStart;

uint32_t PackageChecksum(const void* data, size_t length);

// For ranges too large to hold at once.
using ChecksumStream = HashStream;

} // namespace vd
