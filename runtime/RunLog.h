// The run log that /LOG=FILE asks for, of the setup program and of the
// uninstaller: a UTF-8 text file, one line per step ("folder made: C:\...",
// "file: C:\...\readme.txt", "shortcut made: ...", "entry written: ...",
// "removed: ...") and one per failure with its reason ("failed: C:\...\x:
// Access denied"), the first line naming the program and its command line,
// the last its exit status. Each line goes to the file with one write as it
// happens, nothing is held back in the program, so a run that is killed
// still leaves what it did. The file is appended to: a second run (the
// uninstaller's copy, a later install) adds its lines after the earlier
// ones. Names are in the system's code page here and UTF-8 in the file.
#pragma once

#include <string>

namespace ostrel::runlog {

// Opens file (any form the system takes; a relative name is made full
// against the current folder) for appending, and writes the first line;
// false when it cannot be written (the reason in error).
bool Open(const std::string& file, const std::string& program, const std::string& commandLine,
          std::string& error);
// The full path of the open log; empty when there is none.
const std::string& Path();
// The open log's handle (for the watchdog's last word); null when none.
void* Handle();
// One step: what, then ": " and the item when there is one. Nothing
// without a log.
void Write(const char* what, const std::string& item = std::string());
// One failure: "failed: ITEM: REASON".
void Failed(const std::string& item, const std::string& reason);
// The last line, with the status, and the file closed.
void End(int status);

}  // namespace ostrel::runlog
