#include "desktop/Shortcuts.h"

#include <algorithm>
#include <cctype>

#include "platform/SysUtils.h"

namespace ostrel {

static bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ProgramFolderText(const std::string& destination, const std::string& title, const std::string& root) {
    std::string folder = IncludeTrailingBackslash(destination);
    std::string standard = IncludeTrailingBackslash(root + title);
    return SameText(folder, standard) ? standard : folder;
}

std::string ProgramGroupFolder(const std::string& title, const std::string& startMenu) {
    return startMenu + "\\programs\\" + title + "\\";
}

std::vector<TShortcut> StartMenuShortcuts(const std::string& title, const std::string& startMenu,
                                          const std::string& programFolder) {
    const std::string group = ProgramGroupFolder(title, startMenu);
    return {
        {group + title + ".lnk", programFolder + title + ".exe", programFolder},
        {group + title + " Help.lnk", programFolder + title + ".hlp", programFolder},
        {group + "Uninstall " + title + ".lnk", programFolder + "Unist.exe", programFolder},
    };
}

TShortcut DesktopShortcut(const std::string& title, const std::string& desktop, const std::string& programFolder) {
    return {desktop + "\\" + title + ".lnk", programFolder + title + ".exe", programFolder};
}

}  // namespace ostrel
