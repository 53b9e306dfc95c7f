#include "core/hashlist.h"

namespace vd::detail {

int32_t HashSlotsFor(int32_t expected) {
    if (expected < 0) expected = 0;
    if (expected > (1 << 26)) expected = 1 << 26; // more slots than that cannot pay off
    int32_t slots = int32_t((double(expected) + 1.0) * 1.25);
    return slots < 1 ? 1 : slots;
}

bool HashTableBalanced(int32_t count, int32_t slots) {
    int64_t c = count, s = slots;
    return c < 4 * s && (s < 400 || 16 * c > s);
}

} // namespace vd::detail
