// The background window's arithmetic (see the header).
#include "ui/background_layout.h"

#include "core/bytes.h"

namespace vd {

namespace {

// Turns settings, texts and bitmap bytes into plain values that drawing code can use directly.
// LookFromSettings gathers the look and ReadBitmapLayout checks a picture, which PictureTarget,
// TileGrid and SplitAt then place or cut up. For a text, FitTextPoints picks the size by calling
// back for measurements, and TextLeft and TextTop place the lines from a frame that already holds
// the shadow offset. The functions keep no state between calls.
constexpr int32_t kMinPoints = 6;

uint32_t Channel(uint32_t color, int shift) {
    return (color >> shift) & 0xFF;
}

// The product is formed in 64 bits so that it cannot overflow before the division; a zero divisor
// gives 0.
int32_t Scaled(int32_t v, int64_t mul, int64_t div) {
    return div ? int32_t(int64_t(v) * mul / div) : 0;
}

// An odd pixel left over goes to the right or bottom: a width of 2 inside 5 starts at 1 and leaves
// 2 after it.
BoxRect Centred(const BoxRect& in, int32_t w, int32_t h) {
    BoxRect r;
    r.left = in.left + (in.Width() - w) / 2;
    r.top = in.top + (in.Height() - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

BoxRect Fitted(const BoxRect& target, int32_t picW, int32_t picH) {
    const int32_t w = target.Width(), h = target.Height();
    // Cross products compare the two shapes without fractions. A 400 x 200 picture in 800 x 600
    // gives 160000 against 240000, so the width stays 800, the height becomes 400 and the top
    // moves to 100.
    if (int64_t(w) * picH > int64_t(h) * picW) return Centred(target, Scaled(h, picW, picH), h);
    return Centred(target, w, Scaled(w, picH, picW));
}

bool IsBlank(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pieces between the separators, the one after the last separator too (UTF-16).
Vector<String> Pieces(const String& text, char16_t separator) {
    Vector<String> pieces;
    const char16_t* p = text.WStr();
    const int32_t n = text.LengthW();
    // The index runs up to n itself so that the end of the text closes the last piece. "a,,b"
    // gives "a", "" and "b"; an empty text gives one empty piece.
    for (int32_t start = 0, i = 0; i <= n; ++i) {
        if (i < n && p[i] != separator) continue;
        pieces.Append(String(p + start, i - start));
        start = i + 1;
    }
    return pieces;
}

} // namespace

int32_t GradientBandHeight(int32_t clientHeight) {
    const int32_t h = clientHeight / 224;
    return h < 1 ? 1 : h > 3 ? 3 : h;
}

uint32_t GradientBandColor(uint32_t top, uint32_t bottom, int32_t index, int32_t count) {
    // A single band would make the divisor count - 1 zero.
    if (count <= 1) return top & 0xFFFFFF;
    uint32_t color = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t from = int32_t(Channel(top, shift)), to = int32_t(Channel(bottom, shift));
        // From 255 to 0 over three bands, the middle one is 255 + (-255 * 1 / 2) = 128, as the
        // division drops the fraction.
        color |= uint32_t(from + (to - from) * index / (count - 1)) << shift;
    }
    return color;
}

BoxRect PictureTarget(int32_t width, int32_t height, int32_t picW, int32_t picH, uint32_t mode,
                      uint32_t percent) {
    BoxRect client{0, 0, width, height};
    BoxRect target = Centred(client, Scaled(width, percent, 100), Scaled(height, percent, 100));
    // A mode beyond the known ones is treated like stretching.
    if (picW <= 0 || picH <= 0 || mode == kPictureStretch || mode > kPictureTile) return target;
    if (mode == kPictureScale) {
        // The largest whole factor that fits both ways: 300 x 200 in 1000 x 700 gives 3, so 900 x
        // 600. A picture larger than the target gives 0 and is shrunk by Fitted instead.
        const int32_t k = target.Width() / picW < target.Height() / picH ? target.Width() / picW
                                                                         : target.Height() / picH;
        if (k >= 1) return Centred(target, picW * k, picH * k);
    }
    return Fitted(target, picW, picH);
}

void TileGrid(int32_t width, int32_t height, int32_t picW, int32_t picH, int32_t* columns,
              int32_t* rows) {
    *columns = picW > 0 && width > 0 ? (width + picW - 1) / picW : 0;
    *rows = picH > 0 && height > 0 ? (height + picH - 1) / picH : 0;
}

// 10 in 4 parts has its starts at 0, 2, 5 and 7 and its end at 10. Each part ends where the next
// begins, so rounding leaves no gap or overlap.
int32_t SplitAt(int32_t total, int32_t parts, int32_t index) {
    return Scaled(total, index, parts);
}

int32_t TextLeft(const TextFrame& f, int32_t lineWidth) {
    const int32_t margin = f.width / 200;
    // Margin and shadow are taken off both sides. A width of 1000 with a shadow of 4 has margin 5
    // and area 982, so a centred line of 500 starts at 246.
    const int32_t area = f.width - 2 * (margin + f.shadow);
    switch (f.position) {
    case 2:
    case 5:
        return margin + (area - lineWidth) / 2;
    case 3:
    case 6:
        return margin + area - lineWidth;
    default:
        return margin;
    }
}

int32_t TextTop(const TextFrame& f, int32_t blockHeight) {
    const int32_t margin = f.height / 400;
    if (f.position >= 4) return f.height - blockHeight - f.shadow - margin;
    return margin;
}

bool TextTooWide(const TextFrame& f, int32_t widest) {
    return f.shadow + widest + f.width / 200 >= f.width;
}

double FitTextPoints(double start, bool (*tooWide)(double points, void* context), void* context) {
    double points = start;
    // A start of 6 or less comes back unmeasured, and a fractional size can end below 6: 6.5 goes
    // to 5.5. The result may therefore be a size the callback never saw.
    while (points > kMinPoints && tooWide(points, context))
        points -= 1;
    return points;
}

int32_t ShadowOffset(int32_t cellHeight, uint32_t depth) {
    return int32_t(int64_t(cellHeight) * depth / 1300);
}

Vector<String> TextLines(const String& text) {
    Vector<String> lines = Pieces(text, '\n');
    for (int32_t i = 0; i < lines.Count(); ++i)
        if (lines[i].EndsWithW(u"\r")) lines[i].DeleteW(lines[i].LengthW() - 1, 1);
    return lines;
}

Vector<String> FontFaces(const String& list) {
    Vector<String> faces = Pieces(list, ',');
    // Walks backwards because removing a face moves the later ones down.
    for (int32_t i = faces.Count() - 1; i >= 0; --i) {
        faces[i].TrimW();
        if (faces[i].IsEmpty()) faces.Remove(i);
    }
    return faces;
}

bool IsBlankText(const String& text) {
    for (int32_t i = 0; i < text.LengthW(); ++i)
        if (!IsBlank(text.WStr()[i])) return false;
    return true;
}

bool ReadBitmapLayout(const String& file, BitmapLayout* out) {
    const uint8_t* p = file.Bytes();
    const int64_t len = file.Length();
    // 14 bytes of file header and 40 of the smallest accepted info header must be there before the
    // fields are read.
    if (len < 54 || p[0] != 'B' || p[1] != 'M') return false;
    const uint32_t headerSize = LoadLe32(p + 14), compression = LoadLe32(p + 30);
    BitmapLayout b;
    b.width = int32_t(LoadLe32(p + 18));
    b.height = int32_t(LoadLe32(p + 22));
    b.bitCount = LoadLe16(p + 28);
    // Negated in 64 bits, since the lowest 32-bit height has no positive counterpart.
    const int64_t rows = b.height < 0 ? -int64_t(b.height) : b.height;
    const bool palette = b.bitCount <= 8;
    if (headerSize < 40 || headerSize > 1024 || b.width <= 0 || b.width > 32768 || rows <= 0 ||
        rows > 32768 || LoadLe16(p + 26) != 1)
        return false;
    if (b.bitCount != 1 && b.bitCount != 4 && b.bitCount != 8 && b.bitCount != 16 &&
        b.bitCount != 24 && b.bitCount != 32)
        return false;
    if (compression != 0 && !(compression == 3 && (b.bitCount == 16 || b.bitCount == 32)))
        return false;
    const uint32_t used = LoadLe32(p + 46);
    // The shift relies on the bit count having been checked above.
    const uint32_t most = palette ? 1u << b.bitCount : 256;
    if (used > most) return false;
    b.colors = int32_t(used ? used : palette ? most : 0);
    // A 40-byte header is followed by three 4-byte colour masks when bit fields are used; longer
    // headers contain them.
    const int64_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
    b.paletteOffset = int32_t(14 + headerSize + masks);
    const int64_t paletteEnd = b.paletteOffset + int64_t(b.colors) * 4;
    const int64_t bits = LoadLe32(p + 10);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    const int64_t stride = (int64_t(b.width) * b.bitCount + 31) / 32 * 4;
    if (bits < paletteEnd || bits + stride * rows > len) return false;
    b.bitsOffset = int32_t(bits);
    *out = b;
    return true;
}

BackgroundLook LookFromSettings(const InstallSettings& s) {
    auto wide = [](const String& narrow) { return Utf16FromAnsi(narrow.CStr(), narrow.Length()); };
    BackgroundLook look;
    look.title = wide(s.DisplayTitle);
    look.titleSize = s.TitleSize;
    look.titleColor = s.TitleColor;
    look.titleShadow = s.TitleShadow;
    look.titlePosition = s.TitlePosition;
    look.titleFonts = wide(s.TitleFont);
    look.topColor = s.TopColor;
    look.bottomColor = s.BottomColor;
    look.oneColor = s.TopColor == s.BottomColor;
    look.copyrightPosition = s.CopyrightPos;
    if (s.CopyrightPos != 0) {
        // Taken without conversion, so it must already be UTF-16, unlike the font list.
        look.copyright = s.CopyrightText;
        look.copyrightFonts = wide(s.CopyrightFont);
        look.copyrightSize = s.CopyrightSize;
        look.copyrightColor = s.CopyrightColor;
    }
    look.stretchMode = s.StretchMode;
    look.pictureSize = s.BitmapSize;
    if (s.Has(pf::kBackgroundBitmap)) {
        look.picture = s.BackgroundBitmap;
        look.transparentIndex = s.BitmapTPI;
    }
    return look;
}

double ParseDecimalText(const String& text, double fallback) {
    String t(text);
    t.TrimW();
    int32_t i = t.GetW(0) == '-' ? 1 : 0;
    const double sign = i ? -1 : 1;
    double value = 0, scale = 0;
    bool digits = false;
    for (;; ++i) {
        const char16_t c = t.GetW(i);
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // For "1.25" the scale goes 1, 0.1, 0.01 and the value 1, 1.2, 1.25. A second dot ends
            // the number.
            if (scale != 0) scale /= 10;
            value = scale != 0 ? value + (c - '0') * scale : value * 10 + (c - '0');
        } else {
            break;
        }
    }
    return digits ? sign * value : fallback;
}

bool ParseColorText(const String& text, uint32_t* color) {
    String t(text);
    t.TrimW();
    int32_t i = t.GetW(0) == '#' ? 1 : 0;
    uint32_t rgb = 0;
    int digits = 0;
    // "FF8000" becomes 0xFF8000 and leaves as 0x0080FF, red in the low byte. Digits after the
    // sixth are ignored.
    for (; digits < 6 && HexValue(t.GetW(i)) >= 0; ++i, ++digits)
        rgb = rgb << 4 | uint32_t(HexValue(t.GetW(i)));
    if (digits == 0) return false;
    *color = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    return true;
}

} // namespace vd
