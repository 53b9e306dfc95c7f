/*
 * Looks a function up in advapi32.dll and, on failure, turns the last error into one of two codes.
 */
#include "core/security_api.h"

#include "core/dynfunc.h"

namespace vd {

void* SecurityFunction(const char* name) {
    void* fn = FindSystemFunction("advapi32.dll", name);
    if (!fn)
        SetLastError(GetLastError() == ERROR_MOD_NOT_FOUND ? ERROR_DLL_NOT_FOUND
                                                           : ERROR_CALL_NOT_IMPLEMENTED);
    return fn;
}

} // namespace vd
