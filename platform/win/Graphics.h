// Colours, fonts, brushes, canvases and bitmaps over GDI: what the window
// layer and the owner-drawn controls paint with. Every GDI handle is owned
// by the object that made it. Sizes are screen pixels; Scale() turns the
// pixels at 96 dots per inch that form tables give into screen pixels (a
// window moved to a screen of another dpi scales by its own, TControl::Scale).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ostrel {

// An RGB colour (0x00BBGGRR) or, with the top bit set, a system colour index.
using TColor = uint32_t;
constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clNavy = 0x800000, clPurple = 0x800080,
                 clRed = 0x0000FF, clBlue = 0xFF0000, clWhite = 0xFFFFFF, clSilver = 0xC0C0C0, clGray = 0x808080;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW, clWindowText = clSystemColor | COLOR_WINDOWTEXT,
                 clBtnFace = clSystemColor | COLOR_BTNFACE, clBtnText = clSystemColor | COLOR_BTNTEXT,
                 clHighlight = clSystemColor | COLOR_HIGHLIGHT, clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT,
                 clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT, clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
// "Leave as it is" in tables.
constexpr TColor clParentColor = 0x1FFFFFFFu;

COLORREF ColorToRGB(TColor color);

// The screen's dots per inch (read once) and a length at 96 dpi scaled to it.
int ScreenDpi();
int Scale(int pixelsAt96);

// Owns one GDI object.
template <class H>
class TGdiHandle {
public:
    TGdiHandle() = default;
    explicit TGdiHandle(H h) : FHandle(h) {}
    ~TGdiHandle() { Reset(); }
    TGdiHandle(const TGdiHandle&) = delete;
    TGdiHandle& operator=(const TGdiHandle&) = delete;
    H Get() const { return FHandle; }
    void Reset(H h = nullptr) {
        if (FHandle) DeleteObject(FHandle);
        FHandle = h;
    }
    H Release() {
        H h = FHandle;
        FHandle = nullptr;
        return h;
    }

private:
    H FHandle = nullptr;
};

class TFont {
public:
    TFont();
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;
    const std::string& Name() const { return FName; }
    // Character height in pixels at 96 dpi (the em, without internal leading).
    int Height() const { return FHeight; }
    bool Bold() const { return FBold; }
    TColor Color() const { return FColor; }
    // The dots per inch the font is made for: the screen's unless set.
    int Dpi() const { return FDpi; }
    void SetDpi(int dpi) {
        if (dpi != FDpi) FDpi = dpi, Changed(true);
    }
    void SetName(const std::string& name);
    void SetHeight(int height);
    void SetBold(bool bold);
    void SetColor(TColor color);
    void Assign(const TFont& other);
    // The font at the screen's scale, made on first use.
    HFONT Handle();
    // Called after every change (the owning control repaints or refits).
    std::function<void()> OnChange;

private:
    void Changed(bool shape);
    std::string FName = "MS Sans Serif";
    int FHeight = 11;
    bool FBold = false;
    TColor FColor = clWindowText;
    int FDpi;
    TGdiHandle<HFONT> FHandle;
};

// The font for text (UTF-8): own when it has every letter of it, else the
// system's message font, else the first of candidates ('\n'-separated face
// names) that has them all; own when none has.
std::string FontWithLetters(const std::string& text, const std::string& own, const char* candidates);
// The candidates for a language (its code, "ja", "zh-TW"): Windows' own
// fonts for its script first, then those free systems carry.
const char* FontsFor(const char* code);

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TBitmap;

// Drawing on a device context with a font and a brush. A canvas made over a
// given DC leaves that DC's own objects as it found them.
class TCanvas {
public:
    explicit TCanvas(HDC dc = nullptr) : FDC(dc) {}
    ~TCanvas() { SetHandle(nullptr); }
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    HDC Handle() const { return FDC; }
    void SetHandle(HDC dc);

    TFont Font;
    TBrush Brush;

    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    void FillRect(const RECT& r);
    void TextOut(int x, int y, const std::string& text);
    // DrawTextA with the canvas's font and font colour, no background box
    // when the brush is clear.
    int DrawText(const std::string& text, RECT& r, UINT flags, int length = -1);
    // The bitmap at its size at 96 dpi scaled to dpi, each of its pixels
    // drawn as a block of whole pixels: a small picture enlarged stays sharp.
    void Draw(int x, int y, TBitmap& bitmap, int dpi = 96);
    // Copies source of bitmap onto dest, every pixel of colour key replaced
    // by the brush's colour.
    void BrushCopy(const RECT& dest, TBitmap& bitmap, const RECT& source, TColor key);
    COLORREF Pixel(int x, int y) const { return GetPixel(FDC, x, y); }
    // Puts the font (and its colour) and the brush's background mode in.
    void PrepareText();

private:
    HDC FDC;
    HGDIOBJ FOldFont = nullptr;
    TGdiHandle<HBRUSH> FBrushHandle;
};

// A device-dependent bitmap with a memory canvas of its own.
class TBitmap {
public:
    TBitmap() = default;
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // LoadBitmapA from the module; false when there is no such resource.
    bool LoadFromResourceName(HINSTANCE module, const char* name);
    // A blank bitmap of the screen's format.
    void SetSize(int width, int height);
    // A copy of another bitmap's pixels.
    void Assign(TBitmap& other);
    bool Empty() const { return FHandle.Get() == nullptr; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    HBITMAP Handle() const { return FHandle.Get(); }
    TCanvas& Canvas();

private:
    void SetHandle(HBITMAP bitmap);
    TGdiHandle<HBITMAP> FHandle;
    int FWidth = 0, FHeight = 0;
    HDC FMemDC = nullptr;
    HGDIOBJ FOldBitmap = nullptr;
    TCanvas FCanvas;
};

}  // namespace ostrel
