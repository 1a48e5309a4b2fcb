// The painted look as the canvas receives it, at scale 1 and on HiDPI screens.

#include "pixel_canvas.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace brolo::window {
namespace {

using testing::PixelCanvas;

// A near-black that differs from kBlack and the other colours these tests expect, so a pixel still
// holding it shows that nothing was painted there.
constexpr Colour kInside{1, 2, 3};

TEST(PictureRendering, TheNearestOfThreeForEveryScale) {
    const struct {
        double scale;
        int rendering;
    } cases[] = {{0.5, 100},  {1.0, 100},  {1.25, 100}, {1.26, 150}, {1.5, 150},
                 {1.75, 150}, {1.76, 200}, {2.0, 200},  {3.0, 200}};
    for (const auto &c : cases)
        EXPECT_EQ(PictureRendering(c.scale), c.rendering) << c.scale;
}

// 128 rows over 64 bands make two rows a band, so row 2 opens the second. Each band moves 1/64 of
// the way: blue goes 255 - 191/64, rounded to 252. The last band has made 63 steps, 255 - 191 *
// 63/64, rounded to 67, and so stops just short of the end colour's 64.
TEST(Fade, SixtyFourBandsFromTopToBottom) {
    PixelCanvas canvas(20, 128, 1);
    Fade(canvas, {0, 128, 255}, {0, 0, 64});
    EXPECT_EQ(canvas.at(5, 0), (Colour{0, 128, 255}));
    EXPECT_EQ(canvas.at(5, 2), (Colour{0, 126, 252}));
    EXPECT_EQ(canvas.at(19, 127), (Colour{0, 2, 67}));
    // Equal end colours must give one flat colour from corner to corner.
    Fade(canvas, {9, 9, 9}, {9, 9, 9});
    EXPECT_EQ(canvas.at(0, 0), canvas.at(19, 127));
}

// The 256 device rows make four rows a band: row 3 still has the first colour and row 4 the
// second. Column 39 is the last device column, so the bands must span the doubled width too.
TEST(Fade, BandsFollowDevicePixelsAtScaleTwo) {
    PixelCanvas canvas(20, 128, 2);
    Fade(canvas, {0, 128, 255}, {0, 0, 64});
    EXPECT_EQ(canvas.at(39, 3), (Colour{0, 128, 255}));
    EXPECT_EQ(canvas.at(10, 4), (Colour{0, 126, 252}));
    EXPECT_EQ(canvas.at(39, 255), (Colour{0, 2, 67}));
}

// Coordinates are in twips, 15 to a logical pixel, while first, last and thickness count device
// pixels. At scale 2, 30 to 75 twips is logical pixels 2 up to 5, hence device pixels 4 to 9.
struct LineCase {
    const char *name;
    double scale;
    int x1, y1, x2, y2;
    // Device pixels [first, last] along the row `row` and the row below must be white; the ones either side not.
    int first, last, thickness;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, EndPointExcludedAndRoundScaleThick) {
    const LineCase &c = GetParam();
    PixelCanvas canvas(8, 4, c.scale, kBlack);
    Line(canvas, c.x1, c.y1, c.x2, c.y2, kWhite);
    for (int x = 0; x < DeviceWidth(canvas); ++x)
        for (int y = 0; y < DeviceHeight(canvas); ++y) {
            // Every case runs along y = 0, so the thickness grows downwards from row 0. The point
            // case has last = -1 and thickness 0, which no pixel meets, so the whole canvas must
            // stay black.
            const bool inside = x >= c.first && x <= c.last && y < c.thickness;
            EXPECT_EQ(canvas.at(x, y), inside ? kWhite : kBlack) << c.name << " at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, Lines,
    ::testing::Values(LineCase{"rightwards", 1, 0, 0, 45, 0, 0, 2, 1},
                      LineCase{"leftwards, from the start excluded end", 1, 60, 0, -100, 0, 0, 4, 1},
                      LineCase{"rightwards at scale 2", 2, 0, 0, 45, 0, 0, 5, 2},
                      LineCase{"from pixel 2 at scale 2", 2, 30, 0, 75, 0, 4, 9, 2},
                      LineCase{"at scale 1.5 two pixels thick", 1.5, 0, 0, 45, 0, 0, 4, 2},
                      LineCase{"at scale 1.25 one pixel thick", 1.25, 0, 0, 45, 0, 0, 3, 1},
                      LineCase{"a point draws nothing", 2, 30, 0, 30, 0, 0, -1, 0}),
    [](const ::testing::TestParamInfo<LineCase> &row) {
        std::string name;
        // GoogleTest refuses spaces and commas in a parameter name, so each becomes an underscore.
        // The cast matters because isalnum is undefined for negative char values.
        for (const char *p = row.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(RaisedFrame, EdgesShadowAndCornerCuts) {
    // The cut box: 91 by 53 pixels.
    PixelCanvas canvas(91, 53, 1, kInside);
    // Three colours found nowhere else in the frame, so each assertion tells which part painted
    // the pixel: c1 the top right cut, c2 the bottom left one, foreground the top edge.
    const Colour c1{0, 124, 249}, c2{81, 81, 81}, foreground{7, 7, 7};
    RaisedFrame(canvas, c1, c2, foreground);
    const int w = 91, h = 53;
    EXPECT_EQ(canvas.at(0, 10), kWhite); // left highlight
    EXPECT_EQ(canvas.at(0, 0), foreground); // the top edge is drawn after it
    EXPECT_EQ(canvas.at(30, 0), foreground);
    EXPECT_EQ(canvas.at(30, h - 4), kBlack); // bottom edge
    EXPECT_EQ(canvas.at(w - 4, 20), kBlack); // right edge
    EXPECT_EQ(canvas.at(30, h - 3), kShadow1);
    EXPECT_EQ(canvas.at(30, h - 2), kShadow2);
    EXPECT_EQ(canvas.at(30, h - 1), kShadow3);
    EXPECT_EQ(canvas.at(w - 1, 20), kShadow3);
    // The bottom left cut covers columns 0 to 4 of the shadow rows, and the shadow starts at
    // column 5. The top right cut likewise ends at row 4.
    EXPECT_EQ(canvas.at(4, h - 3), c2); // the corner cuts
    EXPECT_EQ(canvas.at(0, h - 1), c2);
    EXPECT_EQ(canvas.at(5, h - 3), kShadow1);
    EXPECT_EQ(canvas.at(w - 3, 4), c1);
    EXPECT_EQ(canvas.at(w - 1, 5), kShadow3); // the last line stops short of 80 twips
    EXPECT_EQ(canvas.at(40, 20), kInside);   // the inside stays
}

// At scale 2 every logical pixel is a 2 by 2 block of its colour at scale 1:
// nothing blurred, nothing shifted.
TEST(HiDpi, FramesAndFocusMarkAreScaleOneBlocksAtScaleTwo) {
    // One lambda paints both canvases, so the scale is the only difference between them.
    const auto paint = [](Canvas &canvas) {
        RaisedFrame(canvas, {0, 124, 249}, {81, 81, 81}, kBlack);
        ClickedFrame(canvas);
        FocusMark(canvas, true, kInside);
    };
    PixelCanvas one(116, 26, 1, kInside), two(116, 26, 2, kInside);
    paint(one);
    paint(two);
    // Integer division maps each 2 by 2 device block to its source pixel: x = 6 and 7 both compare
    // with 3. ASSERT stops at the first mismatch instead of reporting thousands.
    for (int y = 0; y < DeviceHeight(two); ++y)
        for (int x = 0; x < DeviceWidth(two); ++x)
            ASSERT_EQ(two.at(x, y), one.at(x / 2, y / 2)) << x << "," << y;
}

TEST(FocusMark, DottedInsideTheFrameAndGoneWhenOff) {
    PixelCanvas canvas(116, 26, 1, kInside);
    NormalFrame(canvas);
    // Copied after the frame but before the mark, so the final comparison demands that switching
    // the mark off restores exactly this picture.
    PixelCanvas before = canvas;
    FocusMark(canvas, true, kInside);
    EXPECT_EQ(canvas.at(2, 2), kWhite);
    EXPECT_EQ(canvas.at(3, 2), kInside); // dotted
    EXPECT_EQ(canvas.at(4, 2), kWhite);
    EXPECT_EQ(canvas.at(2, 26 - 7), kWhite);
    EXPECT_EQ(canvas.at(116 - 7, 4), kWhite);
    EXPECT_EQ(canvas.at(0, 10), kWhite);             // the frame is untouched
    EXPECT_EQ(canvas.at(116 - 4, 10), kBlack);
    FocusMark(canvas, false, kInside);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 116; ++x)
            ASSERT_EQ(canvas.at(x, y), before.at(x, y)) << x << "," << y;
}

// `after` is the value Progress leaves in the caller's variable: 150 comes back as 100, while -3
// stays -3 and draws no bar.
struct ProgressCase {
    int given, after;
    bool filled;
    Colour background; // the join's strip is light grey, the cut's black
    Colour text;
};

class ProgressStrip : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressStrip, FillClampAndFigure) {
    const ProgressCase &c = GetParam();
    for (const double scale : {1.0, 1.5, 2.0}) {
        const Colour background = c.background;
        PixelCanvas canvas(274, 17, scale);
        // Set anew for each scale, because Progress writes the clamped value back through its
        // argument.
        std::int16_t percent = static_cast<std::int16_t>(c.given);
        Progress(canvas, percent, background);
        EXPECT_EQ(percent, c.after);
        const int h = DeviceHeight(canvas), w = DeviceWidth(canvas);
        EXPECT_EQ(canvas.at(0, h - 1), c.filled ? (Colour{255, 0, 0}) : background) << scale;
        if (c.filled) {
            // Green falls from the top row to 0 at the bottom, and the top row is already one step
            // down: with 17 rows, 255 - 255/17 = 240.
            EXPECT_EQ(canvas.at(0, 0).g, 255 - 255 / h) << scale; // yellow at the top
        }
        // The last column turns red only at 100; any smaller figure must leave the background
        // there.
        EXPECT_EQ(canvas.at(w - 1, h - 1), c.after == 100 ? (Colour{255, 0, 0}) : background) << scale;
        ASSERT_EQ(canvas.texts.size(), 1u);
        EXPECT_EQ(canvas.texts[0].text, std::to_string(c.after) + "%");
        EXPECT_EQ(canvas.texts[0].colour, c.text);
        // The figure reads on what it stands on (WCAG's 4.5:1 for text).
        const Colour under = c.after < 5 ? background : Colour{255, 0, 0};
        // From 5 % the bar counts as the ground under the figure, and black on pure red reaches
        // about 5.25:1 where white would reach only 4:1. Below that the strip itself counts, so
        // the text is white on black and black on grey.
        EXPECT_GE(ContrastRatio(canvas.texts[0].colour, under), 4.5);
        EXPECT_EQ(canvas.texts[0].x, 8); // at 3 % of the logical width, whatever the scale
    }
}

constexpr Colour kJoinStrip{224, 224, 224}, kCutStrip{0, 0, 0};

INSTANTIATE_TEST_SUITE_P(Canvas, ProgressStrip,
                         ::testing::Values(ProgressCase{0, 0, false, kJoinStrip, kBlack},
                                           ProgressCase{4, 4, true, kJoinStrip, kBlack},
                                           ProgressCase{0, 0, false, kCutStrip, kWhite},
                                           ProgressCase{4, 4, true, kCutStrip, kWhite},
                                           ProgressCase{5, 5, true, kJoinStrip, kBlack},
                                           ProgressCase{42, 42, true, kCutStrip, kBlack},
                                           ProgressCase{150, 100, true, kJoinStrip, kBlack},
                                           ProgressCase{-3, -3, false, kJoinStrip, kBlack}),
                         [](const ::testing::TestParamInfo<ProgressCase> &row) {
                             // A minus sign is not allowed in a test name, so -3 becomes
                             // "minus3_on_grey". The strip suffix keeps names unique, since 0 and
                             // 4 each occur on both strips.
                             return (row.param.given < 0 ? "minus" : "") + std::to_string(std::abs(row.param.given)) +
                                    (row.param.background == kCutStrip ? "_on_black" : "_on_grey");
                         });

} // namespace
} // namespace brolo::window
