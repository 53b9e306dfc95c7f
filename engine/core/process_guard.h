#pragma once
// The guard around calls into foreign code (COM servers, registration entry
// points, shell objects, optional system DLLs): a structured exception raised
// inside the call (an access violation, say) ends the call instead of the
// process, so the step that made it can fail and be logged (Windows).
#include <stdint.h>

namespace vd {

// Runs fn(context). False when a structured exception ended it; `code`, when
// given, receives the exception code (0xC0000005 for an access violation).
bool GuardedCall(void (*fn)(void* context), void* context, uint32_t* code = nullptr);

template <class F> bool Guarded(F& f, uint32_t* code = nullptr) {
    return GuardedCall([](void* c) { (*static_cast<F*>(c))(); }, &f, code);
}

} // namespace vd
