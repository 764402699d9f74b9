// The unattended options that the setup program and the uninstaller take:
// /S (no window, no question), /D=FOLDER (the folder), /T=TITLE (the product
// the uninstaller removes), /LOG=FILE (what the run does, line by line),
// /COMPONENTS=LIST (the components setup installs), /CLOSEAPPLICATIONS
// (programs using the product's files are closed), /ALLOWDOWNGRADE (an older
// version over a newer one), /LANG=CODE (the wizard's language), /? (the
// options in a message box). Portable, so the parsing is checked without
// Windows.
//
// How a line is read:
// - Switches are matched ignoring case (/s, /d=, /Log=) and come in any
//   order; each may be given once.
// - A switch may stand in quotes, whole ("/D=C:\My Apps\X") or its value
//   only (/D="C:\My Apps\X"), as scripts and shells pass it: the quoted text
//   is taken as it stands, blanks and all. Quotes only group; there are no
//   escapes (no folder, title or file name holds a quote).
// - Without quotes, the value of /D=, /T=, /LOG= and /COMPONENTS= runs to the end of the
//   line, blanks and all, or to the first blank that a "/" follows, which
//   starts the next switch: "/D=C:\My Apps\X /S" is the folder
//   "C:\My Apps\X" and /S. No folder, title or log file that these programs
//   take holds a "/" (IsFullFolderPath and the title rule refuse one), so
//   nothing that could be meant as a value is cut off. Trailing blanks are
//   dropped.
// - /S counts wherever it stands, even on a line that is otherwise wrong
//   (inside a quote that is not closed, say): with it nothing waits for a
//   person, and a wrong argument is an exit status, not a message box.
//
// The exit statuses of both programs are runtime/Status.h's.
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
    bool HasLog = false;
    std::string Log;       // /LOG=FILE, as given
    bool HasComponents = false;
    std::string Components;  // /COMPONENTS=LIST, as given
    bool HasLanguage = false;
    std::string Language;  // /LANG=CODE: the language of the wizard ("de", "pt-BR")
    // /CLOSEAPPLICATIONS: programs that use the product's files are closed
    // (asked, then ended) rather than the run stopped.
    bool CloseApplications = false;
    // /ALLOWDOWNGRADE: an older version installs over a newer one.
    bool AllowDowngrade = false;
    // /ALLUSERS, /CURRENTUSER: for everyone, or for this user alone (a
    // product that leaves the choice to the user).
    bool AllUsers = false, CurrentUser = false;
    std::string Handover;  // /HANDOVER=N: the uninstaller's own copy (see uninstall/)
    std::string Error;     // empty when every argument was understood
};

// What follows the program's name on a command line: the name is the first
// word, or, when it begins with a quote, the text up to the closing quote;
// the blanks after it are dropped.
std::string ArgumentsOf(const std::string& commandLine);

// Parses the arguments (ArgumentsOf) as the header says. An unknown word
// sets Error ("unknown option X"), as do a repeated option, an empty /D=,
// /T= or /LOG=, and a quote that is not closed; the rest of the line is
// still read, so /S is seen wherever it stands.
TCommandLine ParseCommandLine(const std::string& arguments);

// A folder that /D= may name: a full path with a drive ("c:\...") or a
// network share ("\\server\share..."), without "..", "/" or the characters
// Windows refuses in a path.
bool IsFullFolderPath(const std::string& folder);

}  // namespace ostrel
