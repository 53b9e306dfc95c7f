// The background window's arithmetic: bands, picture places, tiles, text places,
// the shrinking title and the colour text of the uninstall entry.
#include <gtest/gtest.h>

#include "test_strings.h"
#include "ui/background_layout.h"

using namespace vd;

TEST(BackgroundLayout, BandHeightFollowsTheClientWithinOneToThree) {
    // Each step sits at a multiple of 224 in these cases: 448 is 2 x 224, 671 is one short of 3 x
    // 224, and 672 reaches it. An empty client still gets a band of 1, so the height can be used
    // as a loop step or divisor.
    const struct { int32_t height, band; } cases[] = {
        {0, 1}, {223, 1}, {448, 2}, {671, 2}, {672, 3}, {1040, 3}, {4000, 3},
    };
    for (auto c : cases)
        EXPECT_EQ(GradientBandHeight(c.height), c.band) << c.height;
}

TEST(BackgroundLayout, BandsRunFromTheTopColourToTheBottomColour) {
    const uint32_t top = 0x633B1F, bottom = 0x26150B;
    // Colours keep red in the low byte. A band's place is index / (count - 1), so the last band
    // lands exactly on the bottom colour. The halfway case also fixes the rounding: 0x63 is 99 and
    // 0x26 is 38, and half of -61 truncates to -30, which gives 69 or 0x45.
    const struct { int32_t index, count; uint32_t color; } cases[] = {
        {0, 347, top},
        {346, 347, bottom},
        {1, 3, 0x452815}, // each channel halfway: 1F..0B 15, 3B..15 28, 63..26 45
        {0, 1, top},                 // one band only: the top colour
    };
    for (auto c : cases)
        EXPECT_EQ(GradientBandColor(top, bottom, c.index, c.count), c.color) << c.index;
    // Rising channels too, and nothing spills into the next channel.
    EXPECT_EQ(GradientBandColor(0x000000, 0xFFFFFF, 1, 2), 0xFFFFFFu);
    // Index 2 of 5 is 2/4 of the way. A falling channel goes 255 - 127 = 0x80 and a rising one 0 +
    // 127 = 0x7F, so the two directions must be rounded separately for each channel.
    EXPECT_EQ(GradientBandColor(0xFF00FF, 0x00FF00, 2, 5), 0x807F80u);
}

TEST(BackgroundLayout, PictureTargets) {
    // The percentage first cuts a centred box out of the client, then the mode places the picture
    // in it. Fit takes the smaller ratio: 100 x 200 in 800 x 600 grows 3 times to 300 x 600, so
    // left is (800 - 300) / 2 = 250. Scale takes whole factors only: 600 / 80 is 7.5, so 7 gives
    // 700 x 560. A factor of 0 falls back to fit.
    const struct {
        const char* what;
        int32_t w, h, picW, picH;
        uint32_t mode, percent;
        BoxRect r;
    } cases[] = {
        {"stretch over the middle half", 1920, 1040, 212, 424, kPictureStretch, 50,
         {480, 260, 1440, 780}},
        {"stretch over everything", 800, 600, 10, 10, kPictureStretch, 100, {0, 0, 800, 600}},
        {"fit a tall picture: narrower", 800, 600, 100, 200, kPictureFit, 100, {250, 0, 550, 600}},
        {"fit a wide picture: lower", 800, 600, 400, 100, kPictureFit, 100, {0, 200, 800, 400}},
        {"scale by the largest whole step", 800, 600, 100, 80, kPictureScale, 100,
         {50, 20, 750, 580}},
        {"scale that does not fit once: fit", 800, 600, 1600, 400, kPictureScale, 100,
         {0, 200, 800, 400}},
        {"scale inside a smaller share", 1000, 1000, 100, 100, kPictureScale, 50,
         {250, 250, 750, 750}},
        {"size 0 is an empty place", 800, 600, 10, 10, kPictureFit, 0, {400, 300, 400, 300}},
    };
    for (auto& c : cases)
        EXPECT_EQ(PictureTarget(c.w, c.h, c.picW, c.picH, c.mode, c.percent), c.r) << c.what;
}

TEST(BackgroundLayout, TilesCoverTheClientRoundingUp) {
    // A part tile counts as a whole one, so 1040 / 100 gives 11 rows, while an exact 1900 / 100
    // adds none. The zero-sized picture must be caught before the division.
    const struct { int32_t w, h, picW, picH, columns, rows; } cases[] = {
        {1920, 1040, 100, 100, 20, 11},
        {1900, 1000, 100, 100, 19, 10},
        {1, 1, 100, 100, 1, 1},
        {100, 100, 0, 0, 0, 0}, // a picture without size draws nothing
    };
    for (auto c : cases) {
        // Left unset on purpose of the check: TileGrid has to write both results, for the picture
        // without size as well.
        int32_t columns, rows;
        TileGrid(c.w, c.h, c.picW, c.picH, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.w;
        EXPECT_EQ(rows, c.rows) << c.h;
    }
}

TEST(BackgroundLayout, SplitsStepExactlyToTheEnd) {
    int32_t at[7];
    // Each split is computed from the start as 100 x i / 6, not by adding up a rounded step. Six
    // steps of 16 would end at 96 and leave a gap of 4.
    for (int32_t i = 0; i <= 6; ++i)
        at[i] = SplitAt(100, 6, i);
    const int32_t expected[7] = {0, 16, 33, 50, 66, 83, 100};
    for (int32_t i = 0; i <= 6; ++i)
        EXPECT_EQ(at[i], expected[i]) << i;
}

TEST(BackgroundLayout, TextPlacesByPosition) {
    // 1000 x 800 client: margins 5 and 2; shadow 4; a 300-pixel line in a 100-pixel block.
    const struct { uint32_t position; int32_t left, top; } cases[] = {
        {1, 5, 2}, {2, 5 + (1000 - 18 - 300) / 2, 2}, {3, 5 + 1000 - 18 - 300, 2},
        {4, 5, 800 - 100 - 4 - 2}, {5, 5 + (1000 - 18 - 300) / 2, 694}, {6, 687, 694},
    };
    for (auto c : cases) {
        TextFrame f{1000, 800, 4, c.position};
        EXPECT_EQ(TextLeft(f, 300), c.left) << c.position;
        EXPECT_EQ(TextTop(f, 100), c.top) << c.position;
    }
}

namespace {
// The context handed through FitTextPoints to TooWide. A line's width is simply points times
// pixelsPerPoint, so the test needs no font or device.
struct Measure {
    int32_t pixelsPerPoint;
    TextFrame frame;
    int calls = 0;
};
bool TooWide(double points, void* context) {
    auto* m = static_cast<Measure*>(context);
    ++m->calls;
    return TextTooWide(m->frame, int32_t(points * m->pixelsPerPoint));
}
} // namespace

TEST(BackgroundLayout, TitleShrinksPointByPointAndStopsAtSix) {
    // The size drops by one point while the line is too wide and the size is still above 6. That
    // test comes before the step, which is why 6.5 goes on to 5.5 but 6 stays, and why a start of
    // 3 is not raised.
    const struct { double start; int32_t pixelsPerPoint; double points; } cases[] = {
        {26, 10, 26},   // 260 pixels fit in 1000
        {26, 50, 19},   // 19 x 50 + 5 < 1000, 20 x 50 + 5 reaches the edge
        {26, 1000, 6},  // never fits: stops at 6
        {6.5, 1000, 5.5}, // one step below 6.5 is the last
        {3, 1000, 3},   // below 6 from the start: as it is
    };
    for (auto c : cases) {
        Measure m{c.pixelsPerPoint, TextFrame{1000, 800, 0, 1}};
        EXPECT_EQ(FitTextPoints(c.start, TooWide, &m), c.points) << c.start << " " << c.pixelsPerPoint;
    }
}

TEST(BackgroundLayout, ShadowOffsetIsACellFractionOfTheDepth) {
    // The results agree with cell x depth / 1300, rounded down: 35 gives 0, 1300 gives 1, and 52 x
    // 100 = 5200 gives 4.
    EXPECT_EQ(ShadowOffset(35, 1), 0);
    EXPECT_EQ(ShadowOffset(1300, 1), 1);
    EXPECT_EQ(ShadowOffset(52, 100), 4);
}

TEST(BackgroundLayout, LinesFacesAndBlanks) {
    // CR LF counts as one break, a break at the end opens a last empty line, and a lone CR stays
    // inside its line.
    EXPECT_EQ(Joined(TextLines(FromUtf8("One\r\nTwo\nThree"))), "One | Two | Three");
    EXPECT_EQ(Joined(TextLines(FromUtf8("end\n"))), "end | ");
    EXPECT_EQ(Joined(TextLines(FromUtf8("cr\ronly"))), "cr\ronly");
    // Font names are trimmed and empty ones dropped, so a list of commas and spaces has no
    // entries.
    EXPECT_EQ(Joined(FontFaces(FromUtf8(" Segoe UI ,, Tahoma,Arial "))), "Segoe UI | Tahoma | Arial");
    EXPECT_EQ(FontFaces(FromUtf8(" , ")).Count(), 0);
    EXPECT_TRUE(IsBlankText(FromUtf8(" \t\r\n")));
    EXPECT_TRUE(IsBlankText(String()));
    EXPECT_FALSE(IsBlankText(FromUtf8("  x")));
}

TEST(BackgroundLayout, ColourTexts) {
    // The text is written red first, while the value holds red in its low byte, so D0D8E0 turns
    // into 0xE0D8D0.
    const struct { const char* text; bool ok; uint32_t color; } cases[] = {
        {"#D0D8E0", true, 0xE0D8D0}, {"D0D8E0", true, 0xE0D8D0}, {" #0000ff ", true, 0xFF0000},
        {"#FF", true, 0xFF0000},      // fewer digits: leading zeros, so blue
        {"ABCDEF12", true, 0xEFCDAB}, // six digits at most
        {"#", false, 0}, {"", false, 0}, {"zz", false, 0},
    };
    for (auto c : cases) {
        uint32_t color = 0;
        EXPECT_EQ(ParseColorText(FromUtf8(c.text), &color), c.ok) << c.text;
        // The colour is compared only after a success; what a refused text leaves in it is not
        // fixed here.
        if (c.ok) EXPECT_EQ(color, c.color) << c.text;
    }
}

namespace {
// A bitmap file: 14-byte file header, 40-byte info header, palette, rows.
std::string Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t colors, int64_t rowBytes = -1,
                   uint32_t compression = 0) {
    std::string palette(colors * 4, '\0');
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 12 bytes. Two
    // such rows need 24 bytes, so the case with 23 is one byte short.
    const int64_t stride = (int64_t(w) * bits + 31) / 32 * 4;
    // Widened before the sign changes, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t rows = h < 0 ? -int64_t(h) : h;
    // Despite its name, rowBytes is the size of all pixel data together. The absurd height must
    // pass it, or this line would ask for 4 x 2^31 bytes.
    std::string pixels(size_t(rowBytes >= 0 ? rowBytes : stride * rows), '\x7f');
    std::string f(54, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(10, uint32_t(54 + palette.size()));
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    f[26] = 1;
    f[28] = char(bits);
    put32(30, compression);
    put32(46, colors);
    return f + palette + pixels;
}
} // namespace

TEST(BackgroundLayout, BitmapFilesAreCheckedBeforeUse) {
    // Refused files are built so that size alone does not explain them where possible: 60 bytes of
    // x exceed the 54 header bytes, and 64 bytes are plenty for four rows of depth 7. A 4-bit
    // image can name 16 colours, so a palette of 17 is refused. A negative height means top-down
    // rows.
    const struct { const char* what; std::string file; bool ok; int32_t colors, bitsOffset; } cases[] = {
        {"24-bit bottom-up", Bitmap(3, 2, 24, 0), true, 0, 54},
        {"8-bit with its whole palette", Bitmap(5, 5, 8, 256), true, 256, 54 + 1024},
        {"4-bit with a short palette", Bitmap(5, -5, 4, 3), true, 3, 54 + 12},
        {"32-bit top-down", Bitmap(2, -2, 32, 0), true, 0, 54},
        {"rows cut short", Bitmap(3, 2, 24, 0, 23), false, 0, 0},
        {"palette larger than the depth", Bitmap(5, 5, 4, 17), false, 0, 0},
        {"run-length compressed", Bitmap(4, 4, 8, 0, 16, 1), false, 0, 0},
        {"no width", Bitmap(0, 4, 24, 0), false, 0, 0},
        {"absurd height", Bitmap(1, -2147483647 - 1, 24, 0, 4), false, 0, 0},
        {"odd depth", Bitmap(4, 4, 7, 0, 64), false, 0, 0},
        {"not a bitmap", std::string(60, 'x'), false, 0, 0},
        {"only a header", Bitmap(3, 2, 24, 0).substr(0, 53), false, 0, 0},
    };
    for (auto& c : cases) {
        BitmapLayout b;
        ASSERT_EQ(ReadBitmapLayout(FromBytes(c.file), &b), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(b.colors, c.colors) << c.what;
        EXPECT_EQ(b.bitsOffset, c.bitsOffset) << c.what;
        EXPECT_EQ(b.paletteOffset, 54) << c.what;
    }
}

TEST(BackgroundLayout, DecimalTextsOfTheUninstallEntry) {
    // 7 is the fallback and no valid case yields it, so a result of 7 shows that the text was
    // refused. Digits may be missing after the point but not altogether.
    const struct { const char* text; double value; } cases[] = {
        {"1", 1}, {"1.25", 1.25}, {" 0.5 ", 0.5}, {"-2", -2}, {"3.", 3}, {"", 7}, {"x1", 7},
        {".", 7},
    };
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(ParseDecimalText(FromUtf8(c.text), 7), c.value) << c.text;
}

TEST(BackgroundLayout, LookOfThePackage) {
    InstallSettings s;
    // The title holds é as the single byte E9 and must come out as proper Unicode.
    s.DisplayTitle = String("Caf\xe9 Setup");
    s.TopColor = s.BottomColor = 0x123456;
    s.CopyrightPos = 0;
    s.CopyrightText = FromUtf8("ignored without a position");
    s.BackgroundBitmap = String("BM...");
    s.BitmapTPI = 3;
    BackgroundLook look = LookFromSettings(s);
    EXPECT_EQ(Utf8(look.title), "Café Setup");
    EXPECT_TRUE(look.oneColor);
    EXPECT_TRUE(look.copyright.IsEmpty());
    EXPECT_TRUE(look.picture.IsEmpty()); // without its flag the bitmap is not shown
    EXPECT_EQ(look.transparentIndex, -1);

    s.BottomColor = 0;
    s.CopyrightPos = 6;
    s.Set(pf::kBackgroundBitmap, true);
    look = LookFromSettings(s);
    EXPECT_FALSE(look.oneColor);
    EXPECT_EQ(Utf8(look.copyright), "ignored without a position");
    EXPECT_EQ(BytesOf(look.picture), "BM...");
    EXPECT_EQ(look.transparentIndex, 3);
}
