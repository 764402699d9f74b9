// The programs that use a product's files: before setup replaces a file of
// the folder, and before the uninstaller removes them, the run finds them
// (those the system's Restart Manager names for the files, and those whose
// program file lies in the folder, which is all Wine can tell), asks them to
// close and, when the user or the vendor allows it, ends them. A file that
// stays in use is replaced at the next restart. Shared by the setup run and
// the uninstaller.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ostrel {

struct TProgramInUse {
    DWORD Id = 0;  // 0: known by the product's mutex alone, which no one can ask to close
    std::string Name;  // as users know it: its window's title, else its file's name
};

// The programs, but this one, that use files (full paths) or run from
// folder; each once.
std::vector<TProgramInUse> ProgramsInUse(const std::string& folder, const std::vector<std::string>& files);
// Whether a product's own named mutex is held (a program of it runs).
bool MutexHeld(const std::string& name);
// The programs' names, one a line, for a message.
std::string ProgramNames(const std::vector<TProgramInUse>& programs);
// Asks the programs to close (each of their windows gets WM_CLOSE) and
// waits for them at most boundMs; returns the ones that still run.
std::vector<TProgramInUse> ClosePrograms(const std::vector<TProgramInUse>& programs, DWORD boundMs);
// Ends the programs; false when one of them cannot be ended.
bool EndPrograms(const std::vector<TProgramInUse>& programs);

}  // namespace ostrel
