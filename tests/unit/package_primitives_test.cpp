// The package's byte-level building blocks: checksum, scramble, Blowfish and
// the password hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/hash.h"
#include "package/blowfish.h"
#include "package/checksum.h"
#include "package/password.h"
#include "package/scramble.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits per step. The bound i + 1 < size drops a last digit that has no partner, and an
// empty string gives no bytes.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The high half of a byte comes first and the digits are lower case, so results can be compared
// directly with the lower-case literals in the tests below.
std::string ToHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Published keys use big-endian words; ours are little-endian, so each
// 4-byte group of a published key is reversed to give the same cipher.
Bytes OurKeyFor(const Bytes& published) {
    // The published key 0123456789abcdef becomes 67 45 23 01 ef cd ab 89. A rest shorter than four
    // bytes would stay as it is, but the keys passed in here are whole words.
    Bytes key = published;
    for (size_t i = 0; i + 4 <= key.size(); i += 4)
        std::reverse(key.begin() + i, key.begin() + i + 4);
    return key;
}

// The sum starts from a fixed value, adds little-endian words, then the leftover bytes as signed
// values, then the length, with 32-bit wrap-around. The last case has one word 0x80000000, one
// leftover byte 0x80 that counts as -128, and length 5.
TEST(PackageChecksum, EdgeCases) {
    const uint32_t start = 0x79E2BC9D;
    struct Case {
        Bytes data;
        uint32_t expected;
    } cases[] = {
        {{}, start},
        {{0x01}, start + 2},                                // the byte plus the length
        {{0xFF}, start},                                    // -1 plus the length 1
        {{0x01, 0x02, 0x03, 0x04}, start + 0x04030201 + 4}, // one little-endian word
        {{0x00, 0x00, 0x00, 0x80, 0x80}, start + 0x80000000u - 128 + 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vd::PackageChecksum(c.data.data(), c.data.size()), c.expected);
        EXPECT_EQ(vd::HashBytes(c.data.data(), int32_t(c.data.size())), c.expected)
            << "the String hash and the package checksum are one sum";
    }
    // The length must not be added when the pointer is null, otherwise the result would be start +
    // 5.
    EXPECT_EQ(vd::PackageChecksum(nullptr, 5), start) << "missing data gives the start value";
}

// 1031 bytes are 257 words and three leftover bytes. Those three are 159, 196 and 233, above 127,
// so the stream must also get the signed tail right when it arrives in separate calls.
TEST(PackageChecksum, PiecesOfAnySizeGiveTheWholeSum) {
    Bytes data(1031);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    const uint32_t whole = vd::PackageChecksum(data.data(), data.size());
    // Pieces of 1, 2, 3, 5 and 7 bytes split words between calls, so a partial word has to be
    // carried over to the next Add. 64 keeps the words whole, and 1000 leaves a second piece of 31
    // bytes.
    for (size_t piece : {1, 2, 3, 5, 7, 64, 1000}) {
        vd::ChecksumStream sum;
        for (size_t at = 0; at < data.size(); at += piece)
            sum.Add(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(sum.Finish(), whole) << "piece " << piece;
    }
}

// The stub checksum counts the certificate entry as zeros: whatever signing
// writes there, the sum is the plain sum of the unsigned stub.
TEST(StubChecksum, CertificateEntryCountsAsZeros) {
    // The range starts at 220 and the eight-byte entry at 280, so there are summed bytes on both
    // sides of it.
    Bytes unsigned_(700);
    for (size_t i = 0; i < unsigned_.size(); ++i)
        unsigned_[i] = uint8_t(i * 13 + 5);
    const size_t from = 220, entry = 280;
    // The entry is cleared before the plain sum is taken. That makes this sum the one expected for
    // the signed copy too, where the same eight bytes are filled.
    std::memset(&unsigned_[entry], 0, 8);
    const uint32_t plain = vd::PackageChecksum(&unsigned_[from], unsigned_.size() - from);
    Bytes signed_ = unsigned_;
    // As little-endian words these are 0x00043000 and 0x618, the file offset and size that a
    // certificate entry holds.
    const uint8_t filled[8] = {0x00, 0x30, 0x04, 0x00, 0x18, 0x06, 0x00, 0x00};
    std::memcpy(&signed_[entry], filled, 8);
    // The stub is held by reference, so the buffers must outlive the table. Entry 0 stands for no
    // entry. An entry at from - 8 covers bytes 212 to 219 and ends right where the range begins,
    // so the filled bytes at 280 are summed as they stand.
    struct Case {
        const char* name;
        const Bytes& stub;
        size_t entry;
        uint32_t expected;
    } cases[] = {
        {"unsigned: the plain sum", unsigned_, entry, plain},
        {"signed: the same sum", signed_, entry, plain},
        {"no entry named: every byte counts", unsigned_, 0, plain},
        {"an entry before the range changes nothing", signed_, from - 8,
         vd::PackageChecksum(&signed_[from], signed_.size() - from)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vd::StubChecksum(c.stub.data(), c.stub.size(), from, c.entry), c.expected)
            << c.name;
    EXPECT_NE(vd::StubChecksum(signed_.data(), signed_.size(), from, 0), plain)
        << "the entry is inside the range: summed, it would count";
    // Byte 288 is the first one after the entry. Zeroing nine bytes instead of eight would hide
    // this change.
    Bytes damaged = signed_;
    damaged[entry + 8] ^= 1;
    EXPECT_NE(vd::StubChecksum(damaged.data(), damaged.size(), from, entry), plain)
        << "the byte after the entry still counts";
    // An entry cut by the end of the stub is zeroed as far as it goes.
    Bytes cut(signed_.begin(), signed_.begin() + entry + 3);
    // The cut stub has 283 bytes, so three of the entry's eight are left. Clearing a full eight
    // would write past the buffer, and skipping the entry would sum 00 30 04.
    Bytes cutZero = cut;
    std::memset(&cutZero[entry], 0, 3);
    EXPECT_EQ(vd::StubChecksum(cut.data(), cut.size(), from, entry),
              vd::PackageChecksum(&cutZero[from], cutZero.size() - from));
}

// Zero input shows the key stream itself: the key's lowest byte comes first, and the sequence
// starts again after four bytes. Seven bytes also cover a rest that is not a whole word.
TEST(Scramble, XorsWithTheKeyBytesInOrderAndUndoesItself) {
    Bytes data = {0, 0, 0, 0, 0, 0, 0};
    vd::Scramble(data.data(), data.size(), 0x44332211);
    EXPECT_EQ(data, (Bytes{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33}));
    vd::Descramble(data.data(), data.size(), 0x44332211);
    EXPECT_EQ(data, Bytes(7, 0));
}

// Every vector is run both ways in the same buffer, so deciphering must restore the plain text
// exactly and not just be consistent with itself.
TEST(Blowfish, PublishedEcbVectors) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
        {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
        {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
    };
    for (const Case& c : cases) {
        vd::Blowfish bf;
        // Reordering applies to the key alone. Blocks go in and come out in the published byte
        // order.
        const Bytes key = OurKeyFor(FromHex(c.key));
        ASSERT_TRUE(bf.SetKey(key.data(), key.size()));
        Bytes block = FromHex(c.plain);
        bf.EncipherBlock(block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.cipher) << "key " << c.key;
        bf.DecipherBlock(block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.plain) << "key " << c.key;
    }
}

TEST(Blowfish, PublishedVariableKeyVectors) {
    // Keys of whole words behave as published; shorter ones are zero-padded here.
    const Bytes full = FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677");
    struct Case {
        size_t length;
        const char* cipher;
    } cases[] = {{8, "e87a244e2cc85e82"},
                 {12, "9409da87a90f6bf2"},
                 {16, "93142887ee3be15c"},
                 {20, "10851c0e3858da9f"},
                 {24, "05044b62fa52d080"}};
    for (const Case& c : cases) {
        vd::Blowfish bf;
        // The keys are prefixes of one 24-byte string, cut at whole words so that OurKeyFor
        // reverses all of their bytes.
        const Bytes key = OurKeyFor(Bytes(full.begin(), full.begin() + c.length));
        ASSERT_TRUE(bf.SetKey(key.data(), key.size()));
        Bytes block = FromHex("fedcba9876543210");
        bf.EncipherBlock(block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.cipher) << "key length " << c.length;
    }
}

// Lengths from 1 to 56 bytes are taken and longer ones refused. A refused key must leave the
// cipher unset, so that later calls can tell that there is no key.
TEST(Blowfish, KeyLengths) {
    const Bytes key(60, 0x5A);
    struct Case {
        size_t length;
        bool accepted;
    } cases[] = {{1, true}, {4, true}, {8, true}, {9, true}, {56, true}, {57, false}, {60, false}};
    for (const Case& c : cases) {
        vd::Blowfish bf;
        EXPECT_EQ(bf.SetKey(key.data(), c.length), c.accepted) << c.length;
        EXPECT_EQ(bf.IsSet(), c.accepted) << c.length;
    }
    // Padding: a 5-byte key is that key followed by three zero bytes.
    vd::Blowfish five, eight;
    const Bytes k8 = {1, 2, 3, 4, 5, 0, 0, 0};
    five.SetKey(k8.data(), 5);
    eight.SetKey(k8.data(), 8);
    // Both ciphers start from the same halves, 7 and 9. Equal results after one encipherment show
    // that the two key schedules agree.
    uint32_t l1 = 7, r1 = 9, l2 = 7, r2 = 9;
    five.Encipher(l1, r1);
    eight.Encipher(l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

// Deciphers a buffer whose plain content (before enciphering) is given.
bool DecipherPlain(Bytes plain, size_t* length) {
    // The buffer is a copy, so enciphering it in place leaves the caller's bytes alone. A rest of
    // less than eight bytes stays plain, which lets the 12-byte case reach DecipherBuffer with its
    // bad size.
    vd::Blowfish bf;
    const uint8_t key[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    bf.SetKey(key, 8);
    for (size_t i = 0; i + 8 <= plain.size(); i += 8)
        bf.EncipherBlock(plain.data() + i);
    return vd::DecipherBuffer(bf, plain.data(), plain.size(), length);
}

// The last four bytes of the deciphered buffer hold the content length, which must lie between
// size - 12 and size - 4. That gives 4 to 12 for 16 bytes and 12 to 20 for 24. For 8 bytes the
// lower bound would be negative, so 0 to 4 is accepted.
TEST(Blowfish, DecipherTrailingLengthRule) {
    struct Case {
        size_t size;
        uint32_t lengthWord;
        bool ok;
    } cases[] = {
        {16, 3, false}, // below 16 - 12
        {16, 4, true},  {16, 12, true}, {16, 13, false}, {8, 0, true},
        {8, 4, true},   {8, 5, false},  {24, 11, false}, {24, 12, true},
    };
    for (const Case& c : cases) {
        Bytes buffer(c.size, 0xAB);
        std::memcpy(&buffer[c.size - 4], &c.lengthWord, 4); // little-endian host
        // 99 is none of the lengths in the table, so a success that forgets to set the length is
        // noticed.
        size_t length = 99;
        EXPECT_EQ(DecipherPlain(buffer, &length), c.ok) << c.size << "/" << c.lengthWord;
        if (c.ok) EXPECT_EQ(length, c.lengthWord);
    }
    size_t length = 0;
    EXPECT_FALSE(DecipherPlain(Bytes(12, 0), &length)) << "not a multiple of 8";
    EXPECT_FALSE(DecipherPlain(Bytes(), &length)) << "empty";
    // A cipher without a key must refuse even a buffer whose size is fine.
    vd::Blowfish unset;
    uint8_t block[8] = {};
    EXPECT_FALSE(vd::DecipherBuffer(unset, block, 8, &length));
}

// Lengths 0 to 21 pass through every remainder of eight at least twice, including empty content,
// where plain.data() may be null.
TEST(Blowfish, EncipheredBuffersDecipherToTheirContent) {
    vd::Blowfish bf;
    const uint8_t key[8] = {1, 1, 2, 3, 5, 8, 13, 21};
    bf.SetKey(key, 8);
    for (size_t n = 0; n <= 21; ++n) {
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i)
            plain[i] = uint8_t(i + 100);
        Bytes out(vd::EncipheredLength(n));
        EXPECT_EQ(out.size() % 8, 0u);
        // The bound is the content, its four-byte length and at most seven bytes of padding. Five
        // bytes need nine and so take 16, which is exactly n + 11, while four bytes fit in 8.
        EXPECT_LE(out.size(), n + 11);
        ASSERT_TRUE(vd::EncipherBuffer(bf, plain.data(), n, out.data()));
        size_t length = 0;
        ASSERT_TRUE(vd::DecipherBuffer(bf, out.data(), out.size(), &length)) << n;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), plain);
    }
}

// The last text has 56 bytes. Its end marker and length no longer fit in the same 64-byte block,
// so Final has to process a second one. The empty text makes both Update calls empty.
TEST(Sha256, KnownDigests) {
    struct Case {
        std::string text, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        vd::Sha256 h;
        // Fed in two uneven pieces: the buffering must not matter.
        h.Update(c.text.data(), c.text.size() / 3);
        h.Update(c.text.data() + c.text.size() / 3, c.text.size() - c.text.size() / 3);
        uint8_t digest[32];
        h.Final(digest);
        EXPECT_EQ(ToHex(digest, 32), c.digest);
    }
    uint8_t mac[32];
    const std::string key = "Jefe", data = "what do ya want for nothing?";
    vd::HmacSha256(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                   reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac);
    EXPECT_EQ(ToHex(mac, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// SHA-256 yields 32 bytes, so the 64-byte result needs two output blocks with different block
// numbers. The second call needs one block but two iterations, which checks that the rounds are
// combined.
TEST(Pbkdf2, KnownResults) {
    uint8_t out[64];
    vd::Pbkdf2HmacSha256(reinterpret_cast<const uint8_t*>("passwd"), 6,
                         reinterpret_cast<const uint8_t*>("salt"), 4, 1, out, 64);
    EXPECT_EQ(ToHex(out, 64), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    vd::Pbkdf2HmacSha256(reinterpret_cast<const uint8_t*>("Password"), 8,
                         reinterpret_cast<const uint8_t*>("NaCl"), 4, 2, out, 32);
    EXPECT_EQ(ToHex(out, 32), "7897885f70bce63d18e043ad11c3a4b71a326b50c5e183d740d8924f5c3ead46");
}

// The returned count sets the string's length, so the result does not depend on a closing zero
// byte. A refused call returns 0 and gives an empty string.
std::string Stored(const std::string& utf8, const Bytes& salt, uint32_t iterations) {
    char out[vd::kPasswordHashTextSize];
    const size_t n = vd::HashInstallPassword(utf8.data(), utf8.size(), salt.data(), salt.size(),
                                             iterations, out, sizeof out);
    return std::string(out, n);
}

// The typed password is UTF-16 while the stored text is bytes. Both go in with explicit lengths,
// so neither needs to be zero-terminated.
bool Check(const std::u16string& typed, const std::string& stored) {
    return vd::CheckInstallPassword(typed.data(), typed.size(), stored.data(), stored.size());
}

// A stored text has four parts separated by dollar signs: the scheme, the iteration count, the
// salt in hex and the hash in hex. The password has nine characters but 13 bytes in UTF-8, so
// hashing the UTF-16 units would give another result.
TEST(InstallPassword, StoredFormAndCheck) {
    const std::string stored = Stored("pässwörd€", {1, 2, 3, 4, 5, 6, 7, 8}, 1000);
    EXPECT_EQ(stored, "pbkdf2-sha256$1000$0102030405060708$"
                      "e3516a73e84cb7ab3b7390f1b3ce36572c751a1067f79c715fdd322438f3f756");
    EXPECT_TRUE(Check(u"pässwörd€", stored)) << "typed UTF-16 is hashed as UTF-8";
    EXPECT_FALSE(Check(u"pässwörd", stored));
    EXPECT_FALSE(Check(u"Pässwörd€", stored));
    EXPECT_FALSE(Check(u"", stored));

    // Keys longer than a hash block are reduced first; surrogate pairs are one character.
    const std::u16string longTyped = std::u16string(70, u'x') + u"\U0001F600";
    // The 72 UTF-16 units become 74 UTF-8 bytes: 70 letters and four bytes for the pair. This
    // exceeds the 64-byte HMAC block. Encoding the two surrogates separately would give 76 bytes
    // and another hash.
    EXPECT_TRUE(Check(longTyped,
                      "pbkdf2-sha256$3$aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa$"
                      "5b4b9230574cb33eaf4319379f4f33fedf8f792128b5ed7e49ec0d555d94cb17"));
    // An unpaired surrogate counts as U+FFFD.
    EXPECT_TRUE(Check(std::u16string(1, char16_t(0xD800)),
                      "pbkdf2-sha256$5$7373$"
                      "f2d689454c3ad91cb9182b2a82dbaa409e1b2323415f099108ae1367171f1ff4"));
}

TEST(InstallPassword, MalformedStoredTextsNeverMatch) {
    const std::string good = Stored("pw", {0xAB, 0xCD}, 2);
    ASSERT_TRUE(Check(u"pw", good));
    // Index 14 is the first character after "pbkdf2-sha256$". The scheme name keeps its lower
    // case, and just the hex digits change.
    std::string upper = good;
    for (size_t i = 14; i < upper.size(); ++i)
        upper[i] = char(toupper(upper[i]));
    EXPECT_TRUE(Check(u"pw", upper)) << "upper-case hex reads too";
    // The valid 64 digits are reused below, so an entry that carries them in full fails because of
    // its scheme, count or salt and not because of a wrong hash.
    const std::string hash = good.substr(good.rfind('$') + 1);
    const std::string bad[] = {
        "",
        "pw",
        "pbkdf2-sha1$2$abcd$" + hash,
        "pbkdf2-sha256$0$abcd$" + hash,
        "pbkdf2-sha256$99999999$abcd$" + hash, // beyond the iteration limit
        "pbkdf2-sha256$2$$" + hash,
        "pbkdf2-sha256$2$abc$" + hash,
        "pbkdf2-sha256$2$abzd$" + hash,
        "pbkdf2-sha256$2$abcd$" + hash.substr(2),
        "pbkdf2-sha256$2$abcd$" + hash + "00",
        "pbkdf2-sha256$2$abcd",
        "pbkdf2-sha256$x2$abcd$" + hash,
    };
    // The format check and the password check must agree on each text. The salts fail for being
    // empty, having an odd number of digits or containing a letter outside hex; the hashes are one
    // byte too short, one byte too long or absent.
    for (const std::string& text : bad) {
        EXPECT_FALSE(vd::IsInstallPasswordHash(text.data(), text.size())) << text;
        EXPECT_FALSE(Check(u"pw", text)) << text;
    }
    EXPECT_TRUE(vd::IsInstallPasswordHash(good.data(), good.size()));
}

// A salt must have 1 to 64 bytes and the iteration count must not be 0. A refusal is a return
// value of 0, also when the buffer cannot hold the text.
TEST(InstallPassword, HashRefusesBadArguments) {
    char out[vd::kPasswordHashTextSize];
    const uint8_t salt[65] = {};
    EXPECT_EQ(vd::HashInstallPassword("a", 1, salt, 0, 10, out, sizeof out), 0u);
    EXPECT_EQ(vd::HashInstallPassword("a", 1, salt, 65, 10, out, sizeof out), 0u);
    EXPECT_EQ(vd::HashInstallPassword("a", 1, salt, 8, 0, out, sizeof out), 0u);
    EXPECT_EQ(vd::HashInstallPassword("a", 1, salt, 8, 10, out, 20), 0u) << "too small";
    // The longest permitted salt must still fit in kPasswordHashTextSize. A thousandth of the
    // iteration limit keeps the call quick.
    EXPECT_GT(vd::HashInstallPassword("a", 1, salt, 64, vd::kMaxPasswordIterations / 1000, out,
                                      sizeof out),
              0u);
}

} // namespace
