// Windows: the default fatal display is a top-most, task-modal error box.
#include <windows.h>

#include "core/fatal.h"
#include "core/format.h"
#include "core/win.h"

namespace vd {

namespace {
// With no owner window, MB_TASKMODAL is what disables the calling thread's other top-level windows
// while the box is up.
constexpr UINT kFatalBoxFlags = MB_TOPMOST | MB_TASKMODAL | MB_ICONERROR;
}

void ShowDefaultFatal(const char* text) {
    // Puts the arrow back in case a busy cursor was showing when the error struck.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    char caption[512];
    // The application name is at most 255 bytes, so the caption fits.
    FormatToBuffer(caption, sizeof caption, "FATAL ERROR - %s", AppName());
    MessageBoxA(nullptr, text, caption, kFatalBoxFlags);
}

void ShowDefaultFatalW(const char16_t* text) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    MessageBoxW(nullptr, W(text), L"FATAL ERROR", kFatalBoxFlags);
}

void ExitProcessNow(int code) {
    ExitProcess(UINT(code));
}

} // namespace vd
