// What the controls' own files share (included by their .cpp files only,
// never by a user of the controls): drive-letter case, the locale's name
// comparison, the item pictures and the item text flags. They have internal
// linkage on purpose: the stub compiles the controls as one translation unit
// (CMakeLists.txt), and there local functions are called more cheaply than
// public ones (on x86 with arguments in registers), as when the controls
// were one file.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "controls/DriveFunctions.h"
#include "platform/WideText.h"

namespace ostrel {
namespace {

// A drive letter in upper case (ASCII only: drive letters are).
inline char UpCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// CompareStringW in the user's locale: below, at or above 0.
inline int CompareLocale(const std::string& a, const std::string& b, DWORD flags) {
    const std::wstring x = Wide(a), y = Wide(b);
    return CompareStringW(LOCALE_USER_DEFAULT, flags, x.c_str(), static_cast<int>(x.size()), y.c_str(),
                          static_cast<int>(y.size())) -
           CSTR_EQUAL;
}

// The normal picture on the control's colour and the selected one on the
// highlight colour: every pixel of the bottom-left pixel's colour takes the
// background.
inline void LoadPicturePair(const char* name, TColor color, std::unique_ptr<TBitmap> (&pair)[2]) {
    pair[0].reset();
    pair[1].reset();
    TBitmap scratch;
    std::string full = std::string(name) + PictureSuffix();
    if (!scratch.LoadFromResourceName(GetModuleHandleW(nullptr), full.c_str())) return;
    RECT r{0, 0, scratch.Width(), scratch.Height()};
    TColor key = scratch.Canvas().Pixel(0, scratch.Height() - 1);
    TColor colors[2] = {color, clHighlight};
    for (int i = 0; i < 2; ++i) {
        auto image = std::make_unique<TBitmap>();
        image->Assign(scratch);
        image->Canvas().Brush.Color = colors[i];
        image->Canvas().BrushCopy(r, scratch, r, key);
        pair[i] = std::move(image);
    }
}

// How an item's text is drawn beside its picture.
const UINT kItemTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

}  // namespace
}  // namespace ostrel
