// The wizard's pictures, loaded from our own image's bitmap resources.
#include "ui/wizard_pictures.h"

namespace vd {

namespace {

HBITMAP g_pictures[8];
bool g_tried[8];

} // namespace

HBITMAP WizardPicture(int number) {
    if (number < 0 || number >= 8) return nullptr;
    if (!g_tried[number]) {
        g_tried[number] = true;
        g_pictures[number] = static_cast<HBITMAP>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(number), IMAGE_BITMAP, 0, 0,
            LR_CREATEDIBSECTION));
    }
    return g_pictures[number];
}

HBITMAP WizardButtonImage(int, HWND) {
    return nullptr;
}

void PaintWizardPicture(HWND control, HDC dc, int number) {
    HBITMAP picture = WizardPicture(number);
    if (!picture) return;
    BITMAP info;
    if (!GetObjectW(picture, sizeof info, &info)) return;
    RECT r;
    GetClientRect(control, &r);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, 0, 0, r.right, r.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

} // namespace vd
