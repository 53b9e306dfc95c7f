/*
 * Implements the Blowfish block cipher and a buffer format that carries its own plain length.
 * SetKey derives the tables that both directions use, and the buffer functions refuse a cipher
 * without a key. EncipherBuffer pads with zeros, puts the length in the last four bytes and
 * enciphers each 8-byte block on its own; DecipherBuffer undoes this in place and checks the
 * length it finds.
 */
#include "package/blowfish.h"

#include <string.h>

#include "core/bytes.h"

namespace vd {
namespace {
#include "package/blowfish_tables.inc"

uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

uint32_t Blowfish::F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void Blowfish::Encipher(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // Two rounds per pass with the halves trading roles, which saves swapping them after each
    // round.
    for (int i = 0; i < 16; i += 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i + 1];
        l ^= F(r);
    }
    left = r ^ p_[17];
    right = l ^ p_[16];
}

void Blowfish::Decipher(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i - 1];
        l ^= F(r);
    }
    left = r ^ p_[0];
    right = l ^ p_[1];
}

bool Blowfish::SetKey(const uint8_t* key, size_t length) {
    // Cleared first, so a rejected key leaves the cipher unusable rather than on its old key.
    set_ = false;
    // Keys are zero-padded to whole words, at least two: 5 bytes become 8, 9 become 12, and more
    // than 56 are refused.
    size_t padded = length < 8 ? 8 : (length + 3) & ~size_t(3);
    if (padded > 56 || (length > 0 && !key)) return false;
    uint8_t bytes[56] = {};
    if (length > 0) memcpy(bytes, key, length);
    const size_t words = padded / 4;

    memcpy(s_, kInitS, sizeof s_);
    for (size_t i = 0; i < 18; ++i)
        p_[i] = kInitP[i] ^ LoadLe32(bytes + 4 * (i % words));

    // Each Encipher call already uses the entries replaced before it, and l and r run on into the
    // boxes, so this order is part of the result.
    uint32_t l = 0, r = 0;
    for (size_t i = 0; i < 18; i += 2) {
        Encipher(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (size_t i = 0; i < 256; i += 2) {
            Encipher(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
    set_ = true;
    return true;
}

void Blowfish::EncipherBlock(uint8_t block[8]) const {
    uint32_t l = LoadBe32(block), r = LoadBe32(block + 4);
    Encipher(l, r);
    StoreBe32(block, l);
    StoreBe32(block + 4, r);
}

void Blowfish::DecipherBlock(uint8_t block[8]) const {
    uint32_t l = LoadBe32(block), r = LoadBe32(block + 4);
    Decipher(l, r);
    StoreBe32(block, l);
    StoreBe32(block + 4, r);
}

size_t EncipheredLength(size_t plainLength) {
    // The 4 is the length field: 4 plain bytes fill 8, while 5 need 16.
    return (plainLength + 4 + 7) & ~size_t(7);
}

bool EncipherBuffer(const Blowfish& cipher, const uint8_t* plain, size_t plainLength,
                    uint8_t* out) {
    if (!cipher.IsSet() || plainLength > 0xFFFFFFF0u) return false;
    const size_t total = EncipheredLength(plainLength);
    // memmove, as the two ranges may overlap; `out` needs room for the full enciphered length.
    if (plainLength > 0 && out != plain) memmove(out, plain, plainLength);
    memset(out + plainLength, 0, total - plainLength);
    StoreLe32(out + total - 4, uint32_t(plainLength));
    for (size_t i = 0; i < total; i += 8)
        cipher.EncipherBlock(out + i);
    return true;
}

bool DecipherBuffer(const Blowfish& cipher, uint8_t* data, size_t length, size_t* plainLength) {
    *plainLength = 0;
    if (!cipher.IsSet() || !data || length < 8 || length % 8 != 0) return false;
    for (size_t i = 0; i < length; i += 8)
        cipher.DecipherBlock(data + i);
    const uint32_t plain = LoadLe32(data + length - 4);
    const size_t lowest = length > 12 ? length - 12 : 0; // 8-byte buffers allow 0..4
    // For 16 bytes, lengths 4 to 12 pass. The data has been deciphered in place even when this
    // fails.
    if (plain < lowest || plain > length - 4) return false;
    *plainLength = plain;
    return true;
}

} // namespace vd
