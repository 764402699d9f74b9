// What the setup program writes to the desktop integration, as plain texts:
// the program folder the shortcuts, the launch and the uninstall entry name,
// and the shortcut files with their targets. Portable, so the texts are
// checked without Windows.
#pragma once

#include <string>
#include <vector>

#include "desktop/InstallRoot.h"
#include "desktop/Product.h"

namespace ostrel {

// The folder the files were restored into, with a final "\". When that is
// the default program folder (root + title, compared without case), it is
// written as `root` writes it, so default installs keep their usual texts.
std::string ProgramFolderText(const std::string& destination, const std::string& title, const std::string& root);
// The same for a product: one that describes itself names its folder as
// the destination spells it.
std::string ProgramFolderText(const std::string& destination, const TProduct& product, const std::string& root);

// A folder as the uninstall entry's InstallLocation names it: without a
// final "\", except for a drive's root, which keeps it ("c:\", never the
// drive-relative "c:").
std::string FolderWithoutBackslash(const std::string& folder);

// True for the root of a drive ("c:", "c:\") or of a network share
// ("\\server\share", with or without a final "\"), where nothing is
// installed.
bool IsRootFolder(const std::string& folder);

struct TShortcut {
    std::string File;        // the .lnk file
    std::string Target;      // what it starts
    std::string WorkingDir;  // the folder it starts in
    std::string Arguments;   // what it passes
    std::string Icon;        // a file with its icon; empty: the target's
    int IconIndex = 0;
};

// Where a described product's further shortcuts go.
enum class TShortcutPlace : uint8_t { spGroup, spDesktop, spStartup };

// The uninstaller's argument that names the product it removes: its own
// list may be another product's, when two share a folder.
std::string UninstallerArguments(const std::string& title);

// The program-group shortcuts: the program, its help (none when the product
// has no help file), its uninstaller (none when it has none); named by the
// product's name.
std::vector<TShortcut> StartMenuShortcuts(const TProduct& product, const std::string& startMenu,
                                          const std::string& programFolder);
// The program group folder below the Start menu, named by the product's name.
std::string ProgramGroupFolder(const std::string& name, const std::string& startMenu);
TShortcut DesktopShortcut(const TProduct& product, const std::string& desktop, const std::string& programFolder);

}  // namespace ostrel
