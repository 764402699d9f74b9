// Desktop integration on real Win32: the registry classes, shortcuts loaded
// back through IShellLinkA, the uninstall entry, and launching a program.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "desktop/Desktop.h"
#include "desktop/FmxUtils.h"
#include "desktop/Registry.h"
#include "desktop/UninstallEntry.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ShellLinks.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// Scratch key below HKEY_CURRENT_USER. ComTest::TearDown deletes it with everything under it, so
// registry data a test puts here needs no cleanup of its own.
const char* const kTestKey = "Software\\OstrelTest";

// The recorder program, built beside the tests.
std::string RecorderExe() {
    // Two cuts at the last backslash turn ...\tests\win\name.exe first into ...\tests\win and then
    // into ...\tests\, so the recorder is found from the test program's own place and not from the
    // current directory.
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    p = p.substr(0, p.find_last_of('\\'));        // ...\tests\win
    p = p.substr(0, p.find_last_of('\\') + 1);    // ...\tests\ .
    return p + "e2e\\recorder.exe";
}

// Waits (bounded) for a file that another process writes.
std::string WaitForFile(const std::string& path) {
    // At most 200 waits of 50 ms, about ten seconds in all. A timeout gives an empty string, which
    // callers can't tell from an empty file.
    for (int i = 0; i < 200 && !FileExists(path); ++i) Sleep(50);
    if (!FileExists(path)) return std::string();
    // The file exists from the moment the other process creates it, so this pause gives the writer
    // time to fill it before it is read.
    Sleep(100);
    Bytes b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// Reads a value through the Win32 API itself, so that the result does not depend on the registry
// classes under test. A DWORD comes back as decimal text. Any failure, including a value too long
// for the buffer, gives "<missing>" and leaves *type untouched.
std::string QueryString(HKEY root, const std::string& key, const char* name, DWORD* type = nullptr) {
    char buf[1024];
    DWORD size = sizeof buf, t = 0;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_ANY, &t, buf, &size) != ERROR_SUCCESS) return "<missing>";
    if (type) *type = t;
    if (t == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(buf));
    return std::string(buf);
}

class ComTest : public ::testing::Test {
protected:
    // COM has to be initialised on this thread before shell link objects can be used; TearDown
    // balances the call.
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        CoUninitialize();
    }
};

TEST_F(ComTest, RegIniFileReadsStringsWithDefaults) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Section").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // Sizes count the terminating null: c:\value is 8 characters, so 9 bytes are stored.
    RegSetValueExA(k, "Str", 0, REG_SZ, reinterpret_cast<const BYTE*>("c:\\value"), 9);
    RegSetValueExA(k, "Exp", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%\\x"), 9);
    // The value exists but holds zero bytes, not even a terminator. It must read as an empty
    // string, and not as the default that stands for a missing value.
    RegSetValueExA(k, "Empty", 0, REG_SZ, nullptr, 0);
    DWORD one = 1;
    RegSetValueExA(k, "Num", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(k);

    TRegIniFile ini(kTestKey);
    EXPECT_EQ(ini.ReadString("Section", "Str", "def"), "c:\\value");
    EXPECT_EQ(ini.ReadString("Section", "Exp", "def"), "%TEMP%\\x");  // as stored
    EXPECT_EQ(ini.ReadString("Section", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("Section", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("NoSection", "Str", "def"), "def");
    // A value of the wrong type is an error that names the value; the default covers only a
    // missing value or section.
    try {
        ini.ReadString("Section", "Num", "def");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'Num'");
    }
}

TEST_F(ComTest, RegistryOpensRelativeToTheOpenKeyAndCreatesKeys) {
    TRegistry reg;
    // With false as second argument a missing key is not created, so the call fails; the next call
    // passes true and makes the key.
    EXPECT_FALSE(reg.OpenKey(std::string(kTestKey) + "\\A", false));
    EXPECT_TRUE(reg.OpenKey(kTestKey, true));
    reg.CreateKey("A");
    EXPECT_TRUE(reg.OpenKey("A", false));  // relative to the open key
    reg.WriteString("Name", "Value");
    // Key A is open at this point, so without the leading backslash the path would be looked up
    // below A.
    EXPECT_TRUE(reg.OpenKey(std::string("\\") + kTestKey, false));  // from the root
    // Leaves no key open, which the failing WriteString below depends on.
    reg.CloseKey();
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, std::string(kTestKey) + "\\A", "Name"), "Value");
    try {
        reg.WriteString("x", "y");  // no open key
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'x'");
    }
    try {
        reg.CreateKey(std::string(300, 'k'));  // longer than a key name may be
        FAIL();
    } catch (const Exception& e) {
        // Compares only the start of the message: rfind with position 0 can match nowhere but at
        // the front.
        EXPECT_EQ(e.Message().rfind("Failed to create key ", 0), 0u);
    }
}

// Gives each test its own Explorer key, whose Shell Folders values lead into a temporary folder,
// so the shortcuts land there. The inherited TearDown removes the key, as it lies below kTestKey.
class ShortcutTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        shell = std::string(kTestKey) + "\\Explorer";
        HKEY k;
        RegCreateKeyExA(HKEY_CURRENT_USER, (shell + "\\Shell Folders").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr);
        // Only the programs folder is made here. The Desktop folder is named in the registry below
        // but not created.
        ForceDirectories(dir / "Start Menu\\programs");
        std::string start = dir / "Start Menu", desk = dir / "Desktop";
        RegSetValueExA(k, "Start Menu", 0, REG_SZ, reinterpret_cast<const BYTE*>(start.c_str()),
                       static_cast<DWORD>(start.size() + 1));
        RegSetValueExA(k, "Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desk.c_str()),
                       static_cast<DWORD>(desk.size() + 1));
        RegCloseKey(k);
    }
    static std::pair<std::string, std::string> Load(const std::string& lnk) { return LoadShortcut(lnk); }
    TempDir dir;
    std::string shell;
};

TEST_F(ShortcutTest, ShortcutsPointAtTheFolderRestoredIntoAndTheProgramRuns) {
    // A long title: the program's path is far beyond 79 characters.
    const std::string title = "A Rather Long Product Title Of Forty Chars";
    std::string dest = dir / "Installed Here";
    ForceDirectories(dest);
    // The recorder takes the product's program name, so the launch starts a real process that
    // leaves started.txt in the product folder.
    CopyFileA(RecorderExe().c_str(), (dest + "\\" + title + ".exe").c_str(), FALSE);
    const TProduct product = DefaultProduct(title);
    TIconOptions o;
    o.Destination = dest;
    o.ExplorerKey = shell;  // the test's shell folders, not the user's
    EXPECT_TRUE(CreateShortcuts(product, o));
    LaunchProgram(product, o.Destination, nullptr);
    const std::string p = dest + "\\";
    auto group = dir / ("Start Menu\\programs\\" + title + "\\");
    // A link loads as a pair: its target, then the product folder with its trailing backslash.
    EXPECT_EQ(Load(group + title + ".lnk"), std::make_pair(p + title + ".exe", p));
    // Only the program was copied into the folder, so the help and uninstall links are expected
    // although their targets do not exist.
    EXPECT_EQ(Load(group + title + " Help.lnk"), std::make_pair(p + title + ".hlp", p));
    EXPECT_EQ(Load(group + "Uninstall " + title + ".lnk"), std::make_pair(p + "Unist.exe", p));
    EXPECT_EQ(Load(dir / ("Desktop\\" + title + ".lnk")), std::make_pair(p + title + ".exe", p));
    // The launched process runs on its own, so its file may appear well after LaunchProgram
    // returns.
    std::string started = WaitForFile(p + "started.txt");
    EXPECT_NE(started.find(title + ".exe"), std::string::npos) << started;
}

TEST_F(ShortcutTest, ClearedOptionsWriteNoShortcutAndTheLaunchStandsAlone) {
    std::string dest = dir / "P";
    ForceDirectories(dest);
    CopyFileA(RecorderExe().c_str(), (dest + "\\Demo.exe").c_str(), FALSE);
    const TProduct product = DefaultProduct("Demo");
    TIconOptions o;
    o.Destination = dest;
    // With both switches off CreateShortcuts has nothing to write, yet it still has to report
    // success.
    o.StartMenu = o.Desktop = false;
    o.ExplorerKey = shell;
    EXPECT_TRUE(CreateShortcuts(product, o));
    LaunchProgram(product, o.Destination, nullptr);
    // Not even an empty group folder may be left, although its parent was made by SetUp.
    EXPECT_FALSE(DirectoryExists(dir / "Start Menu\\programs\\Demo"));
    EXPECT_FALSE(FileExists(dir / "Desktop\\Demo.lnk"));
    EXPECT_FALSE(WaitForFile(dest + "\\started.txt").empty());
}

TEST_F(ShortcutTest, LaunchReportsAMissingProgram) {
    // Follows the ShellExecute convention: a result above 32 means success, anything up to 32 is
    // an error code.
    EXPECT_LE(reinterpret_cast<INT_PTR>(LaunchFile(dir / "none.exe", "", "", SW_SHOWNORMAL)), 32);
}

// The entry lies below HKEY_LOCAL_MACHINE, out of reach of TearDown, so the test deletes the key
// itself at both ends. The account running it needs write access there.
TEST_F(ComTest, UninstallEntryNamesTheFolderWithQuotes) {
    const std::string key = std::string(kUninstallKey) + "\\Demo Uninstall";
    // Values left by an interrupted run would upset the checks for "<missing>" further down.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
    HKEY k;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    // The key is filled beforehand to show that writing the entry updates it in place: DisplayName
    // is overwritten, while the unrelated value survives.
    RegSetValueExA(k, "Other", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5);
    RegSetValueExA(k, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
    RegCloseKey(k);

    WriteUninstallEntry(DefaultProduct("Demo"), "C:\\Program Files\\Ostrel\\Demo", 1234);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "DisplayName"), "Demo Uninstall");
    // The quotes keep a path with spaces together as one program name, with the /T argument
    // outside them. The parent folders are expected in lower case while the last one keeps its
    // case: C:\Program Files\Ostrel\Demo becomes c:\program files\ostrel\Demo.
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "UninstallString"),
              "\"c:\\program files\\ostrel\\Demo\\unist.exe\" /T=Demo");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "Publisher"), "Ostrel Computers Ltd");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "InstallLocation"), "c:\\program files\\ostrel\\Demo");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "DisplayIcon"), "c:\\program files\\ostrel\\Demo\\Demo.exe");
    // QueryString turns numbers into text, so "1234" could as well be a stored string; the type
    // settles that it is a DWORD.
    DWORD type = 0;
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "EstimatedSize", &type), "1234");
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "NoModify"), "1");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "NoRepair"), "1");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "Other"), "kept");
    // A setup file that does not describe its product writes what it always has.
    for (const char* name : {"QuietUninstallString", "DisplayVersion", "URLInfoAbout"})
        EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, name), "<missing>") << name;

    // The same product in another folder reuses the same key, so the second call must replace the
    // earlier path.
    WriteUninstallEntry(DefaultProduct("Demo"), "d:\\elsewhere", 1);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, key, "UninstallString"), "\"d:\\elsewhere\\unist.exe\" /T=Demo");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace
}  // namespace ostrel::test
