// Guards for function-local statics, in place of the C++ runtime's own: that
// one throws on a recursive initialisation, and so links the whole exception
// machinery (unwinder, terminate handler, demangler, about 90 KB) into an
// engine built without exceptions. Same contract, still thread-safe.
#include <windows.h>

#include <stdint.h>

#include "core/fatal.h"

namespace {

// The 64-bit guard: the compiler tests byte 0 ("initialised") inline; the
// upper word holds the id of the thread running the initialiser (ids are
// never 0).
uint8_t* Done(uint64_t* guard) {
    return reinterpret_cast<uint8_t*>(guard);
}
uint32_t* Owner(uint64_t* guard) {
    return reinterpret_cast<uint32_t*>(guard) + 1;
}

} // namespace

// 1: the caller runs the initialiser, then calls release; 0: already done.
extern "C" int __cxa_guard_acquire(uint64_t* guard) {
    const uint32_t self = GetCurrentThreadId();
    for (;;) {
        if (__atomic_load_n(Done(guard), __ATOMIC_ACQUIRE)) return 0;
        uint32_t owner = 0;
        if (__atomic_compare_exchange_n(Owner(guard), &owner, self, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            if (!__atomic_load_n(Done(guard), __ATOMIC_ACQUIRE)) return 1;
            __atomic_store_n(Owner(guard), 0u, __ATOMIC_RELEASE);
            return 0;
        }
        // An initialiser that needs its own static would wait for itself forever.
        if (owner == self) VD_INTERNAL_FATAL();
        Sleep(1);
    }
}

extern "C" void __cxa_guard_release(uint64_t* guard) {
    __atomic_store_n(Done(guard), uint8_t(1), __ATOMIC_RELEASE);
    __atomic_store_n(Owner(guard), 0u, __ATOMIC_RELEASE);
}

// Only reached when an initialiser throws, which the engine never does.
extern "C" void __cxa_guard_abort(uint64_t* guard) {
    __atomic_store_n(Owner(guard), 0u, __ATOMIC_RELEASE);
}
