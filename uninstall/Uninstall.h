// What the uninstaller removes, and only that: what its product's install
// log names (or, for a setup made before the logs, the list the packer
// appended to it), undone step by step, the last first: the files in its own
// folder, the setup program's shortcuts that point into that folder, the
// folders setup made, each when empty, and at the end the uninstall entry
// that names the folder. A file that another product's log in the folder
// names stays. Whatever cannot be removed now is left to the next restart;
// what can be neither removed nor left to it keeps the entry and the log, so
// that the removal can be run again.
//
// The record is data, not orders: what may be touched follows from the
// product and its folder (TPlaces). Of a log it takes only names below the
// program folder, shortcuts in the product's own program group and its own
// shortcut on the desktop, and those folders; any other line is passed over and said in
// the run log. Nothing is removed through a link (run/GuardedFolder.h).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "archive/format/Actions.h"
#include "run/ActionPlan.h"
#include "run/InstallLog.h"
#include "run/Trust.h"

namespace ostrel {

// What one product installed into a folder: the steps of its install log,
// in the order setup did them.
using TInstalled = TInstallLog;

// Where the uninstaller may remove for one product: its folder, and its
// program group and desktop as setup named them after the product. The
// names come from the system (the user's Start menu and desktop) and the
// product's entry, which only administrators may change, never from a path
// in its record.
struct TPlaces {
    std::string Folder;   // the program folder's final path, with a final "\"
    std::string Name;     // the name of the product's shortcuts and group
    std::string Group;    // its program group folder, without a final "\"; empty: no Start menu known
    std::string Desktop;  // the desktop folder, without a final "\"; empty: none known
    std::string Startup;  // the Startup folder, the same way
    // The names of the product's shortcuts there (".lnk" and all).
    std::vector<std::string> DesktopNames, StartupNames;
    // What the uninstaller's own copy of the product's actions makes of
    // them (HasActions: it has one): the registry and environment steps of
    // a log count only when this plans them, and its programs run at
    // removal come from here, never from a log.
    bool HasActions = false;
    TActionPlan Plan;
    bool PerUser = false;  // installed for one user: its entry below HKCU
};
// The places of title installed in folder: the name its entry shows when
// the entry names that folder and the product described itself, else the
// title; with its actions, when the uninstaller has its own copy of them;
// in the scope its log records ("user", "machine", or "" for a setup of
// before the scopes).
TPlaces PlacesOf(const std::string& folder, const std::string& title, const format::TActions* actions,
                 const std::string& scope = std::string());

// Reads the list appended to the program file; false when there is none or
// it cannot be read (the engine's own error dialog is not shown). Such a
// list names files only; the steps around them are what the setup programs
// of before the logs did: the "ostrel" folder and the program folder, the
// files, the program group and its shortcuts (named after name, or the
// title when name is empty), the desktop shortcut, the entry. A list of a
// payload whose names are UTF-8 (the mark before its title) comes from a
// setup that may keep the payload's folders: its names with a folder below
// the program folder are files too, and their folders steps of their own.
// actions, when given, gets the product's actions the list holds beside its
// names, and hasActions whether it holds them.
bool ReadInstalled(const std::string& programFile, TInstalled& installed, const std::string& name = std::string(),
                   format::TActions* actions = nullptr, bool* hasActions = nullptr);

// Whether a log may be acted on: not by a run with administrator rights
// where users may change the log or its folder, since a user could then
// steer what such a run removes. Empty when it may; else why not.
std::string DistrustedLog(const std::string& folder, const std::string& title);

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
// the program file's end lets go of. Never a drive's root, the Windows
// folder or one inside it, nor a Program Files folder.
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
// shortcuts in the product's group and its own on the desktop that start a
// file of its folder, its folders below the program folder and its program group
// when empty; then the entry and the log, unless something Failed, so that
// the removal can be run again. A line that names anything else, or that
// cannot be done (a shortcut that cannot be read), is passed over and said
// in the run log (runtime/RunLog.h); a link in the way of what the product
// installed is left and Failed. Paths beyond MAX_PATH are handled in the
// "\\?\" form.
TRemoval RemoveInstalled(const TInstalled& installed, const TPlaces& places, const std::string& self,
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
