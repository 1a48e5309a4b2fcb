// The shadow's strips: where they go for a frame, and their translucent pixels.

#include "shadow_geometry.h"

#include <gtest/gtest.h>

namespace brolo::window {
namespace {

TEST(Credits, StayTheirFourSecondsUnlessATestShortensThem) {
    const std::pair<const char *, int> cases[] = {
        {nullptr, 4000}, {"", 4000}, {"100", 100}, {"0", 0}, {"4000", 4000},
        {"9999", 4000},  {"12345", 4000}, {"-5", 4000}, {"1e3", 4000}, {" 10", 4000},
    };
    for (const auto &[value, ms] : cases)
        EXPECT_EQ(CreditsMilliseconds(value), ms) << (value ? value : "(unset)");
}

TEST(Shadow, StripsBesideAndBelowTheFrame) {
    const Rect frame{100, 50, 335, 206};
    EXPECT_EQ(RightStripRect(frame, 15), (Rect{435, 65, 15, 206}));
    EXPECT_EQ(BottomStripRect(frame, 15), (Rect{115, 256, 320, 15}));
}

TEST(Shadow, RightStripFadesOutwardsAndAtBothEnds) {
    const Colour red{100, 0, 0};
    const auto pixels = ShadowStripPixels(15, 100, true, red, false);
    ASSERT_EQ(pixels.size(), 1500u);
    const auto at = [&pixels](int x, int y) { return pixels[static_cast<std::size_t>(y * 15 + x)]; };
    EXPECT_EQ(at(0, 50), (Rgba{100, 0, 0, 255}));     // beside the window, mid-height: full
    EXPECT_EQ(at(14, 50), (Rgba{7, 0, 0, 17}));       // its far edge: faint, premultiplied
    EXPECT_EQ(at(0, 99).a, 0);                        // fades out at the bottom
    EXPECT_EQ(at(0, 0).a, 17);                        // and in at the top
    EXPECT_EQ(ShadowStripPixels(15, 100, true, red, true)[14], (Rgba{})); // the rounded corner is clear
    EXPECT_TRUE(ShadowStripPixels(0, 100, true, red, false).empty());
}

TEST(Shadow, BottomStripFadesDownwardsAndAtItsStart) {
    const auto pixels = ShadowStripPixels(320, 15, false, {0, 0, 0}, false);
    const auto at = [&pixels](int x, int y) { return pixels[static_cast<std::size_t>(y * 320 + x)]; };
    EXPECT_EQ(at(100, 0).a, 238); // under the window: dark
    EXPECT_EQ(at(100, 14).a, 0);  // fading down to nothing
    EXPECT_EQ(at(0, 0).a, 0);     // fading in from its start
    EXPECT_EQ(at(7, 0).a, 7 * 255 / 15 * 14 / 15);
}

} // namespace
} // namespace brolo::window
