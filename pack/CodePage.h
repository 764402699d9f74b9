// Conversion of names and titles between UTF-8, in which the packer handles
// text, and the single-byte Windows code page in which an archive of the
// older format stores it (Windows-1252 unless told otherwise), or UTF-8
// itself, in which a solid payload stores it. iconv does the work on Linux,
// the system's own conversion functions on Windows.
#pragma once

#include <string>

namespace ostrel::pack {

class TCodePage {
public:
    // Takes "1252", "cp1252", "windows-1252" (any case) and the like for the
    // single-byte code pages Windows knows; raises Exception for any other
    // name or a code page this system cannot convert.
    explicit TCodePage(const std::string& name = "1252");
    // UTF-8 (65001, as Windows numbers it): text stored as the packer has
    // it, only checked. Not a name --codepage takes.
    static TCodePage Utf8();
    static constexpr int kUtf8 = 65001;
    int Number() const { return FNumber; }
    bool IsUtf8() const { return FNumber == kUtf8; }
    // "code page 1251", "UTF-8": for messages.
    std::string Description() const;

    // UTF-8 to the code page; false when the text is not valid UTF-8 or
    // holds a character the code page has no byte for.
    bool FromUtf8(const std::string& utf8, std::string& text) const;
    // The code page's text as UTF-8; a byte with no character becomes U+FFFD.
    std::string ToUtf8(const std::string& text) const;

private:
    struct TUtf8Tag {};
    explicit TCodePage(TUtf8Tag) : FNumber(kUtf8) {}
    bool FromUtf8InCodePage(const std::string& utf8, std::string& text) const;
    std::string ToUtf8FromCodePage(const std::string& text) const;
    int FNumber;
#ifndef _WIN32
    std::string FIconvName;
#endif
};

}  // namespace ostrel::pack
