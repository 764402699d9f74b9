// The side picture is kept in the resources as a BMP file in one zlib
// stream (the plain picture would be most of the program's size), its pixel
// rows filtered as PNG's Paeth filter does, which packs a smooth picture
// much tighter: it is inflated and unfiltered here and drawn, smoothly
// scaled, at the size the screen needs (again when the window moves to a
// screen of another dpi: never a small bitmap stretched by the system).
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "app/MainForm.h"

namespace ostrel {

namespace {

bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        size_t done = out.size();
        out.resize(done + 64 * 1024);
        z.next_out = out.data() + done;
        z.avail_out = 64 * 1024;
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

// Undoes the Paeth filter of rows of stride bytes: each byte was stored as
// its difference from the one predicted from its neighbours a pixel (three
// bytes) to the left, above, and above left, as in PNG; rows are in the
// BMP's own order and include its padding.
void Unfilter(uint8_t* pixels, size_t stride, size_t rows) {
    for (size_t y = 0; y < rows; ++y) {
        uint8_t* row = pixels + y * stride;
        const uint8_t* up = y ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            int a = i >= 3 ? row[i - 3] : 0;
            int b = up ? up[i] : 0;
            int c = up && i >= 3 ? up[i - 3] : 0;
            int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
            row[i] = static_cast<uint8_t>(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
    }
}

}  // namespace

bool LoadSidePicture(TBitmap& picture, int width, int height) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, "IMAGE1", MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL res = info ? LoadResource(module, info) : nullptr;
    const auto* packed = res ? static_cast<const uint8_t*>(LockResource(res)) : nullptr;
    if (!packed) return false;
    std::vector<uint8_t> bmp;
    if (!Inflate(packed, SizeofResource(module, info), bmp)) return false;
    // A BMP file: the file header, the information header, the pixels.
    if (bmp.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    BITMAPFILEHEADER file;
    memcpy(&file, bmp.data(), sizeof file);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(bmp.data() + sizeof file);
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight <= 0) return false;
    size_t stride = (static_cast<size_t>(h.biWidth) * 3 + 3) & ~size_t{3};
    if (file.bfOffBits > bmp.size() || bmp.size() - file.bfOffBits < stride * static_cast<size_t>(h.biHeight))
        return false;
    Unfilter(bmp.data() + file.bfOffBits, stride, static_cast<size_t>(h.biHeight));
    picture.SetSize(width, height);
    HDC dc = picture.Canvas().Handle();
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, h.biWidth, h.biHeight, bmp.data() + file.bfOffBits, bmi,
                  DIB_RGB_COLORS, SRCCOPY);
    return true;
}

}  // namespace ostrel
