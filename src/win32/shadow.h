#pragma once
// The window's drop shadow: two translucent layered windows beside and below
// its frame, following it wherever it goes and hiding with it.

#include "win32.h"

#include <string>

namespace brolo::win32 {

class Shadow {
public:
    explicit Shadow(HWND owner);
    ~Shadow();
    Shadow(const Shadow &) = delete;
    Shadow &operator=(const Shadow &) = delete;
    // Puts the strips where the owner's frame now is, or hides them with it.
    void follow();
    // What a screen reader calls the strips (their window text; they draw none).
    void name(const std::wstring &text);

private:
    void place(HWND strip, bool right, RECT frame);
    HWND owner_;
    HWND right_ = nullptr;
    HWND bottom_ = nullptr;
};

} // namespace brolo::win32
