#pragma once
// The background window behind the wizard (Windows): it covers the desktop,
// owns every dialog and gives the program its taskbar button, whose text is
// its caption.
#include <windows.h>

#include "ui/background_layout.h"

namespace vd {

// The window, or null while there is none.
HWND BackgroundWindow();

// Draws the window again (the language page changed the title's text).
void RepaintBackgroundWindow();

// Opens the window once (UTF-16 caption): over the work area, or maximised when
// `maximized` or when the work area cannot be read. When the window cannot be
// made the process ends through the fatal path. The exit path destroys it.
HWND CreateBackgroundWindow(const String& caption, bool minimized, bool maximized);

// Whether the window covers the whole screen (the progress window then aligns
// with the screen rather than the work area).
bool BackgroundWindowMaximized();

// What the window shows from now on; repaints. The picture is checked here: a
// damaged one is left out.
void SetBackgroundLook(BackgroundLook look);
// Message 0 of the language, shown while the title text is blank; repaints.
void SetBackgroundFallbackTitle(const String& text);

} // namespace vd
