#pragma once
// The block cipher of enciphered packages: Blowfish in ECB mode.
//
// Key set-up: the key bytes are padded with zero bytes to a multiple of 4 (to 8
// when shorter than 8); padded lengths of 8 to 56 bytes are accepted, others
// leave the cipher unset. Key bytes form 32-bit words LITTLE-endian (bytes 0-3
// are word 0, byte 0 least significant) and P[i] is XORed with word (i mod n).
// Published Blowfish keys use big-endian words; the same cipher results from
// reversing the bytes of each 4-byte group of such a key.
//
// Blocks: each 8-byte block is two BIG-endian 32-bit halves, left then right.
//
// Buffers: an enciphered buffer of N bytes (N a multiple of 8, at least 8)
// deciphers to B plain bytes, zero padding, and B as a little-endian 32-bit
// value in the last 4 bytes; B must lie in [N-12, N-4]. The writer pads with
// the fewest zero bytes: N = round_up_to_8(B + 4), so an empty buffer becomes
// 8 bytes.

#include <stddef.h>
#include <stdint.h>

namespace vd {

class Blowfish {
  public:
    bool SetKey(const uint8_t* key, size_t length);
    bool IsSet() const { return set_; }

    void Encipher(uint32_t& left, uint32_t& right) const;
    void Decipher(uint32_t& left, uint32_t& right) const;
    void EncipherBlock(uint8_t block[8]) const;
    void DecipherBlock(uint8_t block[8]) const;

  private:
    uint32_t F(uint32_t x) const;

    uint32_t p_[18];
    uint32_t s_[4][256];
    bool set_ = false;
};

// Size of the enciphered form of plainLength bytes.
size_t EncipheredLength(size_t plainLength);

// Writes EncipheredLength(plainLength) bytes to out; out may equal plain when
// that buffer is large enough. plainLength must fit in 32 bits. False when
// the cipher is unset.
bool EncipherBuffer(const Blowfish& cipher, const uint8_t* plain, size_t plainLength, uint8_t* out);

// Deciphers length bytes in place and reports the plain length. False when the
// cipher is unset, the length is not a multiple of 8 of at least 8, or the
// trailing length word is out of range; the caller then drops the buffer.
bool DecipherBuffer(const Blowfish& cipher, uint8_t* data, size_t length, size_t* plainLength);

} // namespace vd
