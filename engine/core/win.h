#pragma once
// Windows only: our UTF-16 text is char16_t, Win32 wants wchar_t (the same
// 16-bit units there). These casts are the only place the two meet.
#include <wchar.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t must be 16-bit here");

namespace vd {

inline const wchar_t* W(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}
inline wchar_t* W(char16_t* s) {
    return reinterpret_cast<wchar_t*>(s);
}
inline const char16_t* U(const wchar_t* s) {
    return reinterpret_cast<const char16_t*>(s);
}
inline char16_t* U(wchar_t* s) {
    return reinterpret_cast<char16_t*>(s);
}

} // namespace vd
