// The one way the setup program and the uninstaller end: the run log's last
// line with the status, the watchdog told (so that the process ends within
// seconds even when something hangs on the way out), COM let go when it was
// taken, and the process ended with the status (runtime/Status.h).
#pragma once

namespace ostrel {

// Initialises COM for this thread (the shell-link objects need it); the end
// lets it go.
void StartCom();

// Ends the program with status, from wherever it stands.
[[noreturn]] void EndProgram(int status);

}  // namespace ostrel
