// The program's own strings and the system's wide-character functions.
//
// Names and texts travel through the program as narrow strings, in one code
// page for the whole process: the system's ANSI code page (the default), in
// which archives of the older format store their names, or UTF-8, for a
// payload whose header says its names are UTF-8, and for the uninstaller.
// Every call into Windows that takes or gives a name or a text goes through
// the wide ("W") function and the conversions below, so a name in any script
// reaches the system whole when the strings are UTF-8, and a program of the
// older format behaves as the ANSI functions did.
#pragma once

#include <string>

namespace ostrel {

// CP_ACP (0) or CP_UTF8 (65001). Set once, before any name is read.
void SetTextCodePage(unsigned codePage);
unsigned TextCodePage();

// The program's text as UTF-16 and back. A byte sequence the code page has
// no character for becomes U+FFFD; a character it cannot hold becomes "?".
std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text, int length = -1);
inline std::string Narrow(const std::wstring& text) {
    return Narrow(text.c_str(), static_cast<int>(text.size()));
}

// The program's text as UTF-8, and UTF-8 as the program's text.
std::string TextToUtf8(const std::string& text);
std::string TextFromUtf8(const std::string& utf8);

// Text in the system's ANSI code page as UTF-8, whatever the program's.
std::string SystemTextToUtf8(const std::string& text);

// The program's command line, as the program's text.
std::string CommandLineText();

// Two texts equal but for case, as Windows compares names.
bool SameText(const std::string& a, const std::string& b);

}  // namespace ostrel
