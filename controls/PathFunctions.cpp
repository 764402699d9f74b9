/*
 * Takes paths apart and shortens them by walking the text in whole characters: a lead byte and its
 * trail byte are stepped over together, so a trail byte that looks like "\" is not taken for a
 * separator. The searches at the top do this walk for the functions below them. ShortenPath
 * repeats DropFirstDir until the text fits, and nothing is kept between calls.
 */
#include "controls/PathFunctions.h"

#include <cstring>

namespace ostrel {

size_t FindFirstChar(const std::string& s, const char* set, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        if (IsLeadByte(s[i])) {
            ++i;  // the trail byte is part of this character, never a match
            continue;
        }
        // strchr also finds the terminator of set, so a zero byte in s has to be ruled out.
        if (std::strchr(set, s[i]) && s[i] != '\0') return i;
    }
    return std::string::npos;
}

size_t FindLastChar(const std::string& s, const char* set) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsLeadByte(s[i])) {
            ++i;
            continue;
        }
        if (std::strchr(set, s[i]) && s[i] != '\0') found = i;
    }
    return found;
}

size_t LastCharPos(const std::string& s) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        last = i;
        if (IsLeadByte(s[i]) && i + 1 < s.size()) ++i;
    }
    return last;
}

bool EndsWithChar(const std::string& s, char c) {
    size_t p = LastCharPos(s);
    // When the text ends in a two-byte character, p is size - 2, so its trail byte is not compared
    // with c.
    return p != std::string::npos && p == s.size() - 1 && s[p] == c;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && !EndsWithChar(dir, '\\')) return dir + "\\" + name;
    return dir + name;
}

void DropFirstDir(std::string& dir) {
    if (dir == "\\") {
        dir.clear();
        return;
    }
    bool leadingSlash = !dir.empty() && dir[0] == '\\';
    if (leadingSlash) dir.erase(0, 1);
    // The "...\" that an earlier turn put in front goes first.
    if (!dir.empty() && dir[0] == '.') {
        size_t i = 0;
        // Skips the four characters of "...\".
        for (int n = 0; n < 4 && i < dir.size(); ++n) i += IsLeadByte(dir[i]) && i + 1 < dir.size() ? 2 : 1;
        dir.erase(0, i);
    }
    size_t p = FindFirstChar(dir, "\\");
    if (p != std::string::npos)
        dir = "...\\" + dir.substr(p + 1);
    else
        dir.clear();
    if (leadingSlash) dir.insert(dir.begin(), '\\');
}

std::string ShortenPath(const std::string& path, const TTextMeasure& measure, int maxWidth) {
    std::string result = path;
    size_t cut = FindLastChar(path, "\\:");
    std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string drive;
    if (dir.size() >= 2 && dir[1] == ':' && !IsLeadByte(dir[0])) {
        drive = dir.substr(0, 2);
        dir.erase(0, 2);
    }
    // "C:\one\two\f" becomes "C:\...\two\f", "C:\...\f", "...\f" and at last "f". The loop ends
    // there even if the name alone is still too wide.
    while ((!dir.empty() || !drive.empty()) && measure(result) > maxWidth) {
        if (dir == "\\...\\") {
            drive.clear();
            dir = "...\\";
        } else if (dir.empty()) {
            drive.clear();
        } else {
            DropFirstDir(dir);
        }
        result = drive + dir + name;
    }
    return result;
}

int DirDepth(const std::string& path) {
    std::string s = path;
    if (!s.empty() && !EndsWithChar(s, '\\')) s += '\\';
    // With its closing "\" added, "\\server\share" has four separators, and starting at -3 makes
    // that level 1.
    int depth = s.size() >= 2 && s[0] == '\\' && s[1] == '\\' ? -3 : 0;
    for (size_t p = FindFirstChar(s, "\\"); p != std::string::npos; p = FindFirstChar(s, "\\", p + 1)) ++depth;
    return depth;
}

std::string DrivePartOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && !IsLeadByte(path[0])) return path.substr(0, 2);
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // \\server\share: up to the "\" that follows the share's name.
        size_t server = FindFirstChar(path, "\\", 2);
        if (server == std::string::npos) return path;
        size_t share = FindFirstChar(path, "\\", server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    return std::string();
}

std::string ApplyNameCase(const std::string& name, char letter) {
    return static_cast<unsigned char>(letter) >= 0x61 ? LowerCaseName(name) : UpperCaseName(name);
}

}  // namespace ostrel
