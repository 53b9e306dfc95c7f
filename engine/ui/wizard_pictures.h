#pragma once
// The wizard's pictures (Windows): picture 2 is the side picture (212x424),
// 3 the header picture (600x64), 4-7 the 64x64 button icons. Each is decoded
// once from our own image and kept for the process; a picture the image lacks,
// or a damaged one, is null and its place stays unpainted.
//
// They are stored as RCDATA resources of those numbers, each a bitmap file
// compressed with zlib: as plain bitmaps the six would weigh about 450 KB of
// every installer, compressed they take about 13 KB, and inflate is in the
// engine anyway. The builder writes a vendor's pictures in the same form.
#include <windows.h>

#include "core/string.h"

namespace vd {

enum : int {
    kPictureSide = 2,
    kPictureHeader = 3,
    kIconOk = 4,     // OK, Next and Yes
    kIconCancel = 5, // Cancel and No
    kIconBrowse = 6,
    kIconRetry = 7,
};

// A 24- or 32-bit bitmap file as a DIB section, 32-bit pixels premultiplied as
// AlphaBlend expects; null for other files.
HBITMAP BitmapFileSection(const String& file);

// Picture `number` as a DIB section (32-bit ones premultiplied); null when
// there is none.
HBITMAP WizardPicture(int number);

// Button icon `number` scaled once to 10x10 dialog units of `dialog` (each
// pixel the average of the ones it covers), as an icon with its alpha, kept for
// the process. Null when there is none.
HICON WizardButtonIcon(int number, HWND dialog);

// Gives `button` button icon `number` (sized for `dialog`); false when there is none.
bool SetButtonIcon(HWND button, int number, HWND dialog);

// Gives `button` `text` (its own text when that is empty) and, when `withIcon`,
// button icon `icon` with the text after a space.
void SetIconButton(HWND button, const String& text, int icon, bool withIcon, HWND dialog);

// The width of the icon `button` carries, 0 for none.
int ButtonIconWidth(HWND button);

// Paints picture `number` stretched (half-tone) over `control`'s client area.
void PaintWizardPicture(HWND control, HDC dc, int number);

} // namespace vd
