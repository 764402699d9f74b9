// The actions' text (Actions.h) read back record by record, and the
// placeholders their values hold; ActionsText.cpp writes it.
#include "archive/format/Actions.h"

#include <utility>

#include "archive/format/Metadata.h"

namespace ostrel::format {

namespace {

const char* const kRootWords[] = {"HKCU", "HKLM", "HKCR"};
const char* const kTypeWords[] = {"string", "expand", "dword", "qword", "multi"};
const char* const kRemoveWords[] = {"value", "key", "keep"};
const char* const kActionWords[] = {"append", "prepend", "set"};
const char* const kScopeWords[] = {"user", "machine"};
const char* const kLocationWords[] = {"group", "desktop", "startup"};
const char* const kWhenWords[] = {"install", "remove", "finish"};

// The index of word among count words; -1 when it is none of them.
int WordIndex(const char* const* words, size_t count, const std::string& word) {
    for (size_t i = 0; i < count; ++i)
        if (word == words[i]) return static_cast<int>(i);
    return -1;
}


// One record's keys as they were read, taken one by one.
class TRecord {
public:
    std::vector<std::pair<std::string, std::string>> Keys;
    std::string Error;

    // A key given twice is damage; one not given is empty.
    std::string Text(const char* key) {
        std::string value;
        bool seen = false;
        for (const auto& [k, v] : Keys)
            if (k == key) {
                if (seen) Fail(std::string(key) + " is given twice");
                value = v;
                seen = true;
            }
        return value;
    }
    bool Flag(const char* key, bool byDefault) {
        const std::string value = Text(key);
        if (value.empty()) return byDefault;
        if (value != "0" && value != "1") Fail(std::string(key) + " is neither 0 nor 1");
        return value == "1";
    }
    template <typename E, size_t N>
    E Word(const char* key, const char* const (&words)[N], E byDefault) {
        return static_cast<E>(Index(key, words, N, static_cast<int>(byDefault)));
    }
    int Index(const char* key, const char* const* words, size_t count, int byDefault) {
        const std::string value = Text(key);
        if (value.empty()) return byDefault;
        const int index = WordIndex(words, count, value);
        if (index < 0) Fail(std::string(key) + " is not a word it takes");
        return index < 0 ? byDefault : index;
    }
    std::vector<std::string> List(const char* key) const {
        std::vector<std::string> values;
        for (const auto& [k, v] : Keys)
            if (k == key) values.push_back(v);
        return values;
    }

private:
    void Fail(const std::string& why) {
        if (Error.empty()) Error = why;
    }
};

bool ReadRecord(const std::string& kind, TRecord& r, TActions& a) {
    if (kind == "component") {
        TComponent c;
        c.Id = r.Text("id");
        c.Name = r.Text("name");
        c.Description = r.Text("description");
        c.Default = r.Flag("default", true);
        c.Fixed = r.Flag("fixed", false);
        c.Payload = r.List("payload");
        a.Components.push_back(std::move(c));
    } else if (kind == "registry") {
        TRegistryValue v;
        v.Root = r.Word("root", kRootWords, TRegistryRoot::rrCurrentUser);
        v.Key = r.Text("key");
        v.Name = r.Text("name");
        v.Type = r.Word("type", kTypeWords, TRegistryType::rtString);
        v.Value = r.Text("value");
        v.Component = r.Text("component");
        v.Remove = r.Word("remove", kRemoveWords, TRegistryRemove::rmValue);
        a.Registry.push_back(std::move(v));
    } else if (kind == "file_type") {
        TFileType t;
        t.Extension = r.Text("extension");
        t.ProgId = r.Text("prog_id");
        t.Description = r.Text("description");
        t.Icon = r.Text("icon");
        t.Command = r.Text("command");
        t.Component = r.Text("component");
        a.FileTypes.push_back(std::move(t));
    } else if (kind == "url_protocol") {
        TUrlProtocol p;
        p.Scheme = r.Text("scheme");
        p.Description = r.Text("description");
        p.Command = r.Text("command");
        p.Component = r.Text("component");
        a.UrlProtocols.push_back(std::move(p));
    } else if (kind == "environment") {
        TEnvironmentChange e;
        e.Name = r.Text("name");
        e.Value = r.Text("value");
        e.Action = r.Word("action", kActionWords, TEnvironmentAction::eaAppend);
        e.Scope = r.Word("scope", kScopeWords, TEnvironmentScope::esUser);
        e.Component = r.Text("component");
        a.Environment.push_back(std::move(e));
    } else if (kind == "shortcut") {
        TShortcutAction s;
        s.Name = r.Text("name");
        s.Target = r.Text("target");
        s.Arguments = r.Text("arguments");
        s.Icon = r.Text("icon");
        s.Location = r.Word("location", kLocationWords, TShortcutLocation::slGroup);
        s.Component = r.Text("component");
        a.Shortcuts.push_back(std::move(s));
    } else if (kind == "run") {
        TRunAction run;
        run.When = r.Word("when", kWhenWords, TRunWhen::rwInstall);
        run.Program = r.Text("program");
        run.Arguments = r.Text("arguments");
        run.Hidden = r.Flag("hidden", false);
        run.Wait = r.Flag("wait", true);
        run.AllowOutside = r.Flag("allow_outside", false);
        run.Component = r.Text("component");
        a.Runs.push_back(std::move(run));
    } else if (kind.empty()) {
        a.AppPaths = r.Flag("app_paths", false);
        a.RunAtLogin = r.Flag("run_at_login", false);
    } else {
        r.Error = "a record of a kind this setup program does not know ([" + kind + "])";
    }
    return r.Error.empty();
}

}  // namespace

const char* RootWord(TRegistryRoot root) { return kRootWords[static_cast<int>(root)]; }
const char* TypeWord(TRegistryType type) { return kTypeWords[static_cast<int>(type)]; }
const char* RemoveWord(TRegistryRemove remove) { return kRemoveWords[static_cast<int>(remove)]; }
const char* ActionWord(TEnvironmentAction action) { return kActionWords[static_cast<int>(action)]; }
const char* ScopeWord(TEnvironmentScope scope) { return kScopeWords[static_cast<int>(scope)]; }
const char* LocationWord(TShortcutLocation location) { return kLocationWords[static_cast<int>(location)]; }
const char* WhenWord(TRunWhen when) { return kWhenWords[static_cast<int>(when)]; }
std::string UnknownPlaceholder(const std::string& text) {
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        const size_t end = text.find('}', at);
        if (end == std::string::npos) return text.substr(at);
        const std::string name = text.substr(at + 1, end - at - 1);
        bool known = false;
        for (const char* p : kPlaceholders) known = known || name == p;
        if (!known) return text.substr(at, end - at + 1);
    }
    return std::string();
}

std::string ExpandPlaceholders(const std::string& text, const TPlaceholderValues& values) {
    std::string out;
    size_t at = 0;
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', at)) {
        out += text.substr(at, open - at);
        const size_t end = text.find('}', open);
        size_t i = 0;
        if (end != std::string::npos)
            for (; i < 8; ++i)
                if (text.compare(open + 1, end - open - 1, kPlaceholders[i]) == 0) break;
        if (end == std::string::npos || i == 8) {
            out += '{';
            at = open + 1;
            continue;
        }
        out += values.Values[i];
        at = end + 1;
    }
    return out + text.substr(at);
}

bool ParseActions(const std::string& text, TActions& actions, std::string& error) {
    actions = TActions();
    const std::string first = std::string(kActionsFirstLine) + "\n";
    if (text.compare(0, first.size(), first) != 0) {
        error = text.compare(0, 15, "ostrel actions ") == 0 ? "its actions are of a later version"
                                                            : "its actions do not begin as actions do";
        return false;
    }
    std::string kind;
    TRecord record;
    bool top = true;  // the keys before the first record
    size_t at = first.size();
    auto close = [&]() {
        if (!record.Error.empty() || !ReadRecord(top ? std::string() : kind, record, actions)) {
            error = "in its actions, " + record.Error;
            return false;
        }
        record = TRecord();
        return true;
    };
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            error = "the last line of its actions has no end";
            return false;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            if (!close()) return false;
            kind = line.substr(1, line.size() - 2);
            top = false;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !ProductValueProblem(line).empty()) {
            error = "a line of its actions is not \"key=value\" text";
            return false;
        }
        record.Keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return close();
}

bool ComponentHolds(const TComponent& component, const std::string& path) {
    for (const std::string& p : component.Payload) {
        if (p.empty()) continue;
        std::string folder = p;
        if (folder.back() != '\\') folder += '\\';
        if (path.size() == p.size() && path.compare(0, p.size(), p) == 0) return true;
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) return true;
    }
    return false;
}

}  // namespace ostrel::format
