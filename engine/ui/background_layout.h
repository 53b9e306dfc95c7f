#pragma once
// The arithmetic of the background window, apart from the drawing so that it
// can be checked without a screen: the gradient's bands, where a picture goes,
// the tile grid, where a text stands, how far a title shrinks, and the colour
// text the uninstall entry keeps.
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "package/settings.h"

namespace vd {

struct BoxRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const BoxRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// What the window shows; the road fills it from the package or the uninstall
// entry. Colours are colour references (0x00BBGGRR); texts are UTF-16.
struct BackgroundLook {
    String title;         // empty or blank: fallbackTitle
    String fallbackTitle; // message 0 of the language
    double titleSize = 1.0;
    uint32_t titleColor = 0xFFFEF7;
    uint32_t titleShadow = 1;
    uint32_t titlePosition = 0;
    String titleFonts; // none installed, or none at all: Arial
    uint32_t topColor = 0xFFFFFFFF;
    uint32_t bottomColor = 0xFFFFFFFF;
    bool oneColor = false;
    String copyright;
    String copyrightFonts;
    double copyrightSize = 1.0;
    uint32_t copyrightColor = 0xFEFCEC;
    uint32_t copyrightPosition = 0;
    uint32_t stretchMode = 2;
    uint32_t pictureSize = 0;
    int32_t transparentIndex = -1;
    String picture; // a bitmap file's bytes ("BM" ...); empty: none
};

// The look the package asks for. Narrow texts are taken in the ANSI code page;
// one colour exactly when top and bottom agree; the picture only with its flag.
BackgroundLook LookFromSettings(const InstallSettings& s);
// A decimal number as the uninstall entry keeps it ("1.25"); `fallback` when the
// text holds none (UTF-16).
double ParseDecimalText(const String& text, double fallback);

enum PictureMode : uint32_t { kPictureStretch = 0, kPictureFit = 1, kPictureScale = 2, kPictureTile = 3 };

// Gradient bands when the system cannot draw the gradient: client height / 224,
// kept to 1..3 pixels.
int32_t GradientBandHeight(int32_t clientHeight);
// The colour of band `index` of `count`: top for the first, bottom for the last,
// each channel stepped evenly in between with integer arithmetic.
uint32_t GradientBandColor(uint32_t top, uint32_t bottom, int32_t index, int32_t count);

// Where a picture of picW x picH goes in a client of width x height (modes 0-2):
// the client scaled about its centre to `percent`, then shaped by the mode.
BoxRect PictureTarget(int32_t width, int32_t height, int32_t picW, int32_t picH, uint32_t mode,
                      uint32_t percent);
// Columns and rows of the tiling (mode 3).
void TileGrid(int32_t width, int32_t height, int32_t picW, int32_t picH, int32_t* columns,
              int32_t* rows);
// Part `index` of `total` split in `parts` with exact integer stepping: the
// start of the part (index == parts gives total).
int32_t SplitAt(int32_t total, int32_t parts, int32_t index);

// Text places. Margins: width / 200 and height / 400.
struct TextFrame {
    int32_t width = 0, height = 0; // the client
    int32_t shadow = 0;            // the shadow offset in pixels
    uint32_t position = 0;         // 1-3 top left/centre/right, 4-6 bottom
};
int32_t TextLeft(const TextFrame& f, int32_t lineWidth);
// The top of the first line of a block of `blockHeight` pixels.
int32_t TextTop(const TextFrame& f, int32_t blockHeight);
// Whether a block as wide as `widest` line reaches the client's right edge.
bool TextTooWide(const TextFrame& f, int32_t widest);

// The size in points at which the text fits: from `start` down by whole points
// while `tooWide(points)` says so, stopping at 6 points or below.
double FitTextPoints(double start, bool (*tooWide)(double points, void* context), void* context);
// Shadow offset: cell height x depth / 1300.
int32_t ShadowOffset(int32_t cellHeight, uint32_t depth);

// The text's lines: ends at LF or CR LF (UTF-16).
Vector<String> TextLines(const String& text);
// The faces of a comma-separated list, trimmed, empty ones left out (UTF-16).
Vector<String> FontFaces(const String& list);
// Whether a UTF-16 text has nothing but blanks.
bool IsBlankText(const String& text);

// Where the parts of a bitmap file lie, once checked: every part inside the
// file, a size of at most 32768 pixels each way, uncompressed (bit fields for 16
// and 32 bits allowed). Offsets count from the file's start.
struct BitmapLayout {
    int32_t width = 0, height = 0; // height as stored: negative when top-down
    int32_t bitCount = 0;
    int32_t colors = 0;        // palette entries
    int32_t paletteOffset = 0; // the palette follows the header (and its masks)
    int32_t bitsOffset = 0;
};
bool ReadBitmapLayout(const String& file, BitmapLayout* out);

// "#RRGGBB" (the "#" optional, fewer digits with leading zeros) as a colour
// reference; false when there are no digits. UTF-16.
bool ParseColorText(const String& text, uint32_t* color);

} // namespace vd
