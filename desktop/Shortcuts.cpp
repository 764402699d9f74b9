/*
 * Composes the folder, shortcut and argument texts by joining strings, without looking at the
 * disk. ProgramFolderText comes first: its result ends with a backslash, and the shortcut builders
 * append file names straight to it. The Start menu and desktop folders, in contrast, are passed
 * without a final backslash, since one is added here.
 */
#include "desktop/Shortcuts.h"

#include <algorithm>
#include <cctype>

#include "platform/SysUtils.h"

namespace ostrel {

static bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for negative values, which code page
               // letters above 127 are where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ProgramFolderText(const std::string& destination, const std::string& title, const std::string& root) {
    std::string folder = IncludeTrailingBackslash(destination);
    std::string standard = IncludeTrailingBackslash(root + title);
    // With root "c:\Program files\ostrel\" and title "app", "C:\PROGRAM FILES\OSTREL\APP" comes
    // back as "c:\Program files\ostrel\app\"; another folder keeps its own spelling.
    return SameText(folder, standard) ? standard : folder;
}

std::string ProgramFolderText(const std::string& destination, const TProduct& product, const std::string& root) {
    return product.Described ? IncludeTrailingBackslash(destination)
                             : ProgramFolderText(destination, product.Title, root);
}

std::string FolderWithoutBackslash(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '\\') f.pop_back();
    // The loop strips a drive's root as well, "c:\" to "c:", so its backslash is put back; a bare
    // "c:" gains one too.
    if (f.size() == 2 && f[1] == ':') f += '\\';
    return f;
}

bool IsRootFolder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '\\') f.pop_back();
    if (f.size() == 2 && f[1] == ':') return true;
    if (f.size() > 2 && f[0] == '\\' && f[1] == '\\') {
        // The search starts after the two leading backslashes: in "\\server\share" it finds the
        // one at 8 and none later, so this is a root, while "\\server\share\app" has another and
        // is not. A server name alone counts as a root.
        const size_t server = f.find('\\', 2);
        return server == std::string::npos || f.find('\\', server + 1) == std::string::npos;
    }
    return f == "\\";
}

std::string UninstallerArguments(const std::string& title) {
    return "/T=" + title;
}

std::string ProgramGroupFolder(const std::string& name, const std::string& startMenu) {
    return startMenu + "\\programs\\" + name + "\\";
}

std::vector<TShortcut> StartMenuShortcuts(const TProduct& product, const std::string& startMenu,
                                          const std::string& programFolder) {
    const std::string& name = product.Name;
    const std::string group = ProgramGroupFolder(name, startMenu);
    std::vector<TShortcut> shortcuts{{group + name + ".lnk", programFolder + product.Program, programFolder, ""}};
    if (!product.Help.empty())
        shortcuts.push_back({group + name + " Help.lnk", programFolder + product.Help, programFolder, ""});
    // The shortcut is named by Name but passes Title, as the two can differ and the install log
    // and uninstall entry are keyed by the title.
    if (product.HasUninstaller)
        shortcuts.push_back({group + "Uninstall " + name + ".lnk", programFolder + "Unist.exe", programFolder,
                             UninstallerArguments(product.Title)});
    return shortcuts;
}

TShortcut DesktopShortcut(const TProduct& product, const std::string& desktop, const std::string& programFolder) {
    return {desktop + "\\" + product.Name + ".lnk", programFolder + product.Program, programFolder, ""};
}

}  // namespace ostrel
