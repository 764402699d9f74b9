// The languages the packer writes into a described product's setup file:
// the translations of the texts both programs show (runtime/TextTable.inc),
// one file each in pack/texts/, and what a vendor changes of them
// ([product.texts.CODE] in the build file). Each language a setup file
// carries is an entry of its own, SETUP:TEXTS:CODE, compressed with the
// payload's metadata; the setup program chooses one at start
// (runtime/Texts.h).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::pack {

struct TLanguage {
    const char* Code;  // "de", "pt-BR"
    const char* Name;  // in English: "German"
    std::vector<const char*> Texts;  // in the table's order; English's are the table's own
};

// English first, then every translation, in the order of their codes.
const std::vector<TLanguage>& Languages();
// The language of a code, ignoring case; null when there is none.
const TLanguage* FindLanguage(const std::string& code);
// The table's identifiers, in its order.
const std::vector<const char*>& TextIds();
// The number of an identifier in the table; -1 when it has none.
int TextId(const std::string& id);

// The codes of a list ("en,de, ja"), as the packer spells them; problem
// says why not when one is unknown, given twice or the list is empty.
std::vector<std::string> LanguageCodes(const std::vector<std::string>& codes, std::string& problem);
std::vector<std::string> LanguageCodes(const std::string& list, std::string& problem);
// The codes there are, with commas.
std::string LanguageCodesText();

// Why text cannot stand for the table's text of id (empty when it can): a
// placeholder (%1, %2, %3) that the table's has and it lacks or the other
// way round; a line break or other control character; no text at all.
std::string VendorTextProblem(int id, const std::string& text);

// The languages a build chose ([product] languages, --languages): codes as
// the packer spells them, and the vendor's texts by language and id.
struct TBuildLanguages {
    std::optional<std::vector<std::string>> Chosen;  // none: all
    std::map<std::string, std::map<int, std::string>> Texts;
};

// The setup's entries for its languages: each language chosen (all when
// none were) as SETUP:TEXTS:CODE, with the vendor's texts in place of the
// translation's; English only where the vendor changed one of its texts.
std::vector<std::pair<std::string, std::string>> LanguageEntries(const TBuildLanguages& languages);

}  // namespace ostrel::pack
