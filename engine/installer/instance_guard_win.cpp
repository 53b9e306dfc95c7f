#include "installer/instance_guard.h"

#include <windows.h>

#include "app/error_box.h"
#include "app/exit.h"

namespace vd {

namespace {
constexpr int kAnotherInstallerRunning = 91;
} // namespace

InstanceGuard TryAcquireInstanceGuard(const char* name) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (!mutex) return InstanceGuard::Skipped;
    // An installer that died holding it leaves it abandoned: that one is gone, so go on.
    DWORD wait = WaitForSingleObject(mutex, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return InstanceGuard::Acquired;
    CloseHandle(mutex);
    return wait == WAIT_TIMEOUT ? InstanceGuard::Busy : InstanceGuard::Skipped;
}

void ApplyInstanceGuard(bool quietErrors) {
    if (TryAcquireInstanceGuard() != InstanceGuard::Busy) return;
    ShowInstallerError(InstallerMessage(kAnotherInstallerRunning).WStr(), quietErrors);
    ExitWithOutcome(RunOutcome::AnotherRunning);
}

} // namespace vd
