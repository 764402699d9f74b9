#include "runtime/RunLog.h"

#include "runtime/Status.h"

#include <windows.h>

#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel::runlog {

namespace {

HANDLE File = INVALID_HANDLE_VALUE;
std::string FullPath;

void Line(std::string text) {
    if (File == INVALID_HANDLE_VALUE) return;
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    text = TextToUtf8(text) + "\r\n";
    DWORD written = 0;
    WriteFile(File, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

bool Open(const std::string& file, const std::string& program, const std::string& commandLine, std::string& error) {
    wchar_t full[MAX_PATH * 2];
    const DWORD n = GetFullPathNameW(Wide(file).c_str(), MAX_PATH * 2, full, nullptr);
    FullPath = n > 0 && n < MAX_PATH * 2 ? Narrow(full, static_cast<int>(n)) : file;
    // Appending only: every write lands at the end, even beside another
    // process that has the log open (the uninstaller and its copy).
    File = CreateFileW(Wide(FullPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        error = LastOSErrorText();
        FullPath.clear();
        return false;
    }
    Line(program + ": " + commandLine);
    return true;
}

const std::string& Path() {
    return FullPath;
}

void* Handle() {
    return File != INVALID_HANDLE_VALUE ? File : nullptr;
}

void Write(const char* what, const std::string& item) {
    if (File == INVALID_HANDLE_VALUE) return;
    std::string line = what;
    if (!item.empty()) line += ": " + item;
    Line(line);
}

void Failed(const std::string& item, const std::string& reason) {
    Line("failed: " + item + ": " + reason);
}

void End(int status) {
    if (File == INVALID_HANDLE_VALUE) return;
    Line("exit status " + IntToStr(status) + " (" + StatusMeaning(status) + ")");
    // The watchdog may still write its line after this (a run that does
    // not end): the handle stays open until the process ends.
    File = INVALID_HANDLE_VALUE;
}

}  // namespace ostrel::runlog

namespace ostrel {

const char* StatusMeaning(int status) {
    switch (status) {
        case esDone: return "done";
        case esFailed: return "failed";
        case esUsage: return "bad arguments";
        case esFilesInUse: return "files in use";
        case esFolderRefused: return "the folder is refused";
        case esDamaged: return "a damaged setup file";
        case esNoRecord: return "no record of the product";
        case esCancelled: return "cancelled";
        case esAnotherSetup: return "another setup is running";
        case esNewerInstalled: return "a newer version is installed";
        case esRestartNeeded: return "a restart finishes it";
        default: return "unknown";
    }
}

}  // namespace ostrel
