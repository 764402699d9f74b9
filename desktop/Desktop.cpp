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

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CreateShortcuts(const TProduct& product, const TIconOptions& o) {
    TComPtr<IUnknown> object(CreateComObject(kShellLink));
    TComPtr<IShellLinkW> link(Supports<IShellLinkW>(object.Get(), __uuidof(IShellLinkW)));
    TComPtr<IPersistFile> file(Supports<IPersistFile>(object.Get(), __uuidof(IPersistFile)));
    const std::string folder = ProgramFolderText(o.Destination, product, kShortcutRoot);
    bool all = true;
    auto save = [&](const TShortcut& s) {
        if (o.OnShortcut) o.OnShortcut(s.File);
        link->SetPath(Wide(s.Target).c_str());
        link->SetWorkingDirectory(Wide(s.WorkingDir).c_str());
        link->SetArguments(Wide(s.Arguments).c_str());
        all = Save(file.Get(), s.File) && all;
    };
    {
        TRegIniFile folders(o.ExplorerKey);
        if (o.StartMenu) {
            std::string startMenu = folders.ReadString("Shell Folders", "Start Menu", "");
            const std::string group = ProgramGroupFolder(product.Name, startMenu);
            const std::string groupFolder = group.substr(0, group.size() - 1);
            if (!IsFolder(groupFolder)) {
                if (o.OnFolder) o.OnFolder(groupFolder);
                CreateDir(groupFolder);
            }
            for (const TShortcut& s : StartMenuShortcuts(product, startMenu, folder)) save(s);
        }
        if (o.Desktop) {
            std::string desktop = folders.ReadString("Shell Folders", "Desktop", "");
            CreateDir(desktop);
            save(DesktopShortcut(product, desktop, folder));
        }
    }
    return all;
}

void LaunchProgram(const TProduct& product, const std::string& destination, HWND owner) {
    LaunchFile(ProgramFolderText(destination, product, kShortcutRoot) + product.Program, "", "", SW_SHOWNORMAL, owner);
}

}  // namespace ostrel
