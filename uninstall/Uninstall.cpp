#include "uninstall/Uninstall.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <memory>

#include "archive/format/FileList.h"
#include "archive/format/Format.h"
#include "archive/read/Backup.h"
#include "archive/read/Locate.h"
#include "desktop/ComObj.h"
#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"
#include "desktop/UninstallEntry.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"
#include "run/Folders.h"
#include "run/LogFile.h"
#include "runtime/RunLog.h"

namespace ostrel {

namespace {

std::string WithoutBackslash(const std::string& path) {
    return FolderWithoutBackslash(path);
}

bool Named(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameText(n, name)) return true;
    return false;
}

// A path for the wide calls that take the "\\?\" form (file attributes,
// deletion, folder removal, the restart list, loading a shortcut): that
// form, which has no length limit, for a path near MAX_PATH or beyond,
// which the plain calls refuse; the path as it is otherwise. The paths
// here are full ones from the install log.
std::wstring LongPath(const std::string& path) {
    const std::wstring w = Wide(path);
    if (w.empty()) return w;
    if (w.size() < MAX_PATH - 12 || w.rfind(L"\\\\?\\", 0) == 0) return w;
    if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}

// What cannot be removed and what was done: kept in the result and the log.
void NoteFailed(TRemoval& r, const std::string& path, const std::string& why) {
    r.Failed.push_back(path + ": " + why);
    runlog::Failed(path, why);
}

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The Start menu and the desktop of the current user; empty when unknown.
void ShellFolders(std::string& startMenu, std::string& desktop) {
    TRegIniFile folders("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer");
    try {
        startMenu = folders.ReadString("Shell Folders", "Start Menu", "");
        desktop = folders.ReadString("Shell Folders", "Desktop", "");
    } catch (...) {
    }
}

// The file a shortcut starts; empty when it cannot be read. Its item list
// first, which names the file in any script; the path stored beside it may
// have lost the characters outside the system's code page (Wine keeps only
// that one).
std::string ShortcutTarget(const std::string& lnk) {
    try {
        TComPtr<IUnknown> object(CreateComObject(kShellLink));
        TComPtr<IShellLinkW> link(Supports<IShellLinkW>(object.Get(), __uuidof(IShellLinkW)));
        TComPtr<IPersistFile> file(Supports<IPersistFile>(object.Get(), __uuidof(IPersistFile)));
        const std::wstring wide = LongPath(lnk);
        if (wide.empty() || FAILED(file->Load(wide.c_str(), STGM_READ))) return std::string();
        wchar_t path[MAX_PATH] = L"";
        LPITEMIDLIST items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && items) {
            const bool named = sys::SHGetPathFromIDListW(items, path) && path[0];
            sys::CoTaskMemFree(items);
            if (named) return Narrow(path);
        }
        if (FAILED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) return std::string();
        return Narrow(path);
    } catch (...) {
        return std::string();
    }
}

// Whether a file is there: 1 yes, 0 no (or a folder of that name), -1 it
// cannot be told (the reason noted in r).
int FileThere(const std::string& path, TRemoval& r) {
    const std::wstring wide = LongPath(path);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    if (!wide.empty() && Missing(GetLastError())) return 0;
    NoteFailed(r, path, "cannot be looked at: " + LastOSErrorText());
    return -1;
}

// Deletes one file; a missing file is no error. What cannot be deleted goes
// at the next restart and is noted in r.Stayed.
void RemoveFile(const std::string& path, TRemoval& r) {
    if (FileThere(path, r) != 1) return;
    const std::wstring wide = LongPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(wide.c_str())) {
        runlog::Write("removed", path);
        return;
    }
    if (Missing(GetLastError())) return;
    const std::string why = LastOSErrorText();
    if (!MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        NoteFailed(r, path, why);
        return;
    }
    runlog::Failed(path, why + "; it goes at the next restart");
    r.Stayed.push_back(path);
}

// A shortcut made by the setup program: removed only when it starts a file
// of the program folder. One that cannot be read where the path is too long
// for the plain calls is a failure, not somebody else's shortcut.
void RemoveShortcut(const std::string& lnk, const std::string& folder, TRemoval& r) {
    if (FileThere(lnk, r) != 1) return;
    const std::string target = ShortcutTarget(lnk);
    if (target.empty() && lnk.size() >= MAX_PATH - 12) {
        NoteFailed(r, lnk, "the shortcut cannot be read (its path is too long)");
        return;
    }
    if (target.empty() || !SamePath(ExtractFilePath(target), folder)) {
        runlog::Write("kept (it starts another program)", lnk);
        return;
    }
    RemoveFile(lnk, r);
}

// Removes a folder when it is empty.
void RemoveFolder(const std::string& folder) {
    const std::string f = FolderWithoutBackslash(folder);
    if (RemoveDirectoryW(LongPath(f).c_str())) runlog::Write("folder removed", f);
}

// The entry of the title, when it names this folder: an entry of the same
// title for another folder belongs to that one.
bool RemoveEntry(const std::string& title, const std::string& folder) {
    const std::string location = UninstallEntryLocation(title);
    if (location.empty() || !SamePath(location, folder)) return true;
    if (!RemoveUninstallEntry(title)) return false;
    runlog::Write("entry removed", UninstallEntryName(title));
    return true;
}

}  // namespace

bool ReadInstalled(const std::string& programFile, TInstalled& installed) {
    try {
        TFileStream stream(programFile, fmOpenRead | fmShareDenyNone);
        const format::TLocation where = format::LocateArchive(stream);
        if (where.Kind != format::TArchiveFile::afSetupFile) return false;
        stream.SetPosition(where.Offset);
        TQuietHost quiet;
        TBackupFile backup;
        backup.Host = &quiet;
        TStringList list;
        backup.ReadContentsFromStream(&stream, &list, installed.Title);
        if (backup.ErrorCode() != 0 || installed.Title.empty()) return false;
        // The list's texts are UTF-8 when its title begins with the mark
        // (a payload whose names are UTF-8), else in the system's code page.
        const bool utf8 = format::HasUtf8ListMark(installed.Title);
        auto text = [utf8](const std::string& s) { return utf8 ? s : SystemTextToUtf8(s); };
        installed.Title = text(utf8 ? installed.Title.substr(format::kUtf8ListMarkLength) : installed.Title);
        if (installed.Title.empty()) return false;
        std::vector<std::string> names;
        for (const std::string& line : list.Items()) {
            std::string name;
            int32_t dateTime = 0;
            int64_t size = 0;
            // A setup of before the logs installed every file into the
            // folder itself: a listed name with a folder is none of its files.
            if (format::ParseFileListLine(line, name, dateTime, size) && IsPlainFileName(name))
                names.push_back(text(name));
        }
        // The steps a setup of before the logs took, in its order.
        const std::string folder = ExtractFilePath(programFile);
        const std::string parent = WithoutBackslash(ExtractFilePath(WithoutBackslash(folder)));
        std::vector<TLogStep> steps;
        auto add = [&steps](TLogKind kind, const std::string& value) { steps.push_back(TLogStep{kind, value}); };
        if (SameText(ExtractFileName(parent), "ostrel")) add(TLogKind::lkFolder, parent);
        add(TLogKind::lkFolder, WithoutBackslash(folder));
        for (const std::string& name : names) add(TLogKind::lkFile, name);
        if (IsPlainFileName(installed.Title)) {
            const TProduct product = DefaultProduct(installed.Title);
            std::string startMenu, desktop;
            ShellFolders(startMenu, desktop);
            if (!startMenu.empty()) {
                add(TLogKind::lkFolder, WithoutBackslash(ProgramGroupFolder(installed.Title, startMenu)));
                for (const TShortcut& s : StartMenuShortcuts(product, startMenu, folder))
                    add(TLogKind::lkShortcut, s.File);
            }
            if (!desktop.empty()) add(TLogKind::lkShortcut, DesktopShortcut(product, desktop, folder).File);
            add(TLogKind::lkEntry, UninstallEntryName(installed.Title));
        }
        installed.Steps = std::move(steps);
        return true;
    } catch (...) {
        return false;
    }
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name.find("..") == std::string::npos && name.find_first_of("\\/:") == std::string::npos &&
           name != "." && !LeavesTargetDir(name);
}

bool IsInstalledName(const std::string& name) {
    return !name.empty() && name.find_first_of(":/") == std::string::npos && !LeavesTargetDir(name);
}

bool ReadInstalledLog(const std::string& folder, const std::string& title, TInstalled& installed) {
    TInstallLog log;
    if (!ReadInstallLog(folder + InstallLogName(title), log) || !SameText(log.Title, title)) return false;
    installed = std::move(log);
    return true;
}

std::vector<std::string> OtherProductsFiles(const std::string& folder, const std::string& title) {
    std::vector<std::string> files;
    for (const TFolderLog& l : InstallLogsIn(folder))
        if (!SameText(l.FileName, InstallLogName(title))) {
            const std::vector<std::string> theirs = l.Log.Values(TLogKind::lkFile);
            files.insert(files.end(), theirs.begin(), theirs.end());
        }
    return files;
}

int MadeFolderLevels(const TInstalled& installed, const std::string& folder) {
    const std::vector<std::string> folders = installed.Values(TLogKind::lkFolder);
    int levels = 0;
    std::string f = WithoutBackslash(folder);
    while (!IsRootFolder(f)) {
        bool made = false;
        for (const std::string& m : folders) made = made || SamePath(m, f);
        if (!made) break;
        ++levels;
        const std::string parent = WithoutBackslash(ExtractFilePath(f));
        if (parent == f) break;
        f = parent;
    }
    return levels;
}

void HandFoldersToOthers(const TInstalled& installed, const std::string& folder) {
    const int levels = MadeFolderLevels(installed, folder);
    if (levels == 0) return;
    for (const TFolderLog& l : InstallLogsIn(folder)) {
        if (SameText(l.FileName, InstallLogName(installed.Title))) continue;
        TInstallLogWriter log;
        if (!log.Open(folder, l.Log.Title)) continue;
        std::string f = WithoutBackslash(folder);
        for (int i = 0; i < levels; ++i, f = WithoutBackslash(ExtractFilePath(f))) log.Add(TLogKind::lkFolder, f);
    }
}

TRemoval RemoveInstalled(const TInstalled& installed, const std::string& folder, const std::string& self,
                         const std::vector<std::string>& keep) {
    TRemoval r;
    const std::string& title = installed.Title;
    const bool plainTitle = IsPlainFileName(title);
    // The program folder and the ones above it that setup made go after the
    // program file, by the copy in the temporary folder.
    const int levels = MadeFolderLevels(installed, folder);
    std::vector<std::string> line;
    std::string f = WithoutBackslash(folder);
    for (int i = 0; i < levels; ++i, f = WithoutBackslash(ExtractFilePath(f))) line.push_back(f);
    auto onLine = [&](const std::string& m) {
        for (const std::string& l : line)
            if (SamePath(l, m)) return true;
        return false;
    };
    bool entry = false;
    for (auto step = installed.Steps.rbegin(); step != installed.Steps.rend(); ++step) {
        const std::string& value = step->Value;
        switch (step->Kind) {
            case TLogKind::lkFile:
                if (IsInstalledName(value) && !SameText(value, self) && !Named(keep, value))
                    RemoveFile(folder + value, r);
                break;
            case TLogKind::lkShortcut:
                if (plainTitle && value.size() > 4 && SameText(value.substr(value.size() - 4), ".lnk"))
                    RemoveShortcut(value, folder, r);
                break;
            case TLogKind::lkFolder:
                if (!onLine(value) && !IsRootFolder(value)) RemoveFolder(value);
                break;
            case TLogKind::lkEntry:
                // The product's record goes last, once all else has.
                entry = entry || SameText(value, UninstallEntryName(title));
                break;
            default:
                break;
        }
    }
    // What could be neither removed nor left to the next restart keeps the
    // entry and the log, so that the product can still be removed.
    if (!r.Failed.empty()) return r;
    if (plainTitle) {
        if (entry && !RemoveEntry(title, folder)) {
            r.Stayed.push_back("the entry \"" + UninstallEntryName(title) + "\" in the list of programs");
            runlog::Failed(r.Stayed.back(), "it cannot be removed");
        }
        RemoveFile(folder + InstallLogName(title), r);
    }
    // After the files that stayed, the folders that held them, when they
    // are empty by then.
    if (!r.Stayed.empty())
        for (const std::string& l : line) RemoveAtRestart(l);
    return r;
}

bool RemoveProgramAndFolders(HANDLE program, int levels) {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetFinalPathNameByHandleW(program, path, MAX_PATH * 2, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    std::string programFile = n > 0 && n < MAX_PATH * 2 ? Narrow(path, static_cast<int>(n)) : std::string();
    if (programFile.rfind("\\\\?\\UNC\\", 0) == 0)
        programFile = "\\\\" + programFile.substr(8);
    else if (programFile.rfind("\\\\?\\", 0) == 0)
        programFile.erase(0, 4);
    // The first process may still be closing its file: a few tries, bounded.
    // The file goes when the handle is closed.
    FILE_DISPOSITION_INFO dispose{TRUE};
    bool removed = false;
    for (int attempt = 0; attempt < 40 && !removed; ++attempt) {
        removed = SetFileInformationByHandle(program, FileDispositionInfo, &dispose, sizeof dispose) != 0;
        if (!removed) Sleep(250);
    }
    CloseHandle(program);
    if (programFile.empty()) return removed;
    std::string folder = WithoutBackslash(ExtractFilePath(programFile));
    if (removed)
        runlog::Write("removed", programFile);
    else
        runlog::Failed(programFile, "it is still in use; it goes at the next restart");
    if (!removed) RemoveAtRestart(programFile);
    for (int i = 0; i < levels && !IsRootFolder(folder); ++i) {
        if (!removed)
            RemoveAtRestart(folder);
        else if (!RemoveDirectoryW(LongPath(folder).c_str()))
            break;
        else
            runlog::Write("folder removed", folder);
        folder = WithoutBackslash(ExtractFilePath(folder));
    }
    return removed;
}

void RemoveAtRestart(const std::string& path) {
    MoveFileExW(LongPath(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace ostrel
