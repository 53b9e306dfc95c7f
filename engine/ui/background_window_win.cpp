// The background window.
#include "ui/background_window.h"

namespace vd {

namespace {

HWND g_window = nullptr;

} // namespace

HWND BackgroundWindow() {
    return g_window;
}

void RepaintBackgroundWindow() {
    if (g_window) InvalidateRect(g_window, nullptr, TRUE);
}

} // namespace vd
