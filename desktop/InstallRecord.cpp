/*
 * Keeps the record of an install on disk and uses it to judge a target folder. The writer starts
 * or continues a product's log, adds a line at a time and can take its own run back. Reading
 * parses the UTF-8 text first and converts the strings afterwards; the folder survey builds on the
 * logs read this way to tell a product's own files from others. Folders are made from the outside
 * in and removed in the opposite order, so the list that links the two steps must keep its order.
 */
#include "desktop/InstallRecord.h"

#include <algorithm>

#include "desktop/Shortcuts.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel {

namespace {

// The uninstaller's name in the program folder, as the packer adds it.
const char* const kUninstaller = "unist.exe";

}  // namespace

std::string ToUtf8(const std::string& ansi) {
    return TextToUtf8(ansi);
}

std::string FromUtf8(const std::string& utf8) {
    return TextFromUtf8(utf8);
}

namespace {

bool WriteAll(HANDLE file, const std::string& text) {
    DWORD written = 0;
    // A write that stops short counts as a failure too.
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Brings different spellings of a path to one form: first the full path, then short names
// expanded, as C:\PROGRA~1 may become C:\Program Files. The second call fails for a path that does
// not exist, and the full path is then used.
std::string LongForm(const std::string& path) {
    wchar_t full[MAX_PATH * 2];
    const std::wstring wide = Wide(path);
    DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH * 2, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so only a result below 520
    // means that text was written.
    std::wstring r = n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : wide;
    wchar_t longer[MAX_PATH * 2];
    n = GetLongPathNameW(r.c_str(), longer, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) r.assign(longer, n);
    return FolderWithoutBackslash(Narrow(r));
}

bool Named(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameText(n, name); });
}

// Whether a name is one of the names or the first folder of one of them
// ("plugins" of "plugins\a.dll").
bool NamedOrHolds(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        const size_t slash = n.find('\\');
        // Without a backslash the position is npos and the whole name is compared.
        return SameText(n.substr(0, slash), name);
    });
}

}  // namespace

// Leaves the log and its lines in place; only Undo takes them back.
TInstallLogWriter::~TInstallLogWriter() {
    Close();
}

bool TInstallLogWriter::Open(const std::string& folder, const std::string& title) {
    Close();
    // The folder must end with a backslash, since the name is appended to it directly.
    FPath = folder + InstallLogName(title);
    FFile = CreateFileW(Wide(FPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FFile == INVALID_HANDLE_VALUE) return false;
    // OPEN_ALWAYS tells of an existing file only through the last error, so this must come before
    // another system call replaces it.
    FMade = GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(FFile, &size)) size.QuadPart = 0;
    // The length before this run, which Undo cuts the file back to.
    FStart = size.QuadPart;
    LARGE_INTEGER zero{};
    SetFilePointerEx(FFile, zero, nullptr, FILE_END);
    // A file that exists but is empty gets the version line and title as well.
    if (FStart == 0) return WriteAll(FFile, InstallLogStart(ToUtf8(title)));
    // A log whose last line was cut off (a run that was stopped) gets its
    // line break first, so that this run's lines stand alone.
    char last = '\n';
    DWORD read = 0;
    LARGE_INTEGER back{};
    back.QuadPart = FStart - 1;
    // In a log of 100 bytes this reads byte 99. If the read fails, the preset line break stays and
    // nothing is added.
    if (SetFilePointerEx(FFile, back, nullptr, FILE_BEGIN)) ReadFile(FFile, &last, 1, &read, nullptr);
    // Needed even after the one-byte read: had that failed, the next write would land on the last
    // byte.
    SetFilePointerEx(FFile, zero, nullptr, FILE_END);
    return last == '\n' || WriteAll(FFile, "\r\n");
}

bool TInstallLogWriter::Add(TLogKind kind, const std::string& value) {
    // Each line goes to WriteFile at once, so a run that is stopped leaves a log of what it had
    // added until then.
    return FFile != INVALID_HANDLE_VALUE && WriteAll(FFile, InstallLogLine(kind, ToUtf8(value)));
}

void TInstallLogWriter::Undo() {
    // Once the log is closed nothing can be taken back, so Undo has to come before Close.
    if (FFile == INVALID_HANDLE_VALUE) return;
    if (FMade) {
        // The handle does not share deletion, so the file cannot be deleted while it is open.
        Close();
        DeleteFileW(Wide(FPath).c_str());
        return;
    }
    LARGE_INTEGER start{};
    start.QuadPart = FStart;
    // This also removes a line break that Open added, as it lies beyond the old length.
    if (SetFilePointerEx(FFile, start, nullptr, FILE_BEGIN)) SetEndOfFile(FFile);
    Close();
}

void TInstallLogWriter::Close() {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
    FFile = INVALID_HANDLE_VALUE;
}

bool ReadInstallLog(const std::string& path, TInstallLog& log) {
    // Sharing for writing is needed to read a log that a TInstallLogWriter still holds open.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string text;
    LARGE_INTEGER size{};
    // A log is a few lines a file; one of megabytes is none of ours.
    if (GetFileSizeEx(file, &size) && size.QuadPart <= (16 << 20)) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!text.empty() && !ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
        // A failed read leaves the text empty, and so does a log above the limit; the parser then
        // refuses it.
        text.resize(read);
    }
    CloseHandle(file);
    // Parsed into a local first, so the caller's log stays as it was when the text is refused.
    TInstallLog utf8;
    if (!ParseInstallLog(text, utf8)) return false;
    auto back = [](std::vector<std::string>& list) {
        for (std::string& s : list) s = FromUtf8(s);
    };
    log = utf8;
    log.Title = FromUtf8(utf8.Title);
    back(log.Folders);
    back(log.Files);
    back(log.Shortcuts);
    back(log.Entries);
    return true;
}

// The folder must end with a backslash. A log that cannot be read or parsed is left out, and
// SurveyTarget then counts its file as foreign.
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

bool SamePath(const std::string& a, const std::string& b) {
    // Compares the spelling after both are brought to one form, not the files themselves, so the
    // paths need not exist.
    return SameText(LongForm(a), LongForm(b));
}

std::string ForbiddenTarget(const std::string& folder) {
    const std::string full = LongForm(folder);
    if (IsRootFolder(full)) return "it is the root of a drive";
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const std::string system = LongForm(Narrow(windows, static_cast<int>(n)));
        // The backslash test keeps to whole folder names: with C:\Windows, ten characters long,
        // C:\Windows\App is refused, but C:\WindowsApps has an A at position 10 and passes.
        if (SameText(full, system) ||
            (full.size() > system.size() && full[system.size()] == '\\' &&
             SameText(full.substr(0, system.size()), system)))
            return "it is the Windows folder or inside it";
    }
    return std::string();
}

TTargetSurvey SurveyTarget(const std::string& folder, const std::string& title) {
    TTargetSurvey survey;
    const std::string dir = IncludeTrailingBackslash(folder);
    const std::string own = InstallLogName(title);
    std::vector<std::string> ownFiles, logNames, othersFiles;
    // The logs are read before the folder is listed, because the listing below is sorted by the
    // names they give.
    for (const TFolderLog& l : InstallLogsIn(dir)) {
        logNames.push_back(l.FileName);
        // Both the file name and the title inside must match; a log with this product's file name
        // but another title counts as another product's.
        if (SameText(l.FileName, own) && SameText(l.Log.Title, title)) {
            ownFiles = l.Log.Files;
        } else {
            survey.OtherProducts.push_back(l.Log.Title);
            othersFiles.insert(othersFiles.end(), l.Log.Files.begin(), l.Log.Files.end());
        }
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Wide(dir + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return survey;
    do {
        const std::string name = Narrow(found.cFileName);
        // Files of other products are not passed over here, so they are reported as foreign too.
        // Only the top level is listed, so a logged file deeper down is known by its first folder.
        if (name == "." || name == ".." || Named(logNames, name) || NamedOrHolds(ownFiles, name)) continue;
        survey.Foreign.push_back(name);
        // An uninstaller that no log names: a product of a setup made before
        // there were logs.
        if (SameText(name, kUninstaller) && !Named(othersFiles, name))
            survey.OtherProducts.push_back(kUninstaller);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return survey;
}

// For C:\Apps\My App\Data where only C:\Apps exists, the walk up collects Data, then My App; the
// second loop runs backwards and makes My App first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    std::vector<std::string> missing;
    std::string f = FolderWithoutBackslash(folder);
    while (!f.empty() && !IsRootFolder(f)) {
        const DWORD attributes = GetFileAttributesW(Wide(f).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // A file stands where a folder is needed; nothing has been made yet at this point.
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
            break;
        }
        missing.push_back(f);
        const std::string parent = FolderWithoutBackslash(ExtractFilePath(f));
        // Ends the walk when no further parent can be cut off, which would otherwise loop forever.
        if (parent == f) break;
        f = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!CreateDirectoryW(Wide(*it).c_str(), nullptr)) return false;
        // Added only once it exists, so after a failure the list holds exactly what this call made
        // and can go to RemoveEmptyFolders.
        made.push_back(*it);
    }
    return true;
}

void RemoveEmptyFolders(const std::vector<std::string>& folders) {
    // Runs backwards so that inner folders go before the ones that hold them. RemoveDirectoryW
    // refuses a folder that is not empty, so one with files in it stays, and the failure is passed
    // over.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(Wide(FolderWithoutBackslash(*it)).c_str());
}

}  // namespace ostrel
