// The install log: what the setup program did for one product, step by step,
// in a small text file in the program folder named after the product
// ("TITLE.install.log"). Each step is written before it is done, so that a
// run cut short still names what it did; the uninstaller undoes the steps
// last first, and a failed unattended run takes its own steps back the same
// way. A later install of the same product into the same folder appends its
// steps. Portable: the conversions to and from the system's code page are
// the callers'.
//
// The text is UTF-8, lines end with CR LF (a lone LF is read too):
//
//   ostrel install log 1                 the format and its version
//   title<TAB>My App                     the product (its archive's title)
//   folder<TAB>C:\Apps\My App            a folder setup made (full path)
//   file<TAB>readme.txt                  a file it restored, relative to the
//                                        folder the log stands in
//   shortcut<TAB>C:\...\My App.lnk       a shortcut it saved (full path)
//   entry<TAB>My App Uninstall           the uninstall entry it wrote
//   regkey<TAB>HKLM<TAB>Software\Q<TAB>tree|empty
//                                        a registry key it made, to be removed
//                                        with all below it (tree) or when empty
//   regvalue<TAB>HKLM<TAB>Software\Q<TAB>Dir<TAB>value|keep<TAB>BEFORE
//                                        a registry value it wrote (an empty
//                                        name: the key's default), and what
//                                        stood there: "-" nothing, else the
//                                        type's number, ":" and the data in hex
//   scope<TAB>user|machine               who the install is for: one user (its
//                                        entry below HKCU) or everyone
//   env<TAB>user|machine<TAB>PATH<TAB>append|prepend|set<TAB>ENTRY<TAB>BEFORE
//                                        an environment variable it changed:
//                                        the entry it added (or the value it
//                                        set), and the variable before, as above
//   language<TAB>de 1a2b3c4d             the language the wizard spoke, and the
//                                        hash of the table of texts it had
//   text<TAB>de<TAB>70<TAB>Remove %1 ...  a text of the uninstaller's in that
//                                        language, by its number in the table
//                                        (runtime/Texts.h); the last language
//                                        line says which texts it shows
//
// A step line is its kind, a tab and its value, and for some kinds further
// fields after further tabs; no field holds a tab or a line break (it is cut
// there when written). Lines of a kind this version does not know are
// passed over, so that a later setup may add kinds an older uninstaller
// ignores; a log of a later version is not read at all. A step repeated by an
// appended install counts once, at its first place: a value written again
// by a repair keeps the earlier data of the first install.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// The version this program writes, and the newest it reads; the first line
// of a log this program makes.
constexpr int kInstallLogVersion = 1;
inline const char* const kInstallLogFirstLine = "ostrel install log 1";
static_assert(kInstallLogVersion < 10, "the first line ends with the version's one digit");

enum class TLogKind : uint8_t {
    lkTitle,
    lkFolder,
    lkFile,
    lkShortcut,
    lkEntry,
    lkRegKey,
    lkRegValue,
    lkEnvironment,
    lkScope,
    lkLanguage,
    lkText,
};

struct TLogStep {
    TLogKind Kind = TLogKind::lkFile;
    std::string Value;
    std::vector<std::string> More;  // the fields after the value
    bool operator==(const TLogStep&) const = default;
    // The field after the value at index i; empty when there is none.
    const std::string& Field(size_t i) const;
};

struct TInstallLog {
    std::string Title;
    std::vector<TLogStep> Steps;  // in the order they were done, each once

    // The values of one kind of step, in order.
    std::vector<std::string> Values(TLogKind kind) const;
};

// The log's file name for a title (a name TitleProblem accepts).
std::string InstallLogName(const std::string& title);


// One line of the log; a field with a line break or a tab is cut there, so
// that no field can add a line or a field of its own.
std::string InstallLogLine(TLogKind kind, const std::string& value, const std::vector<std::string>& more = {});

// The start of a new log: the version line and the title.
std::string InstallLogStart(const std::string& title);

// Whether two steps are one: the same kind and value, and for registry and
// environment steps the same key and name, or variable and entry.
bool SameLogStep(const TLogStep& a, const TLogStep& b);

// Reads a log's text; false when its first line is not a log's of a version
// this program reads, or it names no title.
bool ParseInstallLog(const std::string& text, TInstallLog& log);

}  // namespace ostrel
