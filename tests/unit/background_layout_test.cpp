// The background window's arithmetic: bands, picture places, tiles, text places,
// the shrinking title and the colour text of the uninstall entry.
#include <gtest/gtest.h>

#include "test_strings.h"
#include "ui/background_layout.h"

using namespace vd;

TEST(BackgroundLayout, BandHeightFollowsTheClientWithinOneToThree) {
    const struct { int32_t height, band; } cases[] = {
        {0, 1}, {223, 1}, {448, 2}, {671, 2}, {672, 3}, {1040, 3}, {4000, 3},
    };
    for (auto c : cases)
        EXPECT_EQ(GradientBandHeight(c.height), c.band) << c.height;
}

TEST(BackgroundLayout, BandsRunFromTheTopColourToTheBottomColour) {
    const uint32_t top = 0x633B1F, bottom = 0x26150B;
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
    EXPECT_EQ(GradientBandColor(0xFF00FF, 0x00FF00, 2, 5), 0x807F80u);
}

TEST(BackgroundLayout, PictureTargets) {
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
    const struct { int32_t w, h, picW, picH, columns, rows; } cases[] = {
        {1920, 1040, 100, 100, 20, 11},
        {1900, 1000, 100, 100, 19, 10},
        {1, 1, 100, 100, 1, 1},
        {100, 100, 0, 0, 0, 0}, // a picture without size draws nothing
    };
    for (auto c : cases) {
        int32_t columns, rows;
        TileGrid(c.w, c.h, c.picW, c.picH, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.w;
        EXPECT_EQ(rows, c.rows) << c.h;
    }
}

TEST(BackgroundLayout, SplitsStepExactlyToTheEnd) {
    int32_t at[7];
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
    EXPECT_EQ(ShadowOffset(35, 1), 0);
    EXPECT_EQ(ShadowOffset(1300, 1), 1);
    EXPECT_EQ(ShadowOffset(52, 100), 4);
}

TEST(BackgroundLayout, LinesFacesAndBlanks) {
    EXPECT_EQ(Joined(TextLines(FromUtf8("One\r\nTwo\nThree"))), "One | Two | Three");
    EXPECT_EQ(Joined(TextLines(FromUtf8("end\n"))), "end | ");
    EXPECT_EQ(Joined(TextLines(FromUtf8("cr\ronly"))), "cr\ronly");
    EXPECT_EQ(Joined(FontFaces(FromUtf8(" Segoe UI ,, Tahoma,Arial "))), "Segoe UI | Tahoma | Arial");
    EXPECT_EQ(FontFaces(FromUtf8(" , ")).Count(), 0);
    EXPECT_TRUE(IsBlankText(FromUtf8(" \t\r\n")));
    EXPECT_TRUE(IsBlankText(String()));
    EXPECT_FALSE(IsBlankText(FromUtf8("  x")));
}

TEST(BackgroundLayout, ColourTexts) {
    const struct { const char* text; bool ok; uint32_t color; } cases[] = {
        {"#D0D8E0", true, 0xE0D8D0}, {"D0D8E0", true, 0xE0D8D0}, {" #0000ff ", true, 0xFF0000},
        {"#FF", true, 0xFF0000},      // fewer digits: leading zeros, so blue
        {"ABCDEF12", true, 0xEFCDAB}, // six digits at most
        {"#", false, 0}, {"", false, 0}, {"zz", false, 0},
    };
    for (auto c : cases) {
        uint32_t color = 0;
        EXPECT_EQ(ParseColorText(FromUtf8(c.text), &color), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(color, c.color) << c.text;
    }
}
