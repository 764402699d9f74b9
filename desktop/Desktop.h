// The desktop integration that follows a restore: shortcuts in the Start
// menu and on the desktop, and the launch of the installed program (the
// uninstall entry that comes after them is UninstallEntry.h's). The setup
// run does each as a step of its own (run/Steps.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Product.h"
#include "desktop/Shortcuts.h"

namespace ostrel {

struct TIconOptions {
    std::string Destination;  // the folder the files were restored into
    bool StartMenu = true;    // the program group with three shortcuts
    bool Desktop = true;      // one shortcut on the desktop
    // In the Start menu and on the desktop of all users (the machine's
    // "Common" folders), not the current user's.
    bool AllUsers = false;
    HWND Owner = nullptr;     // owner of any window the shell shows
    // The key below HKEY_CURRENT_USER whose "Shell Folders" name the
    // Start menu and the desktop.
    std::string ExplorerKey = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
    // A described product's further shortcuts: each File a name alone,
    // saved in the program group (with the group's shortcuts), on the
    // desktop (with the desktop's) or in the Startup folder.
    std::vector<std::pair<TShortcutPlace, TShortcut>> More;
    // Told of each folder about to be made and each shortcut about to be
    // saved, before it is: the install log.
    std::function<void(const std::string&)> OnFolder;
    std::function<void(const std::string&)> OnShortcut;
};

// A folder of all users ("Common Start Menu", "Common Desktop", "Common
// Startup"), as the machine's "Shell Folders" name it; empty when unknown.
std::string MachineShellFolder(const char* name);

// Writes the chosen shortcuts to product's program through one shell-link
// object. The Start menu
// and desktop folders come from the current user's "Shell Folders". Returns
// false when a shortcut could not be saved (its folder cannot be made, say);
// the others are still made. Raises when the shell-link object cannot be
// made, before anything is written, or when a folder value is not a string.
bool CreateShortcuts(const TProduct& product, const TIconOptions& options);

// Starts the installed program of product in destination, as the shortcuts
// name it.
void LaunchProgram(const TProduct& product, const std::string& destination, HWND owner);

}  // namespace ostrel
