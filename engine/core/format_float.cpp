/*
 * Turns a double into decimal text with integer arithmetic only, so no digit depends on
 * floating-point rounding. FormatFixed splits the value into a mantissa and a power of two and
 * keeps the whole part and the fraction in two Big numbers. IntegerDigits uses up the first by
 * repeated division; rounds of MulSmall and TakeAbove then lift the decimals out of the second one
 * by one. What is left of the fraction decides the rounding, so CompareHalf has to run after the
 * last decimal.
 */
#include "core/format_float.h"

#include <string.h>

namespace vd::detail {
namespace {

// Little-endian 32-bit limbs; enough for 2^1024 and for a 1074-bit fraction times 10.
struct Big {
    uint32_t w[40];
    int n; // limbs in use
};

void SetU64(Big& b, uint64_t v) {
    memset(b.w, 0, sizeof b.w);
    b.w[0] = uint32_t(v);
    b.w[1] = uint32_t(v >> 32);
    b.n = 2;
}

void ShiftLeft(Big& b, int bits) {
    int limbs = bits / 32, rest = bits % 32;
    // Goes from the top down so that each limb is read before it is overwritten. The first one
    // read lies above the limbs in use and relies on SetU64 having zeroed the whole array.
    for (int i = b.n + limbs; i >= 0; i--) {
        uint64_t hi = (i - limbs >= 0 && i - limbs < 40) ? b.w[i - limbs] : 0;
        uint64_t lo = (rest && i - limbs - 1 >= 0) ? b.w[i - limbs - 1] : 0;
        uint32_t v = rest ? uint32_t((hi << rest) | (lo >> (32 - rest))) : uint32_t(hi);
        if (i < 40) b.w[i] = v;
    }
    for (int i = 0; i < limbs && i < 40; i++)
        b.w[i] = 0;
    b.n = b.n + limbs + 1 > 40 ? 40 : b.n + limbs + 1;
}

void MulSmall(Big& b, uint32_t m) {
    uint64_t carry = 0;
    for (int i = 0; i < b.n; i++) {
        uint64_t t = uint64_t(b.w[i]) * m + carry;
        b.w[i] = uint32_t(t);
        carry = t >> 32;
    }
    if (carry && b.n < 40) b.w[b.n++] = uint32_t(carry);
}

uint32_t DivSmall(Big& b, uint32_t d) {
    uint64_t rem = 0;
    for (int i = b.n - 1; i >= 0; i--) {
        uint64_t cur = (rem << 32) | b.w[i];
        b.w[i] = uint32_t(cur / d);
        rem = cur % d;
    }
    while (b.n > 0 && b.w[b.n - 1] == 0)
        b.n--;
    return uint32_t(rem);
}

bool IsZero(const Big& b) {
    for (int i = 0; i < b.n; i++)
        if (b.w[i]) return false;
    return true;
}

bool Bit(const Big& b, int k) {
    return k / 32 < b.n && ((b.w[k / 32] >> (k % 32)) & 1);
}

// Value of the bits at k and above (the fraction times 10 is below 10 * 2^k).
uint32_t TakeAbove(Big& b, int k) {
    uint32_t v = 0;
    // Four bits are enough as the product is below 16 * 2^k. With k = 1 and a fraction of 1 (one
    // half), times 10 gives binary 1010: the digit is 5 and nothing remains.
    for (int bit = k + 3; bit >= k; bit--)
        v = (v << 1) | (Bit(b, bit) ? 1 : 0);
    for (int bit = k; bit < k + 4; bit++)
        if (bit / 32 < b.n) b.w[bit / 32] &= ~(1u << (bit % 32));
    return v;
}

// 0: below half, 1: exactly half, 2: above half of 2^k.
int CompareHalf(const Big& b, int k) {
    if (!Bit(b, k - 1)) return 0;
    for (int bit = 0; bit < k - 1; bit++)
        if (Bit(b, bit)) return 2;
    return 1;
}

// Integer part digits (most significant first) into out; returns the count.
int IntegerDigits(Big& b, char* out) {
    char rev[340];
    int n = 0;
    while (!IsZero(b)) {
        uint32_t chunk = DivSmall(b, 1000000000u);
        for (int i = 0; i < 9; i++, chunk /= 10)
            rev[n++] = char('0' + chunk % 10);
    }
    // The last chunk also yields nine digits, so 1 comes out as 000000001 and loses its zeros
    // here.
    while (n > 1 && rev[n - 1] == '0')
        n--;
    if (n == 0) rev[n++] = '0';
    for (int i = 0; i < n; i++)
        out[i] = rev[n - 1 - i];
    return n;
}

// Adds one unit in the last place of digits[0..len); may grow by one digit.
int RoundUp(char* digits, int len) {
    for (int i = len - 1; i >= 0; i--) {
        if (digits[i] == '.') continue;
        if (digits[i] != '9') {
            digits[i]++;
            return len;
        }
        digits[i] = '0';
    }
    // Only nines get here: 9.99 has become 0.00 and now turns into 10.00. The buffer needs room
    // for the extra digit.
    memmove(digits + 1, digits, size_t(len));
    digits[0] = '1';
    return len + 1;
}

} // namespace

int32_t FormatFixed(double v, int32_t precision, bool upper, char* buf, int32_t cap,
                    bool* negative) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    *negative = (bits >> 63) != 0;
    int exp = int((bits >> 52) & 0x7FF);
    uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
    if (exp == 0x7FF) {
        if (cap < 4) return -1;
        memcpy(buf, mant ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 4);
        return 3;
    }
    // Normal numbers have an implied top bit; subnormal ones, with exp 0, do not.
    if (exp) mant |= uint64_t(1) << 52;
    int e = exp ? exp - 1075 : -1074; // v = mant * 2^e
    if (precision < 0) precision = 0;
    if (cap < 312 + precision + 2) return -1;

    Big ip, frac;
    int k = e < 0 ? -e : 0;
    if (e >= 0) {
        SetU64(ip, mant);
        ShiftLeft(ip, e);
        SetU64(frac, 0);
    } else {
        // Shifting a 64-bit value by 64 or more is undefined, hence the tests. The mantissa has at
        // most 53 bits, so the whole part is 0 there anyway.
        SetU64(ip, k >= 64 ? 0 : mant >> k);
        SetU64(frac, k >= 64 ? mant : mant & ((uint64_t(1) << k) - 1));
        frac.n = 40;
    }
    int len = IntegerDigits(ip, buf);
    if (precision > 0) buf[len++] = '.';
    for (int32_t i = 0; i < precision; i++) {
        if (k == 0 || IsZero(frac)) {
            buf[len++] = '0';
            continue;
        }
        MulSmall(frac, 10);
        buf[len++] = char('0' + TakeAbove(frac, k));
    }
    if (k > 0) {
        int half = CompareHalf(frac, k);
        char last = buf[len - 1] == '.' ? buf[len - 2] : buf[len - 1];
        // An exact tie goes to the even digit: without decimals, 2.5 gives 2 and 3.5 gives 4.
        if (half == 2 || (half == 1 && (last - '0') % 2 == 1)) len = RoundUp(buf, len);
    }
    buf[len] = 0;
    return len;
}

} // namespace vd::detail
