// The install log on disk (run/InstallLog.h has its text): written by the
// setup run as it goes, line by line, and taken back when an unattended run
// fails; read by the uninstaller, and by the setup program to see what a
// folder already holds and whose it is. Names are in the program's code page
// here and UTF-8 in the file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "run/InstallLog.h"

namespace ostrel {

// The log of one install run, opened for appending.
class TInstallLogWriter {
public:
    TInstallLogWriter() = default;
    ~TInstallLogWriter();
    TInstallLogWriter(const TInstallLogWriter&) = delete;
    TInstallLogWriter& operator=(const TInstallLogWriter&) = delete;

    // Opens the title's log in folder (ending with "\") for this run. Made
    // new with its first lines (never written through a link or over a
    // file that stands at its name: one that stands there is replaced, when
    // it is not a link), or, when takeOver, the log there opened to be
    // appended to: setup takes over a log only when the product's entry
    // vouches for it (LogVouched), the uninstaller another product's that
    // shares the folder. Either way the file is opened without following a
    // link and must be where its name says. False when it cannot be; Why()
    // says why.
    bool Open(const std::string& folder, const std::string& title, bool takeOver);
    // Appends one line; false when it could not be written.
    bool Add(TLogKind kind, const std::string& value, const std::vector<std::string>& more = {});
    // Takes back this run's lines: the log as it was before Open, or none
    // when Open made it.
    void Undo();
    void Close();
    const std::string& Path() const { return FPath; }
    const std::string& Why() const { return FWhy; }
    // The steps this writer added, in order.
    const std::vector<TLogStep>& Written() const { return FWritten; }

private:
    bool Fail(const std::string& why);
    HANDLE FFile = INVALID_HANDLE_VALUE;
    std::string FPath;
    std::string FWhy;
    std::vector<TLogStep> FWritten;
    LONGLONG FStart = 0;
    bool FMade = false;
};

// Reads a log; false when there is none or it is not a log this program reads.
bool ReadInstallLog(const std::string& path, TInstallLog& log);

// Every log in folder (ending with "\") that is a product's: its file name is
// its title's (InstallLogName) and its title one the packer takes; each with
// the file name it has. Any other file named like a log is none.
struct TFolderLog {
    std::string FileName;
    TInstallLog Log;
};
std::vector<TFolderLog> InstallLogsIn(const std::string& folder);

}  // namespace ostrel
