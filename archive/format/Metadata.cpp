// The product's description in a solid payload's metadata section
// (Metadata.h): its keys in a fixed order, written and read back, and the
// check that a value is UTF-8 without control characters.
#include "archive/format/Metadata.h"

#include <cstdint>

namespace ostrel::format {

namespace {

// Ties a key's text to the TProductInfo member that holds its value, so one table drives both
// ProductInfoText and ParseProductInfo.
struct TKey {
    const char* Name;
    std::optional<std::string> TProductInfo::*Field;
};

// The order here is the order of the lines ProductInfoText writes.
constexpr TKey kKeys[] = {
    {"name", &TProductInfo::Name},       {"publisher", &TProductInfo::Publisher}, {"version", &TProductInfo::Version},
    {"url", &TProductInfo::Url},         {"program", &TProductInfo::Program},     {"help", &TProductInfo::Help},
    {"folder", &TProductInfo::Folder},   {"id", &TProductInfo::Id},               {"scope", &TProductInfo::Scope},
    {"mutex", &TProductInfo::Mutex},
};

}  // namespace

// Gives the end of a sentence, which ParseProductInfo puts after "the value of" and the key's
// name. An empty value has no problem.
std::string ProductValueProblem(const std::string& value) {
    for (size_t i = 0; i < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 32 || c == 127) return "holds a control character (a tab or a line break, say)";
        // UTF-8: the lead byte says how many continuation bytes follow; no
        // overlong forms, no surrogates, nothing past U+10FFFF.
        int more = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
        // The last continuation byte, at i + more, must still lie inside the value. Lead bytes C0
        // and C1 could only begin overlong forms, so they fall under -1 with stray continuation
        // bytes.
        if (more < 0 || i + more >= value.size()) return "is not UTF-8 text";
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const unsigned char t = static_cast<unsigned char>(value[i + k]);
            if ((t & 0xC0) != 0x80) return "is not UTF-8 text";
            code = code << 6 | (t & 0x3F);
        }
        // Two-byte forms need no test, since a lead byte from C2 up gives at least 0x80. For three
        // bytes, E0 80 80 gives 0, below 0x800, and is refused.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return "is not UTF-8 text";
        i += more + 1;
    }
    return std::string();
}

// An absent key gives no line, a key present but empty gives "key=". Values go in as they stand,
// so a line feed in one would end its line early for the reader.
std::string ProductInfoText(const TProductInfo& info) {
    std::string text;
    for (const TKey& key : kKeys)
        if (const auto& value = info.*key.Field) text += std::string(key.Name) + "=" + *value + "\n";
    return text;
}

// Clears info first, so empty text succeeds with no key set. On failure info keeps the keys read
// before the damaged line.
bool ParseProductInfo(const std::string& text, TProductInfo& info, std::string& error) {
    info = TProductInfo();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            error = "its last line has no end";
            return false;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // The first "=" ends the name, so a value may hold more of them: "url=a?b=c" gives
        // "a?b=c".
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = "a line has no \"=\"";
            return false;
        }
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (!ProductValueProblem(value).empty()) {
            error = "the value of " + name + " " + ProductValueProblem(value);
            return false;
        }
        // A name that matches no entry falls through without an error. Its value has been checked
        // by then all the same.
        for (const TKey& key : kKeys) {
            if (name != key.Name) continue;
            if (info.*key.Field) {
                error = name + " is given twice";
                return false;
            }
            info.*key.Field = value;
        }
    }
    return true;
}

}  // namespace ostrel::format
