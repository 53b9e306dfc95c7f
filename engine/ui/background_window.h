#pragma once
// The background window behind the wizard (Windows): it covers the desktop,
// owns every dialog and gives the program its taskbar button.
#include <windows.h>

namespace vd {

// The window, or null while there is none.
HWND BackgroundWindow();

// Draws the window again (the language page changed the title's text).
void RepaintBackgroundWindow();

} // namespace vd
