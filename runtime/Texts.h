// The texts the setup program and the uninstaller show, by identifier
// (runtime/TextTable.inc), in the language chosen for the run.
//
// Each program carries the English of its own texts, '\0'-separated in the
// table's order (the other program's stand there empty). A language's texts
// come from the payload, written by the packer, in the same form after a
// head line (kTextsHead); the uninstaller's, from the install log, where
// setup wrote them. An empty one, or a table that is not this program's
// (another kTextTableHash), stands for English. Portable, so the choosing
// and the placing of values are checked without Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

namespace tx {
enum TText : uint16_t {
#define OSTREL_TEXT(program, id, english) id,
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
    count
};
}  // namespace tx
using tx::TText;

namespace texts_detail {
constexpr uint32_t Fnv(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}
}  // namespace texts_detail

// The table's identity: its programs and names, in order.
inline constexpr uint32_t kTextTableHash = texts_detail::Fnv(
#define OSTREL_TEXT(program, id, english) #program ":" #id "\n"
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
);

// Each text's program, in the table's order: 'S', 'U' or 'B'.
inline constexpr char kTextPrograms[] =
#define OSTREL_TEXT(program, id, english) #program
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
    ;

// The program's English, '\0'-separated in the table's order (each program
// defines it: app/Texts.cpp, uninstall/Texts.cpp; the packer has the
// table).
extern const char* const kEnglishTexts;

// The payload's entry of one language: "SETUP:TEXTS:" and its code.
inline constexpr const char kTextsEntryPrefix[] = "SETUP:TEXTS:";
// Its first line: "ostrel texts 1 ", the table's hash in hex, a blank and
// the language's code; then the texts, each ended by '\0'.
struct TTextsHead {
    char Text[25];
};
constexpr TTextsHead TextsHead() {
    TTextsHead head{"ostrel texts 1 "};
    for (int i = 0; i < 8; ++i) head.Text[15 + i] = "0123456789abcdef"[(kTextTableHash >> (28 - 4 * i)) & 15];
    head.Text[23] = ' ';
    return head;
}
inline constexpr TTextsHead kTextsHead = TextsHead();

// Takes a language's texts for the run (an entry's data, as above; it must
// stay while they are shown): true when they are of this table. Others
// leave English.
bool UseTexts(const char* data, size_t size);
// Takes one text of a language (the uninstaller's, from the install log).
void UseText(unsigned id, const char* text);
// The language's code taken (UseTexts, or given here); empty for English.
const char* UsedLanguage();
void UseLanguage(const std::string& code);

// The text of id in the language taken, else its English.
const char* Tx(TText id);
// The same with %1, %2 and %3 put in.
std::string Tx(TText id, const std::string& first, const std::string& second = std::string(),
               const std::string& third = std::string());
// The text shown for english: its translation when it is one of the
// table's texts, else english itself.
const char* Shown(const char* english);

// The language a run takes, of the codes a setup file carries (their
// order as there, "de", "pt-BR", "zh-TW"): the one asked for (/LANG=),
// else the user's (a locale name, "de-AT"); an exact match first, then
// one of the same language ("de" for "de-AT", "pt-BR" for "pt"). Empty:
// none, English.
std::string ChooseLanguage(const std::vector<std::string>& carried, const std::string& asked,
                           const std::string& user);

// Whether a language is written right to left (Arabic, Hebrew, ...).
bool RightToLeft(const char* code);

}  // namespace ostrel
