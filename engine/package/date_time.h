#pragma once
// A date and time whose date and time parts are each optional, stored as six
// signed 32-bit values (the 24-byte form of the settings and the file records).
// Month 0 means "no date"; a negative hour means "no time".

#include <stdint.h>

namespace vd {

struct DateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = -1;
    int32_t minute = 0;
    int32_t second = 0;

    bool HasDate() const { return month != 0; }
    bool HasTime() const { return hour >= 0; }
    bool operator==(const DateTime&) const = default;
};

static_assert(sizeof(DateTime) == 24, "DateTime is stored as six 32-bit values");

// The 24-byte little-endian form.
DateTime DateTimeFromBytes(const uint8_t bytes[24]);
void DateTimeToBytes(const DateTime& stamp, uint8_t bytes[24]);

} // namespace vd
