// The host has no structured exceptions to guard against: the call just runs.
#include "core/process_guard.h"

namespace vd {

bool GuardedCall(void (*fn)(void* context), void* context, uint32_t* code) {
    fn(context);
    if (code) *code = 0;
    return true;
}

} // namespace vd
