// On 32-bit Windows structured exceptions are dispatched along a chain of
// registration records that starts at FS:[0]; the compiler offers no __try, so
// the guard puts its own record at the head of that chain for the time of the
// call. Its handler unwinds the records the foreign code left (running their
// handlers as the system requires) and jumps back into GuardedCall.
#include "core/process_guard.h"

#include <windows.h>
#include <intrin.h>

namespace vd {

namespace {

struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD record; // first: the system sees this address
    void* jump[5];                        // __builtin_setjmp state
    DWORD code;
};

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*,
                                           void*) {
    if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    GuardFrame* frame = static_cast<GuardFrame*>(establisher);
    frame->code = exception->ExceptionCode;
    // Leaves FS:[0] pointing at our record; returns here.
    RtlUnwind(establisher, nullptr, exception, nullptr);
    __builtin_longjmp(frame->jump, 1);
}

} // namespace

bool GuardedCall(void (*fn)(void* context), void* context, uint32_t* code) {
#if defined(__i386__)
    volatile GuardFrame frame = {};
    GuardFrame* f = const_cast<GuardFrame*>(&frame);
    f->record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&GuardHandler);
    f->record.Next = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(__readfsdword(0));
    __writefsdword(0, DWORD(uintptr_t(&f->record)));
    volatile bool ok = false;
    if (__builtin_setjmp(f->jump) == 0) {
        fn(context);
        ok = true;
    }
    __writefsdword(0, DWORD(uintptr_t(f->record.Next)));
    if (code) *code = ok ? 0 : f->code;
    return ok;
#else
    fn(context);
    if (code) *code = 0;
    return true;
#endif
}

} // namespace vd
