// Host: no system character functions; case-insensitive order compares code
// units after the fallback lower-casing.
#include "core/text.h"

namespace vd {

void InitCharFunctions() {}

int PlatformCompareNoCaseW(const char16_t* a, int32_t lenA, const char16_t* b, int32_t lenB) {
    return CompareLoweredW(a, lenA, b, lenB);
}

} // namespace vd
