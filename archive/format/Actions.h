// What a described product's setup does beyond its files: components the
// user chooses, registry values, file types, URL protocols, environment
// variables, more shortcuts, programs run at install, at removal and at the
// end, the App Paths and Run entries; and the texts of its licence and
// information pages. The packer checks and stores them, the setup program
// turns them into steps of its run (run/Steps.h), and the uninstaller's own
// copy of them says what its removal may touch.
//
// They travel in the solid payload as entries of their own right after the
// file list, which no restore writes and no listing shows as files: the
// text below as "SETUP:ACTIONS", the licence as "SETUP:LICENSE" and the
// information text as "SETUP:INFO", each UTF-8 (the ':' keeps them apart
// from every file's name). The container's flag kSolidSetupEntries says they
// are there, so that a setup program older than them refuses the file
// instead of installing without them.
//
// The actions' text: a first line "ostrel actions 1" (the version; a later
// one is not read), then lines "key=value"; a line "[kind]" begins a record
// of that kind, and the keys after it are the record's. Values are UTF-8
// without control characters; "{app}", "{publisher}", "{name}",
// "{version}", "{programfiles}", "{localappdata}", "{startmenu}" and
// "{desktop}" in them expand at install time (ExpandPlaceholders). A key a
// reader does not know is passed over; a record of a kind it does not
// know, a value that is not one of a key's words, a key given twice (but
// for a component's "payload", which lists), are damage.
//
//   app_paths=1                  the program's App Paths key
//   run_at_login=1               a Run value that starts the program at login
//   [component]  id= name= description= default=0|1 fixed=0|1 payload= (repeated)
//   [registry]   root=HKCU|HKLM|HKCR key= name= type=string|expand|dword|qword|multi
//                value= component= remove=value|key|keep
//   [file_type]  extension= prog_id= description= icon= command= component=
//   [url_protocol] scheme= description= command= component=
//   [environment] name= value= action=append|prepend|set scope=user|machine component=
//   [shortcut]   name= target= arguments= icon= location=group|desktop|startup component=
//   [run]        when=install|remove|finish program= arguments= hidden=0|1 wait=0|1
//                component= allow_outside=0|1
//
// A record's "component" names the component that decides it (none: always).
// A multi value's strings are separated by "|", which no Windows text a
// vendor would store holds; "{app}" and the others expand in each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::format {

inline constexpr const char kActionsEntry[] = "SETUP:ACTIONS";
inline constexpr const char kLicenseEntry[] = "SETUP:LICENSE";
inline constexpr const char kInfoEntry[] = "SETUP:INFO";
inline constexpr const char kActionsFirstLine[] = "ostrel actions 1";

// Whether a stored name is one of the setup's own entries, never a file.
inline bool IsSetupEntry(const std::string& name) {
    return name.compare(0, 6, "SETUP:") == 0;
}

struct TComponent {
    std::string Id, Name, Description;
    bool Default = true;  // chosen at start
    bool Fixed = false;   // always installed, shown greyed
    // Paths of the payload as stored below its root ("docs", "docs\a.txt"):
    // a file, or a folder and all it holds.
    std::vector<std::string> Payload;
    bool operator==(const TComponent&) const = default;
};

enum class TRegistryRoot : uint8_t { rrCurrentUser, rrLocalMachine, rrClasses };
enum class TRegistryType : uint8_t { rtString, rtExpand, rtDword, rtQword, rtMulti };
enum class TRegistryRemove : uint8_t {
    rmValue,  // the value goes (an earlier value comes back), and keys setup made when empty
    rmKey,    // the key and all below it, when setup made the key
    rmKeep,   // stays
};

struct TRegistryValue {
    TRegistryRoot Root = TRegistryRoot::rrCurrentUser;
    std::string Key;
    std::string Name;  // empty: the key's default value
    TRegistryType Type = TRegistryType::rtString;
    std::string Value;
    std::string Component;
    TRegistryRemove Remove = TRegistryRemove::rmValue;
    bool operator==(const TRegistryValue&) const = default;
};

struct TFileType {
    std::string Extension;  // with its dot: ".qpd"
    std::string ProgId, Description, Icon, Command, Component;
    bool operator==(const TFileType&) const = default;
};

struct TUrlProtocol {
    std::string Scheme, Description, Command, Component;
    bool operator==(const TUrlProtocol&) const = default;
};

enum class TEnvironmentAction : uint8_t { eaAppend, eaPrepend, eaSet };
enum class TEnvironmentScope : uint8_t { esUser, esMachine };

struct TEnvironmentChange {
    std::string Name, Value;
    TEnvironmentAction Action = TEnvironmentAction::eaAppend;
    TEnvironmentScope Scope = TEnvironmentScope::esUser;
    std::string Component;
    bool operator==(const TEnvironmentChange&) const = default;
};

enum class TShortcutLocation : uint8_t { slGroup, slDesktop, slStartup };

struct TShortcutAction {
    std::string Name;  // the .lnk file's name without ".lnk"
    std::string Target, Arguments, Icon;
    TShortcutLocation Location = TShortcutLocation::slGroup;
    std::string Component;
    bool operator==(const TShortcutAction&) const = default;
};

enum class TRunWhen : uint8_t {
    rwInstall,  // after the files
    rwRemove,   // before the files go
    rwFinish,   // the "run the program afterwards" option, as the ordinary user
};

struct TRunAction {
    TRunWhen When = TRunWhen::rwInstall;
    std::string Program, Arguments;
    bool Hidden = false;
    bool Wait = true;
    bool AllowOutside = false;  // a program outside {app}, which the packer allows only when told
    std::string Component;
    bool operator==(const TRunAction&) const = default;
};

struct TActions {
    bool AppPaths = false;
    bool RunAtLogin = false;
    std::vector<TComponent> Components;
    std::vector<TRegistryValue> Registry;
    std::vector<TFileType> FileTypes;
    std::vector<TUrlProtocol> UrlProtocols;
    std::vector<TEnvironmentChange> Environment;
    std::vector<TShortcutAction> Shortcuts;
    std::vector<TRunAction> Runs;
    bool operator==(const TActions&) const = default;
    bool Empty() const { return *this == TActions(); }
};

// The placeholders the values may hold, without their braces.
inline constexpr const char* kPlaceholders[] = {"app",          "publisher",    "name",      "version",
                                                "programfiles", "localappdata", "startmenu", "desktop"};

// The first placeholder of text that is none of these ("{foo}"), or an
// opening brace without its closing one ("{app"); empty when all are known.
std::string UnknownPlaceholder(const std::string& text);

// The values of the placeholders, in the order of kPlaceholders.
struct TPlaceholderValues {
    std::string Values[8];
};
// text with each placeholder replaced by its value.
std::string ExpandPlaceholders(const std::string& text, const TPlaceholderValues& values);

// The text of the actions entry, in a fixed order.
std::string ActionsText(const TActions& actions);
// Reads it; false when it is damaged or of a later version (error says how).
bool ParseActions(const std::string& text, TActions& actions, std::string& error);

// The words of the keys that take one, as the text and the build file
// spell them.
const char* RootWord(TRegistryRoot root);
const char* TypeWord(TRegistryType type);
const char* RemoveWord(TRegistryRemove remove);
const char* ActionWord(TEnvironmentAction action);
const char* ScopeWord(TEnvironmentScope scope);
const char* LocationWord(TShortcutLocation location);
const char* WhenWord(TRunWhen when);
// The same read back; false for a word none of them is.
bool ParseRoot(const std::string& word, TRegistryRoot& root);
bool ParseType(const std::string& word, TRegistryType& type);
bool ParseRemove(const std::string& word, TRegistryRemove& remove);
bool ParseAction(const std::string& word, TEnvironmentAction& action);
bool ParseScope(const std::string& word, TEnvironmentScope& scope);
bool ParseLocation(const std::string& word, TShortcutLocation& location);
bool ParseWhen(const std::string& word, TRunWhen& when);

// Whether a payload file (its stored path below the root) is one of the
// component's: named by one of its paths, or inside a folder one names.
bool ComponentHolds(const TComponent& component, const std::string& path);

}  // namespace ostrel::format
