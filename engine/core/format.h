#pragma once
// Our own printf-style formatter, the same on every platform.
// Conversions: d i u x X o c s p %% f, flags "-+ 0#", width and precision
// (also "*"), length modifiers hh h l ll z j t L I I32 I64.
// "%s"/"%c" take text of the format's own width; "%hs"/"%hc" narrow and
// "%ls"/"%lc"/"%ws"/"%wc"/"%S"/"%C" the other way round (narrow <-> UTF-16
// through the ANSI code page). "%p" is upper-case hex of pointer width.
// An unknown conversion is copied as it stands; "%n" is never honoured.
// Outside text must never be a format: append it instead.
#include <stdarg.h>
#include <stdint.h>

namespace vd {

// Writes at most cap-1 units and a terminating zero (nothing when cap < 1).
// Returns the length the whole text has, which may exceed what was written.
int32_t FormatToBuffer(char* buf, int32_t cap, const char* fmt, ...);
int32_t FormatToBufferV(char* buf, int32_t cap, const char* fmt, va_list args);
int32_t FormatToBufferW(char16_t* buf, int32_t cap, const char16_t* fmt, ...);
int32_t FormatToBufferVW(char16_t* buf, int32_t cap, const char16_t* fmt, va_list args);

// One formatting call into a String produces at most this many bytes (narrow)
// or characters (UTF-16); a longer text is cut there.
constexpr int32_t kFormatLimit = 65535;

} // namespace vd
