#pragma once
// The window's pictures, rendered from their SVG files at build time into
// PNG resources at 1x, 1.5x and 2x, and decoded here once each.

#include "gdi_canvas.h"

#include <memory>
#include <string_view>

namespace brolo::win32 {

// A picture at the rendering nearest `scale`, as premultiplied 32-bit
// pixels; nullptr where the program holds none of that name.
std::unique_ptr<Dib> LoadPicture(std::string_view artwork, double scale);

// Draws a picture, with its transparency, over what `dc` holds, stretched to `width` by `height`.
void DrawPicture(HDC dc, const Dib &picture, int x, int y, int width, int height);

} // namespace brolo::win32
