#pragma once
// The window's painted surfaces in GDI: each keeps its picture in a DIB
// section at device pixels, painted through the portable layer's canvas
// operations and copied to the screen on WM_PAINT.

#include "canvas.h"

#include "win32.h"

namespace brolo::win32 {

class Dib {
public:
    Dib(int deviceWidth, int deviceHeight);
    ~Dib();
    Dib(const Dib &) = delete;
    Dib &operator=(const Dib &) = delete;
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // 32-bit top-down pixels, blue first.
    std::uint32_t *pixels() const { return pixels_; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t *pixels_ = nullptr;
};

// A face of the window's fonts at a screen's DPI; made once, kept for the run.
HFONT FontFor(const window::Font &font, int dpi);

class GdiCanvas : public window::Canvas {
public:
    GdiCanvas(Dib &dib, int logicalWidth, int logicalHeight, double scale)
        : dib_(dib), width_(logicalWidth), height_(logicalHeight), scale_(scale) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    double scale() const override { return scale_; }
    void fill(window::Rect device, window::Colour colour) override;
    void text(int x, int y, const std::string &utf8, const window::Font &font, window::Colour colour) override;

private:
    Dib &dib_;
    int width_, height_;
    double scale_;
};

inline COLORREF Ref(window::Colour colour) { return RGB(colour.r, colour.g, colour.b); }

} // namespace brolo::win32
