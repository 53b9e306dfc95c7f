// Portable UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD, one per maximal
// ill-formed subsequence, as the system converters do.
#include "core/textconv.h"

namespace vd {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Output sink for the decoder. With a null dst it only counts and ignores cap, so overflow can be
// set only while writing.
struct Units {
    char16_t* dst;
    int32_t cap;
    int32_t n = 0;
    bool overflow = false;
    void Put(char16_t u) {
        if (dst) {
            if (n >= cap) {
                overflow = true;
                return;
            }
            dst[n] = u;
        }
        n++;
    }
};

// Length of the well-formed sequence at s (1..4), or the length of the
// maximal ill-formed prefix negated.
int32_t Sequence(const uint8_t* s, int32_t left, uint32_t* cp) {
    uint8_t b = s[0];
    if (b < 0x80) return *cp = b, 1;
    int need;
    // These bounds hold for the next byte only. After E0, ED, F0 and F4 the first continuation
    // byte has a narrower range, which shuts out overlong forms, surrogates and values above
    // 10FFFF; the loop then restores 80..BF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        need = 1, *cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, *cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F; // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, *cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; i++) {
        if (i >= left) return -i;
        uint8_t c = s[i];
        // The i bytes before the bad one form the ill-formed prefix: E2 82 41 gives -2, so E2 82
        // becomes one U+FFFD and decoding resumes at 41.
        if (c < lo || c > hi) return -i;
        lo = 0x80, hi = 0xBF;
        *cp = (*cp << 6) | (c & 0x3F);
    }
    return need + 1;
}

} // namespace

int32_t DecodeUtf8(const char* src, int32_t len, char16_t* dst, int32_t cap) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    Units out{dst, cap};
    for (int32_t i = 0; i < len && !out.overflow;) {
        uint32_t cp = 0;
        int32_t k = Sequence(s + i, len - i, &cp);
        if (k < 0) {
            out.Put(kReplacement);
            i += -k;
            continue;
        }
        i += k;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits, 0x3D, give D83D and
            // the lower ten, 0x200, give DE00.
            out.Put(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.Put(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.Put(char16_t(cp));
        }
    }
    // A buffer that is too small yields 0, not a partial count, even though dst may already hold
    // some units.
    return out.overflow ? 0 : out.n;
}

int32_t EncodeUtf8(const char16_t* src, int32_t len, char* dst, int32_t cap) {
    int32_t n = 0;
    auto put = [&](uint32_t b) {
        if (dst) {
            if (n >= cap) return false;
            dst[n] = char(b);
        }
        n++;
        return true;
    };
    for (int32_t i = 0; i < len; i++) {
        uint32_t c = src[i];
        // The length test must come before src[i + 1] is read. A high surrogate at the end, or
        // without a low one after it, falls through to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 &&
            src[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (src[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        bool ok;
        // U+20AC takes the three-byte form E2 82 AC. The && chain stops at the first byte that
        // finds no room.
        if (c < 0x80)
            ok = put(c);
        else if (c < 0x800)
            ok = put(0xC0 | c >> 6) && put(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            ok = put(0xE0 | c >> 12) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        else
            ok = put(0xF0 | c >> 18) && put(0x80 | ((c >> 12) & 0x3F)) &&
                 put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
        if (!ok) return 0;
    }
    return n;
}

} // namespace vd
