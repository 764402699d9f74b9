// The desktop integration that follows a restore: shortcuts in the Start
// menu and on the desktop, the launch of the installed program, and the
// entry in the system's list of installed programs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ostrel {

struct TIconOptions {
    std::string Title;          // the archive title
    std::string Destination;    // the folder the files were restored into
    bool StartMenu = true;      // the program group with three shortcuts
    bool Desktop = true;        // one shortcut on the desktop
    bool Run = true;            // start the program afterwards
    HWND Owner = nullptr;       // owner of any window the shell shows
    // The key below HKEY_CURRENT_USER whose "Shell Folders" name the
    // Start menu and the desktop.
    std::string ExplorerKey = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
};

// Writes the chosen shortcuts through one shell-link object, then starts the
// program. The Start menu and desktop folders come from the current user's
// "Shell Folders". Raises when the shell-link object cannot be made, before
// anything is written, or when a folder value is not a string.
void CreateShortcutsAndLaunch(const TIconOptions& options);

// Writes the uninstall entry (title + " Uninstall") below the machine-wide
// uninstall key, when that key can be opened for writing; otherwise does
// nothing. Raises when the entry or a value cannot be written.
void WriteUninstallEntry(const std::string& title, const std::string& destination, uint32_t sizeKb);

inline const char* const kUninstallKey = "Software\\Microsoft\\Windows\\currentversion\\uninstall";
inline const char* const kPublisher = "Ostrel Computers Ltd";

}  // namespace ostrel
