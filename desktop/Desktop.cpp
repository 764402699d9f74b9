/*
 * Resolves the shell folders of one user or of all users, then points a single shell-link object
 * at one shortcut after another and saves it under each name. CreateShortcuts takes the texts from
 * Shortcuts.h and goes through program group, desktop and Startup in turn, with one lambda doing
 * the saving for all three. A failed save is remembered while the run goes on. LaunchProgram
 * builds the program folder with the same root spelling as the shortcuts.
 */
#include "desktop/Desktop.h"

#include <shlobj.h>

#include <vector>

#include "desktop/ComObj.h"
#include "desktop/FmxUtils.h"
#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel {

namespace {

bool Save(IPersistFile* file, const std::string& name) {
    return SUCCEEDED(file->Save(Wide(name).c_str(), FALSE));
}

}  // namespace

std::string MachineShellFolder(const char* name) {
    wchar_t value[MAX_PATH * 2] = L"";
    // The size is in bytes and holds back one wide character, so 519 of the 520 can be filled and
    // the zeroed buffer still ends in a null. A longer value makes the call fail and gives the
    // empty text, as a missing one does.
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     Wide(name).c_str(), RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::string();
    return Narrow(value);
}

namespace {

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CreateShortcuts(const TProduct& product, const TIconOptions& o) {
    TComPtr<IUnknown> object(CreateComObject(kShellLink));
    // Both interfaces belong to the one link object: what is set through link is what file writes.
    TComPtr<IShellLinkW> link(Supports<IShellLinkW>(object.Get(), __uuidof(IShellLinkW)));
    TComPtr<IPersistFile> file(Supports<IPersistFile>(object.Get(), __uuidof(IPersistFile)));
    const std::string folder = ProgramFolderText(o.Destination, product, kShortcutRoot);
    bool all = true;
    bool icon = false;  // the link object holds an icon of an earlier shortcut's
    auto save = [&](const TShortcut& s) {
        if (o.OnShortcut) o.OnShortcut(s.File);
        link->SetPath(Wide(s.Target).c_str());
        link->SetWorkingDirectory(Wide(s.WorkingDir).c_str());
        link->SetArguments(Wide(s.Arguments).c_str());
        // The object keeps its settings between saves, so an empty icon is set when the shortcut
        // before had one; without that its icon would carry over. With the icons a, none, none the
        // call is made for the first two.
        if (!s.Icon.empty() || icon) link->SetIconLocation(Wide(s.Icon).c_str(), s.IconIndex);
        icon = !s.Icon.empty();
        // Save stands before the && so that it still runs after an earlier failure.
        all = Save(file.Get(), s.File) && all;
    };
    // A further shortcut of the place, its file named below folder.
    auto more = [&](TShortcutPlace place, const std::string& in) {
        for (const auto& [where, shortcut] : o.More) {
            if (where != place) continue;
            TShortcut s = shortcut;
            s.File = IncludeTrailingBackslash(in) + shortcut.File;
            save(s);
        }
    };
    {
        TRegIniFile folders(o.ExplorerKey);
        // The all-users folders are the machine's.
        auto place = [&](const char* user, const char* common) {
            return o.AllUsers ? MachineShellFolder(common) : folders.ReadString("Shell Folders", user, "");
        };
        if (o.StartMenu) {
            std::string startMenu = place("Start Menu", "Common Start Menu");
            const std::string group = ProgramGroupFolder(product.Name, startMenu);
            const std::string groupFolder = group.substr(0, group.size() - 1);
            // OnFolder hears of the group folder just when it is missing, so one that was there
            // before is not reported as made.
            if (!IsFolder(groupFolder)) {
                if (o.OnFolder) o.OnFolder(groupFolder);
                CreateDir(groupFolder);
            }
            for (const TShortcut& s : StartMenuShortcuts(product, startMenu, folder)) save(s);
            more(TShortcutPlace::spGroup, groupFolder);
        }
        if (o.Desktop) {
            std::string desktop = place("Desktop", "Common Desktop");
            CreateDir(desktop);
            save(DesktopShortcut(product, desktop, folder));
            more(TShortcutPlace::spDesktop, desktop);
        }
        bool startup = false;
        for (const auto& m : o.More) startup = startup || m.first == TShortcutPlace::spStartup;
        if (startup) {
            const std::string startupFolder = place("Startup", "Common Startup");
            CreateDir(startupFolder);
            more(TShortcutPlace::spStartup, startupFolder);
        }
    }
    return all;
}

void LaunchProgram(const TProduct& product, const std::string& destination, HWND owner) {
    LaunchFile(ProgramFolderText(destination, product, kShortcutRoot) + product.Program, "", "", SW_SHOWNORMAL, owner);
}

}  // namespace ostrel
