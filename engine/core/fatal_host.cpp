// Host: fatal messages go to stderr.
#include <stdio.h>
#include <unistd.h>

#include "core/fatal.h"
#include "core/string.h"

namespace vd {

void ShowDefaultFatal(const char* text) {
    fputs(text, stderr);
    fputc('\n', stderr);
    fflush(stderr);
}

void ShowDefaultFatalW(const char16_t* text) {
    // The converted temporary lives until the end of this statement, long enough for the call to
    // print it.
    ShowDefaultFatal(Utf8FromUtf16(text).CStr());
}

void ExitProcessNow(int code) {
    fflush(stdout);
    fflush(stderr);
    // _exit skips exit handlers and static destructors and does not flush stdio, hence the two
    // flushes before it.
    _exit(code);
}

} // namespace vd
