#include "run/LogFile.h"

#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel {

namespace {

bool WriteAll(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace

TInstallLogWriter::~TInstallLogWriter() {
    Close();
}

bool TInstallLogWriter::Open(const std::string& folder, const std::string& title) {
    Close();
    FPath = folder + InstallLogName(title);
    FFile = CreateFileW(Wide(FPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FFile == INVALID_HANDLE_VALUE) return false;
    FMade = GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(FFile, &size)) size.QuadPart = 0;
    FStart = size.QuadPart;
    LARGE_INTEGER zero{};
    SetFilePointerEx(FFile, zero, nullptr, FILE_END);
    if (FStart == 0) return WriteAll(FFile, InstallLogStart(TextToUtf8(title)));
    // A log whose last line was cut off (a run that was stopped) gets its
    // line break first, so that this run's lines stand alone.
    char last = '\n';
    DWORD read = 0;
    LARGE_INTEGER back{};
    back.QuadPart = FStart - 1;
    if (SetFilePointerEx(FFile, back, nullptr, FILE_BEGIN)) ReadFile(FFile, &last, 1, &read, nullptr);
    SetFilePointerEx(FFile, zero, nullptr, FILE_END);
    return last == '\n' || WriteAll(FFile, "\r\n");
}

bool TInstallLogWriter::Add(TLogKind kind, const std::string& value) {
    return FFile != INVALID_HANDLE_VALUE && WriteAll(FFile, InstallLogLine(kind, TextToUtf8(value)));
}

void TInstallLogWriter::Undo() {
    if (FFile == INVALID_HANDLE_VALUE) return;
    if (FMade) {
        Close();
        DeleteFileW(Wide(FPath).c_str());
        return;
    }
    LARGE_INTEGER start{};
    start.QuadPart = FStart;
    if (SetFilePointerEx(FFile, start, nullptr, FILE_BEGIN)) SetEndOfFile(FFile);
    Close();
}

void TInstallLogWriter::Close() {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
    FFile = INVALID_HANDLE_VALUE;
}

bool ReadInstallLog(const std::string& path, TInstallLog& log) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string text;
    LARGE_INTEGER size{};
    // A log is a few lines a file; one of megabytes is none of ours.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= (16 << 20)) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!text.empty() && !ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
        text.resize(read);
    }
    CloseHandle(file);
    if (!ParseInstallLog(text, log)) return false;
    log.Title = TextFromUtf8(log.Title);
    for (TLogStep& s : log.Steps) s.Value = TextFromUtf8(s.Value);
    return true;
}

std::vector<TFolderLog> InstallLogsIn(const std::string& folder) {
    std::vector<TFolderLog> logs;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Wide(folder + "*.install.log").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return logs;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        TFolderLog entry;
        entry.FileName = Narrow(found.cFileName);
        if (ReadInstallLog(folder + entry.FileName, entry.Log)) logs.push_back(std::move(entry));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return logs;
}

}  // namespace ostrel
