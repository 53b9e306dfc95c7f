/*
 * XORs a buffer in place with a repeating four-byte key; a null buffer is left alone.
 */
#include "package/scramble.h"

namespace vd {

void Descramble(uint8_t* data, size_t length, uint32_t word) {
    if (!data) return;
    const uint8_t key[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                            uint8_t(word >> 24)};
    for (size_t i = 0; i < length; ++i)
        data[i] ^= key[i & 3];
}

} // namespace vd
