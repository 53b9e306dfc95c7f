#pragma once
// The XOR scramble of a settings block that is not enciphered: byte i is XORed
// with byte (i mod 4) of the key word taken little-endian. It is its own inverse,
// so the builder scrambles with the same call.

#include <stddef.h>
#include <stdint.h>

namespace vd {

void Descramble(uint8_t* data, size_t length, uint32_t word);

inline void Scramble(uint8_t* data, size_t length, uint32_t word) {
    Descramble(data, length, word);
}

} // namespace vd
