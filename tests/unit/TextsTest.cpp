// The table of texts the programs show: which language a run takes, the
// values put into a text, a language's texts taken whole or refused, and
// English for every text a language leaves out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/Texts.h"

namespace ostrel {

// The English of both programs, as a program carries its own.
namespace {
const char kAllEnglish[] =
#define OSTREL_TEXT(program, id, english) english "\0"
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
    ;
}  // namespace
const char* const kEnglishTexts = kAllEnglish;

namespace {

// A language's entry as the packer writes it: texts by id, English where
// none is given.
std::string Entry(const std::string& code, const std::vector<std::pair<TText, std::string>>& texts,
                  unsigned count = tx::count) {
    std::string data = std::string(kTextsHead.Text) + code + "\n";
    for (unsigned id = 0; id < count; ++id) {
        for (const auto& [t, text] : texts)
            if (t == id) data += text;
        data += '\0';
    }
    return data;
}

TEST(TextsTest, ARunTakesTheAskedTheUsersOrNoLanguage) {
    const std::vector<std::string> carried = {"de", "fr", "pt-BR", "zh-CN", "zh-TW"};
    const struct {
        const char* Asked;
        const char* User;
        const char* Taken;
    } cases[] = {
        {"", "de-DE", "de"},       // the user's, by its primary language
        {"", "DE", "de"},          // any case
        {"fr", "de-DE", "fr"},     // /LANG= first
        {"FR", "", "fr"},
        {"ja", "de-AT", "de"},     // asked for one not carried: the user's
        {"", "pt-BR", "pt-BR"},    // exact
        {"", "pt_PT", "pt-BR"},    // the same language elsewhere
        {"", "zh-TW", "zh-TW"},    // exact before primary
        {"zh-tw", "", "zh-TW"},
        {"", "zh-SG", "zh-CN"},    // primary: the first of the file's
        {"", "zh-HK", "zh-TW"},    // written as in Taiwan
        {"", "en-US", ""},         // English is built in
        {"", "ja-JP", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLanguage(carried, c.Asked, c.User), c.Taken) << c.Asked << " / " << c.User;
    EXPECT_EQ(ChooseLanguage({}, "de", "de-DE"), "");
}

TEST(TextsTest, ValuesArePutInWhereTheTextSays) {
    EXPECT_EQ(Tx(tx::newer_installed, "Quillpad", "2.0", "1.5"),
              "A newer version of Quillpad (2.0) is installed. Setup does not install version 1.5 over it.");
    EXPECT_EQ(Tx(tx::remove_question, "100% Tool"), "Remove 100% Tool and all of its components?");
    EXPECT_STREQ(Tx(tx::next), "&Next  >");
}

// Run last among these: a language, once taken, stays for the process.
TEST(TextsTest, ALanguageIsTakenWholeOrNotAtAll) {
    // Another table's texts, or a count that is not the table's, leave English.
    std::string other = Entry("de", {{tx::next, "&Weiter  >"}});
    other[15] = other[15] == '0' ? '1' : '0';
    EXPECT_FALSE(UseTexts(other.data(), other.size()));
    const std::string shorter = Entry("de", {{tx::next, "&Weiter  >"}}, tx::count - 1);
    EXPECT_FALSE(UseTexts(shorter.data(), shorter.size()));
    const std::string noEnd = Entry("de", {}).substr(0, Entry("de", {}).size() - 1);
    EXPECT_FALSE(UseTexts(noEnd.data(), noEnd.size()));
    EXPECT_STREQ(Tx(tx::next), "&Next  >");
    EXPECT_STREQ(UsedLanguage(), "");

    static const std::string german =
        Entry("de", {{tx::next, "&Weiter  >"}, {tx::remove_question, "%1 und alle Komponenten entfernen?"}});
    ASSERT_TRUE(UseTexts(german.data(), german.size()));
    EXPECT_STREQ(UsedLanguage(), "de");
    EXPECT_STREQ(Tx(tx::next), "&Weiter  >");
    EXPECT_EQ(Tx(tx::remove_question, "Quillpad"), "Quillpad und alle Komponenten entfernen?");
    // A text the language leaves empty is English.
    EXPECT_STREQ(Tx(tx::back), "<  &Back");
    // A form's caption is found by its English; other text stays as it is.
    EXPECT_STREQ(Shown("&Next  >"), "&Weiter  >");
    EXPECT_STREQ(Shown("<  &Back"), "<  &Back");
    EXPECT_STREQ(Shown("Quillpad"), "Quillpad");
}

TEST(TextsTest, ArabicAndHebrewAreWrittenRightToLeft) {
    for (const char* code : {"ar", "he", "ar-SA", "HE"}) EXPECT_TRUE(RightToLeft(code)) << code;
    for (const char* code : {"", "en", "de", "hr", "arn"}) EXPECT_FALSE(RightToLeft(code)) << code;
}

}  // namespace
}  // namespace ostrel
