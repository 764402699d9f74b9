// The setup program's half: the uninstaller links only UninstallEntryRemoval.cpp.
#include "desktop/UninstallEntry.h"

#include <windows.h>

#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"

namespace ostrel {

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
    // The argument names the product: two may share a folder and its
    // uninstaller.
    reg.WriteString("UninstallString", "\"" + folder + "unist.exe\" " + UninstallerArguments(title));
    reg.WriteString("Publisher", kPublisher);
    reg.WriteString("InstallLocation", FolderWithoutBackslash(folder));
    reg.WriteString("DisplayIcon", folder + title + ".exe");
    reg.WriteInteger("EstimatedSize", sizeKb);
    reg.WriteInteger("NoModify", 1);
    reg.WriteInteger("NoRepair", 1);
    reg.CloseKey();
}

}  // namespace ostrel
