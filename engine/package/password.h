#pragma once
// The installation password is never stored in clear. The package's
// InstallPassword field holds
//     "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX"
// ITERATIONS in decimal (1 to kMaxPasswordIterations; the builder writes at
// least 100,000), SALT_HEX 1 to 64 salt bytes, HASH_HEX the 32-byte
// PBKDF2-HMAC-SHA256 result, both as lower-case hex (upper case is read too).
// The bytes hashed are the UTF-8 form of the password text; typed UTF-16 text
// is converted to UTF-8 first (an unpaired surrogate becomes U+FFFD), so the
// builder (UTF-8 project file) and the engine (UTF-16 edit box) agree.

#include <stddef.h>
#include <stdint.h>

namespace vd {

class Sha256 {
  public:
    static constexpr size_t kDigestSize = 32;
    Sha256();
    void Update(const void* data, size_t length);
    void Final(uint8_t digest[kDigestSize]);

  private:
    void Compress(const uint8_t block[64]);
    uint32_t state_[8];
    uint64_t length_ = 0; // bytes so far
    uint8_t buffer_[64];
    size_t buffered_ = 0;
};

void HmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                uint8_t mac[Sha256::kDigestSize]);

void Pbkdf2HmacSha256(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                      size_t saltLength, uint32_t iterations, uint8_t* out, size_t outLength);

constexpr uint32_t kMaxPasswordIterations = 10000000; // a hostile package must not hang us
constexpr size_t kMaxPasswordSalt = 64;
// Longest stored text, terminator included.
constexpr size_t kPasswordHashTextSize = 14 + 8 + 1 + 2 * kMaxPasswordSalt + 1 + 64 + 1;

// Writes the stored form for a UTF-8 password into out (kPasswordHashTextSize
// bytes suffice) and returns its length without the terminator; 0 when the
// salt or the iteration count is out of range or out is too small.
size_t HashInstallPassword(const char* utf8, size_t utf8Length, const uint8_t* salt,
                           size_t saltLength, uint32_t iterations, char* out, size_t outSize);

// True when the stored text is well formed and the typed password matches it.
// The final comparison takes the same time whichever byte differs.
bool CheckInstallPassword(const char16_t* typed, size_t typedLength, const char* stored,
                          size_t storedLength);

// True when the stored text has the form above (a package that asks for a
// password always carries one).
bool IsInstallPasswordHash(const char* stored, size_t storedLength);

} // namespace vd
