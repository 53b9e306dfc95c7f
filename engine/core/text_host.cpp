// Host: no system character functions; case-insensitive order compares code
// units after the fallback lower-casing.
#include "core/text.h"

namespace vd {

void InitCharFunctions() {}

int PlatformCompareNoCaseW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB) {
    int32_t n = lenA < lenB ? lenA : lenB;
    for (int32_t i = 0; i < n; i++) {
        uint32_t x = ToLowerW(a[i]), y = ToLowerW(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

} // namespace vd
