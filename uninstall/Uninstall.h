// What the uninstaller removes, and only that: what its product's install
// log names (or, for a setup made before the logs, the list the packer
// appended to it), undone step by step, the last first: the files in its own
// folder, the setup program's shortcuts that point into that folder, the
// folders setup made, each when empty, and at the end the uninstall entry
// that names the folder. A file that another product's log in the folder
// names stays. Whatever cannot be removed now is left to the next restart;
// what can be neither removed nor left to it keeps the entry and the log, so
// that the removal can be run again.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "run/InstallLog.h"

namespace ostrel {

// What one product installed into a folder: the steps of its install log,
// in the order setup did them.
using TInstalled = TInstallLog;

// Reads the list appended to the program file; false when there is none or
// it cannot be read (the engine's own error dialog is not shown). Such a
// list names files only; the steps around them are what the setup programs
// of before the logs did: the "ostrel" folder and the program folder, the
// files, the program group and its shortcuts, the desktop shortcut, the
// entry.
bool ReadInstalled(const std::string& programFile, TInstalled& installed);

// Reads the install log of title in folder (ending with "\"); false when
// there is none.
bool ReadInstalledLog(const std::string& folder, const std::string& title, TInstalled& installed);

// The names of the files that the other products' logs in folder name.
std::vector<std::string> OtherProductsFiles(const std::string& folder, const std::string& title);

// True for a listed name that is one plain file name: not empty, no "..",
// no "\", "/" or ":" (so no rooted or drive path), not "." or "..".
bool IsPlainFileName(const std::string& name);
// True for an installed file's name below the program folder: a plain name
// or a path of plain names ("plugins\\a.dll"), never rooted, with a drive,
// or climbing out with "..".
bool IsInstalledName(const std::string& name);

// How many folders, from folder (ending with "\") up, setup made: the ones
// the program file's end lets go of.
int MadeFolderLevels(const TInstalled& installed, const std::string& folder);

// When other products' logs stand in folder, the folders from folder up
// that this product's setup made go over to their logs: the last of them
// to be removed takes the folder with it.
void HandFoldersToOthers(const TInstalled& installed, const std::string& folder);

// How a removal went: what stayed until the next restart (a file in use),
// and what could be neither removed nor left to the restart, each with its
// reason (a shortcut whose path is too long to be read, say).
struct TRemoval {
    std::vector<std::string> Stayed;
    std::vector<std::string> Failed;
};

// Undoes the installed steps, the last first: the files (all but the
// running program, whose name is `self`, and those named in keep), the
// shortcuts, the folders setup made outside the program folder's line when
// empty; then the entry and the log, unless something Failed, so that the
// removal can be run again. Each step goes to the run log
// (runtime/RunLog.h). Paths beyond MAX_PATH are handled in the "\\?\" form.
TRemoval RemoveInstalled(const TInstalled& installed, const std::string& folder, const std::string& self,
                         const std::vector<std::string>& keep);

// The last steps, run by the copy in the temporary folder once the first
// process has ended: the original program file, through the handle that
// process opened for it (closed here), then its folder and the ones above
// it, `levels` in all, each when empty. Returns false when the program file
// stayed (it then goes at the next restart).
bool RemoveProgramAndFolders(HANDLE program, int levels);

// Has a file or empty folder removed at the next restart.
void RemoveAtRestart(const std::string& path);

}  // namespace ostrel
