/*
 * Ends the Windows session or puts the machine to sleep. EndSession sends suspend and hibernate to
 * SetSuspendState, looked up at run time, and turns the other kinds into ExitWindowsEx flags, with
 * the shutdown privilege held around that call.
 */
#include <windows.h>

#include "core/dynfunc.h"
#include "core/osinfo.h"
#include "core/privilege.h"
#include "core/process.h"

namespace vd {

bool ExitWindowsFlagsFor(int kind, uint32_t options, bool nt6OrLater, uint32_t& flags) {
    switch (SessionEnd(kind)) {
    case SessionEnd::Shutdown:
        flags = EWX_SHUTDOWN;
        break;
    case SessionEnd::PowerOff:
        flags = EWX_POWEROFF;
        break;
    case SessionEnd::Restart:
        flags = EWX_REBOOT;
        break;
    case SessionEnd::LogOff:
        flags = EWX_LOGOFF;
        break;
    case SessionEnd::RestartApps:
        // Older systems cannot reopen applications; they simply restart.
        flags = nt6OrLater ? EWX_RESTARTAPPS : EWX_REBOOT;
        break;
    default:
        return false;
    }
    // Restart with kSessionForce gives 2 | 4 = 6; without it EWX_FORCEIFHUNG makes it 2 | 0x10 =
    // 0x12.
    flags |= (options & kSessionForce) ? EWX_FORCE : EWX_FORCEIFHUNG;
    return true;
}

namespace {

bool Suspend(bool hibernate, uint32_t options) {
    using Fn = BOOLEAN WINAPI(BOOLEAN, BOOLEAN, BOOLEAN);
    Fn* fn = SystemFunction<Fn>("powrprof.dll", "SetSuspendState");
    if (!fn) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    return fn(hibernate, (options & kSessionForce) != 0, (options & kSessionNoWakeEvents) != 0);
}

} // namespace

bool EndSession(int kind, uint32_t options, uint32_t reason) {
    if (kind == int(SessionEnd::Suspend) || kind == int(SessionEnd::Hibernate))
        return Suspend(kind == int(SessionEnd::Hibernate), options);
    uint32_t flags = 0;
    if (!ExitWindowsFlagsFor(kind, options, IsNt6OrLater(), flags)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Must outlive the ExitWindowsEx call. A failure to enable the privilege does not stop the
    // call, and the destructor keeps the last error ExitWindowsEx left.
    PrivilegeScope shutdown("SeShutdownPrivilege");
    return ExitWindowsEx(flags, reason) != 0;
}

} // namespace vd
