#pragma once
// The window's painted surfaces, described once: gradients, raised frames,
// button flashes, the focus mark and the progress strip, made of the few
// operations a front end's canvas paints. A surface keeps its logical size
// whatever the screen; its canvas has scale() device pixels to a logical
// pixel, and everything here is drawn at device pixels so it stays crisp.

#include <cmath>
#include <cstdint>
#include <string>

namespace brolo::window {

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Colour &, const Colour &) = default;
};

inline constexpr int kTwipsPerPixel = 15;
// Twips to logical pixels, halves away from zero.
inline int Px(int twips) { return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel))); }

// A rectangle in device pixels (fills) or logical pixels (layout).
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect &, const Rect &) = default;
};

struct Font {
    const char *family;
    double points;
    bool bold;
    // false: one colour, no smoothing, as the progress figures are drawn.
    bool smooth;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    // The surface's size in logical pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Device pixels to a logical pixel (1, 1.25, 1.5, 2...).
    virtual double scale() const = 0;
    // A solid rectangle in device pixels; what falls outside is clipped.
    virtual void fill(Rect device, Colour colour) = 0;
    // One line of text whose top-left corner lies at (x, y) in logical pixels.
    virtual void text(int x, int y, const std::string &utf8, const Font &font, Colour colour) = 0;
};

// The device-pixel size of a logical length on that canvas.
int DeviceWidth(const Canvas &canvas);
int DeviceHeight(const Canvas &canvas);

// The rendering of a picture drawn for a screen scale: 100, 150 or 200 (per
// cent), the nearest; between and past them the front end scales it.
int PictureRendering(double scale);

inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kFlashBlue{145, 182, 255};
inline constexpr Colour kShadow1{128, 128, 128};
inline constexpr Colour kShadow2{160, 160, 160};
inline constexpr Colour kShadow3{192, 192, 192};

// A one-pixel line from (x1, y1) up to, but not including, (x2, y2), in twips
// of the surface's own coordinates; horizontal or vertical. At scale s it is
// round(s) device pixels thick.
void Line(Canvas &canvas, int x1, int y1, int x2, int y2, Colour colour);

// The whole surface in one colour.
void Clear(Canvas &canvas, Colour colour);

// 64 horizontal bands from topColour towards bottomColour over the surface.
void Fade(Canvas &canvas, Colour topColour, Colour bottomColour);

// The raised frame with its detached shadow; `foreground` is the top edge.
void RaisedFrame(Canvas &canvas, Colour cornerColour1, Colour cornerColour2, Colour foreground);
// The frame of a face held down.
void PressedFrame(Canvas &canvas);
// The frame of a face let go.
void NormalFrame(Canvas &canvas);
// The frame a click leaves: blue top edge.
void ClickedFrame(Canvas &canvas);

// The dotted rectangle inside a command face that has the keyboard focus;
// `on` false paints it over in the face's background.
void FocusMark(Canvas &canvas, bool on, Colour background);

// A percentage on a progress strip of that background; above 100 is
// clamped, in the caller's variable too.
void Progress(Canvas &canvas, std::int16_t &percent, Colour background);
// The contrast ratio of two colours (1 to 21), and whichever of white and
// black reads better on a background.
double ContrastRatio(Colour a, Colour b);
Colour ReadableOn(Colour background);

} // namespace brolo::window
