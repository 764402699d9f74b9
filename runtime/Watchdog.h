// The watchdog of the setup program and the uninstaller: nobody watches an
// unattended run (setup.exe /S, unist.exe /S and the uninstaller's copy), so
// one that is stuck must end by itself. A thread of its own waits while the
// run goes on; when an unattended run has made no step and no progress for
// the bound (60 s; OSTREL_UNATTENDED_BOUND, in seconds, sets another), it
// writes what the run was doing to the standard error, when there is one,
// and ends the process with status 1. Once any run's work is done (Leaving),
// the rest (destructors, the system's process end) gets a short bound of
// its own, after which the process ends with the run's status. The thread
// makes only Win32 calls into fixed buffers: no C++ exception and no
// allocation, so the runtime trims' one-thread ground (Runtime.cpp) holds.
#pragma once

namespace ostrel::watchdog {

// Starts the thread; program names the program in its message ("setup").
// Without unattended it only bounds the end (a user may think for hours).
// Nothing happens when it cannot start: the run goes on without it.
void Start(const char* program, bool unattended);
// The run has come to this step (a literal: "restoring files"), with this
// file or folder (copied; nullptr for none). Counts as progress.
void Step(const char* step, const char* item = nullptr);
// A file (a HANDLE open for appending, the run log) that gets the line
// written when the run is stopped, beside the standard error.
void ReportTo(void* file);
// Progress within the step.
void Beat();
// The bound, in milliseconds, that a value of OSTREL_UNATTENDED_BOUND
// (seconds) gives: 60 s for none, 0 or what is not a number; at most a day.
unsigned long BoundMs(const char* seconds);
// The work is done and the program returns this status: the process must
// end within a few seconds from here.
void Leaving(int status);

}  // namespace ostrel::watchdog
