/*
 * Implements SHA-256, HMAC and PBKDF2, and on top of them writes, parses and checks the text form
 * of an installation password. HashInstallPassword() derives a hash from UTF-8 bytes and formats
 * it with its salt and iteration count. CheckInstallPassword() parses that text, converts the
 * typed UTF-16 to UTF-8, repeats the derivation with the parsed parameters and compares the
 * results. Both go through Pbkdf2HmacSha256(), so a change there makes hashes already stored stop
 * matching.
 */
#include "package/password.h"

#include <string.h>

namespace vd {
namespace {

const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

const char kPrefix[] = "pbkdf2-sha256$";
// Leaves out the terminating zero but counts the dollar sign, 14 in all, so the iteration digits
// start right after the prefix.
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kHashSize = Sha256::kDigestSize;

} // namespace

Sha256::Sha256() {
    static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(state_, kInit, sizeof state_);
}

void Sha256::Compress(const uint8_t block[64]) {
    uint32_t w[64];
    // The words are read big-endian byte by byte, so the result does not depend on the byte order
    // or alignment rules of the processor.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 =
            h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the old state, not stored over it; this chains each block to
    // those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::Update(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    length_ += length;
    while (length > 0) {
        // Takes only what completes the current block. With 60 bytes buffered and 10 given, 4 go
        // in and are compressed, then 6 start the next block.
        size_t take = 64 - buffered_;
        if (take > length) take = length;
        memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        length -= take;
        if (buffered_ == 64) {
            Compress(buffer_);
            buffered_ = 0;
        }
    }
}

void Sha256::Final(uint8_t digest[kDigestSize]) {
    // Taken before the padding, because the Update() calls below add to length_ as well.
    const uint64_t bits = length_ * 8;
    const uint8_t one = 0x80, zero = 0;
    Update(&one, 1);
    // Leaves exactly 8 bytes for the length. If the 0x80 byte lands past offset 55, the zeros run
    // through the end of this block and on to offset 56 of the next. The object then holds padded
    // state and cannot take more data.
    while (buffered_ != 56)
        Update(&zero, 1);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = uint8_t(bits >> (56 - 8 * i));
    Update(tail, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(state_[i] >> (24 - 8 * j));
}

namespace {

// HMAC with the keyed inner and outer states computed once: PBKDF2 runs
// hundreds of thousands of MACs under one key.
struct KeyedHmac {
    Sha256 inner, outer;

    KeyedHmac(const uint8_t* key, size_t keyLength) {
        uint8_t block[64] = {};
        // Keys longer than a block become their 32-byte digest; shorter ones keep the zero fill of
        // block. CheckInstallPassword() relies on this rule when it shortens a key itself.
        if (keyLength > 64) {
            Sha256 h;
            h.Update(key, keyLength);
            h.Final(block);
        } else if (keyLength > 0) {
            memcpy(block, key, keyLength);
        }
        uint8_t pad[64];
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x36;
        inner.Update(pad, 64);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x5c;
        outer.Update(pad, 64);
    }

    // Hashes a followed by b. It works on copies of the keyed states, so one object serves any
    // number of calls. out is written last, after a and b have been consumed, so it may be the
    // same buffer as either.
    void Mac(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength,
             uint8_t out[kHashSize]) const {
        Sha256 in = inner;
        in.Update(a, aLength);
        if (bLength > 0) in.Update(b, bLength);
        uint8_t digest[kHashSize];
        in.Final(digest);
        Sha256 out2 = outer;
        out2.Update(digest, kHashSize);
        out2.Final(out);
    }
};

} // namespace

void HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                uint8_t mac[Sha256::kDigestSize]) {
    KeyedHmac(key, keyLength).Mac(data, dataLength, nullptr, 0, mac);
}

void Pbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                      size_t saltLength, uint32_t iterations, uint8_t* out, size_t outLength) {
    const KeyedHmac hmac(password, passwordLength);
    // Each round yields up to 32 bytes, and the block number, counted from 1, makes the rounds
    // differ. An outLength of 40 takes 32 bytes from block 1 and 8 from block 2.
    for (uint32_t block = 1; outLength > 0; ++block) {
        const uint8_t index[4] = {uint8_t(block >> 24), uint8_t(block >> 16), uint8_t(block >> 8),
                                  uint8_t(block)};
        uint8_t u[kHashSize], t[kHashSize];
        hmac.Mac(salt, saltLength, index, 4, u);
        memcpy(t, u, kHashSize);
        // Starts at 1 because the salted MAC above is the first iteration; a count of 1 leaves t
        // equal to u.
        for (uint32_t i = 1; i < iterations; ++i) {
            hmac.Mac(u, kHashSize, nullptr, 0, u);
            for (size_t j = 0; j < kHashSize; ++j)
                t[j] ^= u[j];
        }
        const size_t take = outLength < kHashSize ? outLength : kHashSize;
        memcpy(out, t, take);
        out += take;
        outLength -= take;
    }
}

namespace {

// Moves the caller's pointer past the digits and writes no terminator, so calls can be chained.
void AppendHex(char*& out, const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 15];
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller must pass an even length, as an odd last character would be ignored. On failure out
// may be partly written.
bool ParseHex(const char* text, size_t length, uint8_t* out) {
    for (size_t i = 0; i < length / 2; ++i) {
        int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

// Filled by ParseStoredHash(); the contents count only when that returned true, since salt and
// hash have no initial values.
struct StoredHash {
    uint32_t iterations = 0;
    uint8_t salt[kMaxPasswordSalt];
    size_t saltLength = 0;
    uint8_t hash[kHashSize];
};

const char* FindDollar(const char* p, const char* end) {
    while (p < end && *p != '$')
        ++p;
    return p;
}

bool ParseStoredHash(const char* text, size_t length, StoredHash* out) {
    if (!text || length < kPrefixLength || memcmp(text, kPrefix, kPrefixLength) != 0) return false;
    const char* end = text + length;
    const char* p = text + kPrefixLength;
    const char* dollar = FindDollar(p, end);
    // At most 8 digits, so the sum below stays within 99,999,999 and cannot overflow before the
    // range check.
    if (dollar == p || dollar == end || dollar - p > 8) return false;
    uint32_t iterations = 0;
    for (; p < dollar; ++p) {
        if (*p < '0' || *p > '9') return false;
        iterations = iterations * 10 + uint32_t(*p - '0');
    }
    if (iterations < 1 || iterations > kMaxPasswordIterations) return false;
    p = dollar + 1;
    dollar = FindDollar(p, end);
    // The length is checked before ParseHex() writes, which keeps the decoded bytes within salt.
    const size_t saltHex = size_t(dollar - p);
    if (dollar == end || saltHex == 0 || saltHex % 2 || saltHex > 2 * kMaxPasswordSalt)
        return false;
    if (!ParseHex(p, saltHex, out->salt)) return false;
    p = dollar + 1;
    // The hash must fill the rest of the text exactly: 64 digits, nothing after them.
    if (size_t(end - p) != 2 * kHashSize || !ParseHex(p, 2 * kHashSize, out->hash)) return false;
    out->iterations = iterations;
    out->saltLength = saltHex / 2;
    return true;
}

// UTF-16 to UTF-8 in pieces, so a password of any length needs no heap.
class Utf8Feed {
  public:
    explicit Utf8Feed(const char16_t* text, size_t length) : p_(text), end_(text + length) {}
    // Fills up to 4 bytes of the next character; 0 at the end.
    size_t Next(uint8_t out[4]) {
        if (p_ >= end_) return 0;
        uint32_t c = *p_++;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is consumed
        // only when it is a low surrogate; otherwise it stays for the next call.
        if (c >= 0xD800 && c <= 0xDBFF && p_ < end_ && *p_ >= 0xDC00 && *p_ <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(*p_++) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out[0] = uint8_t(c);
            return 1;
        }
        if (c < 0x800) {
            out[0] = uint8_t(0xC0 | c >> 6);
            out[1] = uint8_t(0x80 | (c & 0x3F));
            return 2;
        }
        if (c < 0x10000) {
            out[0] = uint8_t(0xE0 | c >> 12);
            out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (c & 0x3F));
            return 3;
        }
        out[0] = uint8_t(0xF0 | c >> 18);
        out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (c & 0x3F));
        return 4;
    }

  private:
    const char16_t* p_;
    const char16_t* end_;
};

} // namespace

size_t HashInstallPassword(const char* utf8, size_t utf8Length, const uint8_t* salt,
                           size_t saltLength, uint32_t iterations, char* out, size_t outSize) {
    if (!salt || saltLength == 0 || saltLength > kMaxPasswordSalt || iterations < 1 ||
        iterations > kMaxPasswordIterations || !out)
        return 0;
    // Digits come out lowest first and are copied backwards below. The iteration limit needs 8 of
    // the 10 places.
    char digits[10];
    size_t digitCount = 0;
    for (uint32_t n = iterations; n > 0; n /= 10)
        digits[digitCount++] = char('0' + n % 10);
    // With 100,000 iterations and a 16-byte salt this is 14 + 6 + 1 + 32 + 1 + 64 = 118, so out
    // needs 119 bytes. The check comes before the costly derivation and before out is touched.
    const size_t length = kPrefixLength + digitCount + 1 + 2 * saltLength + 1 + 2 * kHashSize;
    if (outSize < length + 1) return 0;

    uint8_t hash[kHashSize];
    Pbkdf2HmacSha256(reinterpret_cast<const uint8_t*>(utf8), utf8Length, salt, saltLength,
                     iterations, hash, kHashSize);
    char* p = out;
    memcpy(p, kPrefix, kPrefixLength);
    p += kPrefixLength;
    while (digitCount > 0)
        *p++ = digits[--digitCount];
    *p++ = '$';
    AppendHex(p, salt, saltLength);
    *p++ = '$';
    AppendHex(p, hash, kHashSize);
    *p = 0;
    return length;
}

// Checks the form only; no hash is derived, so the call is cheap.
bool IsInstallPasswordHash(const char* stored, size_t storedLength) {
    StoredHash parsed;
    return ParseStoredHash(stored, storedLength, &parsed);
}

bool CheckInstallPassword(const char16_t* typed, size_t typedLength, const char* stored,
                          size_t storedLength) {
    StoredHash parsed;
    if (!ParseStoredHash(stored, storedLength, &parsed)) return false;
    // The password is the HMAC key, which HMAC reduces to a digest when it is
    // longer than a block; feed the UTF-8 form through SHA-256 in pieces and
    // keep the bytes only while they fit in one block.
    uint8_t key[64];
    size_t keyLength = 0;
    Sha256 longKey;
    // A null pointer counts as an empty password.
    Utf8Feed feed(typed, typed ? typedLength : 0);
    uint8_t bytes[4];
    for (size_t n; (n = feed.Next(bytes)) > 0;) {
        longKey.Update(bytes, n);
        for (size_t i = 0; i < n; ++i) {
            // Counting goes on past 64 although storing stops, so the length tells afterwards
            // whether the key has to be replaced by its digest.
            if (keyLength < sizeof key) key[keyLength] = bytes[i];
            ++keyLength;
        }
    }
    uint8_t digest[kHashSize];
    // Exactly 64 bytes still fit and stay as they are, matching the limit in KeyedHmac; a 70-byte
    // password becomes a 32-byte key.
    if (keyLength > sizeof key) {
        longKey.Final(digest);
        memcpy(key, digest, kHashSize);
        keyLength = kHashSize;
    }
    uint8_t hash[kHashSize];
    Pbkdf2HmacSha256(key, keyLength, parsed.salt, parsed.saltLength, parsed.iterations, hash,
                     kHashSize);
    // Collects the differences of all 32 bytes instead of stopping at the first one.
    uint8_t difference = 0;
    for (size_t i = 0; i < kHashSize; ++i)
        difference |= uint8_t(hash[i] ^ parsed.hash[i]);
    return difference == 0;
}

} // namespace vd
