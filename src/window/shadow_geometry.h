#pragma once
// The window's drop shadow, described once: where its two strips go beside
// and below the window's frame, and their translucent pixels. A front end
// shows them as translucent windows, only while its screen can show
// translucency (a stopped compositor would leave them solid black).

#include "canvas.h"

#include <cstdint>
#include <vector>

namespace brolo::window {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba &, const Rgba &) = default;
};

inline constexpr int kShadowDepth = 15;
inline constexpr std::uint8_t kShadowTransparency = 175;

// Where the strips go for a window whose frame is at `frame` (screen pixels).
Rect RightStripRect(Rect frame, int depth);
Rect BottomStripRect(Rect frame, int depth);

// A strip's premultiplied pixels, top row first. right: the strip beside the
// window (width by height); otherwise the strip below it. `rounded`: the
// right strip's top corner is cleared as a rounded frame would leave it.
std::vector<Rgba> ShadowStripPixels(int width, int height, bool right, Colour colour, bool rounded);

// How long the credits stay up before the process ends.
inline constexpr int kSplashMilliseconds = 4000;
// The environment variable through which the tests of the built programs
// shorten the credits (each start of a program that shows them would
// otherwise cost the test run four seconds).
inline constexpr const char *kCreditsVariable = "BROLO_TEST_CREDITS_MS";
// The credits' time given that variable's value (null when it is not set):
// a whole number of milliseconds, never longer than the credits' own time;
// anything else leaves them as they are.
int CreditsMilliseconds(const char *value);

} // namespace brolo::window
