/*
 * Checks names by plain byte tests, without asking the system. TitleProblem runs the other two
 * checks and returns the first problem it meets as text, or an empty string.
 */
#include "platform/WindowsNames.h"

#include <string_view>

namespace ostrel {

bool IsBadNameChar(unsigned char c) {
    return c < 0x20 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsReservedDeviceName(const std::string& name) {
    // Only the part before the first dot counts, less trailing blanks: "con .tar.gz" gives "con "
    // and then "con", which is reserved. Without a dot the whole name is taken.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::string upper;
    for (char c : base) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    if (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0) return false;
    // The prefix test above ensures at least three characters. "COM10" leaves "10" and "COM"
    // leaves nothing, so neither is reserved.
    const std::string digit = upper.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3" || digit == "\xB9" || digit == "\xB2" || digit == "\xB3";
}

std::string TitleProblem(const std::string& title) {
    if (title.empty()) return "the title is empty";
    for (char c : title)
        if (IsBadNameChar(static_cast<unsigned char>(c)))
            return "the title holds a character a Windows folder name cannot have (\\ / : * ? \" < > | or a control "
                   "character)";
    // Windows drops a final dot or blank; "." and ".." name folders already there.
    if (title.back() == '.' || title.back() == ' ') return "the title ends in a dot or a blank";
    if (IsReservedDeviceName(title)) return "the title is a name Windows reserves for a device";
    return {};
}

}  // namespace ostrel
