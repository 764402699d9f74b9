// What the uninstaller removes, and only that: what its product's install
// log names (or, for a setup made before the logs, the list the packer
// appended to it): the files in its own folder, the setup program's
// shortcuts that point into that folder, the uninstall entry that names it,
// and the folders setup made, each when empty. A file that another
// product's log in the folder names stays. Whatever cannot be removed now is
// left to the next restart; what can be neither removed nor left to it
// keeps the entry and the log, so that the removal can be run again.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ostrel {

// What one product installed into a folder.
struct TInstalled {
    std::string Title;
    std::vector<std::string> Names;      // files, relative to the folder
    std::vector<std::string> Folders;    // folders setup made (full paths)
    std::vector<std::string> Shortcuts;  // shortcut files (full paths)
    bool Entry = false;                  // the uninstall entry "Title Uninstall"
};

// Reads the list appended to the program file; false when there is none or
// it cannot be read (the engine's own error dialog is not shown). Such a
// list names files only; the rest is what the setup programs of before the
// logs made: the program group and its shortcuts, the desktop shortcut, the
// entry, the program folder and the "ostrel" folder above it.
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

// Removes the installed files (all but the running program, whose name is
// `self`, and those named in keep), the shortcuts, the entry, the folders
// setup made outside the program folder's line when empty, and the log;
// each step goes to the run log (desktop/RunLog.h). When something Failed,
// the entry and the log stay, so that the removal can be run again. Paths
// beyond MAX_PATH are handled in the "\\?\" form.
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
