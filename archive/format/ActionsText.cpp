// The writing half of the actions' text (Actions.h), with the words read
// back from a build file: the packer's; the setup program and the
// uninstaller only read the text, and every function of an object that a
// program links stays in it.
#include <utility>

#include "archive/format/Actions.h"

namespace ostrel::format {

namespace {

// One record's lines as they are written.
class TWriter {
public:
    explicit TWriter(std::string& text) : FText(text) {}
    void Begin(const char* kind) { FText += std::string("[") + kind + "]\n"; }
    void Text(const char* key, const std::string& value) {
        if (!value.empty()) FText += std::string(key) + "=" + value + "\n";
    }
    void Flag(const char* key, bool value, bool byDefault) {
        if (value != byDefault) FText += std::string(key) + (value ? "=1\n" : "=0\n");
    }
    void Word(const char* key, const char* word) { FText += std::string(key) + "=" + word + "\n"; }

private:
    std::string& FText;
};

}  // namespace

std::string ActionsText(const TActions& a) {
    std::string text = std::string(kActionsFirstLine) + "\n";
    TWriter w(text);
    w.Flag("app_paths", a.AppPaths, false);
    w.Flag("run_at_login", a.RunAtLogin, false);
    for (const TComponent& c : a.Components) {
        w.Begin("component");
        w.Text("id", c.Id);
        w.Text("name", c.Name);
        w.Text("description", c.Description);
        w.Flag("default", c.Default, true);
        w.Flag("fixed", c.Fixed, false);
        for (const std::string& p : c.Payload) w.Text("payload", p);
    }
    for (const TRegistryValue& v : a.Registry) {
        w.Begin("registry");
        w.Word("root", RootWord(v.Root));
        w.Text("key", v.Key);
        w.Text("name", v.Name);
        w.Word("type", TypeWord(v.Type));
        w.Text("value", v.Value);
        w.Text("component", v.Component);
        w.Word("remove", RemoveWord(v.Remove));
    }
    for (const TFileType& t : a.FileTypes) {
        w.Begin("file_type");
        w.Text("extension", t.Extension);
        w.Text("prog_id", t.ProgId);
        w.Text("description", t.Description);
        w.Text("icon", t.Icon);
        w.Text("command", t.Command);
        w.Text("component", t.Component);
    }
    for (const TUrlProtocol& p : a.UrlProtocols) {
        w.Begin("url_protocol");
        w.Text("scheme", p.Scheme);
        w.Text("description", p.Description);
        w.Text("command", p.Command);
        w.Text("component", p.Component);
    }
    for (const TEnvironmentChange& e : a.Environment) {
        w.Begin("environment");
        w.Text("name", e.Name);
        w.Text("value", e.Value);
        w.Word("action", ActionWord(e.Action));
        w.Word("scope", ScopeWord(e.Scope));
        w.Text("component", e.Component);
    }
    for (const TShortcutAction& s : a.Shortcuts) {
        w.Begin("shortcut");
        w.Text("name", s.Name);
        w.Text("target", s.Target);
        w.Text("arguments", s.Arguments);
        w.Text("icon", s.Icon);
        w.Word("location", LocationWord(s.Location));
        w.Text("component", s.Component);
    }
    for (const TRunAction& r : a.Runs) {
        w.Begin("run");
        w.Word("when", WhenWord(r.When));
        w.Text("program", r.Program);
        w.Text("arguments", r.Arguments);
        w.Flag("hidden", r.Hidden, false);
        w.Flag("wait", r.Wait, true);
        w.Flag("allow_outside", r.AllowOutside, false);
        w.Text("component", r.Component);
    }
    return text;
}

namespace {

// A word read back through the names of an enumeration's count values.
template <typename E>
bool ParseEnum(const std::string& word, E& value, const char* (*name)(E), int count) {
    for (int i = 0; i < count; ++i)
        if (word == name(static_cast<E>(i))) {
            value = static_cast<E>(i);
            return true;
        }
    return false;
}

}  // namespace

bool ParseRoot(const std::string& word, TRegistryRoot& root) { return ParseEnum(word, root, RootWord, 3); }
bool ParseType(const std::string& word, TRegistryType& type) { return ParseEnum(word, type, TypeWord, 5); }
bool ParseRemove(const std::string& word, TRegistryRemove& remove) { return ParseEnum(word, remove, RemoveWord, 3); }
bool ParseAction(const std::string& word, TEnvironmentAction& action) {
    return ParseEnum(word, action, ActionWord, 3);
}
bool ParseScope(const std::string& word, TEnvironmentScope& scope) { return ParseEnum(word, scope, ScopeWord, 2); }
bool ParseLocation(const std::string& word, TShortcutLocation& location) {
    return ParseEnum(word, location, LocationWord, 3);
}
bool ParseWhen(const std::string& word, TRunWhen& when) { return ParseEnum(word, when, WhenWord, 3); }

}  // namespace ostrel::format
