// UTF-8 as the packer reads it: one character at a time, checked, and the
// uppercase Windows compares names by.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel::pack {

// Reads the character at text[at] and moves at past it. False for a byte
// that begins no well-formed character (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, past U+10FFFF): at then
// moves past that one byte and c is the byte itself.
bool NextCodePoint(const std::string& text, size_t& at, char32_t& c);

// Whether the text is well-formed UTF-8 throughout.
bool IsUtf8(const std::string& text);

// The text with every byte that begins no well-formed character replaced by
// U+FFFD.
std::string ValidUtf8(const std::string& text);

// The character's simple uppercase, as NTFS's table of capitals has it:
// Unicode's one-to-one mappings within the Basic Multilingual Plane (the
// file system compares UTF-16 units, so characters beyond it have no case).
// The same on every system, whatever the user's locale.
char32_t SimpleUppercase(char32_t c);

}  // namespace ostrel::pack
