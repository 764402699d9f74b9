#include "run/ActionPlan.h"

#include <cctype>

#include "platform/SysUtils.h"

namespace ostrel {

namespace {

using namespace format;

const char* const kClasses = "Software\\Classes\\";
const char* const kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char* const kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool SameId(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// "C:\Q\Q.exe,2" as the file and the icon's index; a text without a number
// after its last comma is a file alone.
void SplitIcon(const std::string& text, std::string& file, int& index) {
    file = text;
    index = 0;
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos || comma + 1 == text.size()) return;
    size_t i = comma + 1;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    if (i == text.size()) return;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || value > 100000) return;
        value = value * 10 + (text[i] - '0');
    }
    file = text.substr(0, comma);
    index = negative ? -value : value;
}

struct TPlanner {
    const TActions& Actions;
    const std::vector<bool>& Chosen;
    const TPlaceholderValues& Values;
    bool Machine;  // the machine's places are the machine's (not one user's install)
    TActionPlan Plan;

    std::string X(const std::string& text) const { return ExpandPlaceholders(text, Values); }
    bool On(const std::string& component) const { return ComponentChosen(Actions, Chosen, component); }
    void Value(bool machine, const std::string& key, const std::string& name, const std::string& value,
               bool ownKey = false, TRegistryRemove remove = TRegistryRemove::rmValue,
               TRegistryType type = TRegistryType::rtString) {
        Plan.Registry.push_back({machine && Machine, key, name, type, value, remove, ownKey});
    }
};

}  // namespace

format::TPlaceholderValues PlaceholderValues(const TProduct& product, const std::string& folder,
                                             const TSystemFolders& system) {
    TPlaceholderValues v;
    std::string app = folder;
    while (app.size() > 3 && app.back() == '\\') app.pop_back();
    const std::string* values[] = {&app,
                                   &product.Publisher,
                                   &product.Name,
                                   &product.Version,
                                   &system.ProgramFiles,
                                   &system.LocalAppData,
                                   &system.StartMenu,
                                   &system.Desktop};
    for (size_t i = 0; i < 8; ++i) v.Values[i] = *values[i];
    return v;
}

std::vector<bool> DefaultComponents(const format::TActions& actions) {
    std::vector<bool> chosen;
    for (const TComponent& c : actions.Components) chosen.push_back(c.Default || c.Fixed);
    return chosen;
}

std::string ChooseComponents(const format::TActions& actions, const std::string& list, std::vector<bool>& chosen) {
    std::vector<std::string> items;
    for (size_t at = 0;;) {
        const size_t comma = list.find(',', at);
        const std::string item = Trimmed(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    bool exact = false;
    for (const std::string& item : items) exact = exact || (item[0] != '-' && item[0] != '+');
    std::vector<bool> result = DefaultComponents(actions);
    if (exact)
        for (size_t i = 0; i < result.size(); ++i) result[i] = actions.Components[i].Fixed;
    for (const std::string& item : items) {
        const bool take = item[0] == '-';
        const std::string id = item[0] == '-' || item[0] == '+' ? item.substr(1) : item;
        size_t i = 0;
        while (i < actions.Components.size() && !SameId(actions.Components[i].Id, id)) ++i;
        if (i == actions.Components.size()) return "/COMPONENTS= names a component the product has not: " + id;
        if (take && actions.Components[i].Fixed)
            return "/COMPONENTS= takes away a component that is always installed: " + id;
        result[i] = !take;
    }
    chosen = result;
    return std::string();
}

bool ComponentChosen(const format::TActions& actions, const std::vector<bool>& chosen, const std::string& component) {
    if (component.empty()) return true;
    for (size_t i = 0; i < actions.Components.size(); ++i)
        if (SameId(actions.Components[i].Id, component)) return i < chosen.size() && chosen[i];
    return false;
}

bool FileChosen(const format::TActions& actions, const std::vector<bool>& chosen, const std::string& path) {
    for (size_t i = 0; i < actions.Components.size(); ++i)
        if (ComponentHolds(actions.Components[i], path)) return i < chosen.size() && chosen[i];
    return true;
}

TActionPlan PlanActions(const format::TActions& actions, const std::vector<bool>& chosen,
                        const format::TPlaceholderValues& values, const TProduct& product) {
    TPlanner p{actions, chosen, values, !product.PerUser, {}};
    const std::string& app = values.Values[0];
    const std::string program = app + "\\" + product.Program;
    for (const TRegistryValue& r : actions.Registry) {
        if (!p.On(r.Component)) continue;
        const bool machine = r.Root != TRegistryRoot::rrCurrentUser;
        const std::string key = (r.Root == TRegistryRoot::rrClasses ? kClasses : "") + p.X(r.Key);
        p.Value(machine, key, p.X(r.Name), p.X(r.Value), r.Remove == TRegistryRemove::rmKey, r.Remove, r.Type);
    }
    for (const TFileType& t : actions.FileTypes) {
        if (!p.On(t.Component)) continue;
        const std::string ext = std::string(kClasses) + t.Extension, cls = kClasses + t.ProgId;
        p.Value(true, ext, "", t.ProgId);
        p.Value(true, ext + "\\OpenWithProgids", t.ProgId, "");
        p.Value(true, cls, "", p.X(t.Description), true);
        if (!t.Icon.empty()) p.Value(true, cls + "\\DefaultIcon", "", p.X(t.Icon));
        p.Value(true, cls + "\\shell\\open\\command", "", p.X(t.Command));
        p.Plan.Associations = true;
    }
    for (const TUrlProtocol& u : actions.UrlProtocols) {
        if (!p.On(u.Component)) continue;
        const std::string key = kClasses + u.Scheme;
        p.Value(true, key, "", "URL:" + (u.Description.empty() ? u.Scheme : p.X(u.Description)), true);
        p.Value(true, key, "URL Protocol", "");
        p.Value(true, key + "\\shell\\open\\command", "", p.X(u.Command));
        p.Plan.Associations = true;
    }
    if (actions.AppPaths) {
        const std::string key = kAppPaths + ExtractFileName(product.Program);
        p.Value(true, key, "", program, true);
        p.Value(true, key, "Path", app);
    }
    if (actions.RunAtLogin) p.Value(true, kRun, product.Name, "\"" + program + "\"");
    for (const TEnvironmentChange& e : actions.Environment)
        if (p.On(e.Component))
            p.Plan.Environment.push_back(
                {product.PerUser ? TEnvironmentScope::esUser : e.Scope, e.Name, p.X(e.Value), e.Action});
    for (const TShortcutAction& s : actions.Shortcuts) {
        if (!p.On(s.Component)) continue;
        TShortcutWrite w{s.Location, s.Name, p.X(s.Target), p.X(s.Arguments), std::string(), std::string(), 0};
        w.WorkingDir = ExtractFilePath(w.Target);
        if (!s.Icon.empty()) SplitIcon(p.X(s.Icon), w.Icon, w.IconIndex);
        p.Plan.Shortcuts.push_back(std::move(w));
    }
    p.Plan.Finish = {program, std::string(), false, false};
    for (const TRunAction& r : actions.Runs) {
        if (!p.On(r.Component)) continue;
        const TProgramRun run{p.X(r.Program), p.X(r.Arguments), r.Hidden, r.Wait};
        if (r.When == TRunWhen::rwInstall) p.Plan.AtInstall.push_back(run);
        if (r.When == TRunWhen::rwRemove) p.Plan.AtRemoval.push_back(run);
        if (r.When == TRunWhen::rwFinish) p.Plan.Finish = run;
    }
    return p.Plan;
}

}  // namespace ostrel
