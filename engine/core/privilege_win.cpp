/*
 * Turns one named privilege of the current process token on or off, and holds it on for the life
 * of a PrivilegeScope. The scope's constructor enables the privilege and notes its earlier state;
 * the destructor uses that note to undo only its own change.
 */
#include "core/privilege.h"

#include <windows.h>

#include "core/process_handle.h"
#include "core/security_api.h"

namespace vd {

bool SetPrivilege(const char* name, bool enable, bool* wasEnabled) {
    auto openToken = VD_SECURITY_FN(OpenProcessToken);
    auto lookup = VD_SECURITY_FN(LookupPrivilegeValueA);
    auto adjust = VD_SECURITY_FN(AdjustTokenPrivileges);
    if (!openToken || !lookup || !adjust) return false;
    KernelHandle token;
    if (!openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Out()))
        return false;
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    if (!lookup(nullptr, name, &tp.Privileges[0].Luid)) return false;
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    TOKEN_PRIVILEGES before = {};
    DWORD size = sizeof before;
    // `before` has room for one entry, which is enough because one privilege is requested.
    if (!adjust(token.Get(), FALSE, &tp, sizeof before, &before, &size)) return false;
    // Success with ERROR_NOT_ALL_ASSIGNED means the token lacks the privilege.
    if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) return false;
    if (wasEnabled) {
        // An unchanged privilege is not listed in the previous state.
        *wasEnabled = before.PrivilegeCount == 0
                          ? enable
                          : (before.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

PrivilegeScope::PrivilegeScope(const char* name)
    : name_(name), enabled_(SetPrivilege(name, true, &wasEnabled_)) {}

PrivilegeScope::~PrivilegeScope() {
    // A privilege that was already on stays on, so with nested scopes the outermost one switches
    // it off.
    if (!enabled_ || wasEnabled_) return;
    // SetPrivilege changes the last error, which may belong to a call made inside the scope.
    DWORD saved = GetLastError();
    SetPrivilege(name_, false);
    SetLastError(saved);
}

} // namespace vd
