// The portable formatter and containers where a 32-bit target differs from
// the host: 32-bit long and size_t, pointer width, the x87 long double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/format.h"
#include "core/vector.h"

namespace {
// Checks formatted text and vector growth against fixed results for a 32-bit target. Fmt passes
// its arguments on as a va_list and writes into a 256-byte buffer, so the expected texts have to
// stay shorter than that.
std::string Fmt(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char buf[256];
    vd::FormatToBufferV(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}
} // namespace

// The closing 7 guards the argument width: if the value before it were read with the wrong size,
// %d would pick up other bytes.
TEST(CoreFormatWin, ArgumentWidthsOfA32BitTarget) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Fmt("%ld|%d", -2147483647L - 1, 7), "-2147483648|7"},
        {Fmt("%lu|%d", 4294967295UL, 7), "4294967295|7"},
        {Fmt("%zu|%Iu|%d", size_t(4000000000u), size_t(5), 7), "4000000000|5|7"},
        {Fmt("%I64d|%d", -9000000000LL, 7), "-9000000000|7"},
        {Fmt("%I64X|%d", 0x123456789ABCULL, 7), "123456789ABC|7"},
        {Fmt("%p|%d", reinterpret_cast<void*>(0xBEEF), 7), "0000BEEF|7"},
        {Fmt("%.2f|%Lf|%d", 1023.999, 2.5L, 7), "1024.00|2.500000|7"},
        {Fmt("%08.3f|%d", -3.14159, 7), "-003.142|7"},
        {Fmt("%.1f %.1f %.1f", 0.25, 0.35, 99.95), "0.2 0.3 100.0"},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CoreFormatWin, VectorGrowthWith4BytePointers) {
    std::vector<int32_t> want = {6,   9,   13,  19,  28,  42,   63,   94,
                                 141, 211, 316, 474, 711, 1066, 1599, 1599 + 2048};
    vd::Vector<int> v;
    std::vector<int32_t> seen;
    // Records a capacity when it changes. Each is the last plus half of it, rounded down, as 9
    // gives 13, until 1599 grows by 2048 to 3647.
    while (seen.size() < want.size()) {
        v.Append(0);
        if (seen.empty() || seen.back() != v.SlotCapacity()) seen.push_back(v.SlotCapacity());
    }
    EXPECT_EQ(seen, want);
}
