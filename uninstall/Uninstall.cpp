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
#include "desktop/Desktop.h"
#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"
#include "desktop/UninstallEntry.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"
#include "run/Folders.h"
#include "run/GuardedFolder.h"
#include "run/SystemSteps.h"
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

// What cannot be removed: kept in the result (once) and the log.
void NoteFailed(TRemoval& r, const std::string& what) {
    if (Named(r.Failed, what)) return;
    r.Failed.push_back(what);
    runlog::Write("failed", what);
}

// The Start menu, the desktop and the Startup folder of the current user;
// empty when unknown.
void ShellFolders(std::string& startMenu, std::string& desktop, std::string* startup = nullptr) {
    TRegIniFile folders("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer");
    try {
        startMenu = folders.ReadString("Shell Folders", "Start Menu", "");
        desktop = folders.ReadString("Shell Folders", "Desktop", "");
        if (startup) *startup = folders.ReadString("Shell Folders", "Startup", "");
    } catch (...) {
    }
}

// Whether a registry or environment step of the log is one the product's
// actions plan: a value by its key and name, a key made on the way to one
// of their keys (and only the product's own key with all below it), a
// variable's entry as the plan adds it.
bool Planned(const TPlaces& places, const TLogStep& step) {
    const std::string& key = step.Field(0);
    for (const TRegistryWrite& w : places.Plan.Registry) {
        if (step.Value != RootText(w.Machine)) continue;
        if (step.Kind == TLogKind::lkRegValue && SameText(key, w.Key) && SameText(step.Field(1), w.Name)) return true;
        if (step.Kind != TLogKind::lkRegKey) continue;
        if (SameText(key, w.Key) && (step.Field(1) != "tree" || w.OwnKey)) return true;
        if (step.Field(1) != "tree" && w.Key.size() > key.size() && w.Key[key.size()] == '\\' &&
            SameText(w.Key.substr(0, key.size()), key))
            return true;
    }
    if (step.Kind == TLogKind::lkEnvironment)
        for (const TEnvironmentWrite& e : places.Plan.Environment)
            if (step.Value == format::ScopeWord(e.Scope) && SameText(key, e.Name) &&
                (SameText(step.Field(2), e.Value) || SamePath(step.Field(2), e.Value)))
                return true;
    return false;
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

// What one removal below a guarded folder came to, in the result and the
// run log. What is in use goes at the next restart.
void Account(TRemoval& r, TRemoved outcome, const std::string& path, const std::string& why) {
    switch (outcome) {
        case TRemoved::rdRemoved:
            runlog::Write("removed", path);
            break;
        case TRemoved::rdMissing:
            break;
        case TRemoved::rdInUse:
            if (!MoveFileExW(LongPath(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
                NoteFailed(r, path + ": " + why);
                break;
            }
            runlog::Failed(path, why + "; it goes at the next restart");
            r.Stayed.push_back(path);
            break;
        case TRemoved::rdRefused:
        case TRemoved::rdFailed:
            NoteFailed(r, why);
            break;
    }
}

// The part of a full path below folder (with a final "\"), by what both
// are; empty when it is not below it.
std::string Below(const std::string& path, const std::string& folder) {
    const std::string final = FinalPath(path);
    if (final.size() <= folder.size() || !SameText(final.substr(0, folder.size()), folder)) return std::string();
    return final.substr(folder.size());
}

// A shortcut the setup program saved in place (the product's group or the
// desktop): removed only when it starts a file of the program folder. One
// that cannot be read is not judged: it stays, and the run log says so.
void RemoveShortcut(TGuardedFolder& place, const std::string& name, const std::string& folder, TRemoval& r) {
    const std::string lnk = place.Root() + "\\" + name;
    const DWORD attributes = GetFileAttributesW(LongPath(lnk).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    const std::string target = ShortcutTarget(lnk);
    if (target.empty()) {
        runlog::Write("kept (it cannot be read)", lnk);
        return;
    }
    if (!SamePath(ExtractFilePath(target), folder)) {
        runlog::Write("kept (it starts another program)", lnk);
        return;
    }
    std::string why;
    Account(r, place.RemoveFile(name, why), lnk, why);
}

void RemoveFolderIn(TGuardedFolder& place, const std::string& relative, TRemoval& r) {
    std::string why;
    const std::string path = relative.empty() ? place.Root() : place.Root() + "\\" + relative;
    switch (place.RemoveFolder(relative, why)) {
        case TRemoved::rdRemoved:
            runlog::Write("folder removed", path);
            break;
        case TRemoved::rdRefused:
            NoteFailed(r, why);
            break;
        default:
            break;  // not empty, or gone: what it holds is not the product's
    }
}

// The entry of the title, when it names this folder: an entry of the same
// title for another folder belongs to that one.
bool RemoveEntry(const std::string& title, const std::string& folder, bool perUser) {
    const std::string location = UninstallEntryLocation(title, perUser);
    if (location.empty() || !SamePath(location, folder)) return true;
    if (!RemoveUninstallEntry(title, perUser)) return false;
    runlog::Write("entry removed", UninstallEntryName(title));
    return true;
}

// A folder no removal takes, empty or not: a drive's root, the Windows
// folder and what is in it, the Program Files folders.
bool Untouchable(const std::string& folder) {
    if (IsRootFolder(folder) || !ForbiddenTarget(folder).empty()) return true;
    // A Program Files folder itself: what is in it is below it, it is not.
    return !BelowProgramFiles(folder) && BelowProgramFiles(folder + "\\x");
}

}  // namespace

TPlaces PlacesOf(const std::string& folder, const std::string& title, const format::TActions* actions,
                 const std::string& scope) {
    TPlaces places;
    places.PerUser = scope == "user";
    const bool perUser = places.PerUser;
    places.Folder = IncludeTrailingBackslash(WithoutBackslash(FinalPath(folder)));
    places.Name = title;
    // A described product names its group and shortcuts as its entry shows
    // it; one that does not shows "TITLE Uninstall" there, and its title
    // names them.
    const bool entry = SamePath(UninstallEntryLocation(title, perUser), folder);
    if (entry) {
        const std::string shown = UninstallEntryValue(title, "DisplayName", perUser);
        if (!shown.empty() && shown != UninstallEntryName(title) && IsPlainFileName(shown)) places.Name = shown;
    }
    std::string startMenu, desktop, startup;
    // A product installed for everyone has its shortcuts in the all-users
    // folders; one of before the scopes, and one user's, in the user's.
    if (scope == "machine") {
        startMenu = MachineShellFolder("Common Start Menu");
        desktop = MachineShellFolder("Common Desktop");
        startup = MachineShellFolder("Common Startup");
    } else {
        ShellFolders(startMenu, desktop, &startup);
    }
    if (!startMenu.empty() && IsPlainFileName(places.Name))
        places.Group = WithoutBackslash(ProgramGroupFolder(places.Name, startMenu));
    if (!desktop.empty()) places.Desktop = WithoutBackslash(desktop);
    if (!startup.empty()) places.Startup = WithoutBackslash(startup);
    places.DesktopNames.push_back(places.Name + ".lnk");
    if (!actions) return places;
    // The product as its entry, which only administrators may change,
    // describes it: its publisher, version and program.
    TProduct product = DefaultProduct(title);
    product.Name = places.Name;
    if (entry) {
        product.Publisher = UninstallEntryValue(title, "Publisher", perUser);
        product.Version = UninstallEntryValue(title, "DisplayVersion", perUser);
        const std::string icon = UninstallEntryValue(title, "DisplayIcon", perUser);
        const std::string location = IncludeTrailingBackslash(UninstallEntryLocation(title, perUser));
        product.Program = SameText(icon.substr(0, location.size()), location) ? icon.substr(location.size())
                                                                                : ExtractFileName(icon);
    }
    places.HasActions = true;
    product.PerUser = perUser;
    places.Plan = PlanActions(*actions, std::vector<bool>(actions->Components.size(), true),
                              PlaceholderValues(product, places.Folder, UserFolders()), product);
    for (const TShortcutWrite& w : places.Plan.Shortcuts) {
        if (w.Location == format::TShortcutLocation::slDesktop) places.DesktopNames.push_back(w.Name + ".lnk");
        if (w.Location == format::TShortcutLocation::slStartup) places.StartupNames.push_back(w.Name + ".lnk");
    }
    return places;
}

std::string DistrustedLog(const std::string& folder, const std::string& title) {
    if (!RunsElevated()) return std::string();
    if (UsersCanWritePath(folder)) return "users who are not administrators may change " + folder;
    const std::string log = folder + InstallLogName(title);
    if (UsersCanWritePath(log)) return "users who are not administrators may change " + log;
    return std::string();
}

bool ReadInstalled(const std::string& programFile, TInstalled& installed, const std::string& productName,
                   format::TActions* actions, bool* hasActions) {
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
        // The product's actions, after the list, when its setup had any.
        if (hasActions) *hasActions = false;
        std::vector<std::pair<std::string, std::string>> entries;
        if (actions && backup.ReadSetupEntries(stream, entries))
            for (const auto& [name, data] : entries) {
                std::string why;
                if (name == format::kActionsEntry && format::ParseActions(data, *actions, why) && hasActions)
                    *hasActions = true;
            }
        // The list's texts are UTF-8 when its title begins with the mark
        // (a payload whose names are UTF-8), else in the system's code page.
        const bool utf8 = format::HasUtf8ListMark(installed.Title);
        auto text = [utf8](const std::string& s) { return utf8 ? s : SystemTextToUtf8(s); };
        installed.Title = text(utf8 ? installed.Title.substr(format::kUtf8ListMarkLength) : installed.Title);
        if (installed.Title.empty()) return false;
        std::vector<std::string> names, subfolders;
        for (const std::string& line : list.Items()) {
            std::string name;
            int32_t dateTime = 0;
            int64_t size = 0;
            // A setup of before the logs installed every file into the
            // folder itself: a listed name with a folder is none of its files.
            if (!format::ParseFileListLine(line, name, dateTime, size)) continue;
            name = text(name);
            if (IsPlainFileName(name)) {
                names.push_back(name);
            } else if (utf8 && IsInstalledName(name)) {
                names.push_back(name);
                for (size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1))
                    if (!Named(subfolders, name.substr(0, cut))) subfolders.push_back(name.substr(0, cut));
            }
        }
        // The steps a setup of before the logs took, in its order.
        const std::string folder = ExtractFilePath(programFile);
        const std::string parent = WithoutBackslash(ExtractFilePath(WithoutBackslash(folder)));
        std::vector<TLogStep> steps;
        auto add = [&steps](TLogKind kind, const std::string& value) { steps.push_back(TLogStep{kind, value}); };
        if (SameText(ExtractFileName(parent), "ostrel")) add(TLogKind::lkFolder, parent);
        add(TLogKind::lkFolder, WithoutBackslash(folder));
        for (const std::string& sub : subfolders) add(TLogKind::lkFolder, folder + sub);
        for (const std::string& name : names) add(TLogKind::lkFile, name);
        if (IsPlainFileName(installed.Title)) {
            TProduct product = DefaultProduct(installed.Title);
            if (!productName.empty()) product.Name = productName;
            std::string startMenu, desktop;
            ShellFolders(startMenu, desktop);
            if (!startMenu.empty()) {
                add(TLogKind::lkFolder, WithoutBackslash(ProgramGroupFolder(product.Name, startMenu)));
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
    while (!Untouchable(f)) {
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
        if (!log.Open(folder, l.Log.Title, true)) {
            runlog::Failed(log.Path(), log.Why());
            continue;
        }
        std::string f = WithoutBackslash(folder);
        for (int i = 0; i < levels; ++i, f = WithoutBackslash(ExtractFilePath(f))) log.Add(TLogKind::lkFolder, f);
    }
}

TRemoval RemoveInstalled(const TInstalled& installed, const TPlaces& places, const std::string& self,
                         const std::vector<std::string>& keep) {
    TRemoval r;
    const std::string& title = installed.Title;
    const std::string& folder = places.Folder;
    const bool plainTitle = IsPlainFileName(title);
    TGuardedFolder program(folder);
    TGuardedFolder group(places.Group);
    TGuardedFolder menu(places.Group.empty() ? std::string() : ExtractFileDir(places.Group));
    TGuardedFolder desktop(places.Desktop);
    TGuardedFolder startup(places.Startup);
    // The product's own programs for its removal, before anything goes;
    // only those in its folder.
    for (const TProgramRun& run : places.Plan.AtRemoval) {
        std::string why;
        if (!SameOrBelow(FinalPath(run.Program), places.Folder))
            runlog::Write("not run (it is not in the program folder)", run.Program);
        else if (!RunProgram(run, nullptr, why))
            runlog::Failed(run.Program, why);
    }
    bool environment = false, associations = false;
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
                if (IsInstalledName(value) && !SameText(value, self) && !Named(keep, value)) {
                    std::string why;
                    Account(r, program.RemoveFile(value, why), folder + value, why);
                } else if (!IsInstalledName(value)) {
                    runlog::Write("passed over (not a name below the program folder)", value);
                }
                break;
            case TLogKind::lkShortcut: {
                // Only in the product's group (by the name the log gives it
                // there), or the product's own on the desktop.
                const std::string place = ExtractFileDir(value), name = ExtractFileName(value);
                const bool link = plainTitle && IsPlainFileName(name) && name.size() > 4 &&
                                  SameText(name.substr(name.size() - 4), ".lnk");
                if (link && !places.Group.empty() && SamePath(place, places.Group))
                    RemoveShortcut(group, name, folder, r);
                else if (link && !places.Desktop.empty() && Named(places.DesktopNames, name) &&
                         SamePath(place, places.Desktop))
                    RemoveShortcut(desktop, name, folder, r);
                else if (link && !places.Startup.empty() && Named(places.StartupNames, name) &&
                         SamePath(place, places.Startup))
                    RemoveShortcut(startup, name, folder, r);
                else
                    runlog::Write("passed over (not a shortcut of the product's)", value);
                break;
            }
            case TLogKind::lkFolder: {
                if (onLine(value) || SamePath(value, folder)) break;
                const std::string below = Below(value, folder);
                if (!below.empty())
                    RemoveFolderIn(program, below, r);
                else if (!places.Group.empty() && SamePath(value, places.Group))
                    RemoveFolderIn(menu, ExtractFileName(places.Group), r);
                else
                    runlog::Write("passed over (not a folder of the product's)", value);
                break;
            }
            case TLogKind::lkEntry:
                // The product's record goes last, once all else has.
                entry = entry || SameText(value, UninstallEntryName(title));
                break;
            case TLogKind::lkRegKey:
            case TLogKind::lkRegValue:
            case TLogKind::lkEnvironment: {
                // Without a copy of its own of the product's actions (a
                // vendor's uninstaller), the log speaks for itself.
                if (places.HasActions && !Planned(places, *step)) {
                    runlog::Write("passed over (not a step the product's actions plan)", value + "\\" + step->Field(0));
                    break;
                }
                const std::string why = UndoSystemStep(*step);
                if (!why.empty()) NoteFailed(r, why);
                environment = environment || step->Kind == TLogKind::lkEnvironment;
                associations = associations || step->Kind != TLogKind::lkEnvironment;
                break;
            }
            default:
                break;
        }
    }
    if (environment) AnnounceEnvironment();
    if (associations) AnnounceAssociations();
    // What could be neither removed nor left to the next restart keeps the
    // entry and the log, so that the product can still be removed.
    if (!r.Failed.empty()) return r;
    if (plainTitle) {
        if (entry && !RemoveEntry(title, folder, places.PerUser)) {
            r.Stayed.push_back("the entry \"" + UninstallEntryName(title) + "\" in the list of programs");
            runlog::Failed(r.Stayed.back(), "it cannot be removed");
        }
        std::string why;
        Account(r, program.RemoveFile(InstallLogName(title), why), folder + InstallLogName(title), why);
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
