// POSIX half of the path texts: a single-byte code page with the ASCII case
// rules, which is what the tests of the pure functions need.
#include "controls/PathFunctions.h"

namespace ostrel {

bool IsLeadByte(char) {
    return false;
}

std::string LowerCaseName(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string UpperCaseName(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

}  // namespace ostrel
