// Byte sizes and durations as dialogs and logs show them.
#include <gtest/gtest.h>

#include "core/units.h"

// Runs tables of sizes and durations through three formatters and compares each result with the
// exact expected text. The two duration formatters differ in wording: from milliseconds the second
// unit is plural even for 1, from seconds it is singular for 1. Both go over from seconds to
// minutes at 100 seconds, not at 60.
TEST(CoreUnits, ByteSizes) {
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so it stays in KB and
    // rounds up to 1024.00. INT64_MAX is just under 2^63, and 2^63 / 2^40 gives 8388608.00 TB.
    struct Case {
        int64_t bytes;
        const char* want;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {int64_t(5) << 30, "5.00 GB"},
        {int64_t(3) << 40, "3.00 TB"},
        {INT64_MAX, "8388608.00 TB"},
        {-5, "-5 bytes"},
    };
    for (auto& c : cases) {
        vd::String s = vd::FormatByteSize(c.bytes);
        EXPECT_TRUE(s.Equals(c.want)) << c.bytes << " -> " << s.CStr();
        EXPECT_LT(s.Length(), 32);
    }
}

TEST(CoreUnits, DurationsInMilliseconds) {
    // Values below 1000, negative ones included, stay in milliseconds. 99999 is the last value
    // shown in seconds; 100000 divides into 1 minute and 40 seconds.
    struct Case {
        int64_t ms;
        const char* want;
    } cases[] = {
        {0, "0 milliseconds"},
        {1, "1 millisecond"},
        {999, "999 milliseconds"},
        {-1, "-1 milliseconds"},
        {-5000, "-5000 milliseconds"},
        {1000, "1.0 seconds"},
        {1250, "1.2 seconds"}, // 1.25 is exact: rounds half to even
        {99999, "100.0 seconds"},
        {100000, "1 minute, 40 seconds"},
        {121000, "2 minutes, 1 seconds"},
        {3600000, "1 hour, 0 minutes"},
        {7260000, "2 hours, 1 minutes"},
        {86400000, "1 day, 0 hours"},
        {90000000 + 86400000, "2 days, 1 hours"},
    };
    for (auto& c : cases) {
        vd::String s = vd::FormatDurationMs(c.ms);
        EXPECT_TRUE(s.Equals(c.want)) << c.ms << " -> " << s.CStr();
    }
}

TEST(CoreUnits, DurationsInSeconds) {
    // At most two units are shown: 7322 is 2 hours, 2 minutes and 2 seconds, and the last 2
    // seconds are dropped.
    struct Case {
        int64_t s;
        int options;
        const char* want;
    } cases[] = {
        {0, 0, "0 seconds"},
        {1, 0, "1 seconds"},
        {99, 0, "99 seconds"},
        {100, 0, "1 minute, 40 seconds"},
        {121, 0, "2 minutes, 1 second"},
        {120, 0, "2 minutes, 0 seconds"},
        {120, vd::kDropZeroRemainder, "2 minutes"},
        {3600, vd::kDropZeroRemainder, "1 hour"},
        {3660, 0, "1 hour, 1 minute"},
        {7322, 0, "2 hours, 2 minutes"},
        {86400, 0, "1 day, 0 hours"},
        {86400 * 3 + 3600, 0, "3 days, 1 hour"},
        {86400 * 2, vd::kDropZeroRemainder, "2 days"},
    };
    for (auto& c : cases) {
        vd::String s = vd::FormatDurationSeconds(c.s, c.options);
        EXPECT_TRUE(s.Equals(c.want)) << c.s << " -> " << s.CStr();
    }
}
