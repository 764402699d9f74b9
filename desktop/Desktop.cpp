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

void WriteUninstallEntry(const std::string& title, const std::string& destination, uint32_t sizeKb) {
    const std::string folder = ProgramFolderText(destination, title, kUninstallRoot);
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    if (reg.OpenKey(kUninstallKey, false)) {
        reg.CreateKey(title + " Uninstall");
        reg.CloseKey();
    }
    if (!reg.OpenKey(std::string(kUninstallKey) + "\\" + title + " uninstall", false)) return;
    reg.WriteString("DisplayName", title + " Uninstall");
    // Quoted: with blanks in the path, an unquoted command could start a
    // planted c:\program.exe instead.
    reg.WriteString("UninstallString", "\"" + folder + "unist.exe\"");
    reg.WriteString("Publisher", kPublisher);
    reg.WriteString("InstallLocation", folder.substr(0, folder.size() - 1));
    reg.WriteString("DisplayIcon", folder + title + ".exe");
    reg.WriteInteger("EstimatedSize", sizeKb);
    reg.WriteInteger("NoModify", 1);
    reg.WriteInteger("NoRepair", 1);
    reg.CloseKey();
}

}  // namespace ostrel
