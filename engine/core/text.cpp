// Wide character classes: the system's functions when start-up found them,
// otherwise the fixed fallback rules.
#include "core/text.h"

namespace vd {
namespace {

// Each member is tested on its own before use, so a partly filled set mixes system functions with
// fallbacks. No lock guards it: set it before other threads use these functions.
CharFunctions g_fns;

bool InLatin1Upper(uint32_t c) {
    // 215 is the multiplication sign, which sits among the Latin-1 capitals; 247 below is the
    // division sign.
    return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222 && c != 215);
}
bool InLatin1Lower(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 224 && c <= 255 && c != 247);
}

} // namespace

void SetCharFunctions(const CharFunctions& fns) {
    g_fns = fns;
}
const CharFunctions& GetCharFunctions() {
    return g_fns;
}

bool FallbackIsLetter(uint32_t c) {
    return c < 128 && IsAsciiLetter(int(c));
}
bool FallbackIsLower(uint32_t c) {
    return InLatin1Lower(c);
}
bool FallbackIsUpper(uint32_t c) {
    return InLatin1Upper(c);
}

uint32_t FallbackToLower(uint32_t c) {
    // Both ranges lie 32 below their small letters: 65 becomes 97, 192 becomes 224.
    if (InLatin1Upper(c)) return c + 32;
    return c == 376 ? 255 : c;
}

uint32_t FallbackToUpper(uint32_t c) {
    // Must come before the range test, which includes 255: 255 - 32 is 223, the sharp s, while the
    // capital lies outside Latin-1 at 376.
    if (c == 255) return 376;
    if (InLatin1Lower(c)) return c - 32;
    return c;
}

bool IsLetterW(uint32_t c) {
    if (c >= 65536) return false;
    return g_fns.isAlpha ? g_fns.isAlpha(c) : FallbackIsLetter(c);
}
bool IsLowerW(uint32_t c) {
    if (c >= 65536) return false;
    return g_fns.isLower ? g_fns.isLower(c) : FallbackIsLower(c);
}
bool IsUpperW(uint32_t c) {
    if (c >= 65536) return false;
    return g_fns.isUpper ? g_fns.isUpper(c) : FallbackIsUpper(c);
}
uint32_t ToLowerW(uint32_t c) {
    if (c >= 65536) return c;
    return g_fns.toLower ? g_fns.toLower(c) : FallbackToLower(c);
}
uint32_t ToUpperW(uint32_t c) {
    if (c >= 65536) return c;
    return g_fns.toUpper ? g_fns.toUpper(c) : FallbackToUpper(c);
}

int CompareNoCaseW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB) {
    static const char16_t kEmpty[1] = {0};
    if (!a) a = kEmpty, lenA = 0;
    if (!b) b = kEmpty, lenB = 0;
    // A negative length or 0x7FFFFFFF means the text is NUL-terminated and is measured here.
    if (lenA < 0 || lenA == 0x7FFFFFFF)
        for (lenA = 0; a[lenA];)
            lenA++;
    if (lenB < 0 || lenB == 0x7FFFFFFF)
        for (lenB = 0; b[lenB];)
            lenB++;
    return PlatformCompareNoCaseW(a, lenA, b, lenB);
}

// Orders by lowered code units; a prefix sorts first, so "Ab" against "abc" gives -1. Unlike
// CompareNoCaseW it needs real lengths.
int CompareLoweredW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB) {
    int32_t n = lenA < lenB ? lenA : lenB;
    for (int32_t i = 0; i < n; i++) {
        uint32_t x = ToLowerW(a[i]), y = ToLowerW(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

} // namespace vd
