// What the install and uninstall tests share: the user's Start menu and
// desktop pointed at folders of the test, the registry read back, and a
// fixture with a payload (a program that records being started, its help
// file, an uninstaller stand-in, a file of a few megabytes) that cleans the
// program folder and the uninstall entry before and after each test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/SysUtils.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/SetupFile.h"
#include "tests/e2e/Wizard.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ShellLinks.h"
#include "tests/support/TempDir.h"

namespace ostrel::e2e {

inline const char* const kShellFolders = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline const char* const kUserShellFolders =
    "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
inline const char* const kUninstall = "Software\\Microsoft\\Windows\\currentversion\\uninstall\\";

inline std::string HereFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\') + 1);
}

inline std::string RegString(HKEY root, const std::string& key, const char* name) {
    char buf[1024];
    DWORD size = sizeof buf;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return "<missing>";
    return buf;
}

// The same from one view of the registry (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
inline std::string RegStringIn(REGSAM view, const std::string& key, const char* name) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return "<missing>";
    std::string value = RegString(h, "", name);
    RegCloseKey(h);
    return value;
}

// Points the user's Start menu and desktop at folders of the test, and puts
// the old values back afterwards. The shell rebuilds "Shell Folders" from
// "User Shell Folders" whenever it looks a folder up, so both are set.
class TShellFolders {
public:
    TShellFolders(const std::string& startMenu, const std::string& desktop) {
        ForceDirectories(startMenu + "\\programs");
        ForceDirectories(desktop);
        for (const char* key : {kShellFolders, kUserShellFolders})
            for (auto [name, value] :
                 {std::pair<const char*, std::string>{"Start Menu", startMenu}, {"Desktop", desktop}}) {
                FOld.push_back({key, name, RegString(HKEY_CURRENT_USER, key, name)});
                Set(key, name, value);
            }
    }
    ~TShellFolders() {
        for (const Saved& s : FOld) {
            if (s.value == "<missing>")
                RegDeleteKeyValueA(HKEY_CURRENT_USER, s.key, s.name.c_str());
            else
                Set(s.key, s.name, s.value);
        }
    }

private:
    static void Set(const char* key, const std::string& name, const std::string& value) {
        RegSetKeyValueA(HKEY_CURRENT_USER, key, name.c_str(), REG_SZ, value.c_str(),
                        static_cast<DWORD>(value.size() + 1));
    }
    struct Saved {
        const char* key;
        std::string name, value;
    };
    std::vector<Saved> FOld;
};

class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        Clean();
        folders = std::make_unique<TShellFolders>(dir / "Start Menu", dir / "Desktop");
        ForceDirectories(dir / "payload");
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / ("payload\\" + title + ".exe")).c_str(), FALSE);
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / "payload\\unist.exe").c_str(), FALSE);
        test::WriteFileBytes(dir / ("payload\\" + title + ".hlp"), test::TextBytes("help for the demo\r\n"));
        test::WriteFileBytes(dir / "payload\\readme.txt", test::TextBytes("read me\r\n"));
        test::WriteFileBytes(dir / "payload\\big.bin", test::Filler(3 << 20, 7, false));
    }
    void TearDown() override {
        Clean();
        folders.reset();
        CoUninitialize();
    }
    void Clean() {
        for (const std::string& folder : {program, FPublisherFolder}) {
            if (folder.empty()) continue;
            SHFILEOPSTRUCTA op{};
            std::string from = folder + '\0';
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_NO_UI;
            SHFileOperationA(&op);
        }
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS) continue;
            RegDeleteTreeA(h, (title + " Uninstall").c_str());
            RegCloseKey(h);
        }
    }
    std::string Pack(const std::string& stub = StubPath(), const std::string& options = std::string()) {
        std::string setup = dir / "setup.exe";
        EXPECT_TRUE(PackSetupFile(title, setup, dir / "payload", stub, options));
        return setup;
    }
    // Walks from page "0" to "3".
    static void WalkToLastPage(const TWizard& w) {
        for (const char* page : {"1", "2", "3"}) {
            w.Press(w.Next);
            ASSERT_TRUE(w.WaitForPage(page));
        }
    }
    // ... and presses Finish: the run ends the program.
    static void WalkAndFinish(const TWizard& w) {
        WalkToLastPage(w);
        TDriver::Click(w.Next);
    }
    // Starts a setup file, walks its wizard with the defaults to "Finish"
    // and waits for its end: its exit status, or -1 when no wizard came.
    long InstallThroughTheWizard(const std::string& setup) {
        TSetupRun run(setup, dir.Path());
        TWizard w;
        if (!run.Started() || !w.Find(run.Driver())) {
            ADD_FAILURE() << "no wizard from " << setup;
            return -1;
        }
        WalkAndFinish(w);
        return run.Exit(60000);
    }
    // Every payload file restored into `folder` with its bytes and date.
    void ExpectRestored(const std::string& folder, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(FileExists(folder + "\\" + name));
            EXPECT_EQ(test::ReadFileBytes(folder + "\\" + name), test::ReadFileBytes(dir / ("payload\\" + name)));
            EXPECT_EQ(FileAge(folder + "\\" + name), FileAge(dir / ("payload\\" + name)));
        }
    }
    // The recorder's note of its start: its current folder, or empty.
    static std::string StartedIn(const std::string& folder) {
        std::string log = folder + "\\started.txt";
        WaitUntil([&] { return FileExists(log); });
        if (!FileExists(log)) return std::string();
        test::Bytes b = test::ReadFileBytes(log);
        std::string s(b.begin(), b.end());
        return s.substr(0, s.find('\r'));
    }
    std::string Group() const { return dir / ("Start Menu\\programs\\" + title + "\\"); }
    std::string DesktopLink() const { return dir / ("Desktop\\" + title + ".lnk"); }
    std::string EntryKey() const { return std::string(kUninstall) + title + " Uninstall"; }
    // What the walk to "Finish" leaves in the default folder: every file
    // with its date, the shortcuts, the launch, the uninstall entry.
    void ExpectDefaultInstall() {
        ExpectRestored(program, AllFiles());
        // The default folder keeps the usual texts of the shortcuts.
        const std::string p = "c:\\Program files\\ostrel\\" + title + "\\";
        EXPECT_EQ(test::LoadShortcut(Group() + title + ".lnk"), std::make_pair(p + title + ".exe", p));
        EXPECT_EQ(test::LoadShortcut(Group() + title + " Help.lnk"), std::make_pair(p + title + ".hlp", p));
        EXPECT_EQ(test::LoadShortcut(Group() + "Uninstall " + title + ".lnk"), std::make_pair(p + "Unist.exe", p));
        EXPECT_EQ(test::LoadShortcut(DesktopLink()), std::make_pair(p + title + ".exe", p));
        EXPECT_TRUE(SameText(StartedIn(program), program)) << StartedIn(program);
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "UninstallString"),
                  "\"c:\\program files\\ostrel\\" + title + "\\unist.exe\" /T=" + title);
    }
    // A setup file that describes its product, "Quillpad 2.0" of "Quill
    // Works", from a build file: its own program, quillpad.exe, and its folder
    // below the system's Program Files (DescribedFolder), removed with the
    // publisher's folder when the test ends.
    std::string PackDescribed() {
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / "payload\\quillpad.exe").c_str(), FALSE);
        test::WriteFileBytes(dir / "product.toml",
                             test::TextBytes("[product]\n"
                                             "name = \"Quillpad 2.0\"\n"
                                             "publisher = \"Quill Works\"\n"
                                             "version = \"2.0.1\"\n"
                                             "url = \"https://quill.example/\"\n"
                                             "program = \"quillpad.exe\"\n"
                                             "install_folder = '{programfiles}\\{publisher}\\{name}'\n"));
        const std::string setup = dir / "quill-setup.exe";
        EXPECT_TRUE(PackSetupFile(title, setup, dir / "payload", StubPath(),
                                  "--config \"" + (dir / "product.toml") + "\""));
        EXPECT_FALSE(DirectoryExists(PublisherFolder())) << "left by an earlier run";
        FPublisherFolder = PublisherFolder();
        return setup;
    }
    static std::string PublisherFolder() {
        char programFiles[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("ProgramFiles", programFiles, MAX_PATH);
        return std::string(programFiles, n) + "\\Quill Works";
    }
    static std::string DescribedFolder() { return PublisherFolder() + "\\Quillpad 2.0"; }
    std::vector<std::string> AllFiles() const {
        return {title + ".exe", title + ".hlp", "big.bin", "readme.txt", "unist.exe"};
    }

    const std::string title = "Install Test";
    const std::string program = kRoot + title;
    test::TempDir dir;
    std::unique_ptr<TShellFolders> folders;

private:
    std::string FPublisherFolder;  // made by a described product's install
};

}  // namespace ostrel::e2e
