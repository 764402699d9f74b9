#include "platform/win/Graphics.h"

#include <cstring>

#include "platform/WideText.h"

namespace ostrel {

COLORREF ColorToRGB(TColor color) {
    // clHighlight is 0x8000000D, so its low byte, 13, goes to GetSysColor; clRed lacks the top bit
    // and passes through as 0x0000FF.
    return (color & clSystemColor) ? GetSysColor(static_cast<int>(color & 0xFF)) : static_cast<COLORREF>(color);
}

int ScreenDpi() {
    static int dpi = 0;
    if (!dpi) {
        HDC dc = GetDC(nullptr);
        dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ReleaseDC(nullptr, dc);
        if (dpi <= 0) dpi = 96;
    }
    return dpi;
}

int Scale(int pixelsAt96) {
    // MulDiv rounds to the nearest pixel: 11 at 120 dpi is 13.75 and gives 14.
    return MulDiv(pixelsAt96, ScreenDpi(), 96);
}

// --- TFont -------------------------------------------------------------------

TFont::TFont() : FDpi(ScreenDpi()) {}

// The colour is not part of the GDI font: changing it keeps the handle, which
// may be selected into a device context at that moment.
void TFont::Changed(bool shape) {
    if (shape) FHandle.Reset();
    if (OnChange) OnChange();
}
void TFont::SetName(const std::string& name) {
    if (name != FName) FName = name, Changed(true);
}
void TFont::SetHeight(int height) {
    if (height != FHeight) FHeight = height, Changed(true);
}
void TFont::SetBold(bool bold) {
    if (bold != FBold) FBold = bold, Changed(true);
}
void TFont::SetColor(TColor color) {
    if (color != FColor) FColor = color, Changed(false);
}
void TFont::Assign(const TFont& other) {
    bool shape = FName != other.FName || FHeight != other.FHeight || FBold != other.FBold || FDpi != other.FDpi;
    FName = other.FName;
    FHeight = other.FHeight;
    FBold = other.FBold;
    FDpi = other.FDpi;
    FColor = other.FColor;
    Changed(shape);
}

HFONT TFont::Handle() {
    if (!FHandle.Get()) {
        LOGFONTW lf{};
        lf.lfHeight = -MulDiv(FHeight, FDpi, 96);
        lf.lfWeight = FBold ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(lf.lfFaceName, Wide(FName).c_str(), LF_FACESIZE);
        FHandle.Reset(CreateFontIndirectW(&lf));
    }
    return FHandle.Get();
}

std::string FontWithLetters(const std::string& text, const std::string& own, const char* candidates) {
    std::wstring letters;
    for (wchar_t c : Wide(text))
        if (c > L' ') letters += c;
    std::wstring glyphs(letters.size(), L'\0');
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) metrics.lfMessageFont = {};
    // own, the message font, then the candidates, one by one.
    std::string face = own;
    HDC dc = GetDC(nullptr);
    for (int tried = 0;; ++tried) {
        LOGFONTW lf{};
        lf.lfHeight = -11;
        lf.lfCharSet = DEFAULT_CHARSET;
        if (tried == 1) face = Narrow(metrics.lfMessageFont.lfFaceName);
        lstrcpynW(lf.lfFaceName, Wide(face).c_str(), LF_FACESIZE);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        bool all = GetGlyphIndicesW(dc, letters.c_str(), static_cast<int>(letters.size()),
                                    reinterpret_cast<WORD*>(&glyphs[0]), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR;
        if (all) {
            all = glyphs.find(wchar_t(0xFFFF)) == std::wstring::npos;
        } else {
            // A raster font has no glyph table: its letters are its
            // character set's.
            CHARSETINFO charset{};
            BOOL missing = TRUE;
            std::string bytes(letters.size() * 2, '\0');
            if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(GetTextCharset(dc))), &charset,
                                     TCI_SRCCHARSET))
                WideCharToMultiByte(charset.ciACP, 0, letters.c_str(), static_cast<int>(letters.size()), &bytes[0],
                                    static_cast<int>(bytes.size()), nullptr, &missing);
            all = !missing;
        }
        SelectObject(dc, old);
        DeleteObject(font);
        if (all) break;
        if (tried >= 1) {
            if (!*candidates) {
                face = own;
                break;
            }
            const char* end = candidates;
            while (*end && *end != '\n') ++end;
            face.assign(candidates, end);
            candidates = *end ? end + 1 : end;
        }
    }
    ReleaseDC(nullptr, dc);
    return face;
}

const char* FontsFor(const char* code) {
    static const char* const kFonts[] = {
        "ja",    "Yu Gothic UI\nMeiryo UI\nMS UI Gothic\nNoto Sans CJK JP",
        "zh-TW", "Microsoft JhengHei UI\nPMingLiU\nNoto Sans CJK TC",
        "zh",    "Microsoft YaHei UI\nSimSun\nNoto Sans CJK SC",
        "ko",    "Malgun Gothic\nGulim\nNoto Sans CJK KR",
        "ar",    "Segoe UI\nTahoma\nNoto Sans Arabic\nNoto Naskh Arabic",
        "he",    "Segoe UI\nTahoma\nNoto Sans Hebrew",
        "",      "Segoe UI\nTahoma\nMicrosoft Sans Serif\nDejaVu Sans",
    };
    for (size_t i = 0;; i += 2)
        if (std::strncmp(code, kFonts[i], std::strlen(kFonts[i])) == 0) return kFonts[i + 1];
}

// --- TCanvas -----------------------------------------------------------------

void TCanvas::SetHandle(HDC dc) {
    if (FDC && FOldFont) SelectObject(FDC, FOldFont);
    FOldFont = nullptr;
    FDC = dc;
}

void TCanvas::PrepareText() {
    HGDIOBJ old = SelectObject(FDC, Font.Handle());
    // Only the first selection displaces the device context's own font; later calls get back a
    // font of this canvas, which must not be stored as the one to restore.
    if (!FOldFont) FOldFont = old;
    SetTextColor(FDC, ColorToRGB(Font.Color()));
    if (Brush.Style == bsClear) {
        SetBkMode(FDC, TRANSPARENT);
    } else {
        SetBkMode(FDC, OPAQUE);
        SetBkColor(FDC, ColorToRGB(Brush.Color));
    }
}

int TCanvas::TextWidth(const std::string& text) {
    PrepareText();
    SIZE size{};
    const std::wstring wide = Wide(text);
    GetTextExtentPoint32W(FDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

int TCanvas::TextHeight(const std::string& text) {
    PrepareText();
    SIZE size{};
    const std::wstring wide = Wide(text);
    GetTextExtentPoint32W(FDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cy;
}

void TCanvas::FillRect(const RECT& r) {
    if (Brush.Style == bsClear) return;
    FBrushHandle.Reset(CreateSolidBrush(ColorToRGB(Brush.Color)));
    ::FillRect(FDC, &r, FBrushHandle.Get());
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    PrepareText();
    const std::wstring wide = Wide(text);
    ::TextOutW(FDC, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

int TCanvas::DrawText(const std::string& text, RECT& r, UINT flags, int length) {
    PrepareText();
    // A length counts the text's bytes; the system counts UTF-16 units.
    const std::wstring wide = Wide(length < 0 ? text : text.substr(0, static_cast<size_t>(length)));
    return ::DrawTextW(FDC, wide.c_str(), static_cast<int>(wide.size()), &r, flags);
}

void TCanvas::Draw(int x, int y, TBitmap& bitmap, int dpi) {
    if (bitmap.Empty()) return;
    SetStretchBltMode(FDC, COLORONCOLOR);
    StretchBlt(FDC, x, y, MulDiv(bitmap.Width(), dpi, 96), MulDiv(bitmap.Height(), dpi, 96), bitmap.Canvas().Handle(),
               0, 0, bitmap.Width(), bitmap.Height(), SRCCOPY);
}

void TCanvas::BrushCopy(const RECT& dest, TBitmap& bitmap, const RECT& source, TColor key) {
    // The pictures are a few hundred pixels: a plain pixel walk is quick and
    // exact on every display depth.
    HDC src = bitmap.Canvas().Handle();
    COLORREF keyRGB = ColorToRGB(key), brush = ColorToRGB(Brush.Color);
    // Nothing is stretched: the smaller rectangle limits each direction, so a source 16 wide on a
    // destination 10 wide copies 10 columns.
    int w = source.right - source.left, h = source.bottom - source.top;
    for (int y = 0; y < h && y < dest.bottom - dest.top; ++y)
        for (int x = 0; x < w && x < dest.right - dest.left; ++x) {
            COLORREF c = GetPixel(src, source.left + x, source.top + y);
            SetPixelV(FDC, dest.left + x, dest.top + y, c == keyRGB ? brush : c);
        }
}

// --- TBitmap -----------------------------------------------------------------

TBitmap::~TBitmap() {
    SetHandle(nullptr);
}

void TBitmap::SetHandle(HBITMAP bitmap) {
    if (FMemDC) {
        // The order matters: the canvas gives back its font, the bitmap is deselected, then the
        // device context goes. GDI does not delete a bitmap that is still selected, so
        // FHandle.Reset has to come after.
        FCanvas.SetHandle(nullptr);
        SelectObject(FMemDC, FOldBitmap);
        DeleteDC(FMemDC);
        FMemDC = nullptr;
    }
    FHandle.Reset(bitmap);
    FWidth = FHeight = 0;
    if (bitmap) {
        BITMAP bm{};
        GetObjectA(bitmap, sizeof bm, &bm);
        FWidth = bm.bmWidth;
        FHeight = bm.bmHeight;
    }
}

bool TBitmap::LoadFromResourceName(HINSTANCE module, const char* name) {
    SetHandle(LoadBitmapA(module, name));
    return !Empty();
}

void TBitmap::SetSize(int width, int height) {
    // The screen's device context gives a colour bitmap; a fresh memory one holds a 1 by 1
    // monochrome bitmap, and a bitmap compatible with it would be monochrome.
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    SetHandle(b);
}

void TBitmap::Assign(TBitmap& other) {
    // SetSize would throw away the very pixels to be copied.
    if (&other == this) return;
    SetSize(other.Width(), other.Height());
    BitBlt(Canvas().Handle(), 0, 0, FWidth, FHeight, other.Canvas().Handle(), 0, 0, SRCCOPY);
}

TCanvas& TBitmap::Canvas() {
    if (!FMemDC && FHandle.Get()) {
        FMemDC = CreateCompatibleDC(nullptr);
        FOldBitmap = SelectObject(FMemDC, FHandle.Get());
        FCanvas.SetHandle(FMemDC);
    }
    return FCanvas;
}

}  // namespace ostrel
