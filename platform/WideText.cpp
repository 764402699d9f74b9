/*
 * Converts text between the process's code page, UTF-16 and UTF-8, with UTF-16 as the middle step
 * of each change from one narrow form to another. ToWide and FromWide do the work, and the public
 * functions only choose the code pages. Both helpers give an empty string for empty input or a
 * failed conversion, so a caller cannot tell the two apart. gCodePage is plain shared state
 * without a lock, and text converted before it changes is not converted again.
 */
#include "platform/WideText.h"

#include <windows.h>

namespace ostrel {

namespace {

UINT gCodePage = CP_ACP;

std::wstring ToWide(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // With a null buffer the call only measures. As the length is given, the count includes no
    // terminator.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string FromWide(const wchar_t* text, int length, UINT codePage) {
    if (!text) return std::string();
    if (length < 0) length = lstrlenW(text);
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

void SetTextCodePage(unsigned codePage) {
    gCodePage = codePage;
}

unsigned TextCodePage() {
    return gCodePage;
}

std::wstring Wide(const std::string& text) {
    return ToWide(text, gCodePage);
}

std::string Narrow(const wchar_t* text, int length) {
    return FromWide(text, length, gCodePage);
}

std::string SystemTextToUtf8(const std::string& text) {
    // Uses CP_ACP whatever gCodePage holds.
    const std::wstring wide = ToWide(text, CP_ACP);
    return FromWide(wide.c_str(), static_cast<int>(wide.size()), CP_UTF8);
}

std::string CommandLineText() {
    return Narrow(GetCommandLineW());
}

bool SameText(const std::string& a, const std::string& b) {
    return lstrcmpiW(Wide(a).c_str(), Wide(b).c_str()) == 0;
}

std::string TextToUtf8(const std::string& text) {
    if (gCodePage == CP_UTF8) return text;
    // With code page 1252, byte E9 becomes U+00E9 here and then the UTF-8 bytes C3 A9.
    const std::wstring wide = ToWide(text, gCodePage);
    return FromWide(wide.c_str(), static_cast<int>(wide.size()), CP_UTF8);
}

std::string TextFromUtf8(const std::string& utf8) {
    if (gCodePage == CP_UTF8) return utf8;
    const std::wstring wide = ToWide(utf8, CP_UTF8);
    return FromWide(wide.c_str(), static_cast<int>(wide.size()), gCodePage);
}

}  // namespace ostrel
