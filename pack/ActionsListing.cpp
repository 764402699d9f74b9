// The setup's own entries as list shows them (ActionsListing.h). Each
// record is described once, as its keys and values; the JSON gives them
// all, the text a line per record that names what the setup does.
#include "pack/ActionsListing.h"

#include <string>
#include <utility>
#include <vector>

#include "pack/Text.h"

namespace ostrel::pack {

namespace {

using namespace format;

// One value of a record: a text, a flag, or a list of texts.
struct TValue {
    enum { vText, vFlag, vList } Kind = vText;
    std::string Text;
    bool Flag = false;
    std::vector<std::string> List;
    TValue(std::string text) : Text(std::move(text)) {}  // NOLINT: a record's values read as texts
    TValue(const char* text) : Text(text) {}             // NOLINT
    TValue(bool flag) : Kind(vFlag), Flag(flag) {}       // NOLINT
    TValue(std::vector<std::string> list) : Kind(vList), List(std::move(list)) {}  // NOLINT
    std::string Json() const {
        if (Kind == vFlag) return Flag ? "true" : "false";
        if (Kind == vText) return JsonString(Text);
        std::string out = "[";
        for (size_t i = 0; i < List.size(); ++i) out += (i ? ", " : "") + JsonString(List[i]);
        return out + "]";
    }
};
using TFields = std::vector<std::pair<const char*, TValue>>;

// A multi value's strings, as the build file may list them.
std::vector<std::string> MultiStrings(const std::string& value) {
    std::vector<std::string> strings;
    if (value.empty()) return strings;
    for (size_t at = 0;;) {
        const size_t bar = value.find('|', at);
        strings.push_back(value.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) return strings;
        at = bar + 1;
    }
}

TFields Fields(const format::TComponent& c) {
    return {{"id", c.Id},           {"name", c.Name},   {"description", c.Description},
            {"default", c.Default}, {"fixed", c.Fixed}, {"payload", c.Payload}};
}
TFields Fields(const TRegistryValue& v) {
    return {{"root", RootWord(v.Root)},
            {"key", v.Key},
            {"name", v.Name},
            {"type", TypeWord(v.Type)},
            {"value", v.Type == TRegistryType::rtMulti ? TValue(MultiStrings(v.Value)) : TValue(v.Value)},
            {"component", v.Component},
            {"remove", RemoveWord(v.Remove)}};
}
TFields Fields(const TFileType& t) {
    return {{"extension", t.Extension}, {"prog_id", t.ProgId},  {"description", t.Description},
            {"icon", t.Icon},           {"command", t.Command}, {"component", t.Component}};
}
TFields Fields(const TUrlProtocol& p) {
    return {{"scheme", p.Scheme}, {"description", p.Description}, {"command", p.Command}, {"component", p.Component}};
}
TFields Fields(const TEnvironmentChange& e) {
    return {{"name", e.Name},
            {"value", e.Value},
            {"action", ActionWord(e.Action)},
            {"scope", ScopeWord(e.Scope)},
            {"component", e.Component}};
}
TFields Fields(const TShortcutAction& s) {
    return {{"name", s.Name},
            {"target", s.Target},
            {"arguments", s.Arguments},
            {"icon", s.Icon},
            {"location", LocationWord(s.Location)},
            {"component", s.Component}};
}
TFields Fields(const TRunAction& r) {
    return {{"when", WhenWord(r.When)}, {"program", r.Program}, {"arguments", r.Arguments},
            {"hidden", r.Hidden},       {"wait", r.Wait},       {"allow_outside", r.AllowOutside},
            {"component", r.Component}};
}

template <typename T>
void JsonRecords(std::ostream& out, const char* kind, const std::vector<T>& records) {
    out << ", \"" << kind << "\": [";
    for (size_t i = 0; i < records.size(); ++i) {
        out << (i ? ", " : "") << "{";
        const char* comma = "";
        for (const auto& [key, value] : Fields(records[i])) {
            out << comma << "\"" << key << "\": " << value.Json();
            comma = ", ";
        }
        out << "}";
    }
    out << "]";
}

// The text of a record's line: what it is, then in brackets the keys that
// say more, those that are given.
std::string Line(const std::string& head, const std::vector<std::string>& more) {
    std::string line = "  " + Printable(head);
    std::string extra;
    for (const std::string& m : more)
        if (!m.empty()) extra += (extra.empty() ? "" : "; ") + m;
    return line + (extra.empty() ? "" : " (" + Printable(extra) + ")") + "\n";
}
std::string Given(const char* key, const std::string& value) {
    return value.empty() ? std::string() : std::string(key) + " " + value;
}

template <typename T, typename F>
void Section(std::ostream& out, const char* title, const std::vector<T>& records, F line) {
    if (records.empty()) return;
    out << title << ":\n";
    for (const T& r : records) out << line(r);
}

}  // namespace

void ListSetupEntries(std::ostream& out, const TSetupEntries& setup) {
    const TActions& a = setup.Actions;
    Section(out, "Components", a.Components, [](const format::TComponent& c) {
        std::string payload;
        for (const std::string& p : c.Payload) payload += (payload.empty() ? "" : ", ") + p;
        return Line(c.Id + ": " + c.Name + (c.Description.empty() ? "" : " - " + c.Description),
                    {c.Fixed     ? "always installed"
                     : c.Default ? "chosen at start"
                                 : "not chosen at start",
                     Given("payload", payload)});
    });
    Section(out, "Registry values", a.Registry, [](const TRegistryValue& v) {
        return Line(std::string(RootWord(v.Root)) + "\\" + v.Key + ": " + (v.Name.empty() ? "(default)" : v.Name) +
                        " = " + v.Value,
                    {TypeWord(v.Type), std::string("remove ") + RemoveWord(v.Remove), Given("component", v.Component)});
    });
    Section(out, "File types", a.FileTypes, [](const TFileType& t) {
        return Line(t.Extension + ": " + t.ProgId + ", command " + t.Command,
                    {Given("description", t.Description), Given("icon", t.Icon), Given("component", t.Component)});
    });
    Section(out, "URL protocols", a.UrlProtocols, [](const TUrlProtocol& p) {
        return Line(p.Scheme + ": command " + p.Command,
                    {Given("description", p.Description), Given("component", p.Component)});
    });
    Section(out, "Environment", a.Environment, [](const TEnvironmentChange& e) {
        return Line(e.Name + ": " + ActionWord(e.Action) + " " + e.Value,
                    {ScopeWord(e.Scope), Given("component", e.Component)});
    });
    Section(out, "Shortcuts", a.Shortcuts, [](const TShortcutAction& s) {
        return Line(s.Name + ": " + s.Target + (s.Arguments.empty() ? "" : " " + s.Arguments),
                    {LocationWord(s.Location), Given("icon", s.Icon), Given("component", s.Component)});
    });
    Section(out, "Programs run", a.Runs, [](const TRunAction& r) {
        return Line(std::string(WhenWord(r.When)) + ": " + r.Program + (r.Arguments.empty() ? "" : " " + r.Arguments),
                    // The program of the last page is started, as the user who runs setup, and left.
                    {r.Hidden ? "hidden" : "",
                     r.When == TRunWhen::rwFinish ? ""
                     : r.Wait                     ? "waited for"
                                                  : "not waited for",
                     r.AllowOutside ? "outside the install folder allowed" : "", Given("component", r.Component)});
    });
    if (a.AppPaths) out << "App Paths: the program's key\n";
    if (a.RunAtLogin) out << "Run at login: the program\n";
    if (setup.License) out << "Licence page: " << Count(static_cast<int64_t>(setup.License->size()), "byte") << "\n";
    if (setup.Info) out << "Information page: " << Count(static_cast<int64_t>(setup.Info->size()), "byte") << "\n";
    if (!setup.Languages.empty()) {
        out << "Languages:";
        for (const auto& language : setup.Languages) out << " " << language.first;
        out << "\n";
    }
}

void ListSetupEntriesJson(std::ostream& out, const TSetupEntries& setup) {
    if (setup.HasActions) {
        const TActions& a = setup.Actions;
        out << ", \"actions\": {\"app_paths\": " << (a.AppPaths ? "true" : "false")
            << ", \"run_at_login\": " << (a.RunAtLogin ? "true" : "false");
        JsonRecords(out, "component", a.Components);
        JsonRecords(out, "registry", a.Registry);
        JsonRecords(out, "file_type", a.FileTypes);
        JsonRecords(out, "url_protocol", a.UrlProtocols);
        JsonRecords(out, "environment", a.Environment);
        JsonRecords(out, "shortcut", a.Shortcuts);
        JsonRecords(out, "run", a.Runs);
        out << "}";
    }
    if (setup.License) out << ", \"license\": {\"size\": " << setup.License->size() << "}";
    if (setup.Info) out << ", \"info\": {\"size\": " << setup.Info->size() << "}";
    if (!setup.Languages.empty()) {
        out << ", \"languages\": [";
        for (size_t i = 0; i < setup.Languages.size(); ++i) out << (i ? ", \"" : "\"") << setup.Languages[i].first << "\"";
        out << "]";
    }
}

}  // namespace ostrel::pack
