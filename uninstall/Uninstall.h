// What the uninstaller removes, and only that: the listed files from its own
// folder, the setup program's shortcuts that point into that folder, the
// uninstall entry that names it, and finally the folders when they are
// empty. Whatever cannot be removed now is left to the next restart.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ostrel {

// What the packer appended to the uninstaller: the title and the bare names
// of the installed files, in the archive's code page.
struct TInstalled {
    std::string Title;
    std::vector<std::string> Names;
};

// Reads the archive appended to the program file; false when there is none
// or it cannot be read (the engine's own error dialog is not shown).
bool ReadInstalled(const std::string& programFile, TInstalled& installed);

// True for a listed name that is one plain file name: not empty, no "..",
// no "\", "/" or ":" (so no rooted or drive path), not "." or "..".
bool IsPlainFileName(const std::string& name);

// Two paths of one folder or file, compared as Windows does: without case,
// after the long form of what exists, with or without a final "\".
bool SamePath(const std::string& a, const std::string& b);

// Removes the installed files (all but the running program, whose name is
// `self`), the shortcuts and the entry; folder ends with "\". Returns what
// stayed, each scheduled for removal at the next restart.
std::vector<std::string> RemoveInstalled(const TInstalled& installed, const std::string& folder,
                                         const std::string& self);

// The last steps, run by the copy in the temporary folder once the first
// process has ended: the original program file, through the handle that
// process opened for it (closed here), then the program folder and the
// "ostrel" folder above it when they are empty. Returns false when the
// program file stayed (it then goes at the next restart).
bool RemoveProgramAndFolders(HANDLE program);

// Has a file or empty folder removed at the next restart.
void RemoveAtRestart(const std::string& path);

}  // namespace ostrel
