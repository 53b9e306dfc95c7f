// Host: the sanitizers own operator new, so only the report's stack words live here.
#include <string.h>

#include "core/alloc.h"
#include "core/fatal.h"

namespace vd {

__attribute__((noinline, no_sanitize("address"))) void CaptureStackWords(uint32_t* out) {
    volatile uint32_t markers[2] = {0x55667788u, 0x11223344u};
    out[0] = markers[0];
    out[1] = markers[1];
    // The words above our frame belong to the callers: the same shape as on Windows.
    const uint32_t* frame = static_cast<const uint32_t*>(__builtin_frame_address(0));
    for (int i = 2; i < kOutOfMemoryStackWords; i++)
        out[i] = frame[i - 2];
}

void InstallPlatformAllocHooks() {}

} // namespace vd
