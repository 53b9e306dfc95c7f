#pragma once
// Exact decimal expansion of a double for "%f": the digits are those of the
// value's exact binary expansion, rounded half to even, so every platform
// prints the same text.
#include <stdint.h>

namespace vd::detail {

// Writes the digits of |v| with `precision` decimals (no sign, no exponent)
// into buf; returns the length, or -1 when cap is too small. `negative` tells
// the sign (also of -0.0). Infinity and NaN give "inf"/"nan" (upper-case when asked).
int32_t FormatFixed(double v, int32_t precision, bool upper, char* buf, int32_t cap,
                    bool* negative);

} // namespace vd::detail
