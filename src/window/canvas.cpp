#include "canvas.h"

#include <cmath>

#include <algorithm>
#include <string>

namespace brolo::window {
namespace {

int Device(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// Logical pixels [first, last] along x, one row at y (or the same turned).
void Run(Canvas &canvas, int first, int last, int across, bool horizontal, Colour colour) {
    // The length is the distance between two rounded edges, not a rounded length, so neighbouring
    // runs meet without gap or overlap. At scale 1.5, pixels 0 to 2 cover device pixels 0 to 4,
    // and the run from 3 starts at 5.
    const double s = canvas.scale();
    const int start = Device(first, s);
    const int length = Device(last + 1, s) - start;
    const int side = Device(across, s);
    const int thick = std::max(1, Device(1, s));
    canvas.fill(horizontal ? Rect{start, side, length, thick} : Rect{side, start, thick, length}, colour);
}

void Frame(Canvas &canvas, Colour left, Colour top, Colour bottom, Colour right) {
    const int w = canvas.width() * kTwipsPerPixel;
    const int h = canvas.height() * kTwipsPerPixel;
    // Line leaves out its end point. The top line repaints the corner it shares with the left one,
    // and the right line runs 15 twips further than the bottom line's row to close that corner.
    Line(canvas, 0, 0, 0, h - 60, left);
    Line(canvas, 0, 0, w - 60, 0, top);
    Line(canvas, 0, h - 60, w - 60, h - 60, bottom);
    Line(canvas, w - 60, 0, w - 60, h - 45, right);
}

} // namespace

int DeviceWidth(const Canvas &canvas) { return Device(canvas.width(), canvas.scale()); }
int DeviceHeight(const Canvas &canvas) { return Device(canvas.height(), canvas.scale()); }

int PictureRendering(double scale) {
    return scale <= 1.25 ? 100 : scale <= 1.75 ? 150 : 200;
}

void Line(Canvas &canvas, int x1, int y1, int x2, int y2, Colour colour) {
    int px = Px(x1), py = Px(y1);
    const int ex = Px(x2), ey = Px(y2);
    // The end pixel is left out in both directions: from 2 to 5 covers 2 to 4, from 5 to 2 covers
    // 3 to 5. A line whose ends fall on the same pixel draws nothing.
    if (py == ey && px != ex) {
        Run(canvas, std::min(px, ex + 1), std::max(px, ex - 1), py, true, colour);
        return;
    }
    if (px == ex && py != ey) {
        Run(canvas, std::min(py, ey + 1), std::max(py, ey - 1), px, false, colour);
        return;
    }
    // A slanting line steps both ways until one end is reached, then goes straight.
    const int dx = ex > px ? 1 : (ex < px ? -1 : 0);
    const int dy = ey > py ? 1 : (ey < py ? -1 : 0);
    // From (0,0) to (3,1) this draws (0,0), (1,1) and (2,1).
    while (px != ex || py != ey) {
        Run(canvas, px, px, py, true, colour);
        if (px != ex)
            px += dx;
        if (py != ey)
            py += dy;
    }
}

void Clear(Canvas &canvas, Colour colour) { canvas.fill({0, 0, DeviceWidth(canvas), DeviceHeight(canvas)}, colour); }

void Fade(Canvas &canvas, Colour topColour, Colour bottomColour) {
    const int width = DeviceWidth(canvas);
    // Kept as a fraction so that rounding errors do not pile up: at height 100 a band is 1.5625
    // rows, and the first two cover rows 0 to 1 and row 2.
    const float step = static_cast<float>(DeviceHeight(canvas)) / 64.0f;
    float r = topColour.r, g = topColour.g, b = topColour.b;
    const float dr = static_cast<float>(topColour.r - bottomColour.r) / 64.0f;
    const float dg = static_cast<float>(topColour.g - bottomColour.g) / 64.0f;
    const float db = static_cast<float>(topColour.b - bottomColour.b) / 64.0f;
    float y = 0;
    int top = 0;
    int bottom = static_cast<int>(std::nearbyint(step));
    const auto channel = [](float value) {
        // Halves round to even, as the band colours are specified.
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::nearbyint(value)), 0, 255));
    };
    for (int band = 0; band < 64; ++band) {
        // With fewer than 64 rows some bands round to no height and are skipped, but their colour
        // step still counts. The last band stops one step short of the bottom colour: fading 255
        // to 0 ends at 4.
        if (bottom > top)
            canvas.fill({0, top, width, bottom - top}, {channel(r), channel(g), channel(b)});
        r -= dr;
        g -= dg;
        b -= db;
        y += step;
        top = static_cast<int>(std::nearbyint(y));
        bottom = static_cast<int>(std::nearbyint(y + step));
    }
}

void RaisedFrame(Canvas &canvas, Colour cornerColour1, Colour cornerColour2, Colour foreground) {
    const int w = canvas.width() * kTwipsPerPixel;
    const int h = canvas.height() * kTwipsPerPixel;
    Frame(canvas, kWhite, foreground, kBlack, kBlack);
    // Three shadow lines lie outside the frame on the bottom and the right, kShadow1 innermost.
    // They start 75 twips in, which leaves the corners for the lines below.
    Line(canvas, 75, h - 45, w - 30, h - 45, kShadow1);
    Line(canvas, 75, h - 30, w - 30, h - 30, kShadow2);
    Line(canvas, 75, h - 15, w - 15, h - 15, kShadow3);
    Line(canvas, w - 45, 75, w - 45, h - 45, kShadow1);
    Line(canvas, w - 30, 75, w - 30, h - 15, kShadow2);
    Line(canvas, w - 15, 75, w - 15, h, kShadow3);
    // Drawn leftwards past the canvas edge so that the leftmost pixel is covered too, since the
    // end point is left out. These lines and the next three fill the shadow strips' unshaded ends
    // with the corner colours.
    Line(canvas, 60, h - 45, -100, h - 45, cornerColour2);
    Line(canvas, 60, h - 30, -100, h - 30, cornerColour2);
    Line(canvas, 60, h - 15, -100, h - 15, cornerColour2);
    Line(canvas, w - 45, 0, w - 45, 75, cornerColour1);
    Line(canvas, w - 30, 0, w - 30, 75, cornerColour1);
    Line(canvas, w - 15, 0, w - 15, 80, cornerColour1);
}

// This and the next two redraw the four frame lines only, so a shadow drawn earlier by RaisedFrame
// stays.
void PressedFrame(Canvas &canvas) { Frame(canvas, kFlashBlue, kFlashBlue, kFlashBlue, kFlashBlue); }
void NormalFrame(Canvas &canvas) { Frame(canvas, kWhite, kBlack, kBlack, kBlack); }
void ClickedFrame(Canvas &canvas) { Frame(canvas, kWhite, kFlashBlue, kBlack, kBlack); }

void FocusMark(Canvas &canvas, bool on, Colour background) {
    // Two pixels inside the frame's left and top lines, and as far inside its
    // bottom and right lines: clear of the frame, the shadow and the caption's ends.
    const int left = 2, top = 2;
    const int right = canvas.width() - 7, bottom = canvas.height() - 7;
    // A canvas under 10 logical pixels either way has no room for the mark.
    if (right <= left || bottom <= top)
        return;
    // Switching off paints the same dots in the background colour; it does not restore what was
    // there before.
    const Colour colour = on ? kWhite : background;
    // Every other pixel, as a focus rectangle is dotted.
    for (int x = left; x <= right; x += 2) {
        Run(canvas, x, x, top, true, colour);
        Run(canvas, x, x, bottom, true, colour);
    }
    for (int y = top; y <= bottom; y += 2) {
        Run(canvas, y, y, left, false, colour);
        Run(canvas, y, y, right, false, colour);
    }
}

namespace {

// Relative luminance of an sRGB colour, as contrast ratios are counted.
double Luminance(Colour c) {
    const auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

} // namespace

double ContrastRatio(Colour a, Colour b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour ReadableOn(Colour background) {
    return ContrastRatio(kWhite, background) >= ContrastRatio(kBlack, background) ? kWhite : kBlack;
}

void Progress(Canvas &canvas, std::int16_t &percent, Colour background) {
    if (percent > 100)
        percent = 100;
    Clear(canvas, background);
    const int w = DeviceWidth(canvas);
    const int h = DeviceHeight(canvas);
    if (percent > 0 && h > 0) {
        // 256 rows of a 100 by 256 coordinate system, mapped onto the strip's
        // device pixels; each pixel row shows the last of the rows that fall on it.
        const int filled = std::min(w - 1, static_cast<int>(std::lround(percent * w / 100.0)));
        for (int y = 0; y < h; ++y) {
            const int last = std::min(255, ((y + 1) * 256 - 1) / h);
            canvas.fill({0, y, filled + 1, 1}, {255, static_cast<std::uint8_t>(255 - last), 0});
        }
    }
    const int x = 3 * canvas.width() / 100;
    const int y = canvas.height() / 256;
    // Below 5 % the figure stands on the strip's own background (the join's
    // is light grey, the cut's black), past that on the fill's yellow and red.
    canvas.text(x, y, std::to_string(percent) + "%", Font{"MS Sans Serif", 8.25, false, false},
                percent < 5 ? ReadableOn(background) : kBlack);
}

} // namespace brolo::window
