/*
 * Wraps the system's environment calls so that results arrive as strings of the right length. Each
 * function clears its output first, lets the system write into a local buffer and swaps that in
 * only on success, so a failure leaves the output empty. Because of that early clear, `text` and
 * `out` must be different objects.
 */
#include "core/environment.h"

#include <windows.h>

#include "core/win.h"

namespace vd {

namespace {
constexpr DWORD kExpandBuffer = 32000;
constexpr DWORD kValueLimit = 65536;
} // namespace

bool ExpandEnvironmentW(const String& text, String& out) {
    out.Clear();
    if (text.IsEmpty()) return true;
    String buffer;
    buffer.SetLengthW(int32_t(kExpandBuffer));
    DWORD n = ExpandEnvironmentStringsW(W(text.WStr()), W(buffer.DataW()), kExpandBuffer);
    if (n == 0) return false;
    if (n > kExpandBuffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    buffer.SetLengthW(int32_t(n) - 1); // n counts the terminating zero
    out.Swap(buffer);
    return true;
}

bool ExpandEnvironment(const String& text, String& out) {
    out.Clear();
    if (text.IsEmpty()) return true;
    String buffer;
    buffer.SetLength(int32_t(kExpandBuffer));
    DWORD n = ExpandEnvironmentStringsA(text.CStr(), buffer.Data(), kExpandBuffer);
    if (n == 0) return false;
    if (n > kExpandBuffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // The length is measured from the text itself; the ANSI call's count serves only to detect
    // failure and overflow.
    buffer.SetLength(int32_t(strlen(buffer.CStr())));
    out.Swap(buffer);
    return true;
}

bool GetEnvironmentVariableValueW(const char16_t* name, String& value) {
    value.Clear();
    String buffer;
    DWORD cap = 256;
    for (;;) {
        buffer.SetLengthW(int32_t(cap));
        // A return of 0 means either an empty value or a failure, and only a last error cleared
        // beforehand tells them apart.
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(W(name), W(buffer.DataW()), cap);
        if (n == 0) return GetLastError() == ERROR_SUCCESS; // empty, or missing
        if (n < cap) {
            buffer.SetLengthW(int32_t(n));
            value.Swap(buffer);
            return true;
        }
        if (n > kValueLimit) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        // A value of 300 characters returns 301 on the first pass, and the second pass with that
        // capacity returns 300 and ends the loop. It loops because the value may grow between two
        // calls.
        cap = n; // n counts the terminating zero when the buffer was too small
    }
}

} // namespace vd
