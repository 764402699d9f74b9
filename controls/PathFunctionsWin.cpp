// Win32 half of the path texts: the program's code page (platform/WideText.h)
// and the system's case rules for file names. A name in UTF-8 has no lead
// bytes to look out for: no byte of a multibyte character is a "\" or ":".
#include <windows.h>

#include "controls/PathFunctions.h"
#include "platform/WideText.h"

namespace ostrel {

bool IsLeadByte(char c) {
    return TextCodePage() != CP_UTF8 && IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

std::string LowerCaseName(const std::string& name) {
    std::wstring s = Wide(name);
    if (s.empty()) return name;
    CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return Narrow(s);
}

std::string UpperCaseName(const std::string& name) {
    std::wstring s = Wide(name);
    if (s.empty()) return name;
    CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return Narrow(s);
}

}  // namespace ostrel
