// The background window: the colour or gradient, the picture, the title and
// the copyright line. The arithmetic lives in background_layout.cpp.
#include "ui/background_window.h"

#include "app/exit.h"
#include "app/startup.h"
#include "core/dynfunc.h"
#include "core/fatal.h"
#include "core/syserror.h"
#include "core/win.h"
#include "ui/wizard_pictures.h"

namespace vd {

namespace {

using GradientFillFn = BOOL WINAPI(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
using AlphaBlendFn = BOOL WINAPI(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

constexpr char16_t kClassW[] = u"ZIV Window Class";
constexpr char kClassA[] = "ZIV Window Class";

// Holds the checked file bytes and their layout together; Info and Bits point into those bytes, so
// they are valid only while the file string is unchanged. The alpha bitmap belongs to g_picture
// and is freed by ReleasePicture, so a copy of this struct must not free it.
struct Picture {
    String file; // empty: none
    BitmapLayout layout;
    HBITMAP alpha = nullptr; // 32-bit pictures, premultiplied for AlphaBlend

    const BITMAPINFO* Info() const {
        // The bitmap info starts right after the 14-byte file header.
        return reinterpret_cast<const BITMAPINFO*>(file.Bytes() + 14);
    }
    const uint8_t* Bits() const { return file.Bytes() + layout.bitsOffset; }
    int32_t Rows() const { return layout.height < 0 ? -layout.height : layout.height; }
};

struct FaceAnswer {
    String name; // lower-cased, at most 31 characters
    bool installed = false;
};

// Cleared by WindowProc on WM_DESTROY as well as by the exit step, so the other functions can take
// null to mean that there is no window.
HWND g_window = nullptr;
bool g_maximized = true;
BackgroundLook g_look;
Picture g_picture;
// Answers of FaceInstalled, kept for the life of the process: a font installed later is not
// noticed for a name already asked.
Vector<FaceAnswer> g_faces;

// ---- the picture ----

void ReleasePicture() {
    if (g_picture.alpha) DeleteObject(g_picture.alpha);
    g_picture = Picture();
}

// 32-bit pictures carry their alpha; one whose alpha is all zero was written
// without any and is drawn opaque instead of not at all.
HBITMAP PremultipliedCopy(const Picture& p) {
    const int32_t pixels = p.layout.width * p.Rows();
    const uint8_t* in = p.Bits();
    bool anyAlpha = false;
    // Every fourth byte is a pixel's alpha; one that is not zero settles the question.
    for (int32_t i = 0; i < pixels && !anyAlpha; ++i)
        anyAlpha = in[i * 4 + 3] != 0;
    return anyAlpha ? BitmapFileSection(p.file) : nullptr;
}

// The old picture goes first, so an empty or damaged file leaves no picture at all. File and
// layout have to be stored before PremultipliedCopy, which reads the pixels through them.
void TakePicture(const String& file) {
    ReleasePicture();
    BitmapLayout layout;
    if (file.IsEmpty() || !ReadBitmapLayout(file, &layout)) return;
    g_picture.file = file;
    g_picture.layout = layout;
    if (layout.bitCount == 32) g_picture.alpha = PremultipliedCopy(g_picture);
}

bool Stretch(HDC dc, const RECT& to, const RECT& from, const BITMAPINFO* info, DWORD rop) {
    const Picture& p = g_picture;
    // Bottom-up rows count their source lines from the bottom.
    const int32_t y = p.layout.height > 0 ? p.Rows() - from.bottom : from.top;
    return StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, from.left, y,
                         from.right - from.left, from.bottom - from.top, p.Bits(), info,
                         DIB_RGB_COLORS, rop) != 0;
}

// Large pictures on small systems: when the whole copy runs out of memory it is
// tried again in 2x2, 4x4 and then 6x6 pieces.
bool StretchInPieces(HDC dc, const RECT& to, const BITMAPINFO* info, DWORD rop) {
    const RECT whole{0, 0, g_picture.layout.width, g_picture.Rows()};
    if (Stretch(dc, to, whole, info, rop)) return true;
    // The error code tested here is the one left by the Stretch that just failed, so no other
    // system call may come between. Any other error ends the attempts.
    for (int32_t n = 2; n <= 6 && GetLastError() == ERROR_NOT_ENOUGH_MEMORY; n += 2) {
        bool all = true;
        for (int32_t i = 0; i < n && all; ++i)
            for (int32_t j = 0; j < n && all; ++j) {
                const int32_t dw = to.right - to.left, dh = to.bottom - to.top;
                // Both ends come from SplitAt, so the pieces meet exactly on the target and in the
                // source even when the sizes do not divide evenly.
                RECT d{to.left + SplitAt(dw, n, i), to.top + SplitAt(dh, n, j),
                       to.left + SplitAt(dw, n, i + 1), to.top + SplitAt(dh, n, j + 1)};
                RECT s{SplitAt(whole.right, n, i), SplitAt(whole.bottom, n, j),
                       SplitAt(whole.right, n, i + 1), SplitAt(whole.bottom, n, j + 1)};
                all = Stretch(dc, d, s, info, rop);
            }
        if (all) return true;
    }
    return false;
}

// A palette picture with a transparent entry: a mask where only that entry is
// white keeps the background (SRCAND), then the picture with that entry black
// is laid over it (SRCPAINT).
bool DrawTransparent(HDC dc, const RECT& to) {
    const Picture& p = g_picture;
    const int32_t index = g_look.transparentIndex;
    // An index outside the palette means no transparency, and the caller draws the picture
    // plainly.
    if (p.layout.bitCount > 8 || index < 0 || index >= p.layout.colors) return false;
    // Header and palette are copied because their colours are changed below; the pixels are still
    // read from the picture itself. The palette is the last part of this block, hence the offset
    // counted from its end.
    const int32_t infoLength = p.layout.paletteOffset - 14 + p.layout.colors * 4;
    String info = String::FromBytes(p.file.Bytes() + 14, infoLength);
    uint32_t* palette = reinterpret_cast<uint32_t*>(info.Data() + infoLength - p.layout.colors * 4);
    const String original = info;
    for (int32_t i = 0; i < p.layout.colors; ++i)
        palette[i] = i == index ? 0xFFFFFF : 0;
    StretchInPieces(dc, to, reinterpret_cast<const BITMAPINFO*>(info.Bytes()), SRCAND);
    // The second pass needs the real colours again. Only the transparent entry becomes black,
    // which SRCPAINT leaves without effect on the background; other entries were cleared to black
    // by the mask and now receive their colour.
    info = original;
    palette = reinterpret_cast<uint32_t*>(info.Data() + infoLength - p.layout.colors * 4);
    palette[index] = 0;
    StretchInPieces(dc, to, reinterpret_cast<const BITMAPINFO*>(info.Bytes()), SRCPAINT);
    return true;
}

// Returns false without an alpha bitmap or without the system's AlphaBlend, and DrawPicture then
// tries the other ways.
bool DrawAlpha(HDC dc, const RECT& to) {
    auto* blend = SystemFunction<AlphaBlendFn>("msimg32.dll", "AlphaBlend");
    if (!g_picture.alpha || !blend) return false;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, g_picture.alpha);
    const BLENDFUNCTION f{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const bool ok = blend(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, source, 0,
                          0, g_picture.layout.width, g_picture.Rows(), f);
    // The bitmap must leave the device context before that is deleted, because the bitmap lives on
    // for the next repaint.
    SelectObject(source, old);
    DeleteDC(source);
    return ok;
}

// From the most special way to the plainest: 32-bit alpha, then a transparent palette entry, then
// an opaque copy.
void DrawPicture(HDC dc, const RECT& to) {
    if (DrawAlpha(dc, to) || DrawTransparent(dc, to)) return;
    StretchInPieces(dc, to, g_picture.Info(), SRCCOPY);
}

void DrawPictureLayer(HDC dc, const RECT& client) {
    const int32_t w = g_picture.layout.width, h = g_picture.Rows();
    // A size of 0 hides the picture in every mode, tiling included.
    if (g_picture.file.IsEmpty() || g_look.pictureSize == 0) return;
    if (g_look.stretchMode == kPictureTile) {
        int32_t columns, rows;
        // The grid is rounded up, so the last column and row may run past the client edge, where
        // the device context clips them. A client 1000 wide takes 4 columns of a picture 300 wide.
        TileGrid(client.right, client.bottom, w, h, &columns, &rows);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < columns; ++x)
                DrawPicture(dc, RECT{x * w, y * h, x * w + w, y * h + h});
        return;
    }
    const BoxRect r =
        PictureTarget(client.right, client.bottom, w, h, g_look.stretchMode, g_look.pictureSize);
    if (r.Width() > 0 && r.Height() > 0) DrawPicture(dc, RECT{r.left, r.top, r.right, r.bottom});
}

// ---- the background ----

void FillSolid(HDC dc, const RECT& r, uint32_t color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

bool SystemGradient(HDC dc, const RECT& r) {
    auto* fill = SystemFunction<GradientFillFn>("msimg32.dll", "GradientFill");
    if (!fill) return false;
    TRIVERTEX v[2];
    const uint32_t colors[2] = {g_look.topColor, g_look.bottomColor};
    for (int i = 0; i < 2; ++i) {
        v[i].x = i ? r.right : r.left;
        v[i].y = i ? r.bottom : r.top;
        // The gradient wants 16-bit channels, so each 8-bit channel moves to the high byte: 0x80
        // becomes 0x8000. Red sits in the low byte of the colour, green is already in place and
        // blue comes down by 8.
        v[i].Red = COLOR16((colors[i] & 0xFF) << 8);
        v[i].Green = COLOR16(colors[i] & 0xFF00);
        v[i].Blue = COLOR16((colors[i] >> 8) & 0xFF00);
        v[i].Alpha = 0;
    }
    GRADIENT_RECT rect{0, 1};
    return fill(dc, v, 2, &rect, 1, GRADIENT_FILL_RECT_V);
}

// Draws everything below the texts, with the picture last so that it covers the colour. It runs on
// WM_ERASEBKGND, before Paint writes the labels.
void EraseBackground(HDC dc) {
    RECT client;
    GetClientRect(g_window, &client);
    if (g_look.oneColor) {
        FillSolid(dc, client, g_look.topColor);
    } else if (!SystemGradient(dc, client)) {
        const int32_t band = GradientBandHeight(client.bottom);
        // Rounded up so that the bottom is covered: a height of 1000 with bands of 3 gives 334
        // bands, reaching 1002. A height of 0 gives none.
        const int32_t count = (client.bottom + band - 1) / band;
        for (int32_t i = 0; i < count; ++i)
            FillSolid(dc, RECT{0, i * band, client.right, i * band + band},
                      GradientBandColor(g_look.topColor, g_look.bottomColor, i, count));
    }
    DrawPictureLayer(dc, client);
}

// ---- the texts ----

int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero stops the enumeration, since one match is enough.
    return 0;
}

bool FaceInstalled(HDC dc, const String& face) {
    // The face name field holds 32 characters with its terminator. The zeroed font structure
    // supplies the terminator, so a longer name must be cut here before the copy.
    String name = face.SubW(0, 31);
    name.ToLowerW();
    for (int32_t i = 0; i < g_faces.Count(); ++i)
        if (g_faces[i].name == name) return g_faces[i].installed;
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    memcpy(font.lfFaceName, name.WStr(), size_t(name.LengthW()) * 2);
    bool found = false;
    EnumFontFamiliesExW(dc, &font, FaceFound, LPARAM(&found), 0);
    FaceAnswer& answer = g_faces.Append();
    answer.name = name;
    answer.installed = found;
    return found;
}

// The first installed face of the list wins; the final fallback is not tested.
String ChosenFace(HDC dc, const String& list) {
    Vector<String> faces = FontFaces(list);
    for (int32_t i = 0; i < faces.Count(); ++i)
        if (FaceInstalled(dc, faces[i])) return faces[i];
    return String(u"Arial");
}

// Carries one text through the fitting: FitTextPoints hands it back to LabelTooWide as the
// context, and MakeFont refreshes font, shadow and widest line for each size tried. The device
// context is borrowed, while the font is owned and must be deleted by DrawLabel.
struct Label {
    HDC dc;
    String face;
    Vector<String> lines;
    TextFrame frame;
    uint32_t depth;
    HFONT font = nullptr;
    int32_t widest = 0;
};

// Makes the label's font at `points` and measures its widest line.
void MakeFont(Label& l, double points) {
    if (l.font) DeleteObject(l.font);
    // At 96 dots per inch, 26 points are 34.67 pixels, cut to 34. A positive height asks Windows
    // for the cell height, not the character height.
    const int32_t cell = int32_t(GetDeviceCaps(l.dc, LOGPIXELSY) * points / 72);
    l.font = CreateFontW(cell, 0, 0, 0, 900, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                         CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                         W(l.face.WStr()));
    // The shadow grows with the font, so it has to be set anew for each size before TextTooWide
    // reads the frame.
    l.frame.shadow = ShadowOffset(cell, l.depth);
    HGDIOBJ old = SelectObject(l.dc, l.font);
    l.widest = 0;
    for (int32_t i = 0; i < l.lines.Count(); ++i) {
        SIZE size{};
        GetTextExtentPoint32W(l.dc, W(l.lines[i].WStr()), l.lines[i].LengthW(), &size);
        if (size.cx > l.widest) l.widest = size.cx;
    }
    // The font must not stay selected, or the next call could not delete it.
    SelectObject(l.dc, old);
}

bool LabelTooWide(double points, void* context) {
    Label& l = *static_cast<Label*>(context);
    MakeFont(l, points);
    return TextTooWide(l.frame, l.widest);
}

void DrawLabel(HDC dc, const RECT& client, const String& text, const String& fonts, double points,
               uint32_t color, uint32_t position, uint32_t depth) {
    if (position == 0 || position > 6 || IsBlankText(text)) return;
    Label l{dc, ChosenFace(dc, fonts), TextLines(text), TextFrame{client.right, client.bottom, 0,
                                                                  position},
            depth};
    // Made once more for the chosen size, because the fitting can end at a size that was never
    // measured. This also sets the shadow and the font used below.
    MakeFont(l, FitTextPoints(points, LabelTooWide, &l));
    HGDIOBJ old = SelectObject(dc, l.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int32_t lineHeight = metrics.tmHeight;
    // The whole block is placed by its line count, so empty lines take up height too.
    int32_t y = TextTop(l.frame, lineHeight * l.lines.Count());
    // Without this each line would be drawn on a filled box that hides the background.
    SetBkMode(dc, TRANSPARENT);
    for (int32_t i = 0; i < l.lines.Count(); ++i, y += lineHeight) {
        const String& line = l.lines[i];
        SIZE size{};
        GetTextExtentPoint32W(dc, W(line.WStr()), line.LengthW(), &size);
        const int32_t x = TextLeft(l.frame, size.cx), s = l.frame.shadow;
        // The black copy goes first so that the coloured text lies over it.
        if (s > 0) {
            SetTextColor(dc, 0);
            TextOutW(dc, x + s, y + s, W(line.WStr()), line.LengthW());
        }
        SetTextColor(dc, color);
        TextOutW(dc, x, y, W(line.WStr()), line.LengthW());
    }
    // The font is taken out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(l.font);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    // BeginPaint sends WM_ERASEBKGND when an erase is due, so the background is finished before
    // the labels are drawn.
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const String& title = IsBlankText(g_look.title) ? g_look.fallbackTitle : g_look.title;
    DrawLabel(dc, client, title, g_look.titleFonts, g_look.titleSize * 26, g_look.titleColor,
              g_look.titlePosition, g_look.titleShadow);
    DrawLabel(dc, client, g_look.copyright, g_look.copyrightFonts, g_look.copyrightSize * 16,
              g_look.copyrightColor, g_look.copyrightPosition, 0);
    EndPaint(window, &ps);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_ERASEBKGND) {
        EraseBackground(reinterpret_cast<HDC>(wp));
        // Nonzero tells Windows that the background is done, so it does not erase with the class
        // brush.
        return 1;
    }
    if (message == WM_PAINT) {
        Paint(window);
        return 0;
    }
    // The window owns the wizard's dialogs: Alt+F4 must not take it away between two
    // pages. The user leaves through the wizard's own Cancel.
    if (message == WM_CLOSE) return 0;
    if (message == WM_DESTROY && window == g_window) g_window = nullptr;
    // The same procedure serves both window classes, and the default handler has to match the kind
    // of window.
    return IsWindowUnicode(window) ? DefWindowProcW(window, message, wp, lp)
                                   : DefWindowProcA(window, message, wp, lp);
}

// ---- the window ----

HWND CreateWide(const String& caption, DWORD style, const RECT& r) {
    // The class is registered once per process. When that fails nothing is remembered, and null
    // sends the caller on to CreateNarrow.
    static ATOM registered = 0;
    if (!registered) {
        WNDCLASSW c{};
        // Any change of size repaints the whole window, which the gradient, the picture and the
        // text places need because they depend on the client size.
        c.style = CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = WindowProc;
        c.hInstance = g_instance;
        c.hIcon = g_bigIcon;
        c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        c.lpszClassName = W(kClassW);
        registered = RegisterClassW(&c);
        if (!registered) return nullptr;
    }
    return CreateWindowExW(0, W(kClassW), W(caption.WStr()), style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, g_instance,
                           nullptr);
}

// Systems without the UTF-16 window functions.
HWND CreateNarrow(const String& caption, DWORD style, const RECT& r) {
    WNDCLASSA c{};
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = WindowProc;
    c.hInstance = g_instance;
    c.hIcon = g_bigIcon;
    c.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    c.lpszClassName = kClassA;
    HWND window = nullptr;
    if (RegisterClassA(&c)) {
        const String narrow = AnsiFromUtf16(caption.WStr(), caption.LengthW());
        window = CreateWindowExA(0, kClassA, narrow.CStr(), style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, g_instance, nullptr);
    }
    if (!window) {
        // Read before anything else can replace the error code.
        const DWORD error = GetLastError();
        FatalErrorW(u"Failed to create the installer's window.  Please reboot your machine and "
                    u"try again.\r\n\r\nError code %d: %s",
                    int(error), SystemErrorText(error).WStr());
    }
    return window;
}

void DestroyOnExit() {
    // Nothing to do when WindowProc has already seen the window go.
    if (!g_window) return;
    ShowWindow(g_window, SW_MINIMIZE);
    DestroyWindow(g_window);
    g_window = nullptr;
}

} // namespace

HWND BackgroundWindow() {
    return g_window;
}

// The flag starts out true, so the window has to be tested as well.
bool BackgroundWindowMaximized() {
    return g_window && g_maximized;
}

void RepaintBackgroundWindow() {
    // TRUE asks for an erase too; without it the new texts would be drawn over the old picture and
    // labels.
    if (g_window) InvalidateRect(g_window, nullptr, TRUE);
}

HWND CreateBackgroundWindow(const String& caption, bool minimized, bool maximized) {
    if (g_window) return g_window;
    RECT r{};
    // Without a work area the rectangle stays empty, so maximising is what gives the window its
    // size.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) maximized = true;
    g_maximized = maximized;
    const DWORD style = WS_POPUP | (minimized ? WS_MINIMIZE : 0);
    g_window = CreateWide(caption, style, r);
    if (!g_window) g_window = CreateNarrow(caption, style, r);
    SetExitHook(ExitStep::DestroyBackgroundWindow, DestroyOnExit);
    ShowWindow(g_window, SW_HIDE);
    ShowWindow(g_window, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    // Minimised only after being shown, so that restoring it brings back the maximised or normal
    // state chosen above.
    if (minimized) ShowWindow(g_window, SW_MINIMIZE);
    SetForegroundWindow(g_window);
    SetActiveWindow(g_window);
    InvalidateRect(g_window, nullptr, TRUE);
    return g_window;
}

void SetBackgroundLook(BackgroundLook look) {
    TakePicture(look.picture);
    look.picture.Clear(); // kept once, in the picture
    // A look without a fallback title, such as one from LookFromSettings, takes over the current
    // one. This must come before g_look is replaced.
    if (look.fallbackTitle.IsEmpty()) look.fallbackTitle.Swap(g_look.fallbackTitle);
    g_look = static_cast<BackgroundLook&&>(look);
    RepaintBackgroundWindow();
}

// May be called before the window exists: the text is stored and the repaint does nothing until
// then.
void SetBackgroundFallbackTitle(const String& text) {
    g_look.fallbackTitle = text;
    RepaintBackgroundWindow();
}

} // namespace vd
