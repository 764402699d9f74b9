#include "uninstall/Uninstall.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <cstdint>
#include <memory>

#include "archive/Backup.h"
#include "archive/FileList.h"
#include "archive/Locate.h"
#include "desktop/ComObj.h"
#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"
#include "desktop/UninstallEntry.h"
#include "platform/SysUtils.h"

namespace ostrel {

namespace {

std::string WithoutBackslash(std::string path) {
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::string LongForm(const std::string& path) {
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    std::string r = n > 0 && n < sizeof full ? std::string(full, n) : path;
    char longer[MAX_PATH * 2];
    n = GetLongPathNameA(r.c_str(), longer, sizeof longer);
    if (n > 0 && n < sizeof longer) r.assign(longer, n);
    return WithoutBackslash(r);
}

// The file a shortcut starts; empty when it cannot be read.
std::string ShortcutTarget(const std::string& lnk) {
    try {
        TComPtr<IUnknown> object(CreateComObject(kShellLink));
        TComPtr<IShellLinkA> link(Supports<IShellLinkA>(object.Get(), __uuidof(IShellLinkA)));
        TComPtr<IPersistFile> file(Supports<IPersistFile>(object.Get(), __uuidof(IPersistFile)));
        int n = MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, nullptr, 0);
        if (n <= 0) return std::string();
        std::wstring wide(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, wide.data(), n);
        if (FAILED(file->Load(wide.c_str(), STGM_READ))) return std::string();
        char path[MAX_PATH] = "";
        if (FAILED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) return std::string();
        return path;
    } catch (...) {
        return std::string();
    }
}

// Deletes one file; a missing file is no error. What cannot be deleted goes
// at the next restart and is noted in stayed.
void RemoveFile(const std::string& path, std::vector<std::string>& stayed) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
    RemoveAtRestart(path);
    stayed.push_back(path);
}

// A shortcut made by the setup program: removed only when it starts a file
// of the program folder.
void RemoveShortcut(const std::string& lnk, const std::string& folder, std::vector<std::string>& stayed) {
    if (!FileExists(lnk)) return;
    const std::string target = ShortcutTarget(lnk);
    if (target.empty() || !SamePath(ExtractFilePath(target), folder)) return;
    RemoveFile(lnk, stayed);
}

// The entry of the title, when it names this folder: an entry of the same
// title for another folder belongs to that one.
bool RemoveEntry(const std::string& title, const std::string& folder) {
    const std::string location = UninstallEntryLocation(title);
    if (location.empty() || !SamePath(location, folder)) return true;
    return RemoveUninstallEntry(title);
}

void RemoveFolders(const std::string& folder) {
    const std::string program = WithoutBackslash(folder);
    if (!RemoveDirectoryA(program.c_str())) return;
    const std::string parent = WithoutBackslash(ExtractFilePath(program));
    if (lstrcmpiA(ExtractFileName(parent).c_str(), "ostrel") == 0) RemoveDirectoryA(parent.c_str());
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
        installed.Names.clear();
        for (const std::string& line : list.Items()) {
            std::string name;
            int32_t dateTime = 0;
            int64_t size = 0;
            if (format::ParseFileListLine(line, name, dateTime, size)) installed.Names.push_back(name);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name.find("..") == std::string::npos && name.find_first_of("\\/:") == std::string::npos &&
           name != "." && !LeavesTargetDir(name);
}

bool SamePath(const std::string& a, const std::string& b) {
    return lstrcmpiA(LongForm(a).c_str(), LongForm(b).c_str()) == 0;
}

std::vector<std::string> RemoveInstalled(const TInstalled& installed, const std::string& folder,
                                         const std::string& self) {
    std::vector<std::string> stayed;
    for (const std::string& name : installed.Names)
        if (IsPlainFileName(name) && lstrcmpiA(name.c_str(), self.c_str()) != 0) RemoveFile(folder + name, stayed);

    const std::string& title = installed.Title;
    if (IsPlainFileName(title)) {
        TRegIniFile folders("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer");
        std::string startMenu, desktop;
        try {
            startMenu = folders.ReadString("Shell Folders", "Start Menu", "");
            desktop = folders.ReadString("Shell Folders", "Desktop", "");
        } catch (...) {
        }
        if (!startMenu.empty()) {
            for (const TShortcut& s : StartMenuShortcuts(title, startMenu, folder))
                RemoveShortcut(s.File, folder, stayed);
            RemoveDirectoryA(WithoutBackslash(ProgramGroupFolder(title, startMenu)).c_str());
        }
        if (!desktop.empty()) RemoveShortcut(DesktopShortcut(title, desktop, folder).File, folder, stayed);
        if (!RemoveEntry(title, folder))
            stayed.push_back("the entry \"" + title + " Uninstall\" in the list of programs");
    }
    if (!stayed.empty()) {
        // After the files that stayed, the folders that held them, when they
        // are empty by then.
        RemoveAtRestart(WithoutBackslash(folder));
        const std::string parent = WithoutBackslash(ExtractFilePath(WithoutBackslash(folder)));
        if (lstrcmpiA(ExtractFileName(parent).c_str(), "ostrel") == 0) RemoveAtRestart(parent);
    }
    return stayed;
}

bool RemoveProgramAndFolders(HANDLE program) {
    char path[MAX_PATH * 2];
    const DWORD n = GetFinalPathNameByHandleA(program, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    std::string programFile = n > 0 && n < sizeof path ? std::string(path, n) : std::string();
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
    const std::string folder = ExtractFilePath(programFile);
    if (!removed) {
        RemoveAtRestart(programFile);
        RemoveAtRestart(WithoutBackslash(folder));
    }
    RemoveFolders(folder);
    return removed;
}

void RemoveAtRestart(const std::string& path) {
    MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace ostrel
