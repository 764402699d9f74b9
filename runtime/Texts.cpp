#include "runtime/Texts.h"

#include <cstring>

namespace ostrel {

namespace {

const char* gTexts[tx::count];  // the language's, where it has one
char gLanguage[16];             // its code

// Text number id of the '\0'-ended texts from texts on.
const char* Nth(const char* texts, unsigned id) {
    for (; id > 0; --id) texts += std::strlen(texts) + 1;
    return texts;
}

char LowerOf(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '_' ? '-' : c;
}

// Whether a and b name the same language, ignoring case and "_" for "-";
// with primary, whether their first parts do ("de" and "de-AT").
bool SameCode(const char* a, const char* b, bool primary) {
    for (;; ++a, ++b) {
        const bool endA = !*a || (primary && LowerOf(*a) == '-');
        const bool endB = !*b || (primary && LowerOf(*b) == '-');
        if (endA || endB) return endA && endB;
        if (LowerOf(*a) != LowerOf(*b)) return false;
    }
}

}  // namespace

bool UseTexts(const char* data, size_t size) {
    constexpr size_t head = sizeof kTextsHead.Text - 1;
    const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!end || size < head || std::memcmp(data, kTextsHead.Text, head) != 0 || data[size - 1] != '\0' ||
        static_cast<size_t>(end - data) - head >= sizeof gLanguage)
        return false;
    unsigned texts = 0;
    for (const char* at = end + 1; at < data + size; ++at) texts += *at == '\0';
    if (texts != tx::count) return false;
    const char* t = end + 1;
    for (unsigned id = 0; id < tx::count; ++id, t += std::strlen(t) + 1) gTexts[id] = t;
    std::memcpy(gLanguage, data + head, end - data - head);
    return true;
}

void UseText(unsigned id, const char* text) {
    if (id < tx::count) gTexts[id] = text;
}

const char* UsedLanguage() {
    return gLanguage;
}

void UseLanguage(const std::string& code) {
    std::strncpy(gLanguage, code.c_str(), sizeof gLanguage - 1);
}

const char* Tx(TText id) {
    return gTexts[id] && *gTexts[id] ? gTexts[id] : Nth(kEnglishTexts, id);
}

std::string Tx(TText id, const std::string& first, const std::string& second, const std::string& third) {
    const std::string* values[] = {&first, &second, &third};
    std::string text;
    for (const char* t = Tx(id); *t; ++t)
        if (t[0] == '%' && t[1] >= '1' && t[1] <= '3')
            text += *values[*++t - '1'];
        else
            text += *t;
    return text;
}

const char* Shown(const char* english) {
    if (!english) return english;
    const char* t = kEnglishTexts;
    for (unsigned id = 0; id < tx::count; ++id, t += std::strlen(t) + 1)
        if (*t && std::strcmp(t, english) == 0) return Tx(static_cast<TText>(id));
    return english;
}

std::string ChooseLanguage(const std::vector<std::string>& carried, const std::string& asked,
                           const std::string& user) {
    // Asked for one the file does not carry: the user's, as though nothing
    // had been asked.
    for (const std::string* wanted : {&asked, &user}) {
        // Hong Kong and Macao write Chinese as Taiwan does.
        const char* want = wanted->c_str();
        if (SameCode(want, "zh-HK", false) || SameCode(want, "zh-MO", false)) want = "zh-TW";
        for (bool primary : {false, true})
            for (const std::string& code : carried)
                if (*want && SameCode(code.c_str(), want, primary)) return code;
    }
    return std::string();
}

bool RightToLeft(const char* code) {
    for (const char* rtl : {"ar", "he", "fa", "ur", "yi", "ps"})
        if (SameCode(code, rtl, true)) return true;
    return false;
}

}  // namespace ostrel
