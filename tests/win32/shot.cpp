// Writes a picture of a top-level window, frame included, as a 24-bit BMP:
// shot.exe CLASS FILE.bmp. For looking at brolo.exe under Wine, where no
// other screenshot tool sees the Windows windows.
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shot CLASS FILE.bmp\n");
        return 2;
    }
    HWND window = FindWindowW(argv[1], nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no window of that class\n");
        return 1;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    // GetWindowRect gives exclusive right and bottom edges, so the plain differences are the size.
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A positive height asks for rows from the bottom up, the usual order in the file, so the
    // pixels can be written unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(memory, bitmap);
    // The copy comes from the screen, so anything lying over the window is in the picture too.
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may batch its calls; the copy must be finished before bits is read directly.
    GdiFlush();
    // BMP rows are padded to four bytes: a width of 5 gives 15 + 3 = 18, cut down to 16.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + size;
    FILE *out = _wfopen(argv[2], L"wb");
    if (out == nullptr)
        return 1;
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out);
    std::fwrite(bits, 1, size, out);
    std::fclose(out);
    return 0;
}
