#pragma once
// advapi32's security functions, found by name at run time so that a system
// lacking one fails only the operation that needs it (Windows).
#include <windows.h>

namespace vd {

// Null with the last error ERROR_DLL_NOT_FOUND when advapi32.dll cannot be
// loaded, ERROR_CALL_NOT_IMPLEMENTED when it lacks the function.
void* SecurityFunction(const char* name);

} // namespace vd

// The function of that name with its declared type; the name is not imported.
#define VD_SECURITY_FN(name) reinterpret_cast<decltype(&::name)>(::vd::SecurityFunction(#name))
