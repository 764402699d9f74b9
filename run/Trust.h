// What a path is, and who may change it. Folders and files are compared by
// what they are, not by how they are spelled: the final path the system
// gives an open handle (drive letters, short names and links resolved). A
// folder that users who are not administrators may write is one where a
// program run with administrator rights must neither take orders from a
// file (an install log) nor leave a program that such a run will start (the
// uninstaller). Shared by the setup run and the uninstaller.
#pragma once

#include <windows.h>

#include <string>

namespace ostrel {

// The path as the system resolves it, without the "\\?\" prefix (a share as
// "\\server\share\..."); of a path that is not there, its deepest existing
// folder's final path with the rest as given. The path as given when
// nothing of it can be opened.
std::string FinalPath(const std::string& path);
// The final path of what a handle has open, in the same form; empty when
// the system cannot tell it.
std::string FinalPathOf(HANDLE handle);
// A path for the wide calls: its "\\?\" form when it is near MAX_PATH or
// beyond, which the plain form of a call refuses.
std::wstring LongPath(const std::string& path);

// Whether a path is folder or lies below it, as texts (final paths, say);
// a drive's root ("C:\\") holds every path on the drive.
bool SameOrBelow(const std::string& path, const std::string& folder);

// Whether this process runs with administrator rights (an elevated token).
bool RunsElevated();
// Starts this program again with administrator rights and these arguments,
// waits for it, and returns its exit status; esCancelled when the user
// refused the rights, esFailed when it could not start (who names the
// program in the run log).
int StartElevatedCopy(const char* who, const std::string& arguments);

// Whether a security descriptor lets everyone, the signed-in users or the
// Users group change what it guards: write or append data, make or delete
// entries, delete it, or change its permissions or owner. A descriptor
// without a list of permissions lets everyone do everything. Entries that
// only pass on to what is made inside count too: a user could change a file
// setup writes there later.
bool UsersCanWrite(PSECURITY_DESCRIPTOR descriptor);
// The same for a file or folder by its path; true when its permissions
// cannot be read.
bool UsersCanWritePath(const std::string& path);

// Gives a folder that setup made the permissions of the Program Files
// folder: administrators and the system full control, users read and run
// only, passed on to everything inside and none taken from above. False
// when the permissions cannot be set (a file system without them, say).
bool ProtectFolder(const std::string& folder);

// Whether a path lies in one of the system's Program Files folders (by
// final path), which users cannot change.
bool BelowProgramFiles(const std::string& path);

}  // namespace ostrel
