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

// The stub checksum: the package checksum of the stub (the executable's bytes
// before the package section) from `from` to `length`, with the 8 bytes of
// the certificate table's directory entry at `certificateEntry` (0: none)
// counted as zeros. Signing fills that entry (and the PE CheckSum, which lies
// before `from`) after the package was written; an unsigned file has zeros
// there, so its sum is the plain one.
uint32_t StubChecksum(const uint8_t* stub, size_t length, size_t from, size_t certificateEntry);

// For ranges too large to hold at once.
using ChecksumStream = HashStream;

} // namespace vd
