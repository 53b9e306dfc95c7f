/*
 * Converts a DateTime to and from its 24 stored bytes, one byte at a time, so neither the
 * machine's byte order nor the buffer's alignment matters.
 */
#include "package/date_time.h"

namespace vd {

static int32_t LoadI32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift, so a high top byte cannot overflow a
    // signed int; FF FF FF FF gives -1.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

static void StoreI32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

DateTime DateTimeFromBytes(const uint8_t bytes[24]) {
    DateTime t;
    t.year = LoadI32(bytes);
    t.month = LoadI32(bytes + 4);
    t.day = LoadI32(bytes + 8);
    t.hour = LoadI32(bytes + 12);
    t.minute = LoadI32(bytes + 16);
    t.second = LoadI32(bytes + 20);
    return t;
}

void DateTimeToBytes(const DateTime& t, uint8_t bytes[24]) {
    StoreI32(bytes, t.year);
    StoreI32(bytes + 4, t.month);
    StoreI32(bytes + 8, t.day);
    StoreI32(bytes + 12, t.hour);
    StoreI32(bytes + 16, t.minute);
    StoreI32(bytes + 20, t.second);
}

} // namespace vd
