#include "pack/Text.h"

#include <cstdio>
#include <ctime>

#include "archive/format/StoredName.h"
#include "platform/DosTime.h"

namespace ostrel::pack {

std::string Count(int64_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative; compared unconverted it
        // would pass for a control character and be escaped.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        } else
            out += c;
    }
    return out;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string FormatDosDateTime(int32_t dos) {
    std::tm t = UnpackDosDateTime(dos);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string IsoDateTime(int32_t dos) {
    std::string text = FormatDosDateTime(dos);
    // Ten characters, YYYY-MM-DD, come first, since unpacked years lie within 1980 to 2107, so
    // index 10 is the space.
    text[10] = 'T';
    return text;
}

std::string ShownName(const std::string& stored, const TCodePage& codePage) {
    return codePage.ToUtf8(format::NameBelowDrive(stored));
}

std::string VolumeDigits(int volume) {
    char digits[8];
    // The remainder keeps three digits: volume 1002 gives "002".
    std::snprintf(digits, sizeof digits, "%03d", volume % 1000);
    return digits;
}

}  // namespace ostrel::pack
