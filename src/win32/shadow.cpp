/*
 * Draws a shadow with two layered popup windows owned by the main window, one to its right and one
 * below. The constructor makes them hidden and one pixel in size; follow() reads the owner's frame
 * and has place() paint, position and show them. Nothing here watches the owner, so follow() has
 * to be called again after it moves, changes size, is minimised or is hidden.
 */
#include "shadow.h"

#include "gdi_canvas.h"
#include "shadow_geometry.h"

namespace brolo::win32 {
namespace {

constexpr const wchar_t *kStripClass = L"Brolo.Shadow";

HWND MakeStrip(HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // A function-local static, so the class is registered with the first strip and later strips
    // reuse it.
    static const bool registered = [instance] {
        WNDCLASSEXW strip{};
        strip.cbSize = sizeof(strip);
        strip.lpfnWndProc = DefWindowProcW;
        strip.hInstance = instance;
        strip.lpszClassName = kStripClass;
        return RegisterClassExW(&strip) != 0;
    }();
    (void)registered;
    // Never active, never hit: the mouse goes through to what lies beneath.
    return CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kStripClass, L"",
                           WS_POPUP, 0, 0, 1, 1, owner, nullptr, instance, nullptr);
}

} // namespace

Shadow::Shadow(HWND owner) : owner_(owner), right_(MakeStrip(owner)), bottom_(MakeStrip(owner)) {}

void Shadow::name(const std::wstring &text) {
    for (HWND strip : {right_, bottom_})
        if (strip != nullptr)
            SetWindowTextW(strip, text.c_str());
}

Shadow::~Shadow() {
    DestroyWindow(right_);
    DestroyWindow(bottom_);
}

void Shadow::follow() {
    // A minimised window still counts as visible, hence the second test.
    if (!IsWindowVisible(owner_) || IsIconic(owner_)) {
        ShowWindow(right_, SW_HIDE);
        ShowWindow(bottom_, SW_HIDE);
        return;
    }
    RECT frame{};
    GetWindowRect(owner_, &frame);
    place(right_, true, frame);
    place(bottom_, false, frame);
}

void Shadow::place(HWND strip, bool right, RECT frame) {
    const window::Rect outer{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    const window::Rect rect = right ? window::RightStripRect(outer, window::kShadowDepth)
                                    : window::BottomStripRect(outer, window::kShadowDepth);
    if (rect.width <= 0 || rect.height <= 0)
        return;
    Dib pixels(rect.width, rect.height);
    const auto strip_pixels = window::ShadowStripPixels(rect.width, rect.height, right, window::kBlack, false);
    // Packs a pixel as 0xAARRGGBB, the layout of a 32-bit DIB: black with alpha 128 becomes
    // 0x80000000.
    for (std::size_t i = 0; i < strip_pixels.size(); ++i) {
        const window::Rgba p = strip_pixels[i];
        pixels.pixels()[i] = static_cast<std::uint32_t>(p.a) << 24 | static_cast<std::uint32_t>(p.r) << 16 |
                             static_cast<std::uint32_t>(p.g) << 8 | p.b;
    }
    POINT at{rect.x, rect.y}, origin{0, 0};
    SIZE size{rect.width, rect.height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, window::kShadowTransparency, AC_SRC_ALPHA};
    // Position, size and contents change in one call, so the old picture is not seen at the new
    // place.
    UpdateLayeredWindow(strip, nullptr, &at, &size, pixels.dc(), &origin, 0, &blend, ULW_ALPHA);
    SetWindowPos(strip, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

} // namespace brolo::win32
