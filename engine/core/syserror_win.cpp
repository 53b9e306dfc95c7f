/*
 * Turns a Win32 error code into the system's own message text, or a fixed one for a bad password,
 * and puts the thread's last error back after the system calls that may change it.
 */
#include "core/syserror.h"

#include <windows.h>

#include "core/win.h"

namespace vd {

String SystemErrorText(unsigned long error) {
    if (error == 0) return String();
    if (error == ERROR_INVALID_PASSWORD) return String(u"Incorrect password.");
    DWORD saved = GetLastError();
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in `buffer`, hence the cast
    // pointer-to-pointer and the LocalFree below.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    String text;
    if (n && buffer) text.AssignW(U(buffer), int32_t(n));
    if (buffer) LocalFree(buffer);
    text.TrimRightW();
    SetLastError(saved);
    return text;
}

String LastSystemErrorText() {
    return SystemErrorText(GetLastError());
}

} // namespace vd
