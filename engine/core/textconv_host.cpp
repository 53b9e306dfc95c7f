// Host code pages: 1252 (standing in for the ANSI code page) and UTF-8.
#include "core/textconv.h"

namespace vd {
namespace {

// 0x80..0x9F of code page 1252; the five undefined bytes map to the C1
// control of the same value, as the system converter does.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t From1252(uint8_t b) {
    return (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : b;
}

// -1 when the character has no byte in 1252.
int To1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; i++)
        if (k1252High[i] == c) return 0x80 + i;
    return -1;
}

} // namespace

int AnsiCodePage() {
    return kCodePage1252;
}

int32_t DecodeCodePage(int cp, const char* src, int32_t len, char16_t* dst, int32_t cap) {
    if (cp == kCodePageUtf8) return DecodeUtf8(src, len, dst, cap);
    if (cp != kCodePage1252 || len <= 0) return 0;
    if (!dst) return len;
    if (cap < len) return 0;
    for (int32_t i = 0; i < len; i++)
        dst[i] = From1252(uint8_t(src[i]));
    return len;
}

int32_t EncodeCodePage(int cp, const char16_t* src, int32_t len, char* dst, int32_t cap,
                       const char* defaultChar, bool noBestFit) {
    if (cp == kCodePageUtf8) return EncodeUtf8(src, len, dst, cap);
    if (cp != kCodePage1252 || len <= 0) return 0;
    if (!dst) return len;
    if (cap < len) return 0;
    char fallback = defaultChar && defaultChar[0] ? defaultChar[0] : '?';
    for (int32_t i = 0; i < len; i++) {
        int b = To1252(src[i]);
        dst[i] = b < 0 ? fallback : char(b);
    }
    return len;
}

} // namespace vd
