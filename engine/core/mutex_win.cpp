/*
 * Holds one named mutex as a handle plus a flag for owning it; Create closes the previous handle
 * first, so an object can be reused.
 */
#include "core/mutex.h"

#include <windows.h>

namespace vd {

bool NamedMutex::Create(const char* name, bool own) {
    Close();
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    HANDLE h = CreateMutexA(nullptr, own ? TRUE : FALSE, name);
    if (!h) return false;
    // An existing mutex is opened without ownership, whatever we asked for.
    if (own && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        // CloseHandle may change the last error, so the code the caller is told to expect is set
        // again.
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    handle_ = h;
    owned_ = own;
    return true;
}

bool NamedMutex::Release() {
    if (!handle_ || !owned_) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    owned_ = false;
    return ReleaseMutex(handle_) != 0;
}

void NamedMutex::Close() {
    if (!handle_) return;
    // The destructor also comes through here, so the caller's last error must survive the cleanup.
    DWORD saved = GetLastError();
    if (owned_) ReleaseMutex(handle_);
    CloseHandle(handle_);
    handle_ = nullptr;
    owned_ = false;
    SetLastError(saved);
}

} // namespace vd
