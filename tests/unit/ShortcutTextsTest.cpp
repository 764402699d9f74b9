// The texts of the desktop integration: program folder, shortcut files and
// their targets.
#include <gtest/gtest.h>

#include "desktop/Shortcuts.h"

namespace ostrel {
namespace {

TEST(ShortcutTexts, StartMenuShortcutsOfDemo) {
    auto s = StartMenuShortcuts("Demo", "C:\\WINDOWS\\Start Menu",
                                ProgramFolderText("c:\\program files\\ostrel\\Demo", "Demo", kShortcutRoot));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].File, "C:\\WINDOWS\\Start Menu\\programs\\Demo\\Demo.lnk");
    EXPECT_EQ(s[1].File, "C:\\WINDOWS\\Start Menu\\programs\\Demo\\Demo Help.lnk");
    EXPECT_EQ(s[2].File, "C:\\WINDOWS\\Start Menu\\programs\\Demo\\Uninstall Demo.lnk");
    EXPECT_EQ(s[0].Target, "c:\\Program files\\ostrel\\Demo\\Demo.exe");
    EXPECT_EQ(s[1].Target, "c:\\Program files\\ostrel\\Demo\\Demo.hlp");
    EXPECT_EQ(s[2].Target, "c:\\Program files\\ostrel\\Demo\\Unist.exe");
    for (const auto& x : s) EXPECT_EQ(x.WorkingDir, "c:\\Program files\\ostrel\\Demo\\");
    EXPECT_EQ(ProgramGroupFolder("Demo", "C:\\WINDOWS\\Start Menu"), "C:\\WINDOWS\\Start Menu\\programs\\Demo\\");
    EXPECT_EQ(DesktopShortcut("Demo", "C:\\Desk", "c:\\p\\").File, "C:\\Desk\\Demo.lnk");
}

TEST(ShortcutTexts, ProgramFolderFollowsTheDestination) {
    struct Case {
        const char* destination;
        const char* root;
        const char* folder;
    } cases[] = {
        // The default folder, however the folder list wrote it, keeps the usual texts.
        {"C:\\Program Files\\Ostrel\\Demo", kShortcutRoot.c_str(), "c:\\Program files\\ostrel\\Demo\\"},
        {"c:\\program files\\ostrel\\Demo\\", kShortcutRoot.c_str(), "c:\\Program files\\ostrel\\Demo\\"},
        {"C:\\PROGRAM FILES\\OSTREL\\DEMO", kUninstallRoot.c_str(), "c:\\program files\\ostrel\\Demo\\"},
        // Another folder is named as it is.
        {"d:\\Tools\\Demo", kShortcutRoot.c_str(), "d:\\Tools\\Demo\\"},
        {"c:\\program files\\ostrel\\Demo2", kUninstallRoot.c_str(), "c:\\program files\\ostrel\\Demo2\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramFolderText(c.destination, "Demo", c.root), c.folder) << c.destination;
}

// The uninstall entry's InstallLocation: the final "\" goes, but a root
// keeps it (a drive-relative "c:" would name the drive's current folder).
TEST(ShortcutTexts, FoldersWithoutTheFinalBackslashKeepTheirRoots) {
    const struct {
        const char* folder;
        const char* without;
        bool root;
    } cases[] = {
        {"c:\\", "c:\\", true},
        {"C:", "C:\\", true},
        {"c:\\\\", "c:\\", true},
        {"c:\\Apps\\", "c:\\Apps", false},
        {"c:\\Apps\\\\", "c:\\Apps", false},
        {"c:\\Apps", "c:\\Apps", false},
        {"\\\\server\\share\\", "\\\\server\\share", true},
        {"\\\\server\\share", "\\\\server\\share", true},
        {"\\\\server\\share\\App\\", "\\\\server\\share\\App", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(FolderWithoutBackslash(c.folder), c.without);
        EXPECT_EQ(IsRootFolder(c.folder), c.root);
    }
    // The uninstall shortcut names its product: two may share the uninstaller.
    EXPECT_EQ(StartMenuShortcuts("Demo", "S", "c:\\p\\")[2].Arguments, "/T=Demo");
}

}  // namespace
}  // namespace ostrel
