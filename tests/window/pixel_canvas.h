/*
 * Fills are written to a row-by-row pixel buffer that at() reads back, while text is not drawn but
 * appended to texts, so a test can check colours and wording separately.
 */
#pragma once
// A canvas that keeps its device pixels in memory, for the painting tests.

#include "canvas.h"

#include <string>
#include <vector>

namespace brolo::window::testing {

class PixelCanvas : public Canvas {
public:
    PixelCanvas(int width, int height, double scale, Colour background = {1, 2, 3})
        : width_(width), height_(height), scale_(scale) {
        // The sizes and scale are initialised before this body runs, so the device size can
        // already be worked out from this object.
        pixels_.assign(static_cast<std::size_t>(DeviceWidth(*this) * DeviceHeight(*this)), background);
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    double scale() const override { return scale_; }
    void fill(Rect r, Colour colour) override {
        // Clipped to the canvas: x -2 with width 5 paints columns 0 to 2.
        for (int y = std::max(0, r.y); y < std::min(DeviceHeight(*this), r.y + r.height); ++y)
            for (int x = std::max(0, r.x); x < std::min(DeviceWidth(*this), r.x + r.width); ++x)
                pixels_[static_cast<std::size_t>(y * DeviceWidth(*this) + x)] = colour;
    }
    void text(int x, int y, const std::string &utf8, const Font &font, Colour colour) override {
        texts.push_back({x, y, utf8, font.family, colour});
    }
    // Keep x below the device width; the bounds check covers the combined index, not the column.
    Colour at(int x, int y) const { return pixels_.at(static_cast<std::size_t>(y * DeviceWidth(*this) + x)); }

    struct Text {
        int x, y;
        std::string text;
        std::string family;
        Colour colour;
    };
    std::vector<Text> texts;

private:
    int width_, height_;
    double scale_;
    std::vector<Colour> pixels_;
};

} // namespace brolo::window::testing
