// Windows: operator new goes through the must-succeed allocation, so exhausted
// memory ends in the "Out Of Memory" report instead of an exception we cannot throw.
#include <new>
#include <stdlib.h>

#include "core/alloc.h"
#include "core/fatal.h"

namespace vd {

// Pushes the two marker words and copies the stack from them upwards.
__attribute__((noinline)) void CaptureStackWords(uint32_t* out) {
    int n = kOutOfMemoryStackWords;
    asm volatile("pushl $0x11223344\n\t"
                 "pushl $0x55667788\n\t"
                 "movl %%esp, %%esi\n\t"
                 "cld\n\t"
                 "rep movsl\n\t"
                 "addl $8, %%esp\n\t"
                 : "+D"(out), "+c"(n)
                 :
                 : "esi", "memory", "cc");
}

void InstallPlatformAllocHooks() {}

} // namespace vd

void* operator new(size_t size) {
    return vd::MustAlloc(nullptr, size);
}
void* operator new[](size_t size) {
    return vd::MustAlloc(nullptr, size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return vd::MayAlloc(nullptr, size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return vd::MayAlloc(nullptr, size);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    free(p);
}
