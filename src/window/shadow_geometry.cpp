/*
 * Works out the shadow as plain numbers: two rectangles that meet without overlapping, and for
 * each a buffer of pixels whose alpha falls with the distance from the window. The credits' time
 * is parsed here too. Results depend on the arguments alone.
 */
#include "shadow_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brolo::window {

// At most four digits are read, so the sum stays below 10000 and cannot overflow: "250" gives 250,
// "9999" is capped to 4000, and "-5" or "12a" gives the full 4000.
int CreditsMilliseconds(const char *value) {
    if (value == nullptr || *value == '\0' || std::strlen(value) > 4)
        return kSplashMilliseconds;
    int ms = 0;
    for (const char *c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return kSplashMilliseconds;
        ms = ms * 10 + (*c - '0');
    }
    return std::min(ms, kSplashMilliseconds);
}

Rect RightStripRect(Rect frame, int depth) { return {frame.x + frame.width, frame.y + depth, depth, frame.height}; }

// For a frame at 100,100 of 400 by 300 and depth 15, the right strip starts at 500,115 and this
// one at 115,400 with width 385. It ends at x 500, so the shared corner is painted once.
Rect BottomStripRect(Rect frame, int depth) {
    return {frame.x + depth, frame.y + frame.height, frame.width - depth, depth};
}

std::vector<Rgba> ShadowStripPixels(int sw, int sh, bool right, Colour colour, bool rounded) {
    if (sw <= 0 || sh <= 0)
        return {};
    std::vector<Rgba> pixels(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
    const auto at = [&pixels, sw](int column, int row) -> Rgba & {
        return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(column)];
    };
    for (int r = 0; r < sh; ++r) { // r counts rows from the bottom
        for (int c = 0; c < sw; ++c) {
            int alpha;
            // Rows near either end fade, as columns do away from the window: with sw 15, row 3 has
            // a = 51, and column 5 then gets 51 * 10 / 15 = 34.
            if (right) {
                int a;
                if (r < sw)
                    a = r * 255 / sw;
                else if (r < sh - sw)
                    a = 255;
                else
                    a = (sh - r) * 255 / sw;
                alpha = a * (sw - c) / sw;
            } else {
                // The left end fades in over sh columns; r grows towards the window, so the row
                // beside it is the darkest.
                const int a = c < sh ? c * 255 / sh : 255;
                alpha = a * r / sh;
            }
            const auto premultiply = [alpha](int component) {
                return static_cast<std::uint8_t>(std::lround(component * alpha / 255.0));
            };
            at(c, sh - 1 - r) = {premultiply(colour.r), premultiply(colour.g), premultiply(colour.b),
                                 static_cast<std::uint8_t>(alpha)};
        }
    }
    if (right && rounded) {
        // The rounded top corner: clear its far end.
        const int clear[] = {5, 3, 2, 1, 1};
        for (int row = 0; row < 5 && row < sh; ++row)
            for (int k = 0; k < clear[row] && k < sw; ++k)
                at(sw - 1 - k, row) = {};
    }
    return pixels;
}

} // namespace brolo::window
