// The setup program's half: the uninstaller links only UninstallEntryRemoval.cpp.
#include "desktop/UninstallEntry.h"

#include <windows.h>

#include "desktop/Registry.h"
#include "desktop/Shortcuts.h"

namespace ostrel {

void WriteUninstallEntry(const TProduct& product, const std::string& destination, uint32_t sizeKb) {
    const std::string& title = product.Title;
    const std::string folder = ProgramFolderText(destination, product, kUninstallRoot);
    TRegistry reg;
    reg.RootKey = product.PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // The user's list of programs may not be there yet; the machine's is.
    if (reg.OpenKey(kUninstallKey, product.PerUser)) {
        reg.CreateKey(title + " Uninstall");
        reg.CloseKey();
    }
    if (!reg.OpenKey(std::string(kUninstallKey) + "\\" + title + " uninstall", false)) return;
    reg.WriteString("DisplayName", product.Described ? product.Name : title + " Uninstall");
    // Quoted: with blanks in the path, an unquoted command could start a
    // planted c:\program.exe instead.
    // The argument names the product: two may share a folder and its
    // uninstaller.
    const std::string uninstaller = "\"" + folder + "unist.exe\" ";
    reg.WriteString("UninstallString", uninstaller + UninstallerArguments(title));
    if (product.Described) {
        reg.WriteString("QuietUninstallString", uninstaller + "/S " + UninstallerArguments(title));
        reg.WriteString("OstrelProductId", product.Id);
        if (!product.Version.empty()) reg.WriteString("DisplayVersion", product.Version);
        if (!product.Url.empty()) reg.WriteString("URLInfoAbout", product.Url);
    }
    reg.WriteString("Publisher", product.Publisher);
    reg.WriteString("InstallLocation", FolderWithoutBackslash(folder));
    reg.WriteString("DisplayIcon", folder + product.Program);
    reg.WriteInteger("EstimatedSize", sizeKb);
    reg.WriteInteger("NoModify", 1);
    reg.WriteInteger("NoRepair", 1);
    reg.CloseKey();
}

}  // namespace ostrel
