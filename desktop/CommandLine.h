// The unattended options that the setup program and the uninstaller take:
// /S (no window, no question), /D=FOLDER (the folder; the last argument, the
// rest of the line, blanks and all, without quotes), /T=TITLE (the product
// the uninstaller removes; also the last argument, as /D=), /? (the options
// in a message box). Portable, so the parsing is checked without Windows.
#pragma once

#include <string>

namespace ostrel {

struct TCommandLine {
    bool Silent = false;  // /S
    bool Help = false;    // /?
    bool HasFolder = false;
    std::string Folder;    // /D=FOLDER, as given
    bool HasProduct = false;
    std::string Product;   // /T=TITLE, as given
    std::string Handover;  // /HANDOVER=N: the uninstaller's own copy (see uninstall/)
    std::string Error;     // empty when every argument was understood
};

// What follows the program's name on a command line: the name is the first
// word, or, when it begins with a quote, the text up to the closing quote;
// the blanks after it are dropped.
std::string ArgumentsOf(const std::string& commandLine);

// Parses the arguments (ArgumentsOf). Words are separated by blanks; /D=
// and /T= take the rest of the line with its trailing blanks dropped. Any
// other word sets Error ("unknown option X"), as do a repeated option and an
// empty /D= or /T=.
TCommandLine ParseCommandLine(const std::string& arguments);

// A folder that /D= may name: a full path with a drive ("c:\...") or a
// network share ("\\server\share..."), without "..", "/" or the characters
// Windows refuses in a path.
bool IsFullFolderPath(const std::string& folder);

}  // namespace ostrel
