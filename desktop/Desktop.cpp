#include "desktop/Desktop.h"

#include <shlobj.h>

#include <vector>

#include "desktop/ComObj.h"
#include "desktop/FmxUtils.h"
#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"
#include "platform/SysUtils.h"

namespace ostrel {

namespace {

std::wstring Wide(const std::string& ansi) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, w.data(), n);
    return w;
}

// The results are not examined: a shortcut that cannot be saved is skipped.
void Save(IPersistFile* file, const std::string& name) { file->Save(Wide(name).c_str(), FALSE); }

}  // namespace

void CreateShortcutsAndLaunch(const TIconOptions& o) {
    TComPtr<IUnknown> object(CreateComObject(kShellLink));
    TComPtr<IShellLinkA> link(Supports<IShellLinkA>(object.Get(), __uuidof(IShellLinkA)));
    TComPtr<IPersistFile> file(Supports<IPersistFile>(object.Get(), __uuidof(IPersistFile)));
    const std::string folder = ProgramFolderText(o.Destination, o.Title, kShortcutRoot);
    {
        TRegIniFile folders(o.ExplorerKey);
        if (o.StartMenu) {
            std::string startMenu = folders.ReadString("Shell Folders", "Start Menu", "");
            CreateDir(ProgramGroupFolder(o.Title, startMenu));
            for (const TShortcut& s : StartMenuShortcuts(o.Title, startMenu, folder)) {
                link->SetPath(s.Target.c_str());
                link->SetWorkingDirectory(s.WorkingDir.c_str());
                Save(file.Get(), s.File);
            }
        }
        if (o.Desktop) {
            TShortcut s = DesktopShortcut(o.Title, "", folder);
            link->SetPath(s.Target.c_str());
            link->SetWorkingDirectory(s.WorkingDir.c_str());
            std::string desktop = folders.ReadString("Shell Folders", "Desktop", "");
            CreateDir(desktop);
            Save(file.Get(), DesktopShortcut(o.Title, desktop, folder).File);
        }
    }
    if (o.Run) LaunchFile(folder + o.Title + ".exe", "", "", SW_SHOWNORMAL, o.Owner);
}

}  // namespace ostrel
