/*
 * Sums the header fields straight from their places in memory, lays the sum out in the 20-byte
 * field, and judges a stored field against a freshly built one. Writing and checking share one
 * layout this way, so a change in WriteHeaderCheck changes what is accepted too.
 */
#include "package/header_check.h"

#include "core/bytes.h"
#include "package/checksum.h"

namespace vd {

// Every part is whole 4-byte groups, so the package checksum is their sum plus
// the length (checksum.h), summed here without a buffer.
uint32_t HeaderFieldsChecksum(uint32_t productFlags2, int32_t recordCount, const uint8_t* sizes,
                              const uint8_t* cipherKey) {
    uint32_t sum = kChecksumStart + productFlags2 + uint32_t(recordCount);
    // Starts at 8 for the two fixed fields; two records and a cipher key give 8 + 8 + 8 = 24.
    // Unsigned sums wrap modulo 2^32.
    uint32_t length = 8;
    for (int32_t i = 0; i < recordCount; i++, length += 4)
        sum += LoadLe32(sizes + 4 * i);
    if (cipherKey) {
        sum += LoadLe32(cipherKey) + LoadLe32(cipherKey + 4);
        length += 8;
    }
    return sum + length;
}

void WriteHeaderCheck(uint32_t checksum, uint8_t field[kHeaderCheckSize]) {
    for (int i = 0; i < kHeaderCheckSize; i++)
        field[i] = 0;
    StoreLe32(field, checksum);
    field[4] = kHeaderCheckLayout;
}

HeaderCheckState CheckHeaderField(const uint8_t field[kHeaderCheckSize], uint32_t checksum) {
    uint8_t expected[kHeaderCheckSize];
    WriteHeaderCheck(checksum, expected);
    bool zero = true, same = true;
    for (int i = 0; i < kHeaderCheckSize; i++) {
        zero = zero && field[i] == 0;
        same = same && field[i] == expected[i];
    }
    // The layout byte is 1, so an all-zero field can never equal the expected one.
    return zero   ? HeaderCheckState::Absent
           : same ? HeaderCheckState::Sound
                  : HeaderCheckState::Damaged;
}

} // namespace vd
