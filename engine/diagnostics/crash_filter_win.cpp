#include "diagnostics/crash_filter.h"

#include <windows.h>

namespace vd {

namespace {
LONG WINAPI CrashFilter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

void InstallCrashFilter() {
    SetUnhandledExceptionFilter(&CrashFilter);
}

} // namespace vd
