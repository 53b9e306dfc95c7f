// The wizard's pictures, inflated from our own image's RCDATA resources.
#include "ui/wizard_pictures.h"

#include "core/win.h"
#include "package/inflate.h"
#include "ui/background_layout.h"

namespace vd {

namespace {

constexpr int kCount = 8;
// The largest picture the builder lets in is far below this.
constexpr int32_t kMaxPictureBytes = 4 << 20;

HBITMAP g_pictures[kCount];
HICON g_buttons[kCount];
bool g_tried[kCount];

String ResourceBytes(int number) {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return String();
    return String::FromBytes(bytes, int32_t(SizeofResource(self, found)));
}

// Each target pixel is the average of the source pixels it covers, so a 64-pixel
// icon shrunk to 15 keeps its edges smooth. The result is an icon with straight
// alpha: buttons draw icons with their transparency on every face colour, themed
// or classic, where a bitmap would need a face colour guessed in advance.
HICON Shrunk(HBITMAP picture, int32_t w, int32_t h) {
    DIBSECTION from;
    if (!GetObjectW(picture, sizeof from, &from) || from.dsBm.bmBitsPixel != 32) return nullptr;
    const int32_t sw = from.dsBm.bmWidth, sh = from.dsBm.bmHeight;
    BITMAPINFOHEADER hd{};
    hd.biSize = sizeof hd;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&hd), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    if (!colour) return nullptr;
    const uint8_t* src = static_cast<const uint8_t*>(from.dsBm.bmBits);
    uint8_t* dst = static_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Enlarging, a target pixel takes the one source pixel it lies in.
            const int32_t x0 = SplitAt(sw, w, x), y0 = SplitAt(sh, h, y);
            int32_t x1 = SplitAt(sw, w, x + 1), y1 = SplitAt(sh, h, y + 1);
            if (x1 == x0) ++x1;
            if (y1 == y0) ++y1;
            uint32_t sum[4] = {};
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx)
                    for (int k = 0; k < 4; ++k)
                        sum[k] += src[(sy * sw + sx) * 4 + k];
            uint8_t* out = dst + (y * w + x) * 4;
            // The source is premultiplied: dividing by the summed alpha undoes it.
            for (int k = 0; k < 3; ++k)
                out[k] = uint8_t(sum[3] ? (sum[k] * 255 + sum[3] / 2) / sum[3] : 0);
            out[3] = uint8_t(sum[3] / uint32_t((x1 - x0) * (y1 - y0)));
        }
    // The mask is not used where the colour has alpha; all clear, it hides nothing.
    const int32_t maskBytes = (w + 15) / 16 * 2 * h;
    uint8_t* zeros = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, maskBytes));
    HBITMAP mask = zeros ? CreateBitmap(w, h, 1, 1, zeros) : nullptr;
    if (zeros) HeapFree(GetProcessHeap(), 0, zeros);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    if (mask) DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

} // namespace

HBITMAP BitmapFileSection(const String& file) {
    BitmapLayout b;
    if (!ReadBitmapLayout(file, &b) || (b.bitCount != 24 && b.bitCount != 32)) return nullptr;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = b.width;
    h.biHeight = b.height;
    h.biPlanes = 1;
    h.biBitCount = WORD(b.bitCount);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
    if (!section) return nullptr;
    const int32_t rows = b.height < 0 ? -b.height : b.height;
    const int32_t size = (b.width * b.bitCount + 31) / 32 * 4 * rows;
    uint8_t* out = static_cast<uint8_t*>(bits);
    memcpy(out, file.Bytes() + b.bitsOffset, size_t(size));
    if (b.bitCount == 32)
        for (int32_t i = 0; i < size; i += 4)
            for (int k = 0; k < 3; ++k)
                out[i + k] = uint8_t(out[i + k] * out[i + 3] / 255);
    return section;
}

HBITMAP WizardPicture(int number) {
    if (number < 0 || number >= kCount) return nullptr;
    if (!g_tried[number]) {
        g_tried[number] = true;
        String file = ResourceBytes(number);
        if (!file.IsEmpty() && Inflate(file, kMaxPictureBytes)) g_pictures[number] = BitmapFileSection(file);
    }
    return g_pictures[number];
}

HICON WizardButtonIcon(int number, HWND dialog) {
    HBITMAP picture = WizardPicture(number);
    if (!picture || g_buttons[number]) return g_buttons[number];
    RECT r{0, 0, 10, 10};
    if (!MapDialogRect(dialog, &r) || r.right <= 0 || r.bottom <= 0) return nullptr;
    g_buttons[number] = Shrunk(picture, r.right, r.bottom);
    return g_buttons[number];
}

bool SetButtonIcon(HWND button, int number, HWND dialog) {
    HICON icon = button ? WizardButtonIcon(number, dialog) : nullptr;
    if (!icon) return false;
    SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    return true;
}

void SetIconButton(HWND button, const String& text, int icon, bool withIcon, HWND dialog) {
    if (!button) return;
    String shown = text;
    if (shown.IsEmpty()) {
        wchar_t own[128];
        const int n = GetWindowTextW(button, own, 128);
        shown = String(U(own), n);
    }
    if (withIcon && icon && SetButtonIcon(button, icon, dialog)) shown.InsertW(0, u" ", 1);
    if (!shown.IsEmpty()) SetWindowTextW(button, W(shown.WStr()));
}

int ButtonIconWidth(HWND button) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
    ICONINFO info;
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    BITMAP b;
    const int width = info.hbmColor && GetObjectW(info.hbmColor, sizeof b, &b) ? b.bmWidth : 0;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return width;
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
