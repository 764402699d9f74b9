// Another program run by the packer (a vendor's signing tool), as a list of
// arguments and never through a shell, so that no blank, quote or other
// character of a path means anything but itself. Its standard input is the
// null device, so a tool that would ask for a password ends instead of
// waiting; its standard output and error are gathered, for the message
// should it fail; its end is waited for. The packer's only: the setup
// program and the uninstaller start other programs through the shell's
// functions, and their build leaves this out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {

struct TChildRun {
    // It ran: false when it could not be started (Output then says why).
    bool Started = false;
    // Its exit status, when it ended by itself; -1 when a signal ended it.
    int ExitCode = -1;
    // The signal that ended it (POSIX), else 0.
    int Signal = 0;
    // What it wrote to its standard output and error, the last 64 KiB.
    std::string Output;
};

// Runs args[0] with the arguments args (UTF-8), in folder (the current one
// when empty), and waits for it to end. A program named without a folder is
// looked for as the system looks for one: on PATH (on Windows also beside
// the packer, in the current folder and the system's folders, ".exe" added).
TChildRun RunChild(const std::vector<std::string>& args, const std::filesystem::path& folder = {});

// The command line that Windows programs split back into args by the C
// runtime's rules (those of CommandLineToArgvW): a word with a blank, a tab
// or a quote, or an empty one, goes in quotes; a quote inside is escaped
// with a backslash, and backslashes are doubled where they come before a
// quote, the closing one too.
std::string WindowsCommandLine(const std::vector<std::string>& args);

}  // namespace ostrel
