// The uninstaller that the packer adds to a setup file, run as a user runs
// it from the program folder after an install: it asks, removes the files it
// lists, the shortcuts that point into its folder, the entry and the empty
// folders, hands over to a copy of itself in the temporary folder that ends
// too; and leaves alone what is not its own. Also the unattended install
// and removal (/S, /D=) with their exit statuses, and /? and bad arguments.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <gtest/gtest.h>

#include "tests/e2e/InstallFixture.h"

using namespace ostrel;
using namespace ostrel::e2e;
using ostrel::test::FolderNames;

namespace {

const char* const kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";

// The names of running processes.
std::vector<std::string> ProcessNames() {
    std::vector<std::string> names;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return names;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e)) names.push_back(e.szExeFile);
    CloseHandle(snap);
    return names;
}

// The raw value of what is to be removed at the next restart, or none.
std::pair<bool, std::vector<char>> PendingRemovals() {
    std::vector<char> data(1 << 16);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &h) != ERROR_SUCCESS) return {false, {}};
    bool there = RegQueryValueExA(h, "PendingFileRenameOperations", nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    data.resize(there ? size : 0);
    return {there, data};
}

// The same as text, the names separated by "|"; lower case.
std::string PendingText() {
    std::string text;
    for (char c : PendingRemovals().second) text += c ? static_cast<char>(tolower(static_cast<unsigned char>(c))) : '|';
    return text;
}

// Answers the message box with this caption that has this button; the
// boxes of one run share a caption, so one that is still closing is passed
// over until the next one comes (bounded).
bool Answer(const TDriver& driver, const std::string& caption, const std::string& button, std::string* text = nullptr) {
    return WaitUntil([&] { return driver.AnswerMessageBox(caption, button, text, 500); }, 30000);
}

// Closes a handle however the test ends.
struct THandleCloser {
    HANDLE h;
    ~THandleCloser() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

class UninstallTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // Without a unist.exe of its own, the payload gets the packer's.
        DeleteFileA((dir / "payload\\unist.exe").c_str());
        // The uninstaller's copy goes to the test's own temporary folder.
        ForceDirectories(temp);
        for (const char* name : {"TEMP", "TMP"}) {
            char old[MAX_PATH] = "";
            GetEnvironmentVariableA(name, old, MAX_PATH);
            FOldEnv.push_back({name, old});
            SetEnvironmentVariableA(name, temp.c_str());
        }
        FPending = PendingRemovals();
    }
    void TearDown() override {
        for (const auto& [name, value] : FOldEnv) SetEnvironmentVariableA(name, value.c_str());
        // What the runs left for the next restart is taken back.
        HKEY h;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &h) == ERROR_SUCCESS) {
            if (FPending.first)
                RegSetValueExA(h, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                               reinterpret_cast<const BYTE*>(FPending.second.data()),
                               static_cast<DWORD>(FPending.second.size()));
            else
                RegDeleteValueA(h, "PendingFileRenameOperations");
            RegCloseKey(h);
        }
        InstallTest::TearDown();
    }
    // The payload's files (the uninstaller is the packer's).
    std::vector<std::string> PayloadFiles() const { return {title + ".exe", title + ".hlp", "big.bin", "readme.txt"}; }
    long SilentInstall(const std::string& arguments = "/S") {
        TSetupRun run(Pack(), dir.Path(), arguments);
        EXPECT_TRUE(run.Started());
        return run.Exit(60000);
    }
    // No copy of the uninstaller runs any more (bounded wait).
    static bool CopiesEnded() {
        return WaitUntil(
            [] {
                for (const std::string& name : ProcessNames())
                    if (Lower(name).rfind("ostrel-unist-", 0) == 0) return false;
                return true;
            },
            30000);
    }
    // The shortcuts and the entry that setup makes, all gone.
    void ExpectNoShortcutsAndNoEntry() {
        EXPECT_FALSE(DirectoryExists(Group()));
        EXPECT_FALSE(FileExists(DesktopLink()));
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
    }

    const std::string temp = dir / "temp";

private:
    std::vector<std::pair<const char*, std::string>> FOldEnv;
    std::pair<bool, std::vector<char>> FPending;
};

TEST_F(UninstallTest, AfterTheWizardEverythingItInstalledGoes) {
    {
        TSetupRun run(Pack(), dir.Path());
        ASSERT_TRUE(run.Started());
        TWizard w;
        ASSERT_TRUE(w.Find(run.Driver()));
        WalkAndFinish(w);
        ASSERT_EQ(run.Exit(60000), 0);
    }
    ExpectRestored(program, PayloadFiles());
    ASSERT_TRUE(FileExists(program + "\\unist.exe"));
    EXPECT_EQ(test::LoadShortcut(Group() + "Uninstall " + title + ".lnk").first,
              "c:\\Program files\\ostrel\\" + title + "\\Unist.exe");
    // The launched program's note is not setup's: it goes first.
    ASSERT_FALSE(StartedIn(program).empty());
    ASSERT_TRUE(WaitUntil([&] { return DeleteFileA((program + "\\started.txt").c_str()) != 0; }));
    const bool rootHoldsOnlyThis = FolderNames(kRoot) == std::vector<std::string>{title};

    TSetupRun un(program + "\\unist.exe", program);
    ASSERT_TRUE(un.Started());
    std::string text;
    ASSERT_TRUE(Answer(un.Driver(), title + " Uninstall", "&Yes", &text));
    EXPECT_EQ(text, "Remove " + title + " and all of its components?");
    ASSERT_TRUE(Answer(un.Driver(), title + " Uninstall", "OK", &text));
    EXPECT_EQ(text, title + " was removed from your computer.");
    EXPECT_EQ(un.Exit(30000), 0);
    EXPECT_TRUE(CopiesEnded());

    EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(program); })) << "left: " << FolderNames(program).size();
    ExpectNoShortcutsAndNoEntry();
    if (rootHoldsOnlyThis) {
        EXPECT_FALSE(DirectoryExists(kRoot));
    }
    // The copy in the temporary folder goes at the next restart.
    const std::vector<std::string> copies = FolderNames(temp);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(PendingText().find(Lower(copies[0])), std::string::npos) << PendingText();
}

TEST_F(UninstallTest, NoKeepsEverything) {
    ASSERT_EQ(SilentInstall(), 0);
    TSetupRun un(program + "\\unist.exe", program);
    ASSERT_TRUE(un.Started());
    ASSERT_TRUE(Answer(un.Driver(), title + " Uninstall", "&No"));
    EXPECT_EQ(un.Exit(30000), 0);
    ExpectRestored(program, PayloadFiles());
    EXPECT_TRUE(FileExists(program + "\\unist.exe"));
    EXPECT_NE(test::LoadShortcut(DesktopLink()).first, "<no shortcut>");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
    EXPECT_EQ(FolderNames(temp), std::vector<std::string>{});
}

// /S installs into the default folder with both shortcuts and no launch;
// /S removes without a word. A file the user added stays with its folder,
// and so does a desktop shortcut of the same name that points elsewhere.
TEST_F(UninstallTest, SilentInstallAndRemovalLeaveWhatIsNotTheirs) {
    ASSERT_EQ(SilentInstall(), 0);
    ExpectRestored(program, PayloadFiles());
    const std::string p = "c:\\Program files\\ostrel\\" + title + "\\";
    EXPECT_EQ(test::LoadShortcut(Group() + title + ".lnk"), std::make_pair(p + title + ".exe", p));
    EXPECT_EQ(test::LoadShortcut(DesktopLink()), std::make_pair(p + title + ".exe", p));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "UninstallString"),
              "\"c:\\program files\\ostrel\\" + title + "\\unist.exe\"");
    Sleep(1000);
    EXPECT_FALSE(FileExists(program + "\\started.txt"));  // not launched

    test::WriteFileBytes(program + "\\notes.txt", test::TextBytes("mine"));
    const std::string elsewhere = dir / "elsewhere.exe";
    test::WriteFileBytes(elsewhere, test::TextBytes("not the program"));
    ASSERT_TRUE(DeleteFileA(DesktopLink().c_str()));
    ASSERT_TRUE(test::SaveShortcut(DesktopLink(), elsewhere));

    // A listed file that is gone already is no error.
    ASSERT_TRUE(DeleteFileA((program + "\\readme.txt").c_str()));

    TSetupRun un(program + "\\unist.exe", program, "/S");
    ASSERT_TRUE(un.Started());
    EXPECT_EQ(un.Exit(30000), 0);
    EXPECT_TRUE(CopiesEnded());
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(program + "\\unist.exe"); }));
    EXPECT_EQ(FolderNames(program), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(SameText(test::LoadShortcut(DesktopLink()).first, elsewhere))
        << test::LoadShortcut(DesktopLink()).first;
    EXPECT_FALSE(DirectoryExists(Group()));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
}

// /D= takes a folder with blanks; the uninstaller empties that folder and
// no other: the default folder, holding a file of the same name, keeps it.
TEST_F(UninstallTest, AnotherFolderWithBlanksIsTheOneEmptied) {
    const std::string parent = dir / "My Apps";
    const std::string other = parent + "\\" + title + " Two";
    ASSERT_TRUE(ForceDirectories(program));
    test::WriteFileBytes(program + "\\big.bin", test::TextBytes("another install's"));

    ASSERT_EQ(SilentInstall("/S /D=" + other), 0);
    ExpectRestored(other, PayloadFiles());
    EXPECT_TRUE(FileExists(other + "\\unist.exe"));
    EXPECT_TRUE(SameText(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "InstallLocation"), other));
    EXPECT_TRUE(SameText(test::LoadShortcut(DesktopLink()).first, other + "\\" + title + ".exe"));
    EXPECT_EQ(FolderNames(program), std::vector<std::string>{"big.bin"});

    TSetupRun un(other + "\\unist.exe", other, "/S");
    ASSERT_TRUE(un.Started());
    EXPECT_EQ(un.Exit(30000), 0);
    EXPECT_TRUE(CopiesEnded());
    EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(other); }));
    EXPECT_TRUE(DirectoryExists(parent));  // not an "ostrel" folder
    ExpectNoShortcutsAndNoEntry();
    EXPECT_EQ(test::ReadFileBytes(program + "\\big.bin"), test::TextBytes("another install's"));
}

// A file in use cannot go now: the uninstaller says so, ends with status 1,
// and leaves the file, and then its folder, to the next restart.
TEST_F(UninstallTest, AFileInUseGoesAtTheNextRestart) {
    ASSERT_EQ(SilentInstall(), 0);
    const std::string busy = program + "\\big.bin";
    THandleCloser open{CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(open.h, INVALID_HANDLE_VALUE);
    {
        TSetupRun un(program + "\\unist.exe", program);
        ASSERT_TRUE(un.Started());
        ASSERT_TRUE(Answer(un.Driver(), title + " Uninstall", "&Yes"));
        std::string text;
        ASSERT_TRUE(Answer(un.Driver(), title + " Uninstall", "OK", &text));
        EXPECT_NE(text.find("when the computer restarts"), std::string::npos) << text;
        EXPECT_NE(Lower(text).find(Lower(busy)), std::string::npos) << text;
        EXPECT_EQ(un.Exit(30000), 1);
    }
    EXPECT_TRUE(CopiesEnded());
    CloseHandle(open.h);
    open.h = INVALID_HANDLE_VALUE;
    EXPECT_EQ(FolderNames(program), std::vector<std::string>{"big.bin"});
    const std::string pending = PendingText();
    EXPECT_NE(pending.find(Lower(busy)), std::string::npos) << pending;
    EXPECT_LT(pending.find(Lower(busy)), pending.rfind(Lower(program) + "|")) << pending;
    ExpectNoShortcutsAndNoEntry();
}

// Whatever its list holds, the uninstaller removes nothing outside its
// folder: names that climb out, rooted names, names with a drive or a
// folder are skipped; a plain name beside them still goes.
TEST_F(UninstallTest, ListedNamesThatLeaveTheFolderAreSkipped) {
    ASSERT_EQ(SilentInstall(), 0);
    const std::string above = kRoot + "victim.txt";  // beside the program folder
    const std::string outside = dir / "victim.txt";
    ASSERT_TRUE(ForceDirectories(program + "\\sub"));
    for (const std::string& f : {above, outside, program + "\\sub\\victim.txt", program + "\\victim.txt"})
        test::WriteFileBytes(f, test::TextBytes("stays"));
    struct TRemoveAbove {
        std::string path;
        ~TRemoveAbove() { DeleteFileA(path.c_str()); }
    } removeAbove{above};

    // The installed uninstaller with another list after its program.
    const std::string unist = program + "\\unist.exe";
    test::Bytes b = test::ReadFileBytes(unist);
    const int32_t offset = b[b.size() - 4] | b[b.size() - 3] << 8 | b[b.size() - 2] << 16 | b[b.size() - 1] << 24;
    b.resize(static_cast<size_t>(offset));
    const std::vector<std::string> names = {
        "..\\victim.txt", "\\victim.txt", "sub\\victim.txt", outside, "c:victim.txt",
        "sub/victim.txt", "..",           "readme.txt"};
    std::vector<test::ArchiveBuilder::Line> lines;
    for (const std::string& n : names) lines.push_back({n, 0, 5});
    const test::Bytes archive = test::ArchiveBuilder().Header(title, 0, 0).FileList(lines).End().Data();
    b.insert(b.end(), archive.begin(), archive.end());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i)));
    test::WriteFileBytes(unist, b);

    TSetupRun un(unist, program, "/S");
    ASSERT_TRUE(un.Started());
    EXPECT_EQ(un.Exit(30000), 0);
    EXPECT_TRUE(CopiesEnded());
    EXPECT_FALSE(FileExists(program + "\\readme.txt"));
    for (const std::string& f : {above, outside, program + "\\sub\\victim.txt", program + "\\victim.txt"})
        EXPECT_TRUE(FileExists(f)) << f << " was removed";
}

// Unattended, the exit status tells what failed: setup /S 1 when a file
// cannot be written (what stood there stays), unist.exe /S 1 when a file is
// in use (it stays until the next restart).
TEST_F(UninstallTest, SilentRunsSayWhatFailedInTheirStatus) {
    ASSERT_TRUE(ForceDirectories(program));
    test::WriteFileBytes(program + "\\readme.txt", test::TextBytes("kept"));
    SetFileAttributesA((program + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(SilentInstall(), 1);
    SetFileAttributesA((program + "\\readme.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadFileBytes(program + "\\readme.txt"), test::TextBytes("kept"));
    Clean();

    ASSERT_EQ(SilentInstall(), 0);
    const std::string busy = program + "\\" + title + ".hlp";
    THandleCloser open{CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(open.h, INVALID_HANDLE_VALUE);
    {
        TSetupRun un(program + "\\unist.exe", program, "/S");
        ASSERT_TRUE(un.Started());
        EXPECT_EQ(un.Exit(30000), 1);
    }
    EXPECT_TRUE(CopiesEnded());
    CloseHandle(open.h);
    open.h = INVALID_HANDLE_VALUE;
    EXPECT_EQ(FolderNames(program), std::vector<std::string>{title + ".hlp"});
    EXPECT_NE(PendingText().find(Lower(busy)), std::string::npos) << PendingText();
    ExpectNoShortcutsAndNoEntry();
}

// A stuck unattended run ends by itself: with its main thread held still
// (as by a call that never returns), setup /S is ended by its watchdog after
// the bound (2 s here) with status 1, and says on the standard error what it
// was doing. What it had restored is whole: the engine writes each file
// beside its place and moves it there when it is complete.
TEST_F(UninstallTest, AStuckSilentRunIsEndedByItsWatchdog) {
    const std::string setup = Pack();
    SetEnvironmentVariableA("OSTREL_UNATTENDED_BOUND", "2");
    struct TUnset {
        ~TUnset() { SetEnvironmentVariableA("OSTREL_UNATTENDED_BOUND", nullptr); }
    } unset;
    const std::string errors = dir / "errors.txt";
    // The run is held as soon as its folder is there (the watchdog is
    // running by then); a run that got through its restore before that is
    // tried again.
    bool held = false;
    long status = -1;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        Clean();
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE err = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(err, INVALID_HANDLE_VALUE);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdError = err;
        PROCESS_INFORMATION pi{};
        std::string line = "\"" + setup + "\" /S";
        ASSERT_TRUE(
            CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.Path().c_str(), &si, &pi));
        CloseHandle(err);
        for (int waited = 0; waited < 30000 && !DirectoryExists(program) && WaitForExit(pi, 0) < 0; ++waited) Sleep(1);
        SuspendThread(pi.hThread);
        status = WaitForExit(pi, 30000);
        if (status < 0) TerminateProcess(pi.hProcess, 99);
        held = status != 0;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    ASSERT_TRUE(held) << "every run got through before it could be held";
    EXPECT_EQ(status, 1);
    test::Bytes b = test::ReadFileBytes(errors);
    const std::string said(b.begin(), b.end());
    EXPECT_EQ(said.rfind("setup: no progress for 2 s while ", 0), 0u) << said;
    EXPECT_NE(said.find("; stopped, exit status 1\r\n"), std::string::npos) << said;
    for (const std::string& name : PayloadFiles())
        if (FileExists(program + "\\" + name))
            EXPECT_EQ(test::ReadFileBytes(program + "\\" + name), test::ReadFileBytes(dir / ("payload\\" + name)));
}

// The switch that starts the uninstaller's copy does nothing when typed: the
// copy acts only on the handles its own parent gave it, so another
// product's uninstaller named on the line stays, and so does this install.
TEST_F(UninstallTest, ATypedHandoverDeletesNothing) {
    ASSERT_EQ(SilentInstall(), 0);
    const std::string other = dir / "Other Product";
    ASSERT_TRUE(ForceDirectories(other));
    const std::string victim = other + "\\unist.exe";
    test::WriteFileBytes(victim, test::TextBytes("another product's uninstaller"));
    for (const std::string& arguments :
         std::vector<std::string>{"/HANDOVER=1 /S /D=" + victim, "/HANDOVER=1", "/HANDOVER=4,8", "/HANDOVER=4,8 /S",
                                  "/HANDOVER=0,0"}) {
        SCOPED_TRACE(arguments);
        TSetupRun run(program + "\\unist.exe", program, arguments);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Exit(15000), 2);
    }
    Sleep(1000);
    EXPECT_EQ(test::ReadFileBytes(victim), test::TextBytes("another product's uninstaller"));
    ExpectRestored(program, PayloadFiles());
    EXPECT_TRUE(FileExists(program + "\\unist.exe"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
}

// /? shows the options; a wrong argument is an error box, or status 2 and
// nothing else with /S; a damaged setup file with /S is status 2 too.
// Nothing is installed by any of them.
TEST_F(UninstallTest, OptionsBadArgumentsAndTheirStatuses) {
    const std::string setup = Pack();
    struct Case {
        const char* arguments;
        const char* box;  // the text the box begins with, or none
        long status;
    } cases[] = {
        {"/?", "setup.exe [/S [/D=FOLDER]]", 0},
        {"/X", "unknown option /X", 2},
        {"/D=c:\\somewhere", "/D= is taken with /S only", 2},
        {"/S /X", nullptr, 2},
        {"/S /D=relative\\folder", nullptr, 2},
        {"/S /D=", nullptr, 2},
        {"/S /?", nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        TSetupRun run(setup, dir.Path(), c.arguments);
        ASSERT_TRUE(run.Started());
        if (c.box) {
            std::string text;
            ASSERT_TRUE(Answer(run.Driver(), "Setup", "OK", &text));
            EXPECT_EQ(text.rfind(c.box, 0), 0u) << text;
        }
        EXPECT_EQ(run.Exit(15000), c.status);
        EXPECT_FALSE(DirectoryExists(program));
    }
    // A setup file whose trailer points nowhere.
    const int32_t bad = 0x7FFFFFF0;
    WriteSetupFile(dir / "damaged.exe", SmallArchive(title), &bad);
    {
        TSetupRun run(dir / "damaged.exe", dir.Path(), "/S");
        EXPECT_EQ(run.Exit(15000), 2);
    }
    EXPECT_FALSE(DirectoryExists(program));

    // The uninstaller's own.
    ASSERT_EQ(SilentInstall(), 0);
    const struct {
        const char* arguments;
        const char* box;
        long status;
    } unistCases[] = {
        {"/?", "unist.exe [/S]", 0},
        {"/X", "unknown option /X", 2},
        {"/D=c:\\x", "the uninstaller takes no folder", 2},
        {"/S /X", nullptr, 2},
    };
    for (const auto& c : unistCases) {
        SCOPED_TRACE(std::string("unist.exe ") + c.arguments);
        TSetupRun run(program + "\\unist.exe", program, c.arguments);
        ASSERT_TRUE(run.Started());
        if (c.box) {
            std::string text;
            ASSERT_TRUE(Answer(run.Driver(), "Uninstall", "OK", &text));
            EXPECT_EQ(text.rfind(c.box, 0), 0u) << text;
        }
        EXPECT_EQ(run.Exit(15000), c.status);
    }
    ExpectRestored(program, PayloadFiles());
    EXPECT_TRUE(FileExists(program + "\\unist.exe"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
}

}  // namespace
