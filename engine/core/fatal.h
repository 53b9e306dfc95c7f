#pragma once
// The fatal-error path: a broken invariant or exhausted memory ends the process
// with one message. The first thread to arrive shows it; later ones just exit.
#include <stdarg.h>

namespace vd {

using FatalHandler = void (*)(const char* text);
using FatalHandlerW = void (*)(const char16_t* text);

// Each replaces the previous handler. A handler may end the process itself;
// if it returns, the process exits with code 1.
void SetFatalHandler(FatalHandler handler);
void SetFatalHandlerW(FatalHandlerW handler);
FatalHandler GetFatalHandler();
FatalHandlerW GetFatalHandlerW();

// The application name used in the default narrow handler's caption.
void SetAppName(const char* name);
const char* AppName();

// True once a fatal error is being reported.
bool FatalErrorInProgress();

// printf-style (our own formatter; see format.h), 4096 bytes or characters at most.
[[noreturn]] void FatalError(const char* fmt, ...);
[[noreturn]] void FatalErrorW(const char16_t* fmt, ...);
[[noreturn]] void FatalErrorV(const char* fmt, va_list args);
[[noreturn]] void FatalErrorVW(const char16_t* fmt, va_list args);
// The text as it is (outside text must go here, never into a format).
[[noreturn]] void FatalText(const char* text);
[[noreturn]] void FatalTextW(const char16_t* text);

// "Internal Fatal Error\r\nModule: %s\r\nLine: %d"; `module` may be a path,
// only its file name is shown.
[[noreturn]] void InternalFatalError(const char* module, int line);
#define VD_INTERNAL_FATAL() ::vd::InternalFatalError(__FILE__, __LINE__)
#define VD_CHECK(cond)                                                                             \
    do {                                                                                           \
        if (!(cond)) VD_INTERNAL_FATAL();                                                          \
    } while (0)

// Called first thing at process start (idempotent): new handler, advice text,
// character functions, default fatal display handlers.
void InitCore();

// Platform part.
[[noreturn]] void ExitProcessNow(int code);
void ShowDefaultFatal(const char* text);
void ShowDefaultFatalW(const char16_t* text);
void InstallPlatformAllocHooks();

} // namespace vd
