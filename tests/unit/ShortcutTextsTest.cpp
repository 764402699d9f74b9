// The texts of the desktop integration: program folder, shortcut files and
// their targets.
#include <gtest/gtest.h>

#include "desktop/Shortcuts.h"

namespace ostrel {
namespace {

TEST(ShortcutTexts, StartMenuShortcutsOfDemo) {
    auto s = StartMenuShortcuts(DefaultProduct("Demo"), "C:\\WINDOWS\\Start Menu",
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
    EXPECT_EQ(DesktopShortcut(DefaultProduct("Demo"), "C:\\Desk", "c:\\p\\").File, "C:\\Desk\\Demo.lnk");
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
    EXPECT_EQ(StartMenuShortcuts(DefaultProduct("Demo"), "S", "c:\\p\\")[2].Arguments, "/T=Demo");
}

// A product that describes itself: its name names the group and the
// shortcuts, its program and help file are their targets, the title stays
// the uninstaller's argument, and its folder is named as given.
TEST(ShortcutTexts, ADescribedProductNamesItsShortcuts) {
    format::TProductInfo info;
    info.Name = "Quillpad 2.0";
    info.Program = "bin\\quill.exe";
    info.Folder = "{programfiles}\\Quill Works\\Quillpad\\";
    TProduct p = DescribedProduct("Quillpad", info, "C:\\Program Files (x86)");
    EXPECT_EQ(p.Folder, "C:\\Program Files (x86)\\Quill Works\\Quillpad");
    EXPECT_EQ(p.Publisher, "Ostrel Computers Ltd");
    EXPECT_EQ(p.Help, "Quillpad.hlp");
    const std::string folder = ProgramFolderText("C:\\PROGRAM FILES\\OSTREL\\Quillpad", p, kShortcutRoot);
    EXPECT_EQ(folder, "C:\\PROGRAM FILES\\OSTREL\\Quillpad\\");
    auto s = StartMenuShortcuts(p, "S", "d:\\q\\");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].File, "S\\programs\\Quillpad 2.0\\Quillpad 2.0.lnk");
    EXPECT_EQ(s[0].Target, "d:\\q\\bin\\quill.exe");
    EXPECT_EQ(s[1].File, "S\\programs\\Quillpad 2.0\\Quillpad 2.0 Help.lnk");
    EXPECT_EQ(s[1].Target, "d:\\q\\Quillpad.hlp");
    EXPECT_EQ(s[2].File, "S\\programs\\Quillpad 2.0\\Uninstall Quillpad 2.0.lnk");
    EXPECT_EQ(s[2].Arguments, "/T=Quillpad");
    EXPECT_EQ(DesktopShortcut(p, "D", "d:\\q\\").File, "D\\Quillpad 2.0.lnk");
    // No help file: no help shortcut.
    info.Help = "";
    p = DescribedProduct("Quillpad", info, "C:\\Program Files");
    s = StartMenuShortcuts(p, "S", "d:\\q\\");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].File, "S\\programs\\Quillpad 2.0\\Uninstall Quillpad 2.0.lnk");
    // A full folder is kept as given.
    info.Folder = "d:\\Apps\\Quill";
    EXPECT_EQ(DescribedProduct("Quillpad", info, "C:\\Program Files").Folder, "d:\\Apps\\Quill");
}

}  // namespace
}  // namespace ostrel

namespace {

TEST(Product, VersionsCompareByTheirDottedPartsAsNumbers) {
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.3", 1},   {"1.9.3", "1.10.0", -1}, {"2.0", "2.0.0", 0},  {"2.0.1", "2.0", 1},
        {"1.0", "1.0", 0},        {"01.2", "1.2", 0},      {"10", "9", 1},       {"1.2-beta", "1.2", 1},
        {"1.2.a", "1.2.b", -1},   {"", "0", 0},            {"3", "", 1},
        {"18446744073709551616", "18446744073709551615", 1},  // longer than any integer type
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ostrel::CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(ostrel::CompareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

}  // namespace
