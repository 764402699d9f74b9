// The languages a described product's setup file carries: every
// translation whole and true to the table's placeholders and keys, the
// choice of languages and the vendor's texts from the build file and the
// options, each bad one refused before anything is written, and what list
// and the payload's entries then hold. That setup shows them: e2e
// LanguagesTest.
#include "archive/read/Locate.h"
#include "pack/Languages.h"
#include "pack/Source.h"
#include "runtime/Texts.h"
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct Product : Payload {
    std::string stub = Stub();
    std::string program = Program("Quill");
    std::string out = Path("s.exe");

    Result Build(const std::vector<std::string>& options, const std::string& to = "") const {
        std::vector<std::string> args = {
            "build", "-q", "-t", "Quill", "-o", to.empty() ? out : to, "--stub", stub, "--no-uninstaller"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {src, program});
        return Pack(args);
    }
    Result BuildFile(const std::string& toml, const std::string& to = "") const {
        WriteFileBytes(dir / "quill.toml", TextBytes("title = \"Quill\"\nno_uninstaller = true\npayload = [\"src\", "
                                                     "\"program\"]\n" +
                                                     toml));
        return Pack({"build", "-q", "--config", Path("quill.toml"), "--stub", stub, "-o", to.empty() ? out : to});
    }
    // The setup's own entries of languages: code and data.
    std::vector<std::pair<std::string, std::string>> LanguageEntriesOf(const std::string& file) const {
        return pack::ReadSetupEntries(pack::OpenSource(file)).Languages;
    }
};

// The count of each placeholder and of accelerator marks in a text.
std::string Marks(const std::string& text) {
    std::string marks;
    for (const char* m : {"%1", "%2", "%3", "&"}) {
        size_t n = 0;
        for (size_t at = text.find(m); at != std::string::npos; at = text.find(m, at + 1)) ++n;
        marks += std::to_string(n) + " ";
    }
    return marks;
}

// The text of id in an entry's data.
std::string TextIn(const std::string& data, int id) {
    size_t at = data.find('\n') + 1;
    for (int i = 0; i < id; ++i) at = data.find('\0', at) + 1;
    return data.substr(at, data.find('\0', at) - at);
}

}  // namespace

// Every language there is has every text, none empty, none with a line
// break, each with the English's placeholders and accelerator marks.
TEST(Languages, EveryTranslationIsWholeAndKeepsTheTablesMarks) {
    const std::vector<pack::TLanguage>& languages = pack::Languages();
    ASSERT_GE(languages.size(), 17u);
    const char* const wanted[] = {"en", "de", "fr", "es", "it", "pt-BR", "nl", "pl", "ru",
                                  "uk", "tr", "ja", "zh-CN", "zh-TW", "ko", "ar", "he"};
    for (const char* code : wanted) EXPECT_NE(pack::FindLanguage(code), nullptr) << code;
    const pack::TLanguage& english = languages.front();
    for (const pack::TLanguage& l : languages) {
        SCOPED_TRACE(l.Code);
        ASSERT_EQ(l.Texts.size(), static_cast<size_t>(tx::count));
        for (int id = 0; id < tx::count; ++id) {
            SCOPED_TRACE(pack::TextIds()[id]);
            ASSERT_NE(l.Texts[id], nullptr);
            const std::string text = l.Texts[id];
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos);
            EXPECT_EQ(Marks(text), Marks(english.Texts[id]));
        }
    }
}

// Each bad choice or text is wrong usage (exit 2) that says what is wrong,
// from the options or the build file (which names its line); the setup
// file that stood there is left as it was.
TEST(Languages, BadLanguagesAndTextsAreRefusedAndNothingIsWritten) {
    Product p;
    WriteFileBytes(p.out, TextBytes("earlier"));
    const struct {
        std::vector<std::string> options;
        const char* says;
    } options[] = {
        {{"--product-version", "1.0", "--languages", "de,xx"}, "--languages names an unknown language xx (en, ar, de"},
        {{"--product-version", "1.0", "--languages", "de,DE"}, "--languages names de twice"},
        {{"--product-version", "1.0", "--languages", ""}, "--languages names no language"},
        {{"--languages", "de"}, "languages and texts ([product] languages, [product.texts.CODE], --languages) are a "
                                "described product's"},
    };
    for (const auto& c : options) {
        SCOPED_TRACE(c.says);
        const auto r = p.Build(c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(p.out), TextBytes("earlier"));
    }
    const struct {
        const char* toml;
        const char* says;
    } files[] = {
        {"[product]\nname = \"Quill\"\nlanguages = \"de\"\n", "quill.toml:6: languages must be a list of codes"},
        {"[product]\nname = \"Quill\"\nlanguages = [\"de\", 1]\n", "languages are texts"},
        {"[product]\nname = \"Quill\"\nlanguages = [\"klingon\"]\n", "quill.toml:6: languages names an unknown language klingon"},
        {"[product]\nname = \"Quill\"\n[product.texts.xx]\nwelcome = \"Hi\"\n", "[product.texts.xx]: no such language"},
        {"[product]\nname = \"Quill\"\n[product.texts.de]\nwelcom = \"Hallo\"\n",
         "quill.toml:7: [product.texts.de] welcom: no text has that identifier"},
        {"[product]\nname = \"Quill\"\n[product.texts.de]\nremove_question = \"Entfernen?\"\n",
         "[product.texts.de] remove_question lacks %1 (the English: \"Remove %1 and all of its components?\")"},
        {"[product]\nname = \"Quill\"\n[product.texts.de]\nwelcome = \"%1 wird installiert\"\n",
         "[product.texts.de] welcome holds %1, which this text has no value for"},
        {"[product]\nname = \"Quill\"\n[product.texts.de]\nwelcome = \"zwei\\nZeilen\"\n",
         "welcome holds a line break or another control character"},
        {"[product]\nname = \"Quill\"\n[product.texts.de]\nwelcome = \"\"\n", "welcome is empty"},
        {"[product]\nname = \"Quill\"\n[product.texts.de]\nwelcome = 3\n", "welcome must be a text"},
        {"[product]\nname = \"Quill\"\nlanguages = [\"ja\"]\n[product.texts.de]\nwelcome = \"Willkommen\"\n",
         "[product.texts.de] changes texts of a language the setup file does not carry (languages names ja)"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.toml);
        const auto r = p.BuildFile(c.toml);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(p.out), TextBytes("earlier"));
    }
}

// A described product carries every language, or those it names; English
// only when the vendor changed one of its texts, and a vendor's text
// stands in for the translation's. One that is not described carries none.
TEST(Languages, TheSetupFileCarriesTheChosenLanguagesWithTheVendorsTexts) {
    Product p;
    ASSERT_EQ(p.Build({}).status, 0);
    EXPECT_TRUE(p.LanguageEntriesOf(p.out).empty());

    ASSERT_EQ(p.Build({"--product-version", "1.0"}).status, 0);
    auto entries = p.LanguageEntriesOf(p.out);
    EXPECT_EQ(entries.size(), pack::Languages().size() - 1);
    for (const auto& [code, data] : entries) {
        SCOPED_TRACE(code);
        EXPECT_EQ(data.rfind(std::string(kTextsHead.Text) + code + "\n", 0), 0u);
        EXPECT_EQ(TextIn(data, tx::next), pack::FindLanguage(code)->Texts[tx::next]);
    }

    auto r = p.BuildFile(R"([product]
name = "Quill"
languages = ["en", "de", "ja"]
[product.texts.de]
welcome = "Gleich wird installiert:"
remove_question = "%1 wirklich entfernen?"
[product.texts.en]
welcome = "Get ready for"
)");
    ASSERT_EQ(r.status, 0) << r.err;
    entries = p.LanguageEntriesOf(p.out);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "en");
    EXPECT_EQ(TextIn(entries[0].second, tx::welcome), "Get ready for");
    EXPECT_EQ(TextIn(entries[0].second, tx::next), "");  // the built-in English
    EXPECT_EQ(entries[1].first, "de");
    EXPECT_EQ(TextIn(entries[1].second, tx::welcome), "Gleich wird installiert:");
    EXPECT_EQ(TextIn(entries[1].second, tx::remove_question), "%1 wirklich entfernen?");
    EXPECT_EQ(TextIn(entries[1].second, tx::next), pack::FindLanguage("de")->Texts[tx::next]);
    EXPECT_EQ(entries[2].first, "ja");

    r = Pack({"list", p.out});
    EXPECT_NE(r.out.find("\nLanguages: en de ja\n"), std::string::npos) << r.out;
    r = Pack({"list", "--json", p.out});
    EXPECT_NE(r.out.find("\"languages\": [\"en\", \"de\", \"ja\"]"), std::string::npos) << r.out;
    EXPECT_EQ(Pack({"test", "-q", p.out}).status, 0);

    // The option and the key choose alike; English alone carries nothing.
    ASSERT_EQ(p.Build({"--product-version", "1.0", "--languages", "en"}).status, 0);
    EXPECT_TRUE(p.LanguageEntriesOf(p.out).empty());
    ASSERT_EQ(p.Build({"--product-version", "1.0", "--languages", "ar, HE"}).status, 0);
    entries = p.LanguageEntriesOf(p.out);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "ar");
    EXPECT_EQ(entries[1].first, "he");
}
