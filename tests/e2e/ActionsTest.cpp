// A described product that does what real products' setups do beyond their
// files, built from a build file that uses every key: components, registry
// values, a file type, a URL protocol, PATH and a variable of its own, more
// shortcuts, programs run at install, at removal and at the end, App Paths,
// a Run value, a licence and an information page. Installed unattended and
// through the wizard, read back (the registry, the association through the
// shell, PATH, the shortcuts), and removed: the registry and the
// environment are then byte for byte as they were, an earlier owner of the
// file type and an earlier PATH included.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include "tests/e2e/UninstallFixture.h"

using namespace ostrel;
using namespace ostrel::e2e;
using ostrel::test::FolderNames;

namespace {

const char* const kEnvironment = "Environment";

// Every key and value below a key, sorted as the registry lists them: the
// registry as a text to compare; "<none>" when the key is not there.
std::string Dump(HKEY root, const std::string& key) {
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<none>\n";
    std::string text = "[" + key + "]\n";
    char name[16384];
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, type = 0, size = static_cast<DWORD>(data.size());
        if (RegEnumValueA(h, i, name, &nameSize, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        text += std::string(name, nameSize) + "=" + std::to_string(type) + ":";
        for (DWORD k = 0; k < size; ++k) text += "0123456789abcdef"[data[k] >> 4], text += "0123456789abcdef"[data[k] & 15];
        text += "\n";
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(h, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, nameSize);
    }
    RegCloseKey(h);
    for (const std::string& sub : subkeys) text += Dump(root, key + "\\" + sub);
    return text;
}

// A string value as it is stored: an expandable one not expanded.
std::string Value(HKEY root, const std::string& key, const char* name) {
    char buf[4096];
    DWORD size = sizeof buf;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf,
                     &size) != ERROR_SUCCESS)
        return "<missing>";
    return buf;
}

DWORD Dword(HKEY root, const std::string& key, const char* name) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return ~0u;
    return value;
}

// The command the shell opens a file type with.
std::string AssociatedCommand(const char* extension) {
    char command[1024];
    DWORD size = sizeof command;
    if (FAILED(AssocQueryStringA(ASSOCF_NONE, ASSOCSTR_COMMAND, extension, "open", command, &size)))
        return "<none>";
    return command;
}

class ActionsTest : public UninstallTest {
protected:
    void SetUp() override {
        UninstallTest::SetUp();
        // What stands before: a PATH of the user's, and another program
        // owning .qpd.
        FOldPath = Value(HKEY_CURRENT_USER, kEnvironment, "PATH");
        SetString(HKEY_CURRENT_USER, kEnvironment, "PATH", "C:\\Tools;%USERPROFILE%\\bin", REG_EXPAND_SZ);
        SetString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qpd", "", "Other.Document", REG_SZ);
        Before = Snapshot();
        ForceDirectories(dir / "payload\\docs");
        ForceDirectories(dir / "payload\\bin");
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / "payload\\Quillpad.exe").c_str(), FALSE);
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / "payload\\bin\\register.exe").c_str(), FALSE);
        test::WriteFileBytes(dir / "payload\\docs\\manual.txt", test::TextBytes("the manual\r\n"));
        test::WriteFileBytes(dir / "LICENSE.txt", test::TextBytes("Quillpad licence\nYou may use it.\n"));
        test::WriteFileBytes(dir / "README.txt", test::TextBytes("Before you install Quillpad\n"));
        test::WriteFileBytes(dir / "quillpad.toml", test::TextBytes(R"toml(
[product]
name = "Quillpad"
publisher = "Quill Works"
version = "2.0.1"
program = "Quillpad.exe"
install_folder = '{programfiles}\{publisher}\{name}'
license_file = "LICENSE.txt"
info_file = "README.txt"
app_paths = true
run_at_login = true

[[component]]
id = "docs"
name = "Documentation"
description = "Manuals and examples"
payload = ["docs"]
default = true
[[component]]
id = "assoc"
name = "Associate .qpd files"
default = true

[[registry]]
root = "HKLM"
key = 'Software\{publisher}\{name}'
name = "InstallDir"
value = "{app}"
remove = "key"
[[registry]]
root = "HKCU"
key = 'Software\{publisher}\{name}'
name = "Runs"
type = "dword"
value = "7"
[[registry]]
root = "HKCR"
key = 'Applications\Quillpad.exe'
name = "FriendlyAppName"
value = "{name} {version}"
component = "assoc"

[[file_type]]
extension = ".qpd"
prog_id = "Quillpad.Document"
description = "Quillpad document"
icon = '{app}\Quillpad.exe,1'
command = '"{app}\Quillpad.exe" "%1"'
component = "assoc"

[[url_protocol]]
scheme = "quill"
command = '"{app}\Quillpad.exe" "%1"'

[[environment]]
name = "PATH"
value = '{app}\bin'
action = "append"
scope = "user"
[[environment]]
name = "QUILL_HOME"
value = "{app}"
action = "set"
scope = "user"

[[shortcut]]
name = "Quillpad (safe mode)"
target = '{app}\Quillpad.exe'
arguments = "--safe"
icon = '{app}\Quillpad.exe,2'
location = "group"
[[shortcut]]
name = "Quillpad Start"
target = '{app}\Quillpad.exe'
arguments = "--tray"
location = "startup"

[[run]]
when = "install"
program = '{app}\bin\register.exe'
arguments = "--quiet"
hidden = true
wait = true
[[run]]
when = "remove"
program = '{app}\bin\register.exe'
arguments = "--remove"
hidden = true
wait = true
[[run]]
when = "finish"
program = '{app}\Quillpad.exe'
arguments = "--welcome"
)toml"));
    }
    void TearDown() override {
        SetString(HKEY_CURRENT_USER, kEnvironment, "PATH", FOldPath, REG_EXPAND_SZ, FOldPath == "<missing>");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qpd");
        for (const char* key : {"Software\\Classes\\Quillpad.Document", "Software\\Classes\\quill",
                                "Software\\Classes\\Applications\\Quillpad.exe", "Software\\Quill Works",
                                "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillpad.exe"})
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Quill Works");
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kEnvironment, "QUILL_HOME");
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRun, "Quillpad");
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS) continue;
            RegDeleteTreeA(h, (title + " Uninstall").c_str());
            RegCloseKey(h);
        }
        SHFILEOPSTRUCTA op{};
        const std::string from = PublisherFolder() + '\0';
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        if (DirectoryExists(PublisherFolder())) SHFileOperationA(&op);
        UninstallTest::TearDown();
    }
    static void SetString(HKEY root, const char* key, const char* name, const std::string& value, DWORD type,
                          bool remove = false) {
        if (remove) {
            RegDeleteKeyValueA(root, key, name);
            return;
        }
        HKEY h;
        if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS) return;
        RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    }
    // The keys the product touches, as text.
    static std::string Snapshot() {
        std::string text;
        for (const char* key : {"Software\\Classes\\.qpd", "Software\\Classes\\Quillpad.Document",
                                "Software\\Classes\\quill", "Software\\Classes\\Applications\\Quillpad.exe",
                                "Software\\Quill Works", kRun,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillpad.exe"})
            text += Dump(HKEY_LOCAL_MACHINE, key);
        text += Dump(HKEY_CURRENT_USER, "Software\\Quill Works") + Dump(HKEY_CURRENT_USER, kEnvironment);
        return text;
    }
    std::string PackQuillpad() {
        const std::string setup = dir / "quillpad-setup.exe";
        EXPECT_TRUE(PackSetupFile(title, setup, dir / "payload", StubPath(),
                                  "--config \"" + (dir / "quillpad.toml") + "\""));
        return setup;
    }
    static std::string PublisherFolder() {
        char programFiles[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("ProgramFiles", programFiles, MAX_PATH);
        return std::string(programFiles, n) + "\\Quill Works";
    }
    static std::string App() { return PublisherFolder() + "\\Quillpad"; }
    static std::string Started(const std::string& program) {
        const std::string log = program.substr(0, program.find_last_of('\\')) + "\\started.txt";
        // The recorder writes its folder's line, then its command line's:
        // read once both are there.
        auto whole = [&] {
            const std::string text = FileExists(log) ? TextOf(log) : std::string();
            const size_t first = text.find("\r\n");
            return first != std::string::npos && text.find("\r\n", first + 2) != std::string::npos;
        };
        WaitUntil(whole);
        return FileExists(log) ? TextOf(log) : std::string();
    }
    // Everything the install does, read back; docs and assoc as chosen.
    void ExpectInstalled(bool docs, bool assoc) {
        const std::string app = App(), exe = "\"" + App() + "\\Quillpad.exe\" \"%1\"";
        EXPECT_EQ(FileExists(app + "\\docs\\manual.txt"), docs);
        EXPECT_TRUE(FileExists(app + "\\Quillpad.exe"));
        EXPECT_TRUE(SameText(Value(HKEY_LOCAL_MACHINE, "Software\\Quill Works\\Quillpad", "InstallDir"), app));
        EXPECT_EQ(Dword(HKEY_CURRENT_USER, "Software\\Quill Works\\Quillpad", "Runs"), 7u);
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qpd", ""), assoc ? "Quillpad.Document" : "Other.Document");
        if (assoc) {
            EXPECT_TRUE(SameText(AssociatedCommand(".qpd"), exe)) << AssociatedCommand(".qpd");
            EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\Applications\\Quillpad.exe", "FriendlyAppName"),
                      "Quillpad 2.0.1");
        }
        EXPECT_TRUE(SameText(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\quill\\shell\\open\\command", ""), exe));
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\quill", "URL Protocol"), "");
        EXPECT_TRUE(SameText(
            Value(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillpad.exe", ""),
            app + "\\Quillpad.exe"));
        EXPECT_TRUE(SameText(Value(HKEY_LOCAL_MACHINE, kRun, "Quillpad"), "\"" + app + "\\Quillpad.exe\""));
        EXPECT_TRUE(SameText(Value(HKEY_CURRENT_USER, kEnvironment, "PATH"), "C:\\Tools;%USERPROFILE%\\bin;" + app + "\\bin"))
            << Value(HKEY_CURRENT_USER, kEnvironment, "PATH");
        EXPECT_TRUE(SameText(Value(HKEY_CURRENT_USER, kEnvironment, "QUILL_HOME"), app));
        const auto safe = test::LoadShortcut(dir / "Start Menu\\programs\\Quillpad\\Quillpad (safe mode).lnk");
        EXPECT_TRUE(SameText(safe.first, app + "\\Quillpad.exe")) << safe.first;
        EXPECT_NE(Started(app + "\\bin\\register.exe").find("--quiet"), std::string::npos);
    }
    static inline const char* const kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    std::string Before;

private:
    std::string FOldPath;
};

// /S with the defaults installs every action; the removal takes each back,
// runs the program the product names for it first, and leaves the registry
// and the environment as they were, the earlier owner of .qpd and the
// user's PATH included.
TEST_F(ActionsTest, EveryActionIsDoneAndTakenBackExactly) {
    const std::string setup = PackQuillpad();
    {
        TSetupRun run(setup, dir.Path(), "/S");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Exit(60000), 0);
    }
    ExpectInstalled(true, true);
    const std::string app = App();
    EXPECT_EQ(SilentRemoval(app), 0);
    EXPECT_NE(Started(app + "\\bin\\register.exe").find("--remove"), std::string::npos);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_EQ(AssociatedCommand(".qpd"), "<none>");
    EXPECT_FALSE(FileExists(dir / "Start Menu\\programs\\Quillpad\\Quillpad (safe mode).lnk"));
}

// /COMPONENTS= chooses: without docs its files are not installed; with
// docs alone the file type is not written; an id the product has not is
// status 2, and nothing is written.
TEST_F(ActionsTest, ComponentsAreChosenOnTheCommandLine) {
    const std::string setup = PackQuillpad();
    const struct {
        const char* list;
        long status;
        bool docs, assoc;
    } cases[] = {{"-docs", 0, false, true}, {"docs", 0, true, false}, {"nosuch", 2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        {
            TSetupRun run(setup, dir.Path(), std::string("/S /COMPONENTS=") + c.list);
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.Exit(60000), c.status);
        }
        if (c.status != 0) {
            EXPECT_FALSE(DirectoryExists(App()));
            EXPECT_EQ(Snapshot(), Before);
            continue;
        }
        ExpectInstalled(c.docs, c.assoc);
        EXPECT_EQ(SilentRemoval(App()), 0);
        EXPECT_EQ(Snapshot(), Before);
        // What the program run at removal wrote (its note of being started).
        DeleteFileA((App() + "\\bin\\started.txt").c_str());
        RemoveDirectoryA((App() + "\\bin").c_str());
        RemoveDirectoryA(App().c_str());
    }
}

// The wizard: the licence page holds Next until "I accept"; the information
// page comes before the folder; the options page lists the components; a
// component cleared is not installed; Finish starts the program with its
// arguments.
TEST_F(ActionsTest, TheWizardShowsTheLicenceTheInformationAndTheComponents) {
    TSetupRun run(PackQuillpad(), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver(), "Quillpad Setup"));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("L"));
    // The visible text box of the page.
    auto shownEdit = [&] {
        for (HWND c : TDriver::Children(w.Form))
            if (TDriver::ClassOf(c) == "Edit" && TDriver::Visible(c)) return c;
        return HWND{};
    };
    HWND licence = shownEdit();
    ASSERT_TRUE(licence);
    EXPECT_NE(TDriver::Text(licence).find("You may use it."), std::string::npos);
    EXPECT_FALSE(TDriver::Enabled(w.Next));
    HWND accept = TDriver::FindChild(w.Form, "I accept the agreement", "Button");
    ASSERT_TRUE(accept);
    TDriver::Click(accept);
    ASSERT_TRUE(WaitUntil([&] { return TDriver::Enabled(w.Next); }));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("I"));
    ASSERT_TRUE(shownEdit());
    EXPECT_NE(TDriver::Text(shownEdit()).find("Before you install Quillpad"), std::string::npos);
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("1"));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("2"));
    HWND docs = TDriver::FindChild(w.Form, "Documentation", "Button");
    ASSERT_TRUE(docs);
    EXPECT_EQ(SendMessageA(docs, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(TDriver::FindChild(w.Form, "Manuals and examples"));
    TDriver::Click(docs);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(docs, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    // The program runs afterwards (the option is checked, and fixed).
    HWND runAfter = TDriver::FindChild(w.Form, "Run program after installing", "Button");
    ASSERT_TRUE(runAfter);
    EXPECT_EQ(SendMessageA(runAfter, BM_GETCHECK, 0, 0), BST_CHECKED);
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("3"));
    TDriver::Click(w.Next);
    EXPECT_EQ(run.Exit(60000), 0);
    ExpectInstalled(false, true);
    EXPECT_NE(Started(App() + "\\Quillpad.exe").find("--welcome"), std::string::npos);
}

}  // namespace
