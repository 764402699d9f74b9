// A product whose names are in scripts the system's code page does not
// hold: its title in Cyrillic, its name in Japanese with blanks, a publisher
// in Cyrillic, files and a folder in Japanese and Cyrillic and a file named
// with an emoji. Installed unattended, every file, shortcut, entry value and
// the setup file's version information is read back with the wide
// functions; the wizard shows the names; the uninstaller removes all of it.
// A setup file named all in ASCII installs for a user whose folders are
// named in another script. And a setup file of the older format, whose names
// are in the system's code page, installs and goes as it always did. The
// tests' own texts are UTF-8 literals.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <tuple>

#include "platform/WideText.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixture.h"
#include "tests/e2e/SetupFile.h"
#include "tests/e2e/Wizard.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

std::wstring W(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string U(const std::wstring& wide) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
    return s;
}

DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(W(path).c_str());
}
bool IsFile(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFolder(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteText(const std::string& path, const std::string& text) {
    HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
}

std::string ReadText(const std::string& path) {
    HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(h);
    text.resize(read);
    return text;
}

// Runs a command line (UTF-8) to its end; its exit status, or -1.
long RunToEnd(const std::string& commandLine, const std::string& folder, int timeoutMs) {
    std::wstring line = W(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, W(folder).c_str(), &si, &pi))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// A shortcut's target, from its item list, and its working folder, read with
// the shell-link interface. (The plain path a link stores beside the item
// list keeps, under Wine, only what the system's code page holds.)
std::pair<std::string, std::string> Shortcut(const std::string& lnk) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return {"<no shell link>", ""};
    IPersistFile* file = nullptr;
    std::pair<std::string, std::string> r{"<no shortcut>", ""};
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t target[MAX_PATH] = L"", folder[MAX_PATH] = L"";
        PIDLIST_ABSOLUTE items = nullptr;
        if (SUCCEEDED(file->Load(W(lnk).c_str(), STGM_READ)) && SUCCEEDED(link->GetIDList(&items)) && items &&
            SHGetPathFromIDListW(items, target) && SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH)))
            r = {U(target), U(folder)};
        CoTaskMemFree(items);
        file->Release();
    }
    link->Release();
    return r;
}

// Paths as Windows compares them: without case (the item list gives the
// file system's own, "C:\\Program Files", where setup wrote "c:\\program files").
std::string Folded(const std::string& text) {
    std::wstring w = W(text);
    CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    return U(w);
}
std::pair<std::string, std::string> Folded(const std::pair<std::string, std::string>& paths) {
    return {Folded(paths.first), Folded(paths.second)};
}

std::string RegText(const std::string& key, const std::string& name) {
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, W(key).c_str(), W(name).c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    return U(buffer);
}

std::string VersionText(const std::string& file, const std::string& name) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(W(file).c_str(), &handle);
    std::vector<uint8_t> block(size);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(W(file).c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), W("\\StringFileInfo\\040904B0\\" + name).c_str(),
                        reinterpret_cast<void**>(&value), &length))
        return "<none>";
    return U(std::wstring(value, length && !value[length - 1] ? length - 1 : length));
}

// A top window of the process whose caption is this text (UTF-8).
HWND WindowCalled(const TDriver& driver, const std::string& caption) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND w : driver.TopWindows()) {
            wchar_t text[256] = L"";
            GetWindowTextW(w, text, 256);
            if (U(text) == caption) found = w;
        }
        return found != nullptr;
    });
    return found;
}

bool HasChildCalled(HWND parent, const std::string& text) {
    for (HWND w : TDriver::Children(parent)) {
        wchar_t t[256] = L"";
        GetWindowTextW(w, t, 256);
        if (U(t) == text) return true;
    }
    return false;
}

// Removes a folder with all it holds, whatever its names.
void RemoveTree(const std::string& folder) {
    std::wstring from = W(folder);
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

class ScriptsTest : public InstallTest {
protected:
    void TearDown() override {
        for (const std::string& title : {scriptTitle, westernTitle}) {
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
                HKEY h;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS)
                    continue;
                RegDeleteTreeW(h, W(title + " Uninstall").c_str());
                RegCloseKey(h);
            }
            RemoveTree(base + "\\Start Menu\\programs\\" + title);
            DeleteFileW(W(base + "\\Desktop\\" + title + ".lnk").c_str());
        }
        for (const std::string& f : {publisherFolder, group, SystemTextToUtf8(kRoot) + westernTitle}) RemoveTree(f);
        DeleteFileW(W(desktopLink).c_str());
        InstallTest::TearDown();
    }
    static std::string ProgramFiles() {
        wchar_t folder[MAX_PATH] = L"";
        const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
        return U(std::wstring(folder, n));
    }

    const std::string scriptTitle = "Кириллица";
    const std::string westernTitle = "Café Crème";
    const std::string name = "日本語 エディタ 2";
    const std::string publisher = "Издатель Ёж";
    const std::string publisherFolder = ProgramFiles() + "\\" + publisher;
    const std::string folder = publisherFolder + "\\" + name;
    const std::string base = SystemTextToUtf8(dir.Path());
    const std::string group = base + "\\Start Menu\\programs\\" + name;
    const std::string desktopLink = base + "\\Desktop\\" + name + ".lnk";
    // The payload's files, relative to the install folder, and their texts.
    const std::vector<std::pair<std::string, std::string>> files{
        {"日本語.txt", "日本語のテキスト"},
        {"データ\\файл 😀.txt", "в папке"},
        {"😀.dat", "emoji"},
    };
};

TEST_F(ScriptsTest, NamesInAnyScriptInstallShowAndGoWhole) {
    const std::string payload = base + "\\scripts-payload";
    ASSERT_TRUE(CreateDirectoryW(W(payload).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(W(payload + "\\データ").c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileW(W(SystemTextToUtf8(HereFolder()) + "recorder.exe").c_str(), W(payload + "\\редактор.exe").c_str(), FALSE));
    for (const auto& [file, text] : files) WriteText(payload + "\\" + file, text);
    const std::string config = base + "\\продукт.toml";
    // clang-format off
    WriteText(config, "[product]\n"
                      "name = \"" + name + "\"\n"
                      "publisher = \"" + publisher + "\"\n"
                      "version = \"1.2.3\"\n"
                      "program = \"редактор.exe\"\n"
                      "help_file = false\n"
                      "install_folder = '{programfiles}\\{publisher}\\{name}'\n");
    // clang-format on
    const std::string setup = base + "\\setup.exe";
    ASSERT_EQ(RunToEnd("\"" + PackPath() + "\" build -q -t \"" + scriptTitle + "\" -o \"" + setup + "\" --stub \"" +
                           StubPath() + "\" --config \"" + config + "\" \"" + payload + "\"",
                       base, 60000),
              0);
    EXPECT_EQ(VersionText(setup, "ProductName"), name);
    EXPECT_EQ(VersionText(setup, "CompanyName"), publisher);
    EXPECT_EQ(VersionText(setup, "FileDescription"), name + " Setup");

    ASSERT_EQ(RunToEnd("\"" + setup + "\" /S", base, 60000), 0);
    for (const auto& [file, text] : files) EXPECT_EQ(ReadText(folder + "\\" + file), text) << file;
    EXPECT_TRUE(IsFile(folder + "\\редактор.exe"));
    EXPECT_TRUE(IsFile(folder + "\\unist.exe"));
    EXPECT_NE(ReadText(folder + "\\" + scriptTitle + ".install.log").find("title\t" + scriptTitle), std::string::npos);

    const std::string p = folder + "\\";
    EXPECT_EQ(Folded(Shortcut(group + "\\" + name + ".lnk")), Folded(std::make_pair(p + "редактор.exe", p)));
    EXPECT_EQ(Folded(Shortcut(group + "\\Uninstall " + name + ".lnk")), Folded(std::make_pair(p + "Unist.exe", p)));
    EXPECT_EQ(Folded(Shortcut(desktopLink)), Folded(std::make_pair(p + "редактор.exe", p)));
    EXPECT_FALSE(IsFile(group + "\\" + name + " Help.lnk"));

    const std::string key = std::string(kUninstall) + scriptTitle + " Uninstall";
    const std::pair<const char*, std::string> values[] = {
        {"DisplayName", name},
        {"Publisher", publisher},
        {"DisplayVersion", "1.2.3"},
        {"InstallLocation", folder},
        {"DisplayIcon", p + "редактор.exe"},
        {"UninstallString", "\"" + p + "unist.exe\" /T=" + scriptTitle},
        {"QuietUninstallString", "\"" + p + "unist.exe\" /S /T=" + scriptTitle},
    };
    for (const auto& [value, expected] : values) EXPECT_EQ(RegText(key, value), expected) << value;

    // Without /T=, the uninstaller takes the title from the list the packer
    // appended to it, which is marked as UTF-8.
    EXPECT_EQ(RunToEnd("\"" + p + "unist.exe\" /S", folder, 30000), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsFolder(publisherFolder); }, 30000));
    EXPECT_FALSE(IsFolder(group));
    EXPECT_FALSE(IsFile(desktopLink));
    EXPECT_EQ(RegText(key, "DisplayName"), "<missing>");

    // The wizard names the product in its caption and on its welcome page.
    TSetupRun run(dir / "setup.exe", dir.Path());
    ASSERT_TRUE(run.Started());
    HWND form = WindowCalled(run.Driver(), name + " Setup");
    ASSERT_TRUE(form);
    EXPECT_TRUE(WaitUntil([&] { return HasChildCalled(form, name); }));
}

// A setup file of the older format whose names are in the system's code
// page (Windows-1252 here: "é", "è"): the setup program reads them in that
// code page and installs them by their right names; the uninstaller, which
// handles names as UTF-8, converts its appended list (no mark) and removes
// all of it.
TEST_F(ScriptsTest, TheOlderFormatInTheSystemsCodePageInstallsAndGoesWhole) {
    if (GetACP() != 1252) GTEST_SKIP() << "the system's code page is " << GetACP() << ", not 1252";
    const std::string payload = base + "\\western-payload";
    ASSERT_TRUE(CreateDirectoryW(W(payload).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(W(SystemTextToUtf8(HereFolder()) + "recorder.exe").c_str(),
                          W(payload + "\\" + westernTitle + ".exe").c_str(), FALSE));
    WriteText(payload + "\\" + westernTitle + ".hlp", "aide");
    WriteText(payload + "\\résumé.txt", "déjà vu");
    const std::string setup = base + "\\western-setup.exe";
    ASSERT_EQ(RunToEnd("\"" + PackPath() + "\" build -q -t \"" + westernTitle + "\" -o \"" + setup + "\" --stub \"" +
                           StubPath() + "\" --compression zlib \"" + payload + "\"",
                       base, 60000),
              0);
    ASSERT_EQ(RunToEnd("\"" + setup + "\" /S", base, 60000), 0);
    const std::string folder = SystemTextToUtf8(kRoot) + westernTitle, p = folder + "\\";
    EXPECT_EQ(ReadText(p + "résumé.txt"), "déjà vu");
    EXPECT_TRUE(IsFile(p + westernTitle + ".exe"));
    const std::string westernGroup = base + "\\Start Menu\\programs\\" + westernTitle + "\\";
    EXPECT_EQ(Folded(Shortcut(westernGroup + westernTitle + ".lnk")),
              Folded(std::make_pair(p + westernTitle + ".exe", p)));
    EXPECT_EQ(Folded(Shortcut(westernGroup + westernTitle + " Help.lnk")),
              Folded(std::make_pair(p + westernTitle + ".hlp", p)));
    const std::string key = std::string(kUninstall) + westernTitle + " Uninstall";
    EXPECT_EQ(RegText(key, "DisplayName"), westernTitle + " Uninstall");
    EXPECT_EQ(RegText(key, "UninstallString"), "\"" + p + "unist.exe\" /T=" + westernTitle);

    EXPECT_EQ(RunToEnd("\"" + p + "unist.exe\" /S", folder, 30000), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsFolder(folder); }, 30000));
    EXPECT_FALSE(IsFolder(westernGroup));
    EXPECT_FALSE(IsFile(base + "\\Desktop\\" + westernTitle + ".lnk"));
    EXPECT_EQ(RegText(key, "DisplayName"), "<missing>");
}

// The user's Start menu and desktop, named in another script, for as long
// as it lives; the values before are put back (wide: the fixture's own
// setter takes the system's code page only).
class TScriptShellFolders {
public:
    TScriptShellFolders(const std::string& startMenu, const std::string& desktop) {
        for (const char* key : {kShellFolders, kUserShellFolders})
            for (const auto& [name, value] : {std::pair{"Start Menu", startMenu}, {"Desktop", desktop}}) {
                wchar_t old[1024] = L"";
                DWORD size = sizeof old;
                RegGetValueW(HKEY_CURRENT_USER, W(key).c_str(), W(name).c_str(), RRF_RT_REG_SZ, nullptr, old, &size);
                FOld.push_back({key, name, U(old)});
                Set(key, name, value);
            }
    }
    ~TScriptShellFolders() {
        for (const auto& [key, name, value] : FOld) Set(key, name, value);
    }

private:
    static void Set(const std::string& key, const std::string& name, const std::string& value) {
        const std::wstring v = W(value);
        RegSetKeyValueW(HKEY_CURRENT_USER, W(key).c_str(), W(name).c_str(), REG_SZ, v.c_str(),
                        static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    }
    std::vector<std::tuple<std::string, std::string, std::string>> FOld;
};

// A setup file whose names are all ASCII, installed for a user whose Start
// menu and desktop are named in Cyrillic, into a folder named in Cyrillic
// (/D=), on a system whose code page has no Cyrillic: every name the system
// gives or the command line brings reaches it whole, and the uninstaller
// removes all of it.
TEST_F(ScriptsTest, ASetupFileInstallsForAUserWhoseFoldersAreInAnyScript) {
    DeleteFileA((dir / "payload\\unist.exe").c_str());  // the packer's uninstaller, not the stand-in
    const std::string setup = dir / "setup.exe";
    ASSERT_TRUE(PackSetupFile(title, setup, dir / "payload"));
    const std::string startMenu = base + "\\Главное меню", desktop = base + "\\Рабочий стол";
    ASSERT_TRUE(CreateDirectoryW(W(startMenu).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(W(startMenu + "\\programs").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(W(desktop).c_str(), nullptr));
    TScriptShellFolders shellFolders(startMenu, desktop);
    const std::string programs = base + "\\Программы", folder = programs + "\\" + title, p = folder + "\\";

    ASSERT_EQ(RunToEnd("\"" + SystemTextToUtf8(setup) + "\" /S \"/D=" + folder + "\"", base, 60000), 0);
    for (const std::string& file :
         std::vector<std::string>{title + ".exe", title + ".hlp", "readme.txt", "big.bin", "unist.exe"})
        EXPECT_TRUE(IsFile(p + file)) << file;
    const std::string group = startMenu + "\\programs\\" + title + "\\";
    EXPECT_EQ(Folded(Shortcut(group + title + ".lnk")), Folded(std::make_pair(p + title + ".exe", p)));
    EXPECT_EQ(Folded(Shortcut(group + "Uninstall " + title + ".lnk")), Folded(std::make_pair(p + "Unist.exe", p)));
    EXPECT_EQ(Folded(Shortcut(desktop + "\\" + title + ".lnk")), Folded(std::make_pair(p + title + ".exe", p)));
    const std::string key = std::string(kUninstall) + title + " Uninstall";
    EXPECT_EQ(Folded(RegText(key, "InstallLocation")), Folded(folder));

    EXPECT_EQ(RunToEnd("\"" + p + "unist.exe\" /S", folder, 30000), 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsFolder(programs); }, 30000));
    EXPECT_FALSE(IsFolder(group));
    EXPECT_FALSE(IsFile(desktop + "\\" + title + ".lnk"));
    EXPECT_EQ(RegText(key, "DisplayName"), "<missing>");
}

}  // namespace
