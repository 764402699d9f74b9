/*
 * Reads a TOML build file into the same TOptions that the command line fills. ReadBuildFile parses
 * the file, then TBuildFile::Table walks its keys, sends those with a structure of their own to
 * special methods and hands the others to Take, which runs the matching command-line option's own
 * Take on the value. Both sources thus share one set of value checks. Errors found in the keys go
 * through Fail, which adds the file and line, and the checks that need all keys run last, in
 * Finish.
 */
#include "pack/Config.h"

#include <filesystem>

// Must come before the include: with exceptions on, parse_file returns a plain table and throws
// parse_error, and ReadBuildFile relies on both.
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

#include "pack/SignCommand.h"
#include "pack/ActionTables.h"
#include "platform/FilePaths.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// A key of the file and the option it stands for.
struct TKey {
    const char* Name;
    // Looked up among the running command's options, so a key is accepted only where that option
    // is.
    const char* Option;
    bool Path = false;  // relative to the build file's folder
};

// payload is missing here because no option stands for it; Table and BuildFileKeys treat it by
// name. sign_command is listed so that Table finds it, but Take passes it on to SignCommand.
constexpr TKey kTopKeys[] = {
    {"title", "--title"},
    {"output", "--output", true},
    {"arch", "--arch"},
    {"stub", "--stub", true},
    {"icon", "--icon", true},
    {"compression", "--compression"},
    {"dictionary", "--dictionary"},
    {"jobs", "--jobs"},
    {"codepage", "--codepage"},
    {"no_uninstaller", "--no-uninstaller"},
    {"allow_existing_files", "--allow-existing-files"},
    {"close_applications", "--close-applications"},
    {"allow_downgrade", "--allow-downgrade"},
    {"quiet", "--quiet"},
    {"flat", "--flat"},
    {"sign_command", "--sign-command"},
};
constexpr TKey kProductKeys[] = {
    {"name", "--product-name"},         {"publisher", "--publisher"}, {"version", "--product-version"},
    {"url", "--url"},                   {"program", "--program"},     {"help_file", "--help-file"},
    {"install_folder", "--install-folder"},
    {"id", "--product-id"},
    {"scope", "--scope"},
    {"mutex", "--mutex"},
    {"license", "--license"},
    {"description", "--description"},
};

// Must stay where it was built, since the function given to FActions captures this. That function
// reads FFolder, which is set only in the constructor's body, so it is of use only after
// construction.
class TBuildFile {
public:
    // The initialisers read FFile, not file, which has been moved from; FFile must therefore stay
    // declared before FActions.
    TBuildFile(std::string file, const std::vector<const TOption*>& taken)
        : FFile(std::move(file)), FTaken(taken), FActions(FFile, [this](const std::string& p) { return Resolved(p); }) {
        std::error_code ec;
        // Absolute, so that resolved paths don't depend on the current folder later: conf/app.toml
        // read from /work gives /work/conf.
        FFolder = fs::absolute(Utf8ToPath(FFile), ec).parent_path();
    }
    // The actions' checks that need the whole file.
    void Finish(const TOptions& o) const { FActions.Finish(o.Actions); }

    // Callers use a pointer right after the check that calls Fail for null, so this must never
    // return. The message reads like "app.toml:12: title must be a text".
    [[noreturn]] void Fail(const toml::node& node, const std::string& text) const {
        throw EUsage(FFile + ":" + std::to_string(node.source().begin.line) + ": " + text);
    }

    std::string Resolved(const std::string& path) const {
        const fs::path p = Utf8ToPath(path);
        // An absolute path is returned as written. Others are joined and tidied by text alone,
        // without looking at the disk: ../bin in /work/conf becomes /work/bin.
        return p.is_absolute() ? path : PathToUtf8((FFolder / p).lexically_normal());
    }

    void Take(TOptions& o, const TKey& key, const toml::node& node) const {
        const TOption* option = FindOption(FTaken, key.Option);
        if (!option) Fail(node, std::string(key.Name) + " is not a setting of this command");
        if (std::string(key.Name) == "sign_command") return SignCommand(o, node);
        std::string value;
        // An option without a Value is a switch and takes true or false. help_file has a value but
        // also accepts false, so it enters here too; when it is not a boolean it goes on to the
        // text branch below.
        if (!option->Value || std::string(key.Name) == "help_file") {
            if (const auto* flag = node.as_boolean()) {
                if (std::string(key.Name) == "help_file") {
                    if (flag->get()) Fail(node, "help_file is a file name, or false for none");
                    // false means the opposite switch, which is then taken without a value.
                    option = FindOption(FTaken, "--no-help-file");
                } else if (!flag->get()) {
                    // false sets nothing, just as if the key were absent.
                    return;
                }
                try {
                    option->Take(o, std::string());
                } catch (const EUsage& e) {
                    // The option's own message knows nothing of the file, so it is thrown again
                    // with the file and line.
                    Fail(node, e.Message());
                }
                return;
            }
            if (!option->Value) Fail(node, std::string(key.Name) + " must be true or false");
        }
        if (const auto* text = node.as_string()) {
            value = text->get();
        } else if (const auto* number = node.as_integer()) {
            // A number is passed on as its digits, so jobs = 4 and jobs = "4" are the same. A
            // version such as 1.2 without quotes is a TOML float and fails below.
            value = std::to_string(number->get());
        } else {
            Fail(node, std::string(key.Name) + " must be a text");
        }
        // An empty text stays empty; Resolved would turn it into the build file's folder.
        if (key.Path && !value.empty()) value = Resolved(value);
        try {
            option->Take(o, value);
        } catch (const EUsage& e) {
            Fail(node, e.Message());
        }
    }

    // [product] languages = ["en", "de"]: the languages the setup file carries.
    void LanguagesKey(TOptions& o, const toml::node& node) const {
        const auto* list = node.as_array();
        std::vector<std::string> codes;
        if (list)
            for (const auto& code : *list) {
                if (!code.as_string()) Fail(code, "languages are texts: codes such as \"de\"");
                codes.push_back(code.as_string()->get());
            }
        // A value that is no list skipped the loop above and is refused here.
        if (!list) Fail(node, "languages must be a list of codes ([\"en\", \"de\"])");
        std::string problem;
        o.Languages.Chosen = LanguageCodes(codes, problem);
        if (!problem.empty()) Fail(node, "languages " + problem);
    }

    // [product.texts.CODE] ID = "TEXT": the vendor's texts of a language,
    // each checked against the table's identifiers and placeholders.
    void TextsKey(TOptions& o, const toml::node& node) const {
        const auto* languages = node.as_table();
        if (!languages) Fail(node, "texts must be tables of a language each ([product.texts.de])");
        for (const auto& [code, texts] : *languages) {
            const TLanguage* language = FindLanguage(std::string(code.str()));
            if (!language)
                Fail(texts, "[product.texts." + std::string(code.str()) + "]: no such language (" + LanguageCodesText() +
                                ")");
            const auto* table = texts.as_table();
            if (!table) Fail(texts, "[product.texts." + std::string(code.str()) + "] must be a table of texts");
            // Filed under the language table's own Code, not the spelling in the file.
            auto& into = o.Languages.Texts[language->Code];
            for (const auto& [name, text] : *table) {
                const std::string where = "[product.texts." + std::string(language->Code) + "] " + std::string(name.str());
                const int id = TextId(std::string(name.str()));
                // A negative id means an unknown identifier, and must be caught before id is used
                // for the check and as the key.
                if (id < 0) Fail(text, where + ": no text has that identifier (the guide's languages page lists them)");
                if (!text.as_string()) Fail(text, where + " must be a text");
                const std::string value = text.as_string()->get();
                if (const std::string problem = VendorTextProblem(id, value); !problem.empty())
                    Fail(text, where + " " + problem);
                into[id] = value;
            }
        }
    }

    // Serves the top level, where is "", and [product], where is "product"; N lets one body search
    // either key array. The tests run in order, so a key that TActionTables claims never reaches
    // the ones below.
    template <size_t N>
    void Table(TOptions& o, const toml::table& table, const TKey (&keys)[N], const char* where) {
        for (const auto& [name, node] : table) {
            const std::string key(name.str());
            // The setup's actions and pages (pack/ActionTables.h).
            if (std::string(where).empty() ? TActionTables::IsTable(key) : TActionTables::IsProductKey(key)) {
                if (std::string(where).empty())
                    FActions.Table(o.Actions, key, node);
                else
                    FActions.ProductKey(o.Actions, key, node);
                continue;
            }
            if (std::string(where) == "product" && (key == "languages" || key == "texts")) {
                // texts has no option of its own, so --languages decides for both keys.
                if (!FindOption(FTaken, "--languages")) Fail(node, key + " is not a setting of this command");
                key == "languages" ? LanguagesKey(o, node) : TextsKey(o, node);
                continue;
            }
            // Only the top level goes down into product, so the recursion is one deep and a
            // product key inside [product] is reported as unknown.
            if (std::string(where).empty() && key == "product") {
                const auto* product = node.as_table();
                if (!product) Fail(node, "product must be a table ([product])");
                Table(o, *product, kProductKeys, "product");
                continue;
            }
            if (std::string(where).empty() && key == "payload") {
                Payload(o, node);
                continue;
            }
            const TKey* found = nullptr;
            for (const TKey& k : keys)
                if (key == k.Name) found = &k;
            if (!found)
                Fail(node, "unknown key " + key + (std::string(where).empty() ? "" : " in [" + std::string(where) + "]"));
            Take(o, *found, node);
        }
    }

    // A text split as the option's value is, or a list of the words
    // themselves; run in the build file's folder, where its relative paths
    // point.
    void SignCommand(TOptions& o, const toml::node& node) const {
        std::vector<std::string> words;
        const auto* text = node.as_string();
        if (const auto* list = node.as_array()) {
            for (const auto& item : *list) {
                const auto* word = item.as_string();
                if (!word) Fail(item, "sign_command must be a text or a list of texts");
                words.push_back(word->get());
            }
        } else if (!text) {
            Fail(node, "sign_command must be a text or a list of texts");
        }
        try {
            // Only a text is split; a list's words are kept as they are, so a word with spaces
            // stays one argument. Both forms then pass the same check.
            if (text) words = SplitCommand(text->get());
            CheckSignCommand(words);
        } catch (const EUsage& e) {
            Fail(node, e.Message());
        }
        o.SignCommand = std::move(words);
        o.SignFolder = PathToUtf8(FFolder);
    }

    void Payload(TOptions& o, const toml::node& node) const {
        if (const auto* text = node.as_string()) {
            // Added to the paths in o, in the order of the list, and resolved here because payload
            // does not go through Take.
            o.Paths.push_back(Resolved(text->get()));
            return;
        }
        const auto* list = node.as_array();
        if (!list) Fail(node, "payload must be a path or a list of paths");
        for (const auto& item : *list) {
            const auto* text = item.as_string();
            if (!text) Fail(item, "payload must be a path or a list of paths");
            o.Paths.push_back(Resolved(text->get()));
        }
    }

private:
    std::string FFile;
    // A reference: the caller's list must outlive this object, as it does in ReadBuildFile.
    const std::vector<const TOption*>& FTaken;
    TActionTables FActions;
    fs::path FFolder;
};

}  // namespace

// Built from the arrays Table searches, so a key added there appears here too.
std::vector<std::string> BuildFileKeys(bool product) {
    std::vector<std::string> keys;
    if (product) {
        for (const TKey& k : kProductKeys) keys.push_back(k.Name);
        for (const std::string& k : TActionTables::ProductKeys()) keys.push_back(k);
    } else {
        for (const TKey& k : kTopKeys) keys.push_back(k.Name);
        keys.push_back("payload");
    }
    return keys;
}

TOptions ReadBuildFile(const std::string& file, const std::vector<const TOption*>& taken) {
    std::error_code ec;
    const fs::path path = Utf8ToPath(file);
    // Tested first to give a folder its own message. With ec, a path that cannot be examined gives
    // false instead of an exception, and so ends as "no such build file".
    if (fs::is_directory(path, ec)) throw EUsage(file + ": is a folder, not a build file");
    if (!fs::is_regular_file(path, ec)) throw EUsage(file + ": no such build file");
    toml::table table;
    try {
        table = toml::parse_file(PathToUtf8(path));
    } catch (const toml::parse_error& e) {
        throw EUsage(file + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
    }
    TOptions o;
    TBuildFile build(file, taken);
    build.Table(o, table, kTopKeys, "");
    // Only after Table has gone through the whole file, because these checks look at the collected
    // actions.
    build.Finish(o);
    return o;
}

}  // namespace ostrel::pack
