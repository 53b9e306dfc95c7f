// Fatal-error state: the flag, the two display handlers and the application name.
#include "core/fatal.h"

#include <string.h>

#include "core/format.h"
#include "core/text.h"
#include "core/textconv.h"

namespace vd {
namespace {

constexpr int32_t kFatalTextLimit = 4096;

// Constant-initialised, so a fatal error before InitCore still shows its text.
volatile bool g_fatalActive = false;
FatalHandler g_handler = ShowDefaultFatal;
FatalHandlerW g_handlerW = ShowDefaultFatalW;
char g_appName[256] = "";

// Claims the fatal path; false when another report came first.
bool Claim() {
    if (g_fatalActive) return false;
    g_fatalActive = true;
    return true;
}

} // namespace

// A null handler is allowed: the report then shows nothing and the process still exits.
void SetFatalHandler(FatalHandler handler) {
    g_handler = handler;
}
void SetFatalHandlerW(FatalHandlerW handler) {
    g_handlerW = handler;
}
FatalHandler GetFatalHandler() {
    return g_handler;
}
FatalHandlerW GetFatalHandlerW() {
    return g_handlerW;
}
bool FatalErrorInProgress() {
    return g_fatalActive;
}

void SetAppName(const char* name) {
    size_t n = name ? strlen(name) : 0;
    // Longer names are cut to 255 bytes, which leaves room for the terminating zero.
    if (n >= sizeof g_appName) n = sizeof g_appName - 1;
    memcpy(g_appName, name ? name : "", n);
    g_appName[n] = 0;
}
const char* AppName() {
    return g_appName;
}

void FatalText(const char* text) {
    // A fatal error raised inside the handler finds the path already claimed and goes straight to
    // the exit, so reporting cannot recurse.
    if (Claim() && g_handler) g_handler(text ? text : "");
    ExitProcessNow(1);
}

void FatalTextW(const char16_t* text) {
    static const char16_t kNone[] = {0};
    if (!text) text = kNone;
    if (Claim()) {
        if (g_handlerW) {
            g_handlerW(text);
        } else if (g_handler) {
            // Without a UTF-16 handler the text goes out in the ANSI code page.
            int32_t len = 0;
            // Stops at the limit, so a longer text is cut to 4096 UTF-16 units before conversion.
            while (text[len] && len < kFatalTextLimit)
                len++;
            // Two bytes for each unit plus the terminator: 8193 bytes, of which the encoder is
            // offered 8192.
            char narrow[kFatalTextLimit * 2 + 1];
            int32_t n = len ? EncodeCodePage(AnsiCodePage(), text, len, narrow,
                                             int32_t(sizeof narrow) - 1, "?", false)
                            : 0;
            // An empty text or a failed conversion gives 0 or less and ends up as an empty string,
            // so the handler still runs.
            narrow[n > 0 ? n : 0] = 0;
            g_handler(narrow);
        }
    }
    ExitProcessNow(1);
}

void FatalErrorV(const char* fmt, va_list args) {
    char text[kFatalTextLimit];
    FormatToBufferV(text, kFatalTextLimit, fmt, args);
    // The finished text goes on as plain text, so percent signs that came in through the arguments
    // are not formatted again.
    FatalText(text);
}

void FatalErrorVW(const char16_t* fmt, va_list args) {
    char16_t text[kFatalTextLimit];
    // The buffer is on the stack, so building the message needs no heap block of its own, which
    // matters when memory has run out.
    FormatToBufferVW(text, kFatalTextLimit, fmt, args);
    FatalTextW(text);
}

void FatalError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FatalErrorV(fmt, args);
}

void FatalErrorW(const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FatalErrorVW(fmt, args);
}

void InternalFatalError(const char* module, int line) {
    const char* name = module ? module : "";
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    FatalError("Internal Fatal Error\r\nModule: %s\r\nLine: %d", name, line);
}

void InitCore() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a call made from within the set-up returns at once.
    done = true;
    InstallPlatformAllocHooks();
    InitCharFunctions();
}

} // namespace vd
