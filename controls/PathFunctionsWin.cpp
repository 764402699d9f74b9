// Win32 half of the path texts: the system's multibyte code page and its
// case rules for file names (CharLowerBuffA/CharUpperBuffA, which leave
// double-byte characters as they are).
#include <windows.h>

#include "controls/PathFunctions.h"

namespace ostrel {

bool IsLeadByte(char c) {
    return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

std::string LowerCaseName(const std::string& name) {
    std::string s = name;
    if (!s.empty()) CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

std::string UpperCaseName(const std::string& name) {
    std::string s = name;
    if (!s.empty()) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

}  // namespace ostrel
