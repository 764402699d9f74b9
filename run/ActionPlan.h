// A described product's actions (archive/format/Actions.h) as the writes an
// install makes and a removal undoes: for the components chosen, every value
// expanded, file types, URL protocols, App Paths and the Run value turned
// into the registry values they are, the classes root taken as the
// machine's (HKLM\Software\Classes). The setup run does them; the
// uninstaller plans the same from its own copy of the actions, and a line
// of the install log counts only when it names one of these. Portable, so
// the plan is checked without Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/format/Actions.h"
#include "desktop/Product.h"

namespace ostrel {

// A registry value to write, below HKCU or HKLM (never the merged
// classes root).
struct TRegistryWrite {
    bool Machine = false;  // HKLM, else HKCU
    std::string Key;
    std::string Name;  // empty: the key's default value
    format::TRegistryType Type = format::TRegistryType::rtString;
    std::string Value;
    format::TRegistryRemove Remove = format::TRegistryRemove::rmValue;
    // The key is the product's own: made by setup, it goes at removal with
    // all below it (a file type's class, a protocol's key, its App Paths).
    bool OwnKey = false;
    bool operator==(const TRegistryWrite&) const = default;
};

struct TEnvironmentWrite {
    format::TEnvironmentScope Scope = format::TEnvironmentScope::esUser;
    std::string Name, Value;
    format::TEnvironmentAction Action = format::TEnvironmentAction::eaAppend;
    bool operator==(const TEnvironmentWrite&) const = default;
};

struct TShortcutWrite {
    format::TShortcutLocation Location = format::TShortcutLocation::slGroup;
    std::string Name;  // the file's name without ".lnk"
    std::string Target, Arguments, WorkingDir;
    std::string Icon;  // a file, or empty: the target's own
    int IconIndex = 0;
    bool operator==(const TShortcutWrite&) const = default;
};

struct TProgramRun {
    std::string Program, Arguments;
    bool Hidden = false, Wait = true;
    bool operator==(const TProgramRun&) const = default;
};

struct TActionPlan {
    std::vector<TRegistryWrite> Registry;
    bool Associations = false;  // file types or protocols: the shell is told
    std::vector<TEnvironmentWrite> Environment;
    std::vector<TShortcutWrite> Shortcuts;
    std::vector<TProgramRun> AtInstall, AtRemoval;
    // The program of the "run the program afterwards" option.
    TProgramRun Finish;
};

// The placeholders' values for a product installed into folder; the
// system's folders are the caller's (none on a system that has none).
struct TSystemFolders {
    std::string ProgramFiles, LocalAppData, StartMenu, Desktop;
};
format::TPlaceholderValues PlaceholderValues(const TProduct& product, const std::string& folder,
                                             const TSystemFolders& system);

// The components chosen: a flag for each of the actions' components, in
// their order. The defaults: those chosen at start, and the fixed ones.
std::vector<bool> DefaultComponents(const format::TActions& actions);
// Applies /COMPONENTS=LIST: ids separated by commas; a plain id chooses
// exactly the ones named (and the fixed ones), "-id" takes one from the
// defaults, "+id" adds one. Empty when chosen took it; else why not (an id
// the product has not, a fixed one taken away).
std::string ChooseComponents(const format::TActions& actions, const std::string& list, std::vector<bool>& chosen);

// Whether a record that names component is in an install of these choices.
bool ComponentChosen(const format::TActions& actions, const std::vector<bool>& chosen, const std::string& component);
// Whether a payload file (its stored path below the root) is installed:
// files of no component always, the others with their component.
bool FileChosen(const format::TActions& actions, const std::vector<bool>& chosen, const std::string& path);

// The writes, shortcuts and programs of an install of these choices. For
// one user (product.PerUser) what would be the machine's is the user's:
// HKLM and the classes root are HKCU (HKCU\Software\Classes), the machine's
// environment the user's.
TActionPlan PlanActions(const format::TActions& actions, const std::vector<bool>& chosen,
                        const format::TPlaceholderValues& values, const TProduct& product);

// The registry's keys as text: "HKLM" or "HKCU".
inline const char* RootText(bool machine) {
    return machine ? "HKLM" : "HKCU";
}

}  // namespace ostrel
