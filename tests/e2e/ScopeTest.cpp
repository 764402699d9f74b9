// Who a described product is installed for: for one user (its folder below
// the user's own programs, its entry below HKCU, nothing of the machine's
// touched), for everyone (its shortcuts in the all-users Start menu and
// desktop), or as the user chooses (a page of the wizard, /CURRENTUSER and
// /ALLUSERS with /S); and a program of the product known by its mutex.
#include <gtest/gtest.h>

#include "tests/e2e/UninstallFixture.h"

using namespace ostrel;
using namespace ostrel::e2e;
using ostrel::test::FolderNames;

namespace {

std::string MachineFolder(const char* name) {
    return RegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name);
}

std::string UserFolder(const char* name) {
    return RegString(HKEY_CURRENT_USER, kShellFolders, name);
}

class ScopeTest : public UninstallTest {
protected:
    void SetUp() override {
        UninstallTest::SetUp();
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / "payload\\quillpad.exe").c_str(), FALSE);
    }
    void TearDown() override {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            RegDeleteTreeA(root, (std::string(kUninstall) + title + " Uninstall").c_str());
        for (const std::string& f : {PerUserFolder(), ProgramFiles() + "\\Quill Works", CommonGroup()}) {
            SHFILEOPSTRUCTA op{};
            const std::string from = f + '\0';
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_NO_UI;
            if (DirectoryExists(f)) SHFileOperationA(&op);
        }
        DeleteFileA((MachineFolder("Common Desktop") + "\\Quillpad.lnk").c_str());
        UninstallTest::TearDown();
    }
    std::string PackScoped(const std::string& scope, const std::string& more = std::string()) {
        test::WriteFileBytes(dir / "scoped.toml",
                             test::TextBytes("[product]\nname = \"Quillpad\"\npublisher = \"Quill Works\"\n"
                                             "version = \"2.0\"\nprogram = \"quillpad.exe\"\n"
                                             "install_folder = '{programfiles}\\{publisher}\\{name}'\nscope = \"" +
                                             scope + "\"\n" + more));
        const std::string setup = dir / ("scoped-" + scope + ".exe");
        EXPECT_TRUE(
            PackSetupFile(title, setup, dir / "payload", StubPath(), "--config \"" + (dir / "scoped.toml") + "\""));
        return setup;
    }
    static std::string ProgramFiles() {
        char folder[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("ProgramFiles", folder, MAX_PATH);
        return std::string(folder, n);
    }
    static std::string PerUserFolder() { return UserFolder("Local AppData") + "\\Programs\\Quillpad"; }
    static std::string MachineFolderOfProduct() { return ProgramFiles() + "\\Quill Works\\Quillpad"; }
    static std::string CommonGroup() { return MachineFolder("Common Start Menu") + "\\Programs\\Quillpad"; }
    std::string UserGroup() const { return dir / "Start Menu\\programs\\Quillpad"; }
    long Silent(const std::string& setup, const std::string& arguments) {
        TSetupRun run(setup, dir.Path(), arguments);
        EXPECT_TRUE(run.Started());
        return run.Exit(60000);
    }
    // Where an install for one user or for everyone puts the product.
    void ExpectPerUser(bool perUser) {
        const std::string folder = perUser ? PerUserFolder() : MachineFolderOfProduct();
        EXPECT_TRUE(FileExists(folder + "\\quillpad.exe")) << folder;
        EXPECT_EQ(RegString(HKEY_CURRENT_USER, EntryKey(), "DisplayName") != "<missing>", perUser);
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName") != "<missing>", !perUser);
        EXPECT_EQ(FileExists(UserGroup() + "\\Quillpad.lnk"), perUser);
        EXPECT_EQ(FileExists(CommonGroup() + "\\Quillpad.lnk"), !perUser);
        EXPECT_EQ(DirectoryExists(MachineFolderOfProduct()), !perUser);
    }
    void ExpectGone() {
        for (const std::string& f : {PerUserFolder(), MachineFolderOfProduct()})
            EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(f); })) << f;
        EXPECT_EQ(RegString(HKEY_CURRENT_USER, EntryKey(), "DisplayName"), "<missing>");
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
        EXPECT_FALSE(DirectoryExists(UserGroup()));
        EXPECT_FALSE(DirectoryExists(CommonGroup()));
    }
};

// For one user: below the user's own programs, the entry below HKCU, the
// user's shortcuts; nothing in Program Files or HKLM; removed whole.
TEST_F(ScopeTest, AProductForOneUserInstallsAndGoesInTheUsersPlaces) {
    ASSERT_EQ(Silent(PackScoped("user"), "/S"), 0);
    ExpectPerUser(true);
    EXPECT_EQ(SilentRemoval(PerUserFolder()), 0);
    ExpectGone();
}

// For everyone: the shortcuts are the all-users'.
TEST_F(ScopeTest, AProductForEveryoneHasTheAllUsersShortcuts) {
    ASSERT_EQ(Silent(PackScoped("machine"), "/S"), 0);
    ExpectPerUser(false);
    EXPECT_TRUE(FileExists(MachineFolder("Common Desktop") + "\\Quillpad.lnk"));
    EXPECT_EQ(SilentRemoval(MachineFolderOfProduct()), 0);
    ExpectGone();
    EXPECT_FALSE(FileExists(MachineFolder("Common Desktop") + "\\Quillpad.lnk"));
}

// As the user chooses: /CURRENTUSER and /ALLUSERS with /S (bare /S: everyone,
// with the rights setup has under Wine), the wizard's page; another
// product takes neither (status 2).
TEST_F(ScopeTest, EitherScopeIsChosenByTheUserOrTheCommandLine) {
    const std::string setup = PackScoped("either");
    for (const auto& [arguments, perUser] :
         std::vector<std::pair<std::string, bool>>{{"/S /CURRENTUSER", true}, {"/S /ALLUSERS", false}, {"/S", false}}) {
        SCOPED_TRACE(arguments);
        ASSERT_EQ(Silent(setup, arguments), 0);
        ExpectPerUser(perUser);
        EXPECT_EQ(SilentRemoval(perUser ? PerUserFolder() : MachineFolderOfProduct()), 0);
        ExpectGone();
    }
    EXPECT_EQ(Silent(PackScoped("machine"), "/S /CURRENTUSER"), 2);
    EXPECT_FALSE(DirectoryExists(MachineFolderOfProduct()));

    TSetupRun run(setup, dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver(), "Quillpad Setup"));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("S"));
    HWND me = TDriver::FindChild(w.Form, "For me only", "Button");
    ASSERT_TRUE(me);
    TDriver::Click(me);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(me, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("1"));
    EXPECT_TRUE(SameText(TDriver::Text(w.Label6()), PerUserFolder())) << TDriver::Text(w.Label6());
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("2"));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("3"));
    TDriver::Click(w.Next);
    EXPECT_EQ(run.Exit(60000), 0);
    ExpectPerUser(true);
    EXPECT_FALSE(StartedIn(PerUserFolder()).empty());
}

// A program of the product that no look finds but its mutex tells of: /S
// stops before it writes anything (status 3); once it has ended, setup runs.
TEST_F(ScopeTest, AProgramKnownByTheProductsMutexStopsTheRun) {
    ASSERT_TRUE(CopyFileA((HereFolder() + "holder.exe").c_str(), (dir / "holder.exe").c_str(), FALSE));
    const std::string setup = PackScoped("machine", "mutex = \"QuillpadRunning\"\n");
    const std::string running = temp + "\\holder-running.txt";
    {
        TSetupRun holder(dir / "holder.exe", dir.Path(), "--mutex QuillpadRunning");
        ASSERT_TRUE(holder.Started());
        ASSERT_TRUE(WaitUntil([&] { return FileExists(running); }));
        EXPECT_EQ(Silent(setup, "/S"), 3);
        EXPECT_FALSE(DirectoryExists(MachineFolderOfProduct()));
    }  // ended
    EXPECT_EQ(Silent(setup, "/S"), 0);
    EXPECT_EQ(SilentRemoval(MachineFolderOfProduct()), 0);
}

}  // namespace
