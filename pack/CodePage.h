// Conversion of names and titles between UTF-8, in which the packer handles
// text, and the single-byte Windows code page in which an archive stores it
// (Windows-1252 unless told otherwise). iconv does the work on Linux, the
// system's own conversion functions on Windows.
#pragma once

#include <string>

namespace ostrel::pack {

class TCodePage {
public:
    // Takes "1252", "cp1252", "windows-1252" (any case) and the like for the
    // single-byte code pages Windows knows; raises Exception for any other
    // name or a code page this system cannot convert.
    explicit TCodePage(const std::string& name = "1252");
    int Number() const { return FNumber; }

    // UTF-8 to the code page; false when the text is not valid UTF-8 or
    // holds a character the code page has no byte for.
    bool FromUtf8(const std::string& utf8, std::string& text) const;
    // The code page's text as UTF-8; a byte with no character becomes U+FFFD.
    std::string ToUtf8(const std::string& text) const;

private:
    int FNumber;
#ifndef _WIN32
    std::string FIconvName;
#endif
};

}  // namespace ostrel::pack
