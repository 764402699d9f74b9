// The install log: what the setup program wrote for one product, recorded
// as it writes it, in a small text file in the program folder named after
// the product ("TITLE.install.log"). A later install of the same product
// into the same folder appends to it. The uninstaller removes what its
// product's log names, and only that; a file that another product's log in
// the folder names stays.
//
// The text is UTF-8, lines end with CR LF, the first line gives the version:
//
//   ostrel install log 1
//   title<TAB>My App
//   folder<TAB>C:\Apps\My App          a folder setup made (full path)
//   file<TAB>readme.txt                a file it restored (relative to the
//                                      folder the log stands in)
//   shortcut<TAB>C:\...\My App.lnk     a shortcut it saved (full path)
//   entry<TAB>My App Uninstall         the uninstall entry it wrote
//
// Lines of a kind this version does not know are passed over, so that a
// later setup may add kinds that an older uninstaller ignores. Portable: the
// conversions to and from the system's code page are the callers'.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

inline const char* const kInstallLogFirstLine = "ostrel install log 1";

enum class TLogKind { lkTitle, lkFolder, lkFile, lkShortcut, lkEntry };

struct TInstallLog {
    std::string Title;
    std::vector<std::string> Folders;
    std::vector<std::string> Files;
    std::vector<std::string> Shortcuts;
    std::vector<std::string> Entries;
};

// The log's file name for a title (a name TitleProblem accepts).
std::string InstallLogName(const std::string& title);

// One line of the log; a value with a line break or a tab is cut there, so
// that no value can add a line of its own.
std::string InstallLogLine(TLogKind kind, const std::string& value);

// The start of a new log: the version line and the title.
std::string InstallLogStart(const std::string& title);

// Reads a log's text; false when its first line is not this version's or it
// names no title. Repeated lines (from appended installs) are kept once.
bool ParseInstallLog(const std::string& text, TInstallLog& log);

}  // namespace ostrel
