/*
 * Holds the programs' texts in each supported language and turns a chosen set of languages, with
 * the vendor's own wording, into archive entries. Every language is a row in kLanguages whose
 * function fills a vector indexed by text id; Languages builds these vectors once and the lookups
 * read from them. LanguageCodes checks a user's choice, TextId and VendorTextProblem serve to
 * check replaced texts, and LanguageEntries writes the result. The order of runtime/TextTable.inc
 * ties it together, as text ids, English texts and entry data all go by position.
 */
#include "pack/Languages.h"

#include <cstring>

#include "runtime/Texts.h"

namespace ostrel::pack {

namespace {

using TFill = void (*)(std::vector<const char*>& t);

// Translations are filled by id name, so their files may list texts in any order, and an id they
// leave out stays null.
#define OSTREL_TRANSLATION(id, text) t[tx::id] = text;
// English is filled by position instead, so the tx ids must number the rows of the table in the
// same order.
void English(std::vector<const char*>& t) {
    unsigned id = 0;
#define OSTREL_TEXT(program, name, english) t[id++] = english;
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
}

// Each translation's file, in a function of its own.
void Arabic(std::vector<const char*>& t) {
#include "pack/texts/ar.inc"
}
void German(std::vector<const char*>& t) {
#include "pack/texts/de.inc"
}
void Spanish(std::vector<const char*>& t) {
#include "pack/texts/es.inc"
}
void French(std::vector<const char*>& t) {
#include "pack/texts/fr.inc"
}
void Hebrew(std::vector<const char*>& t) {
#include "pack/texts/he.inc"
}
void Italian(std::vector<const char*>& t) {
#include "pack/texts/it.inc"
}
void Japanese(std::vector<const char*>& t) {
#include "pack/texts/ja.inc"
}
void Korean(std::vector<const char*>& t) {
#include "pack/texts/ko.inc"
}
void Dutch(std::vector<const char*>& t) {
#include "pack/texts/nl.inc"
}
void Polish(std::vector<const char*>& t) {
#include "pack/texts/pl.inc"
}
void Portuguese(std::vector<const char*>& t) {
#include "pack/texts/pt-BR.inc"
}
void Russian(std::vector<const char*>& t) {
#include "pack/texts/ru.inc"
}
void Turkish(std::vector<const char*>& t) {
#include "pack/texts/tr.inc"
}
void Ukrainian(std::vector<const char*>& t) {
#include "pack/texts/uk.inc"
}
void ChineseSimplified(std::vector<const char*>& t) {
#include "pack/texts/zh-CN.inc"
}
void ChineseTraditional(std::vector<const char*>& t) {
#include "pack/texts/zh-TW.inc"
}
#undef OSTREL_TRANSLATION

// English has to stay first, because VendorTextProblem takes the front language as its reference.
// The row order is also the order of the code list shown to users and of the entries written.
const struct {
    const char* Code;
    const char* Name;
    TFill Fill;
} kLanguages[] = {
    {"en", "English", English},
    {"ar", "Arabic", Arabic},
    {"de", "German", German},
    {"es", "Spanish", Spanish},
    {"fr", "French", French},
    {"he", "Hebrew", Hebrew},
    {"it", "Italian", Italian},
    {"ja", "Japanese", Japanese},
    {"ko", "Korean", Korean},
    {"nl", "Dutch", Dutch},
    {"pl", "Polish", Polish},
    {"pt-BR", "Portuguese (Brazil)", Portuguese},
    {"ru", "Russian", Russian},
    {"tr", "Turkish", Turkish},
    {"uk", "Ukrainian", Ukrainian},
    {"zh-CN", "Chinese (Simplified)", ChineseSimplified},
    {"zh-TW", "Chinese (Traditional)", ChineseTraditional},
};

bool SameCode(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Lowers ASCII letters without regard to the locale and takes "_" for "-", so "PT_br"
        // matches "pt-BR".
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '_' ? '-' : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The placeholders a text holds, as a count of each of %1, %2, %3.
std::string Placeholders(const std::string& text) {
    // One digit per placeholder, counted up as a character: "%1 of %2, %1" gives "210". Order
    // plays no part, so a translation may move placeholders around.
    std::string counts(3, '0');
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1))
        if (at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '3') ++counts[text[at + 1] - '1'];
    return counts;
}

}  // namespace

// Built on the first call and not changed afterwards, so pointers into it, such as those
// FindLanguage returns, stay valid while the program runs.
const std::vector<TLanguage>& Languages() {
    static const std::vector<TLanguage> languages = [] {
        std::vector<TLanguage> all;
        for (const auto& l : kLanguages) {
            // The vector gets its full size before the fill, since the fill functions assign by
            // index and do not grow it.
            TLanguage language{l.Code, l.Name, std::vector<const char*>(tx::count, nullptr)};
            l.Fill(language.Texts);
            all.push_back(std::move(language));
        }
        return all;
    }();
    return languages;
}

const TLanguage* FindLanguage(const std::string& code) {
    for (const TLanguage& l : Languages())
        if (SameCode(l.Code, code)) return &l;
    return nullptr;
}

// Names stand in table order, so a name's index here is its text id.
const std::vector<const char*>& TextIds() {
    static const std::vector<const char*> ids = {
#define OSTREL_TEXT(program, id, english) #id,
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
    };
    return ids;
}

// The match is exact, including case. The result is -1 for an unknown name and must be tested
// before it is used as an index.
int TextId(const std::string& id) {
    const std::vector<const char*>& ids = TextIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (id == ids[i]) return static_cast<int>(i);
    return -1;
}

// On failure the result is empty and problem holds a phrase without a subject, for the caller to
// complete. On success problem is left untouched, so it should be empty beforehand.
std::vector<std::string> LanguageCodes(const std::vector<std::string>& codes, std::string& problem) {
    std::vector<std::string> found;
    if (codes.empty()) problem = "names no language";
    for (const std::string& code : codes) {
        const TLanguage* l = FindLanguage(code);
        if (!l) {
            problem = "names an unknown language " + code + " (" + LanguageCodesText() + ")";
            return {};
        }
        // Compares the table's own spelling, so "de" and "DE" count as the same language named
        // twice.
        for (const std::string& f : found)
            if (f == l->Code) {
                problem = "names " + f + " twice";
                return {};
            }
        found.push_back(l->Code);
    }
    return found;
}

std::vector<std::string> LanguageCodes(const std::string& list, std::string& problem) {
    std::vector<std::string> codes;
    // Runs up to and including the list's length, so that the part after the last comma is also
    // looked at.
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string code = list.substr(at, end - at);
        while (!code.empty() && code.front() == ' ') code.erase(0, 1);
        while (!code.empty() && code.back() == ' ') code.pop_back();
        // An empty part is kept when a comma follows it, so "de,,fr" fails as an unknown language.
        // A single comma at the end is let pass, and an empty list yields no codes, which is
        // reported as naming no language.
        if (!code.empty() || end < list.size()) codes.push_back(code);
        at = end + 1;
    }
    return LanguageCodes(codes, problem);
}

std::string LanguageCodesText() {
    std::string text;
    for (const TLanguage& l : Languages()) text += (text.empty() ? "" : ", ") + std::string(l.Code);
    return text;
}

// The id is used as an index unchecked, so it must be a valid one. The answer is a phrase without
// a subject, or empty when the text can be used.
std::string VendorTextProblem(int id, const std::string& text) {
    if (text.empty()) return "is empty";
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return "holds a line break or another control character (a text is one line)";
    const std::string english = Languages().front().Texts[id];
    const std::string want = Placeholders(english), have = Placeholders(text);
    // Reports the lowest placeholder that differs. If the English has %1 and %2 and the new text
    // just %2, the counts are "110" and "010", and the message says that %1 is lacking.
    for (int i = 0; i < 3; ++i)
        if (want[i] != have[i]) {
            const std::string name = "%" + std::to_string(i + 1);
            return want[i] == '0' ? "holds " + name + ", which this text has no value for"
                                  : "lacks " + name + " (the English: \"" + english + "\")";
        }
    return std::string();
}

std::vector<std::pair<std::string, std::string>> LanguageEntries(const TBuildLanguages& languages) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const TLanguage& l : Languages()) {
        const bool english = std::strcmp(l.Code, "en") == 0;
        // No choice at all means every language. Vendor texts for a language that was not chosen
        // are left out with it.
        bool chosen = !languages.Chosen;
        if (languages.Chosen)
            for (const std::string& code : *languages.Chosen) chosen = chosen || SameCode(code, l.Code);
        const auto vendor = languages.Texts.find(l.Code);
        const bool changed = vendor != languages.Texts.end() && !vendor->second.empty();
        // English is built in: its entry carries only what the vendor changed.
        if (!chosen || (english && !changed)) continue;
        std::string data = std::string(kTextsHead.Text) + l.Code + "\n";
        for (int id = 0; id < tx::count; ++id) {
            // English starts from empty texts, so its entry shows just the replacements; a text
            // missing from a translation is written empty too.
            const char* text = english ? "" : l.Texts[id] ? l.Texts[id] : "";
            if (changed)
                if (const auto v = vendor->second.find(id); v != vendor->second.end()) text = v->second.c_str();
            data += text;
            // Even an empty text gets its zero byte. A text is found by counting these, so leaving
            // one out would shift all that follow.
            data += '\0';
        }
        entries.emplace_back(std::string(kTextsEntryPrefix) + l.Code, std::move(data));
    }
    return entries;
}

}  // namespace ostrel::pack
