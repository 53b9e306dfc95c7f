// File-system redirection switching, looked up at run time: the functions exist
// only where WOW64 does.
#include "core/fsredirect.h"

#include "core/dynfunc.h"

namespace vd {

bool DisableFsRedirection(void** old) {
    using Fn = BOOL WINAPI(PVOID*);
    auto* fn = SystemFunction<Fn>("kernel32.dll", "Wow64DisableWow64FsRedirection");
    return fn && fn(old);
}

bool RevertFsRedirection(void* old) {
    using Fn = BOOL WINAPI(PVOID);
    auto* fn = SystemFunction<Fn>("kernel32.dll", "Wow64RevertWow64FsRedirection");
    return fn && fn(old);
}

FsRedirectionOff::~FsRedirectionOff() {
    if (!active_) return;
    DWORD saved = GetLastError();
    RevertFsRedirection(old_);
    SetLastError(saved);
}

} // namespace vd
