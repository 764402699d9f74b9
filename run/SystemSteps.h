// The registry values, environment changes and programs of a described
// product's install (run/ActionPlan.h), done on Windows. Each change is
// written to the install log before it is made, with what stood there
// before, so that a failed unattended run and the uninstaller put back
// exactly that (UndoSystemStep): a value that was there comes back with its
// earlier data, one that was not goes, a key setup made goes (with all
// below it when it is the product's own), a PATH entry is taken out and
// nothing else. Shared by the setup run and the uninstaller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/ActionPlan.h"
#include "run/InstallLog.h"

namespace ostrel {

class TInstallLogWriter;

// The steps one run did, in order, as its log names them: what a failed
// run takes back, the last first.
using TDoneSteps = std::vector<TLogStep>;

// The folders of the user and the system that a product's actions may
// name ({programfiles}, {localappdata}, {startmenu}, {desktop}).
TSystemFolders UserFolders();

// Writes one registry value: the keys missing on its way made, each logged
// first, then the value, logged with what stood there. False when it cannot
// be (why says why).
bool WriteRegistryValue(const TRegistryWrite& write, TInstallLogWriter& log, TDoneSteps& done, std::string& why);
// Adds an entry to a list variable, or sets a variable, logged with its
// value before. An entry the list holds already is not added, and stays at
// removal.
bool ChangeEnvironment(const TEnvironmentWrite& change, TInstallLogWriter& log, TDoneSteps& done, std::string& why);
// Tells running programs that the environment changed, and the shell that
// file types and protocols did; neither waits for long on a program that
// does not answer.
void AnnounceEnvironment();
void AnnounceAssociations();

// Undoes one logged step of the registry or the environment (lkRegKey,
// lkRegValue, lkEnvironment). Empty when it was undone or nothing was left
// to undo; else why not.
std::string UndoSystemStep(const TLogStep& step);

// Runs a program with its arguments in its own folder, hidden or not, and
// when asked waits for its end (at most ten minutes), calling idle while it
// waits. Its exit code goes to the run log. False when it cannot be started
// or does not end in time (why says why).
bool RunProgram(const TProgramRun& run, const std::function<void()>& idle, std::string& why);
// Starts a program as the user who is signed in, not with the rights this
// process may have: with the token of the shell's process where it can be
// had, else as ShellExecute starts it. Nothing is waited for.
void StartAsUser(const TProgramRun& run, void* owner);

}  // namespace ostrel
