/*
 * Keeps an install log on disk: a writer that holds the file open for one run and appends steps to
 * it, and readers that load one log or all those of a folder. Open settles where this run's part
 * begins, Add appends behind that point, and Undo cuts the file back to it or deletes the file.
 * Undo works only while the file is open, so it must come before Close. Text is converted to UTF-8
 * on its way out and back to the program's code page on its way in, so steps read and steps
 * written can be compared.
 */
#include "run/LogFile.h"

#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/WindowsNames.h"
#include "run/Trust.h"

namespace ostrel {

namespace {

bool WriteAll(HANDLE file, const std::string& text) {
    // A write that stores only part of the text counts as failed too.
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

}  // namespace

// Closing keeps the lines written so far; only an explicit Undo takes them back.
TInstallLogWriter::~TInstallLogWriter() {
    Close();
}

bool TInstallLogWriter::Fail(const std::string& why) {
    // Callers pass the system's error text as the argument, so it is fetched before Close can
    // change the last error.
    FWhy = why;
    Close();
    return false;
}

bool TInstallLogWriter::Open(const std::string& folder, const std::string& title, bool takeOver) {
    Close();
    FWhy.clear();
    const std::string name = InstallLogName(title);
    FPath = folder + name;
    const std::wstring wide = LongPath(FPath);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool there = attributes != INVALID_FILE_ATTRIBUTES;
    if (there && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Fail(FPath + " is a link");
    // A file at the log's name that no install vouches for is replaced:
    // opened as it stands, checked, and emptied.
    FFile = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                        there ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                        nullptr);
    if (FFile == INVALID_HANDLE_VALUE) return Fail(LastOSErrorText());
    // A file that is replaced counts as made by this run: its old content is emptied below and
    // cannot come back, so Undo deletes the file instead of cutting it.
    FMade = !there || !takeOver;
    // Where the file really is: inside the folder, at its name. (A file
    // this call made is taken back when it is not.)
    std::string wrong;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const std::string final = FinalPathOf(FFile);
    if (GetFileInformationByHandleEx(FFile, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        wrong = FPath + " is a link";
    else if (!SameText(final, IncludeTrailingBackslash(FinalPath(folder)) + name))
        wrong = FPath + " leads to " + (final.empty() ? std::string("a place that cannot be told") : final);
    if (!wrong.empty()) {
        // Undo would also delete a file that stood there before, since FMade is set for one to be
        // replaced. Only a file created by this call may go.
        if (!there) Undo();
        return Fail(wrong);
    }
    // The file pointer still stands at 0 after opening, so this empties the file.
    if (there && !takeOver && !SetEndOfFile(FFile)) return Fail(LastOSErrorText());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(FFile, &size)) size.QuadPart = 0;
    FStart = size.QuadPart;
    LARGE_INTEGER zero{};
    SetFilePointerEx(FFile, zero, nullptr, FILE_END);
    // This also gives an empty log that was taken over its first lines.
    if (FStart == 0) return WriteAll(FFile, InstallLogStart(TextToUtf8(title))) || Fail(LastOSErrorText());
    // A log whose last line was cut off (a run that was stopped) gets its
    // line break first, so that this run's lines stand alone.
    char last = '\n';
    DWORD read = 0;
    LARGE_INTEGER back{};
    back.QuadPart = FStart - 1;
    // If a log of 120 bytes ends in the middle of a line, byte 119 is no line feed, and a CR LF is
    // added before this run's first line. FStart stays 120, so Undo removes that break as well.
    if (SetFilePointerEx(FFile, back, nullptr, FILE_BEGIN)) ReadFile(FFile, &last, 1, &read, nullptr);
    SetFilePointerEx(FFile, zero, nullptr, FILE_END);
    return last == '\n' || WriteAll(FFile, "\r\n") || Fail(LastOSErrorText());
}

bool TInstallLogWriter::Add(TLogKind kind, const std::string& value, const std::vector<std::string>& more) {
    std::vector<std::string> fields;
    for (const std::string& f : more) fields.push_back(TextToUtf8(f));
    if (FFile == INVALID_HANDLE_VALUE || !WriteAll(FFile, InstallLogLine(kind, TextToUtf8(value), fields))) return false;
    // Kept as the caller gave it, not in UTF-8, and only once the line is in the file.
    FWritten.push_back({kind, value, more});
    return true;
}

void TInstallLogWriter::Undo() {
    if (FFile == INVALID_HANDLE_VALUE) return;
    if (FMade) {
        // The file goes when its handle is closed, and marking it needs the DELETE access that
        // Open asked for.
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(FFile, FileDispositionInfo, &dispose, sizeof dispose);
        Close();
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
    // A log that is a link is none: its lines would come from elsewhere.
    const std::wstring wide = LongPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Asked again of the open handle, since the path may have come to name something else after
    // the first look.
    if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        return false;
    }
    std::string text;
    LARGE_INTEGER size{};
    // A log is a few lines a file; one of megabytes is none of ours.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= (16 << 20)) {
        // A log over 16 MB, or one that cannot be read, leaves text empty, and the parser then
        // refuses it for want of a first line.
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!text.empty() && !ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
        text.resize(read);
    }
    CloseHandle(file);
    if (!ParseInstallLog(text, log)) return false;
    log.Title = TextFromUtf8(log.Title);
    for (TLogStep& s : log.Steps) {
        s.Value = TextFromUtf8(s.Value);
        for (std::string& f : s.More) f = TextFromUtf8(f);
    }
    return true;
}

std::vector<TFolderLog> InstallLogsIn(const std::string& folder) {
    std::vector<TFolderLog> logs;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Wide(folder + "*.install.log").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return logs;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        TFolderLog entry;
        entry.FileName = Narrow(found.cFileName);
        // The name must fit the title inside: a copy named "My App (2).install.log" whose title is
        // "My App" is left out.
        if (ReadInstallLog(folder + entry.FileName, entry.Log) && TitleProblem(entry.Log.Title).empty() &&
            SameText(entry.FileName, InstallLogName(entry.Log.Title)))
            logs.push_back(std::move(entry));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return logs;
}

}  // namespace ostrel
