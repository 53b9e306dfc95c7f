#include "core/hash.h"

namespace vd {

uint32_t HashBytes(const void* data, int32_t len) {
    if (!data || len <= 0) return kHashStart;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = kHashStart;
    int32_t i = 0;
    for (; i + 4 <= len; i += 4)
        h += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
             uint32_t(p[i + 3]) << 24;
    for (; i < len; i++)
        h += uint32_t(int32_t(int8_t(p[i])));
    return h + uint32_t(len);
}

} // namespace vd
