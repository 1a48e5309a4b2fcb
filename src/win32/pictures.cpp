/*
 * Turns an embedded image resource into a Dib and paints it. LoadPicture builds the resource name,
 * passes the bytes through a chain of WIC objects and copies the converted pixels out; DrawPicture
 * blends them onto a device context. The two agree on premultiplied alpha, which the converter
 * produces and AC_SRC_ALPHA expects. COM has to be initialised on the calling thread first, or
 * LoadPicture returns nullptr.
 */
#include "pictures.h"

#include "canvas.h"

#include <wincodec.h>

#include <cmath>
#include <string>

namespace brolo::win32 {
namespace {

// Holds one COM reference. A creating call fills it through operator&, and the destructor releases
// it, so the early returns below need no cleanup.
template <class T> struct Released {
    T *pointer = nullptr;
    ~Released() {
        if (pointer != nullptr)
            pointer->Release();
    }
    T **operator&() { return &pointer; }
    T *operator->() const { return pointer; }
};

} // namespace

std::unique_ptr<Dib> LoadPicture(std::string_view artwork, double scale) {
    const int percent = window::PictureRendering(scale);
    std::string name;
    // Raises ASCII letters whatever the locale: "open" at scale 1.5 looks up "OPEN_150".
    for (char c : artwork)
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    name += '_';
    name += std::to_string(percent);
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (found == nullptr)
        return nullptr;
    const HGLOBAL loaded = LoadResource(module, found);
    const auto *bytes = static_cast<BYTE *>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    if (bytes == nullptr || size == 0)
        return nullptr;

    Released<IWICImagingFactory> factory;
    Released<IWICStream> stream;
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    Released<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    // The chain stops at the first failure, so a call can rely on the pointers filled before it.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void **>(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE *>(bytes), size)) ||
        FAILED(factory->CreateDecoderFromStream(stream.pointer, nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.pointer, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)))
        return nullptr;
    auto picture = std::make_unique<Dib>(static_cast<int>(width), static_cast<int>(height));
    // Four bytes a pixel without row padding: 48 by 48 pixels give a stride of 192 and 9216 bytes.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                     reinterpret_cast<BYTE *>(picture->pixels()))))
        return nullptr;
    return picture;
}

void DrawPicture(HDC dc, const Dib &picture, int x, int y, int width, int height) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetStretchBltMode(dc, HALFTONE);
    AlphaBlend(dc, x, y, width, height, picture.dc(), 0, 0, picture.width(), picture.height(), blend);
}

} // namespace brolo::win32
