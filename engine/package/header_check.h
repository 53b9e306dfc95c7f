#pragma once
// The header check: a checksum of the header fields that no other checksum
// covers (ProductFlags2, the record count, the record sizes and the cipher
// key), carried in the settings stream's 20-byte HeaderCheck field, which the
// settings checksum covers in turn. A flipped flag or size is then refused
// before anything is written, instead of when its record is reached.
//
// The bytes summed (the package checksum), in this order:
//   ProductFlags2       u32 little-endian
//   recordCount         u32 little-endian
//   record sizes        u32 little-endian each, in record order
//   cipher key          8 bytes, only when the header carries one
// The field:
//   bytes 0-3           that checksum, little-endian
//   byte 4              the layout above: kHeaderCheckLayout
//   bytes 5-19          zero
// A package with the field also carries the version text exactly as this
// engine's builder writes it (PackageReader::CheckHeaderFields): flips in the
// text may still compare equal as versions. Packages written without the field
// have 20 zero bytes there and are read as before.

#include <stdint.h>

namespace vd {

constexpr int kHeaderCheckSize = 20;
constexpr uint8_t kHeaderCheckLayout = 1;

enum class HeaderCheckState { Absent, Sound, Damaged };

// sizes: recordCount little-endian 32-bit values; cipherKey: 8 bytes or null.
uint32_t HeaderFieldsChecksum(uint32_t productFlags2, int32_t recordCount, const uint8_t* sizes,
                              const uint8_t* cipherKey);
void WriteHeaderCheck(uint32_t checksum, uint8_t field[kHeaderCheckSize]);
// All zero: Absent; otherwise Sound only when it is of our layout and holds `checksum`.
HeaderCheckState CheckHeaderField(const uint8_t field[kHeaderCheckSize], uint32_t checksum);

} // namespace vd
