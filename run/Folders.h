// The folders of a run: comparing them as Windows does, the ones nothing may
// be installed into, what a folder holds before an install, and making and
// removing the levels of a folder that a run makes. Shared by the setup run
// and the uninstaller.
#pragma once

#include <string>
#include <vector>

namespace ostrel {

// Two paths of one folder or file, compared by what they are: their final
// paths (run/Trust.h), without case, with or without a final "\".
bool SamePath(const std::string& a, const std::string& b);

// Whether the product's uninstall entry names folder as where it was
// installed: only then is the install log of title there its own, to be
// read as its record and appended to.
bool LogVouched(const std::string& folder, const std::string& title, bool perUser = false);

// Whether this process may write in folder (or, when it is not there yet,
// in the folder it would be made in): a file made there and gone at once.
bool CanWriteIn(const std::string& folder);

// Why nothing may be installed into folder: a drive's or share's root, the
// Windows folder or a folder inside it, each by what the folder is (through
// a link or a drive letter too); empty when it may.
std::string ForbiddenTarget(const std::string& folder);

// What a folder holds before an install of title: the other products
// installed there (their titles; "unist.exe" for an uninstaller no log
// names, left by a setup of before the logs), and the names of what it
// holds that no earlier install of title wrote (the logs apart). Its own
// log speaks for an earlier install only when vouched (LogVouched); else
// the log and what it names are foreign.
struct TTargetSurvey {
    std::vector<std::string> OtherProducts;
    std::vector<std::string> Foreign;
};
TTargetSurvey SurveyTarget(const std::string& folder, const std::string& title, bool vouched);

// Makes folder and the folders above it that are missing; made gets each
// one it made, the outermost first. False when one could not be made.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made);
// Removes the given folders, each only when empty, the last first: a list
// in the order they were made (MakeFolders', a log's) has the innermost last.
void RemoveEmptyFolders(const std::vector<std::string>& folders);

}  // namespace ostrel
