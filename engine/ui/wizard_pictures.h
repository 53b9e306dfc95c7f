#pragma once
// The wizard's pictures (Windows): bitmap 2 is the side picture (212x424),
// 3 the header picture (600x64), 4-7 the 64x64 button icons. Each is loaded
// once and kept for the process; a picture the image lacks is null and its
// place stays unpainted.
#include <windows.h>

namespace vd {

enum : int {
    kPictureSide = 2,
    kPictureHeader = 3,
    kIconOk = 4,     // OK, Next and Yes
    kIconCancel = 5, // Cancel and No
    kIconBrowse = 6,
    kIconRetry = 7,
};

// Picture `number` as a DIB section; null when there is none.
HBITMAP WizardPicture(int number);

// Button icon `number` scaled once to 10x10 dialog units of `dialog`; null
// when there is none.
HBITMAP WizardButtonImage(int number, HWND dialog);

// Paints picture `number` stretched (half-tone) over `control`'s client area.
void PaintWizardPicture(HWND control, HDC dc, int number);

} // namespace vd
