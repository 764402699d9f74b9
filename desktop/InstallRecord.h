// The install log on disk (InstallLog.h has its text): written by the setup
// program as it installs, line by line, and taken back when an unattended
// install fails; read by the uninstaller, and by the setup program to see
// what a folder already holds and whose it is. Names are in the system's
// code page here and UTF-8 in the file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "desktop/InstallLog.h"

namespace ostrel {

// The log of one install run, opened for appending.
class TInstallLogWriter {
public:
    TInstallLogWriter() = default;
    ~TInstallLogWriter();
    TInstallLogWriter(const TInstallLogWriter&) = delete;
    TInstallLogWriter& operator=(const TInstallLogWriter&) = delete;

    // Opens the title's log in folder (ending with "\"), made with its first
    // lines when it is not there; false when it cannot be written.
    bool Open(const std::string& folder, const std::string& title);
    // Appends one line; false when it could not be written.
    bool Add(TLogKind kind, const std::string& value);
    // Takes back this run's lines: the log as it was before Open, or none
    // when Open made it.
    void Undo();
    void Close();

private:
    HANDLE FFile = INVALID_HANDLE_VALUE;
    std::string FPath;
    LONGLONG FStart = 0;
    bool FMade = false;
};

// Reads a log; false when there is none or it is not a log of this version.
bool ReadInstallLog(const std::string& path, TInstallLog& log);

// Every log in folder (ending with "\"), each with the file name it has.
struct TFolderLog {
    std::string FileName;
    TInstallLog Log;
};
std::vector<TFolderLog> InstallLogsIn(const std::string& folder);

// Text in the system's code page to UTF-8, and back.
std::string ToUtf8(const std::string& ansi);
std::string FromUtf8(const std::string& utf8);

// Two paths of one folder or file, compared as Windows does: without case,
// after the long form of what exists, with or without a final "\".
bool SamePath(const std::string& a, const std::string& b);

// Why nothing may be installed into folder: a drive's or share's root, the
// Windows folder or a folder inside it; empty when it may.
std::string ForbiddenTarget(const std::string& folder);

// What a folder holds before an install of title: the other products
// installed there (their titles; "unist.exe" for an uninstaller no log
// names, left by a setup of before the logs), and the names of what it
// holds that no earlier install of title wrote (the logs apart).
struct TTargetSurvey {
    std::vector<std::string> OtherProducts;
    std::vector<std::string> Foreign;
};
TTargetSurvey SurveyTarget(const std::string& folder, const std::string& title);

// Makes folder and the folders above it that are missing; made gets each
// one it made, the outermost first. False when one could not be made.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made);
// Removes the given folders, each only when empty, the last first: a list
// in the order they were made (MakeFolders', a log's) has the innermost last.
void RemoveEmptyFolders(const std::vector<std::string>& folders);

}  // namespace ostrel
