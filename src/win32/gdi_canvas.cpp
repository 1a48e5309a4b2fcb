/*
 * Paints rectangles and text into off-screen bitmaps with GDI. A Dib owns a memory DC with a
 * 32-bit bitmap selected into it, and a GdiCanvas borrows that Dib, so the Dib must outlive it.
 * fill takes device pixels as they are, while text multiplies its logical position by the canvas
 * scale and takes its font from FontFor's cache.
 */
#include "gdi_canvas.h"

#include "text_codec.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace brolo::win32 {

Dib::Dib(int deviceWidth, int deviceHeight) : width_(deviceWidth), height_(deviceHeight) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_ > 0 ? width_ : 1;
    // The negative height makes the rows run from the top down; a size of zero or less becomes 1,
    // as GDI makes no empty bitmap.
    info.bmiHeader.biHeight = -(height_ > 0 ? height_ : 1);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<std::uint32_t *>(bits);
    old_ = SelectObject(dc_, bitmap_);
}

Dib::~Dib() {
    // A bitmap must not be deleted while it is selected, so the DC gets its first one back before.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

HFONT FontFor(const window::Font &font, int dpi) {
    using Key = std::tuple<std::string, double, bool, bool, int>;
    static std::map<Key, HFONT> made;
    const Key key{font.family, font.points, font.bold, font.smooth, dpi};
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    LOGFONTW face{};
    // With 72 points to the inch, 9 points at 144 DPI give 18; the minus sign asks for character
    // height, not cell height.
    face.lfHeight = -static_cast<LONG>(std::lround(font.points * dpi / 72.0));
    face.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    face.lfCharSet = DEFAULT_CHARSET;
    face.lfQuality = font.smooth ? DEFAULT_QUALITY : NONANTIALIASED_QUALITY;
    const std::wstring family = WideOfUtf8(font.family);
    // copy adds no terminator; the zeroed face and the place kept back supply it.
    family.copy(face.lfFaceName, LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirectW(&face);
    made.emplace(key, handle);
    return handle;
}

void GdiCanvas::fill(window::Rect device, window::Colour colour) {
    const RECT rect{device.x, device.y, device.x + device.width, device.y + device.height};
    SetDCBrushColor(dib_.dc(), Ref(colour));
    FillRect(dib_.dc(), &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void GdiCanvas::text(int x, int y, const std::string &utf8, const window::Font &font, window::Colour colour) {
    const HDC dc = dib_.dc();
    const HGDIOBJ old = SelectObject(dc, FontFor(font, static_cast<int>(std::lround(96 * scale_))));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ref(colour));
    const std::wstring wide = WideOfUtf8(utf8);
    TextOutW(dc, static_cast<int>(std::lround(x * scale_)), static_cast<int>(std::lround(y * scale_)), wide.c_str(),
             static_cast<int>(wide.size()));
    SelectObject(dc, old);
}

} // namespace brolo::win32
