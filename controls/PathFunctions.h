// The path texts that the folder-picker controls share: joining a folder and
// a name, shortening a path from the front until it fits a width, the depth
// of a folder and the name case rule. Portable: the width of a text comes
// from a measure the caller passes (a canvas on Windows, a fake in tests),
// and positions are whole characters of the system's multibyte code page.
#pragma once

#include <functional>
#include <string>

namespace ostrel {

// Lower or upper case for drive letters and the names shown beside them.
enum TNewTextCase : unsigned char { tcLowerCase = 0, tcUpperCase = 1 };

// True when c opens a two-byte character of the system's code page (always
// false where the code page is single-byte, as on POSIX here).
bool IsLeadByte(char c);

// Byte offset of the first "\" (or of any character of set) that is a whole
// character, or npos.
size_t FindFirstChar(const std::string& s, const char* set, size_t from = 0);
// Byte offset of the last whole character that is one of set, or npos.
size_t FindLastChar(const std::string& s, const char* set);
// Byte offset of the last whole character of s (npos for an empty text).
size_t LastCharPos(const std::string& s);
// True when s is not empty and its last whole character is c.
bool EndsWithChar(const std::string& s, char c);

// Dir and Name with exactly one "\" added between them when Dir is not empty
// and does not already end in one.
std::string JoinPath(const std::string& dir, const std::string& name);

// Replaces the first folder of a folder text by "...\" (in place).
void DropFirstDir(std::string& dir);

// The pixel width of a text in some font.
using TTextMeasure = std::function<int(const std::string&)>;

// Path shortened from the front until measure(result) <= maxWidth: folders
// give way to "...\" one at a time, then the drive part, and the name stays.
std::string ShortenPath(const std::string& path, const TTextMeasure& measure, int maxWidth);

// The number of levels of a folder path: "C:\" is 1, "C:\one" 2,
// "\\server\share" 1.
int DirDepth(const std::string& path);

// The drive part of a path: "C:" for "C:\x", "\\server\share" for a network
// path, empty otherwise.
std::string DrivePartOf(const std::string& path);

// The name case rule: lower case when letter is 'a' (0x61) or above, else
// upper case. The conversions follow the system's rules for file names.
std::string ApplyNameCase(const std::string& name, char letter);
std::string LowerCaseName(const std::string& name);
std::string UpperCaseName(const std::string& name);

}  // namespace ostrel
