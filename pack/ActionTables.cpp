// The build file's tables of actions (ActionTables.h), read record by
// record: each record's keys checked against the ones its kind takes, each
// value against what the setup program will make of it.
#include "pack/ActionTables.h"

#include <cctype>
#include <cstdint>
#include <initializer_list>

#include "archive/format/Metadata.h"
#include "pack/Inputs.h"
#include "pack/Options.h"

namespace ostrel::pack {

namespace {

using namespace format;

// The checks below report through this one function. It does not return, so the callers use a
// pointer or value right after testing it, without an else branch.
[[noreturn]] void FailAt(const std::string& where, const std::string& text) {
    throw EUsage(where + ": " + text);
}

// Gives the file and the line the node begins on, as in "app.toml:12". It is a plain text, so it
// can be stored with a record and used by a check that runs long after the node was read.
std::string WhereIn(const std::string& file, const toml::node& node) {
    return file + ":" + std::to_string(node.source().begin.line);
}

// Component ids are matched as the setup program matches /COMPONENTS=:
// ignoring the case of ASCII letters.
bool SameId(const std::string& a, const std::string& b) {
    // Equal lengths let the loop index both texts with one counter. The casts in it matter:
    // tolower is undefined for a negative char, which a byte above 127 can be.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Written out instead of isalnum, whose answer depends on the locale; a letter outside ASCII is
// refused on any build machine.
bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// How a text is taken: expanded at install time (a placeholder must be a
// known one), or as it stands (none may be there, since none would be
// replaced).
enum class TExpand { Expanded, Plain };

// The names in kPlaceholders have no braces; they are added here, so the message shows them as a
// build file would write them.
std::string KnownPlaceholders() {
    std::string list;
    for (const char* p : kPlaceholders) list += std::string(list.empty() ? "" : ", ") + "{" + p + "}";
    return list;
}

// One record of a table ([[registry]] and the like), read key by key. Every
// key of it must be one of the kind's; what a key holds is checked as it is
// taken.
class TRecord {
public:
    // Once this returns, FTable is set and the record holds none but the listed keys. The readers
    // can therefore ask for keys without checking for null, and a misspelt key stops the build
    // with the accepted ones listed instead of being passed over.
    TRecord(const std::string& file, const toml::node& node, const std::string& kind,
            std::initializer_list<const char*> keys)
        : FFile(file), FNode(node), FKind("[[" + kind + "]]") {
        const toml::table* table = node.as_table();
        if (!table) FailAt(WhereIn(file, node), kind + " must be an array of tables (" + FKind + ")");
        FTable = table;
        for (const auto& [name, value] : *table) {
            const std::string key(name.str());
            bool known = false;
            for (const char* k : keys) known = known || key == k;
            if (!known) {
                std::string takes;
                for (const char* k : keys) takes += std::string(takes.empty() ? "" : ", ") + k;
                Fail(value, "unknown key " + key + " in " + FKind + " (it takes " + takes + ")");
            }
        }
    }

    [[noreturn]] void Fail(const toml::node& node, const std::string& text) const {
        FailAt(WhereIn(FFile, node), text);
    }
    [[noreturn]] void FailRecord(const std::string& text) const { FailAt(Where(), text); }
    // Where the record begins, or where one of its keys is.
    std::string Where() const { return WhereIn(FFile, FNode); }
    // Falls back to the start of the record when the key is not given, so there is a place to
    // report in either case.
    std::string Where(const char* key) const {
        const toml::node* node = FTable->get(key);
        return node ? WhereIn(FFile, *node) : Where();
    }
    const toml::node* Node(const char* key) const { return FTable->get(key); }
    const std::string& Kind() const { return FKind; }
    const std::string& File() const { return FFile; }

    // A text; "" when it is not given and not required.
    std::string Text(const char* key, TExpand expand, bool required = false) const {
        // A missing optional key and one given as an empty text both come back as "". A reader
        // that has to tell them apart asks Node.
        const toml::node* node = FTable->get(key);
        if (!node) {
            if (required) FailRecord(FKind + " needs " + key);
            return std::string();
        }
        const auto* text = node->as_string();
        if (!text) Fail(*node, std::string(key) + " of " + FKind + " must be a text");
        const std::string value = text->get();
        // The readers depend on this: they look at the first character of a required text, such as
        // Id[0] or Key.front(), without testing for empty first.
        if (required && value.empty()) Fail(*node, std::string(key) + " of " + FKind + " is empty");
        CheckText(*node, key, value, expand);
        return value;
    }
    // Also called directly for items of a list, which have no key of their own to look up. The
    // general check of product values runs for both kinds of text, and the rule for braces follows
    // from expand.
    void CheckText(const toml::node& node, const std::string& key, const std::string& value, TExpand expand) const {
        if (const std::string problem = ProductValueProblem(value); !problem.empty())
            Fail(node, key + " of " + FKind + " " + problem);
        // An unknown placeholder is caught at build time, with the line it stands on. In a plain
        // text a single brace is enough to be refused, whether or not it closes.
        if (expand == TExpand::Expanded) {
            if (const std::string unknown = UnknownPlaceholder(value); !unknown.empty())
                Fail(node, "unknown placeholder " + unknown + " in " + key + " of " + FKind +
                               " (the placeholders: " + KnownPlaceholders() + ")");
        } else if (value.find_first_of("{}") != std::string::npos) {
            Fail(node, key + " of " + FKind + " is taken as it stands, so it cannot hold a placeholder: " + value);
        }
    }

    // Takes a real boolean only: the text "true" in quotes is refused, and a missing key gives
    // byDefault.
    bool Flag(const char* key, bool byDefault) const {
        const toml::node* node = FTable->get(key);
        if (!node) return byDefault;
        const auto* flag = node->as_boolean();
        if (!flag) Fail(*node, std::string(key) + " of " + FKind + " must be true or false");
        return flag->get();
    }

    // One of a key's words (format::ParseRoot and the like).
    template <typename E>
    E Word(const char* key, bool (*parse)(const std::string&, E&), E byDefault, const char* words,
           bool required = false) const {
        // A required key that is missing fails before byDefault could be returned, so for such a
        // key the default passed in has no effect. The message lists the words because parse only
        // says yes or no.
        const toml::node* node = FTable->get(key);
        if (!node && required) FailRecord(FKind + " needs " + key + " (" + words + ")");
        if (!node) return byDefault;
        const auto* text = node->as_string();
        if (!text) Fail(*node, std::string(key) + " of " + FKind + " must be a text (" + words + ")");
        // Parse writes its result here. The starting value does not stand in for an unknown word,
        // since a failed parse ends in Fail.
        E value = byDefault;
        if (!parse(text->get(), value))
            Fail(*node, "unknown " + std::string(key) + " " + text->get() + " in " + FKind + " (" + words + ")");
        return value;
    }

private:
    // References, not copies: the file name and the parsed node have to outlive the record. Table
    // makes its records inside the loop over the nodes, which keeps to this.
    const std::string& FFile;
    const toml::node& FNode;
    const toml::table* FTable = nullptr;
    std::string FKind;
};

// A payload path as stored below the root: "\" between folders ("/" is
// taken for it), no drive, no leading "\", no empty, "." or ".." part; a
// final "\" dropped.
std::string PayloadPath(const TRecord& r, const toml::node& node, const std::string& given) {
    // Plain, since the path is compared with what lies in the payload and no placeholder in it
    // would be replaced. For instance "docs/img/" becomes "docs\img".
    r.CheckText(node, "payload", given, TExpand::Plain);
    std::string path = given;
    for (char& c : path)
        if (c == '/') c = '\\';
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    // A lone "\" is left by the trimming above, which stops at one character, and is refused here
    // by its first character. The colon rules out "c:\docs" as well as "c:docs".
    bool bad = path.empty() || path.front() == '\\' || path.find(':') != std::string::npos;
    // Takes the path part by part. For "docs\img" the parts start at 0 and 5, then start becomes
    // 9, past the size of 8, and the loop ends. "docs\\img" has an empty part at 5 and
    // "docs\..\img" a ".." there; both are refused.
    for (size_t start = 0; !bad && start <= path.size();) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        bad = part.empty() || part == "." || part == "..";
        start = end + 1;
    }
    if (bad)
        r.Fail(node, "payload of " + r.Kind() + " names a path below the payload's root (\"docs\", " +
                         "\"docs\\\\manual.pdf\"): " + given);
    return path;
}

// A dword's or qword's value: decimal, or hexadecimal after "0x", as the
// setup program reads it; an integer of the file is taken as its decimal.
std::string NumberValue(const TRecord& r, const toml::node& node, TRegistryType type) {
    // The message is put together first because each way of failing below uses it, with the value
    // added where there is one to show.
    const bool dword = type == TRegistryType::rtDword;
    const uint64_t most = dword ? 0xFFFFFFFFull : ~0ull;
    const std::string what = std::string("value of ") + r.Kind() + " must be a number from 0 to " +
                             (dword ? "4294967295 (0xFFFFFFFF)" : "18446744073709551615 (0xFFFFFFFFFFFFFFFF)") +
                             " for type " + TypeWord(type) + " (decimal, or hexadecimal after 0x)";
    // An integer of the file is signed with 64 bits, so a qword above 9223372036854775807 has to
    // be given as a text.
    if (const auto* integer = node.as_integer()) {
        const int64_t v = integer->get();
        // The sign is tested before the cast: -1 as unsigned would be 18446744073709551615, which
        // is within the range of a qword.
        if (v < 0 || static_cast<uint64_t>(v) > most) r.Fail(node, what + ": " + std::to_string(v));
        return std::to_string(v);
    }
    const auto* text = node.as_string();
    if (!text) r.Fail(node, what);
    std::string value = text->get();
    // At least one character must follow the prefix. "0x" alone is read as decimal and fails at
    // the x.
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    // Only the prefix is made uniform: "0XfF" is returned as "0xfF", and leading zeros stay too.
    if (hex) value[1] = 'x';
    uint64_t n = 0;
    bool sound = !value.empty();
    for (size_t i = hex ? 2 : 0; sound && i < value.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(value[i])));
        // Anything that is no digit of the base gives -1, so signs, blanks and points are refused,
        // and so are a to f in a decimal number.
        const int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        const unsigned base = hex ? 16 : 10;
        // Tested before multiplying, so n cannot wrap around. For a dword with n at 429496729, a
        // next digit 5 passes, as (4294967295 - 5) / 10 is 429496729 and the result is exactly the
        // largest value; a 6 gives 429496728 and is refused.
        sound = d >= 0 && n <= (most - static_cast<unsigned>(d)) / base;
        n = n * base + static_cast<unsigned>(d < 0 ? 0 : d);
    }
    if (!sound) r.Fail(node, what + ": " + text->get());
    return value;
}

// Adds one entry to each of three lists, Components, ComponentWhere and PayloadWhere, so that one
// index means the same component in all of them. Finish looks up places that way.
void ReadComponent(const TRecord& r, TBuildActions& into) {
    format::TComponent c;
    c.Id = r.Text("id", TExpand::Plain, true);
    // The first character has a narrower rule than the rest: "docs-1" passes, "-docs" and ".docs"
    // do not.
    const bool idSound = (IsAsciiAlnum(c.Id[0]) || c.Id[0] == '_') &&
                         c.Id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
                             std::string::npos;
    if (!idSound)
        r.Fail(*r.Node("id"),
               "id of [[component]] must be letters, digits, '_', '-' and '.', beginning with a "
               "letter, a digit or '_' (/COMPONENTS= names it): " +
                   c.Id);
    c.Name = r.Text("name", TExpand::Plain, true);
    c.Description = r.Text("description", TExpand::Plain);
    c.Default = r.Flag("default", true);
    c.Fixed = r.Flag("fixed", false);
    std::vector<std::string> where;
    // Without the key the component has an empty list of paths. A single text is treated like a
    // list of one.
    if (const toml::node* payload = r.Node("payload")) {
        // Each path and its place are added together, so c.Payload and where have the same length
        // and order.
        auto add = [&](const toml::node& item) {
            const auto* text = item.as_string();
            if (!text) r.Fail(item, "payload of [[component]] must be a path or a list of paths");
            c.Payload.push_back(PayloadPath(r, item, text->get()));
            where.push_back(WhereIn(r.File(), item));
        };
        // A value that is neither a list nor a text goes to add as well, which refuses it.
        if (const auto* list = payload->as_array())
            for (const auto& item : *list) add(item);
        else
            add(*payload);
    }
    into.Actions.Components.push_back(std::move(c));
    into.ComponentWhere.push_back(r.Where());
    into.PayloadWhere.push_back(std::move(where));
}

// The type is read before the value because it decides how the value is taken: as a number, as a
// list or text of strings, or as one text.
void ReadRegistry(const TRecord& r, TBuildActions& into) {
    TRegistryValue v;
    v.Root = r.Word("root", ParseRoot, TRegistryRoot::rrCurrentUser, "HKCU, HKLM or HKCR", true);
    v.Key = r.Text("key", TExpand::Expanded, true);
    // "Software\App" passes; "\Software", "Software\" and "Software\\App" with its doubled
    // separator do not. The key is required, so front and back have a character to look at.
    if (v.Key.front() == '\\' || v.Key.back() == '\\' || v.Key.find("\\\\") != std::string::npos)
        r.Fail(*r.Node("key"),
               "key of [[registry]] is a key below the root, its parts between single \"\\\": " + v.Key);
    v.Name = r.Text("name", TExpand::Expanded);
    v.Type = r.Word("type", ParseType, TRegistryType::rtString, "string, expand, dword, qword or multi");
    // A list is accepted for the type multi alone. For string or expand it reaches the last
    // branch, where Text refuses it as not a text.
    if (const toml::node* value = r.Node("value")) {
        if (v.Type == TRegistryType::rtDword || v.Type == TRegistryType::rtQword) {
            v.Value = NumberValue(r, *value, v.Type);
        } else if (const auto* list = value->as_array(); list && v.Type == TRegistryType::rtMulti) {
            // The strings of a multi value travel joined with "|".
            for (const auto& item : *list) {
                const auto* text = item.as_string();
                if (!text) r.Fail(item, "value of [[registry]] must be a text or a list of texts for type multi");
                // A "|" inside a string would later look like a border between two. Since no
                // string is empty, an empty v.Value below means that this is the first, and ["a",
                // "b"] becomes "a|b" without a leading bar.
                if (text->get().empty() || text->get().find('|') != std::string::npos)
                    r.Fail(item, "a string of a multi value is neither empty nor holds a \"|\": " + text->get());
                r.CheckText(item, "value", text->get(), TExpand::Expanded);
                v.Value += (v.Value.empty() ? "" : "|") + text->get();
            }
        } else {
            v.Value = r.Text("value", TExpand::Expanded);
            if (v.Type == TRegistryType::rtMulti && !v.Value.empty()) {
                // With a bar added at both ends, one search finds an empty string anywhere: "a|"
                // becomes "|a||", "|a" becomes "||a|", and "a||b" has the pair already. A wholly
                // empty value is let through as a multi value without strings.
                const std::string all = "|" + v.Value + "|";
                if (all.find("||") != std::string::npos)
                    r.Fail(*value, "a string of a multi value cannot be empty (\"|\" separates them): " + v.Value);
            }
        }
    } else if (v.Type == TRegistryType::rtDword || v.Type == TRegistryType::rtQword) {
        // The other types may go without a value and then keep the empty text; a number has no
        // such empty form.
        r.FailRecord("[[registry]] needs value (a number) for type " + std::string(TypeWord(v.Type)));
    }
    v.Component = r.Text("component", TExpand::Plain);
    // Unless told otherwise, removal is set to the value alone and not its key.
    v.Remove = r.Word("remove", ParseRemove, TRegistryRemove::rmValue, "value, key or keep");
    into.Actions.Registry.push_back(std::move(v));
}

void ReadFileType(const TRecord& r, TBuildActions& into) {
    TFileType t;
    t.Extension = r.Text("extension", TExpand::Plain, true);
    // The search starts at 1 to step over the leading dot, so a second dot is found: ".qpd"
    // passes, ".tar.gz" does not. A lone "." is too short.
    if (t.Extension.size() < 2 || t.Extension[0] != '.' ||
        t.Extension.find_first_of(" .\\/:*?\"<>|", 1) != std::string::npos)
        r.Fail(*r.Node("extension"),
               "extension of [[file_type]] is a dot and a name without blanks, dots or "
               "\\ / : * ? \" < > | (\".qpd\"): " +
                   t.Extension);
    t.ProgId = r.Text("prog_id", TExpand::Plain, true);
    // The prog_id is required and so has a first character. That one must be a letter or digit,
    // while dots, "_" and "-" may follow.
    if (!IsAsciiAlnum(t.ProgId[0]) ||
        t.ProgId.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
            std::string::npos)
        r.Fail(*r.Node("prog_id"),
               "prog_id of [[file_type]] is letters, digits, '.', '_' and '-', beginning "
               "with a letter or a digit (\"Quillpad.Document\"): " +
                   t.ProgId);
    t.Description = r.Text("description", TExpand::Expanded);
    t.Icon = r.Text("icon", TExpand::Expanded);
    t.Command = r.Text("command", TExpand::Expanded, true);
    t.Component = r.Text("component", TExpand::Plain);
    into.Actions.FileTypes.push_back(std::move(t));
}

void ReadUrlProtocol(const TRecord& r, TBuildActions& into) {
    TUrlProtocol p;
    p.Scheme = r.Text("scheme", TExpand::Plain, true);
    // isalpha alone might accept a letter of the locale, but the search that follows covers the
    // first character too and allows ASCII only.
    const bool sound = std::isalpha(static_cast<unsigned char>(p.Scheme[0])) &&
                       p.Scheme.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == std::string::npos;
    if (!sound)
        r.Fail(*r.Node("scheme"),
               "scheme of [[url_protocol]] is a letter, then letters, digits, '+', '-' and "
               "'.', without the colon (\"quill\"): " +
                   p.Scheme);
    p.Description = r.Text("description", TExpand::Expanded);
    p.Command = r.Text("command", TExpand::Expanded, true);
    p.Component = r.Text("component", TExpand::Plain);
    into.Actions.UrlProtocols.push_back(std::move(p));
}

void ReadEnvironment(const TRecord& r, TBuildActions& into) {
    TEnvironmentChange e;
    e.Name = r.Text("name", TExpand::Plain, true);
    // In an environment block "=" separates the name from the value, so a name cannot hold one.
    if (e.Name.find('=') != std::string::npos)
        r.Fail(*r.Node("name"), "name of [[environment]] is a variable's name, without \"=\": " + e.Name);
    e.Value = r.Text("value", TExpand::Expanded, true);
    // Read before the check below, whose rule depends on it: "C:\a;C:\b" is accepted with set and
    // refused with append or prepend.
    e.Action = r.Word("action", ParseAction, TEnvironmentAction::eaAppend, "append, prepend or set");
    // Appended or prepended, the value is one entry of the list, added once
    // and taken out again exactly.
    if (e.Action != TEnvironmentAction::eaSet && e.Value.find(';') != std::string::npos)
        r.Fail(*r.Node("value"),
               "value of [[environment]] is one entry of the list when it is appended or "
               "prepended, without \";\" (give each entry a record of its own): " +
                   e.Value);
    e.Scope = r.Word("scope", ParseScope, TEnvironmentScope::esUser, "user or machine");
    e.Component = r.Text("component", TExpand::Plain);
    into.Actions.Environment.push_back(std::move(e));
}

void ReadShortcut(const TRecord& r, TBuildActions& into) {
    TShortcutAction s;
    s.Name = r.Text("name", TExpand::Plain, true);
    // The name is tested as a file name because the shortcut is saved under it. NameProblem gives
    // the reason as a text, empty when there is none.
    if (const std::string problem = NameProblem(s.Name); !problem.empty())
        r.Fail(*r.Node("name"), "name of [[shortcut]] names the shortcut's file: " + problem + ": " + s.Name);
    s.Target = r.Text("target", TExpand::Expanded, true);
    s.Arguments = r.Text("arguments", TExpand::Expanded);
    s.Icon = r.Text("icon", TExpand::Expanded);
    // Without a location the shortcut goes into the program group.
    s.Location = r.Word("location", ParseLocation, TShortcutLocation::slGroup, "group, desktop or startup");
    s.Component = r.Text("component", TExpand::Plain);
    into.Actions.Shortcuts.push_back(std::move(s));
}

// A program of the product's own: a path below {app} with no ".." part.
bool InsideApp(const std::string& program) {
    // The comparison is exact, so the path has to begin with "{app}\" in lower case, and something
    // must follow it.
    const std::string app = "{app}\\";
    if (program.compare(0, app.size(), app) != 0 || program.size() == app.size()) return false;
    // Separators at both ends let one search meet a part at the start, in the middle or at the
    // end: "{app}\..\x.exe" becomes "\..\x.exe\" and is refused, while "{app}\bin\x.exe" becomes
    // "\bin\x.exe\" and passes. Doubled separators are refused too.
    const std::string rest = "\\" + program.substr(app.size()) + "\\";
    return rest.find("\\..\\") == std::string::npos && rest.find("\\\\") == std::string::npos;
}

// The caller owns finish and passes the same flag for each record, which is how a second program
// for the finish page is noticed.
void ReadRun(const TRecord& r, TBuildActions& into, bool& finish) {
    TRunAction run;
    run.When = r.Word("when", ParseWhen, TRunWhen::rwInstall, "install, remove or finish");
    run.Program = r.Text("program", TExpand::Expanded, true);
    // Program and arguments are kept as separate fields, so the path needs no quotes to mark where
    // it ends, even with blanks in it.
    if (run.Program.find('"') != std::string::npos)
        r.Fail(*r.Node("program"),
               "program of [[run]] is the program's path, without quotes (its arguments go in "
               "arguments): " +
                   run.Program);
    run.Arguments = r.Text("arguments", TExpand::Expanded);
    run.Hidden = r.Flag("hidden", false);
    run.Wait = r.Flag("wait", true);
    run.AllowOutside = r.Flag("allow_outside", false);
    // Needs allow_outside to have been read. A program elsewhere, "{app}" without a path among
    // them, is taken only when the build file says so outright.
    if (!run.AllowOutside && !InsideApp(run.Program))
        r.Fail(*r.Node("program"), "program of [[run]] is not inside the install folder ({app}\\...): " + run.Program +
                                       " (allow_outside = true lets it be elsewhere)");
    if (run.When == TRunWhen::rwFinish) {
        if (finish) r.FailRecord("a second [[run]] with when = \"finish\": the setup offers one program to start");
        finish = true;
    }
    run.Component = r.Text("component", TExpand::Plain);
    into.Actions.Runs.push_back(std::move(run));
}

}  // namespace

// The names here have to match the branches of Table. One added here alone would be checked
// against the keys of run there and then stored by no reader.
bool TActionTables::IsTable(const std::string& key) {
    for (const char* k : {"component", "registry", "file_type", "url_protocol", "environment", "shortcut", "run"})
        if (key == k) return true;
    return false;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// IsProductKey searches this same list, which keeps the two in agreement.
const std::vector<std::string>& TActionTables::ProductKeys() {
    static const std::vector<std::string> kKeys = {"license_file", "info_file", "app_paths", "run_at_login"};
    return kKeys;
}

bool TActionTables::IsProductKey(const std::string& key) {
    for (const std::string& k : ProductKeys())
        if (key == k) return true;
    return false;
}

void TActionTables::Fail(const toml::node& node, const std::string& text) const {
    FailAt(Where(node), text);
}

// Adds the file name this object holds, so that a caller needs nothing but the node to name a
// place.
std::string TActionTables::Where(const toml::node& node) const {
    return WhereIn(FFile, node);
}

void TActionTables::Table(TBuildActions& into, const std::string& key, const toml::node& node) {
    const auto* records = node.as_array();
    // The empty list is tested apart: it has no tables in it, yet it is accepted and adds nothing.
    if (!records || (!records->empty() && !records->is_array_of_tables()))
        Fail(node, key + " must be an array of tables ([[" + key + "]])");
    for (const auto& record : *records) {
        // Handled first and left by continue, because a component defines an id and does not refer
        // to one: its record takes no key "component" and adds nothing to FComponentRefs.
        if (key == "component") {
            ReadComponent(TRecord(FFile, record, key, {"id", "name", "description", "payload", "default", "fixed"}),
                          into);
            continue;
        }
        // The last branch, run, has no test of its own, so the key must be one that IsTable
        // accepts. Making the record already checks its keys; just one of the readers below then
        // matches.
        const TRecord r =
            key == "registry"
                ? TRecord(FFile, record, key, {"root", "key", "name", "type", "value", "component", "remove"})
            : key == "file_type"
                ? TRecord(FFile, record, key, {"extension", "prog_id", "description", "icon", "command", "component"})
            : key == "url_protocol" ? TRecord(FFile, record, key, {"scheme", "description", "command", "component"})
            : key == "environment"  ? TRecord(FFile, record, key, {"name", "value", "action", "scope", "component"})
            : key == "shortcut"
                ? TRecord(FFile, record, key, {"name", "target", "arguments", "icon", "location", "component"})
                : TRecord(FFile, record, key,
                          {"when", "program", "arguments", "hidden", "wait", "component", "allow_outside"});
        if (key == "registry") ReadRegistry(r, into);
        if (key == "file_type") ReadFileType(r, into);
        if (key == "url_protocol") ReadUrlProtocol(r, into);
        if (key == "environment") ReadEnvironment(r, into);
        if (key == "shortcut") ReadShortcut(r, into);
        if (key == "run") ReadRun(r, into, FFinish);
        // The reference is only noted with its place, since the [[component]] it names may stand
        // further down in the file. An empty text counts as given too, and Finish refuses it
        // because no id is empty.
        if (r.Node("component")) FComponentRefs.emplace_back(r.Text("component", TExpand::Plain), r.Where("component"));
    }
}

// Any key but the three tested by name is taken as info_file, so the caller should ask
// IsProductKey first.
void TActionTables::ProductKey(TBuildActions& into, const std::string& key, const toml::node& node) {
    if (key == "app_paths" || key == "run_at_login") {
        const auto* flag = node.as_boolean();
        if (!flag) Fail(node, key + " must be true or false");
        (key == "app_paths" ? into.Actions.AppPaths : into.Actions.RunAtLogin) = flag->get();
        return;
    }
    // The file is not opened here. Its resolved path and the place that names it are kept, with
    // the third text left empty.
    const auto* text = node.as_string();
    if (!text || text->get().empty()) Fail(node, key + " names a text file of the build machine (UTF-8)");
    (key == "license_file" ? into.License : into.Info) = TPageFile{FResolved(text->get()), Where(node), std::string()};
}

// Has to run after the last table has been read, for only then are all ids known. It changes
// nothing and stops at the first problem.
void TActionTables::Finish(const TBuildActions& actions) const {
    const auto& components = actions.Actions.Components;
    // Each id is compared with those before it, so the later record is the one reported, with the
    // place of the earlier. "Docs" and "docs" count as the same id.
    for (size_t i = 0; i < components.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameId(components[i].Id, components[j].Id))
                FailAt(actions.ComponentWhere[i], "component id " + components[i].Id + " is given twice (first at " +
                                                      actions.ComponentWhere[j] + ")");
    // Uses the same comparison as the duplicates, so a record may write "DOCS" for the id "docs".
    // A failure names the line of the reference.
    for (const auto& [component, where] : FComponentRefs) {
        bool known = false;
        for (const format::TComponent& c : components) known = known || SameId(c.Id, component);
        if (!known) FailAt(where, "component " + component + " is named, but no [[component]] has that id");
    }
}

}  // namespace ostrel::pack
