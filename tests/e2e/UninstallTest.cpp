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

#include <iostream>

#include "tests/e2e/UninstallFixture.h"

using namespace ostrel;
using namespace ostrel::e2e;
using ostrel::test::FolderNames;

namespace {

TEST_F(UninstallTest, AfterTheWizardEverythingItInstalledGoes) {
    const bool rootMadeHere = !DirectoryExists(kRoot);
    ASSERT_EQ(InstallThroughTheWizard(Pack()), 0);
    ExpectRestored(program, PayloadFiles());
    ASSERT_TRUE(FileExists(program + "\\unist.exe"));
    EXPECT_EQ(test::LoadShortcut(Group() + "Uninstall " + title + ".lnk").first,
              "c:\\Program files\\ostrel\\" + title + "\\Unist.exe");
    // The launched program's note is not setup's: it goes first.
    ASSERT_FALSE(StartedIn(program).empty());
    ASSERT_TRUE(WaitUntil([&] { return DeleteFileA((program + "\\started.txt").c_str()) != 0; }));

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
    // The "ostrel" folder goes when this setup made it, and only then.
    EXPECT_EQ(DirectoryExists(kRoot), !rootMadeHere || !FolderNames(kRoot).empty());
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
    EXPECT_EQ(un.Exit(30000), 1602);  // the user cancelled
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
              "\"c:\\program files\\ostrel\\" + title + "\\unist.exe\" /T=" + title);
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
    ASSERT_TRUE(ForceDirectories(parent));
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
    EXPECT_TRUE(DirectoryExists(parent));  // there before setup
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
        EXPECT_EQ(un.Exit(30000), 3010);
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

// Whatever its record holds, the uninstaller removes nothing outside its
// folder: names that climb out, rooted names, names with a drive are
// skipped; a plain name beside them still goes. The same for the install
// log and for the list appended to the uninstaller, which it reads when
// there is no log (a setup made before the logs). A name with a folder
// below the program folder is the product's when its log names it (setup
// keeps the payload's folders); a setup of before the logs installed every
// file into the folder itself, so its list's names with a folder are none
// of its files and stay.
TEST_F(UninstallTest, ListedNamesThatLeaveTheFolderAreSkipped) {
    const std::string above = kRoot + "victim.txt";  // beside the program folder
    const std::string outside = dir / "victim.txt";
    struct TRemoveAbove {
        std::string path;
        ~TRemoveAbove() { DeleteFileA(path.c_str()); }
    } removeAbove{above};
    const std::vector<std::string> names = {
        "..\\victim.txt", "\\victim.txt", "sub\\victim.txt", outside, "c:victim.txt",
        "sub/victim.txt", "..",             "readme.txt"};
    for (bool fromLog : {true, false}) {
        SCOPED_TRACE(fromLog ? "install log" : "appended list");
        Clean();
        ASSERT_EQ(SilentInstall(), 0);
        ASSERT_TRUE(ForceDirectories(program + "\\sub"));
        for (const std::string& f : {above, outside, program + "\\sub\\victim.txt", program + "\\victim.txt"})
            test::WriteFileBytes(f, test::TextBytes("stays"));

        const std::string unist = program + "\\unist.exe";
        const std::string log = program + "\\" + title + ".install.log";
        ASSERT_TRUE(FileExists(log));
        if (fromLog) {
            std::string text = "ostrel install log 1\r\ntitle\t" + title + "\r\n";
            for (const std::string& n : names) text += "file\t" + n + "\r\n";
            test::WriteFileBytes(log, test::TextBytes(text));
        } else {
            // The installed uninstaller with another list after its program.
            ASSERT_TRUE(DeleteFileA(log.c_str()));
            test::Bytes b = test::ReadFileBytes(unist);
            const int32_t offset =
                b[b.size() - 4] | b[b.size() - 3] << 8 | b[b.size() - 2] << 16 | b[b.size() - 1] << 24;
            b.resize(static_cast<size_t>(offset));
            std::vector<test::ArchiveBuilder::Line> lines;
            for (const std::string& n : names) lines.push_back({n, 0, 5});
            const test::Bytes archive = test::ArchiveBuilder().Header(title, 0, 0).FileList(lines).End().Data();
            b.insert(b.end(), archive.begin(), archive.end());
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i)));
            test::WriteFileBytes(unist, b);
        }

        TSetupRun un(unist, program, "/S");
        ASSERT_TRUE(un.Started());
        EXPECT_EQ(un.Exit(30000), 0);
        EXPECT_TRUE(CopiesEnded());
        EXPECT_FALSE(FileExists(program + "\\readme.txt"));
        EXPECT_FALSE(FileExists(log));
        for (const std::string& f : {above, outside, program + "\\victim.txt"})
            EXPECT_TRUE(FileExists(f)) << f << " was removed";
        EXPECT_EQ(FileExists(program + "\\sub\\victim.txt"), !fromLog);
        DeleteFileA(outside.c_str());
    }
}

// Unattended, the exit status tells what failed: unist.exe /S 3010 when a
// file is in use (it stays until the next restart). Setup's are in
// AFailedSilentInstallTakesBackWhatItWrote.
TEST_F(UninstallTest, SilentRemovalSaysWhatFailedInItsStatus) {
    ASSERT_EQ(SilentInstall(), 0);
    const std::string busy = program + "\\" + title + ".hlp";
    THandleCloser open{CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(open.h, INVALID_HANDLE_VALUE);
    {
        TSetupRun un(program + "\\unist.exe", program, "/S");
        ASSERT_TRUE(un.Started());
        EXPECT_EQ(un.Exit(30000), 3010);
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
// beside its place and moves it there when it is complete. Its run log
// (/LOG=) holds what it did and the watchdog's line.
TEST_F(UninstallTest, AStuckSilentRunIsEndedByItsWatchdog) {
    const std::string setup = Pack();
    SetEnvironmentVariableA("OSTREL_UNATTENDED_BOUND", "2");
    struct TUnset {
        ~TUnset() { SetEnvironmentVariableA("OSTREL_UNATTENDED_BOUND", nullptr); }
    } unset;
    const std::string errors = dir / "errors.txt";
    const std::string runLog = dir / "run.log";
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
        DeleteFileA(runLog.c_str());
        std::string line = "\"" + setup + "\" /S /LOG=" + runLog;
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
    // The run log keeps what the run did up to there, and why it ended.
    const std::string logged = TextOf(runLog);
    EXPECT_EQ(logged.rfind("setup: ", 0), 0u) << logged;
    EXPECT_NE(logged.find("\r\nsetup: no progress for 2 s while "), std::string::npos) << logged;
    for (const std::string& name : PayloadFiles()) {
        if (FileExists(program + "\\" + name)) {
            EXPECT_EQ(test::ReadFileBytes(program + "\\" + name), test::ReadFileBytes(dir / ("payload\\" + name)));
        }
    }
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
// nothing else with /S; a damaged setup file with /S is status 5.
// Nothing is installed by any of them.
TEST_F(UninstallTest, OptionsBadArgumentsAndTheirStatuses) {
    const std::string setup = Pack();
    struct Case {
        const char* arguments;
        const char* box;  // the text the box begins with, or none
        long status;
    } cases[] = {
        {"/?", "setup.exe [/S [/D=FOLDER] [/COMPONENTS=LIST] [/CLOSEAPPLICATIONS]]", 0},
        {"/X", "unknown option /X", 2},
        {"/D=c:\\somewhere", "/D= is taken with /S only", 2},
        {"/COMPONENTS=docs", "/COMPONENTS= is taken with /S only", 2},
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
        EXPECT_EQ(run.Exit(15000), 5);
    }
    EXPECT_FALSE(DirectoryExists(program));

    // The uninstaller's own.
    ASSERT_EQ(SilentInstall(), 0);
    const struct {
        const char* arguments;
        const char* box;
        long status;
    } unistCases[] = {
        {"/?", "unist.exe [/S [/CLOSEAPPLICATIONS]]", 0},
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

// Two products in one folder: the second is refused with /S, and asked about
// in the wizard. Each keeps its own log; removing one ("unist.exe
// /T=TITLE", as its entry and shortcut start it) removes its own files and
// keeps what the other's log names (the shared readme.txt, the shared
// uninstaller) with the other's shortcuts and entry; removing the other
// then empties the folder, which the first setup made.
TEST_F(UninstallTest, TwoProductsInOneFolderEachRemovesOnlyItsOwn) {
    const std::string otherSetup = PackOther();
    ASSERT_EQ(SilentInstall("/S /D=" + otherProgram), 0);
    {
        TSetupRun run(otherSetup, dir.Path(), "/S");
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Exit(60000), 4);
    }
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, OtherEntryKey(), "DisplayName"), "<missing>");
    ExpectRestored(otherProgram, PayloadFiles());

    {
        TSetupRun run(otherSetup, dir.Path());
        ASSERT_TRUE(run.Started());
        TWizard w;
        ASSERT_TRUE(w.Find(run.Driver()));
        WalkAndFinish(w);
        std::string text;
        ASSERT_TRUE(Answer(run.Driver(), "Confirm", "&Yes", &text));
        EXPECT_NE(text.find("(" + title + ")"), std::string::npos) << text;
        ASSERT_EQ(run.Exit(60000), 0);
    }
    ASSERT_FALSE(StartedIn(otherProgram).empty());
    ASSERT_TRUE(WaitUntil([&] { return DeleteFileA((otherProgram + "\\started.txt").c_str()) != 0; }));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "UninstallString"),
              "\"" + otherProgram + "\\unist.exe\" /T=" + title);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, OtherEntryKey(), "UninstallString"),
              "\"" + otherProgram + "\\unist.exe\" /T=" + other);

    ASSERT_EQ(SilentRemoval(otherProgram, "/S /T=" + title), 0);
    EXPECT_EQ(FolderNames(otherProgram),
              (std::vector<std::string>{other + ".exe", other + ".hlp", other + ".install.log", "readme.txt",
                                        "unist.exe"}));
    EXPECT_EQ(test::ReadFileBytes(otherProgram + "\\readme.txt"), test::TextBytes("the other's read me\r\n"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, OtherEntryKey(), "DisplayName"), other + " Uninstall");
    EXPECT_FALSE(DirectoryExists(Group()));
    EXPECT_FALSE(FileExists(DesktopLink()));
    const std::string otherGroup = dir / ("Start Menu\\programs\\" + other + "\\");
    EXPECT_TRUE(SameText(test::LoadShortcut(otherGroup + "Uninstall " + other + ".lnk").first,
                         otherProgram + "\\Unist.exe"));
    EXPECT_NE(test::LoadShortcut(dir / ("Desktop\\" + other + ".lnk")).first, "<no shortcut>");

    ASSERT_EQ(SilentRemoval(otherProgram, "/S /T=" + other), 0);
    EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(otherProgram); })) << FolderNames(otherProgram).size();
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, OtherEntryKey(), "DisplayName"), "<missing>");
    EXPECT_FALSE(DirectoryExists(otherGroup));
}

// A payload with subfolders: setup puts each file into its folder below the
// install folder (a program that loads its plugins from there starts), and
// the uninstaller removes the files and then the folders setup made.
TEST_F(UninstallTest, SubfoldersAreInstalledAndRemovedWhole) {
    ForceDirectories(dir / "payload\\plugins\\platforms");
    ForceDirectories(dir / "payload\\docs");
    test::WriteFileBytes(dir / "payload\\plugins\\platforms\\qwindows.dll", test::TextBytes("plugin"));
    test::WriteFileBytes(dir / "payload\\docs\\manual.txt", test::TextBytes("manual"));
    test::WriteFileBytes(dir / "payload\\docs\\readme.txt", test::TextBytes("the docs' own read me"));
    ASSERT_EQ(SilentInstall(), 0);
    ExpectRestored(program, {title + ".exe", "readme.txt", "plugins\\platforms\\qwindows.dll", "docs\\manual.txt",
                             "docs\\readme.txt"});
    EXPECT_FALSE(FileExists(program + "\\qwindows.dll"));
    EXPECT_FALSE(FileExists(program + "\\manual.txt"));

    EXPECT_EQ(SilentRemoval(program), 0);
    EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(program); })) << FolderNames(program).size();
    ExpectNoShortcutsAndNoEntry();
}

// A setup file that describes its product from a build file: the vendor's
// name on the shortcuts and the entry, its program, its folder below the
// system's Program Files, its version, publisher and address in the entry,
// the command of a removal without questions; and that command removes all
// of it, the folders setup made included.
TEST_F(UninstallTest, ADescribedProductInstallsAndGoesAsItsVendorNamedIt) {
    const std::string setup = PackDescribed();
    const std::string publisherFolder = PublisherFolder(), folder = DescribedFolder();
    TSetupRun run(setup, dir.Path(), "/S");
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Exit(60000), 0);
    ExpectRestored(folder, {"quillpad.exe", title + ".exe", title + ".hlp", "big.bin", "readme.txt"});
    const std::string p = folder + "\\";
    const std::string group = dir / "Start Menu\\programs\\Quillpad 2.0\\";
    EXPECT_EQ(test::LoadShortcut(group + "Quillpad 2.0.lnk"), std::make_pair(p + "quillpad.exe", p));
    EXPECT_EQ(test::LoadShortcut(group + "Quillpad 2.0 Help.lnk"), std::make_pair(p + title + ".hlp", p));
    EXPECT_EQ(test::LoadShortcut(group + "Uninstall Quillpad 2.0.lnk"), std::make_pair(p + "Unist.exe", p));
    EXPECT_EQ(test::LoadShortcut(dir / "Desktop\\Quillpad 2.0.lnk"), std::make_pair(p + "quillpad.exe", p));
    EXPECT_FALSE(DirectoryExists(Group()));
    const struct {
        const char* name;
        std::string value;
    } values[] = {
        {"DisplayName", "Quillpad 2.0"},
        {"DisplayVersion", "2.0.1"},
        {"Publisher", "Quill Works"},
        {"URLInfoAbout", "https://quill.example/"},
        {"InstallLocation", folder},
        {"DisplayIcon", p + "quillpad.exe"},
        {"UninstallString", "\"" + p + "unist.exe\" /T=" + title},
        {"QuietUninstallString", "\"" + p + "unist.exe\" /S /T=" + title},
    };
    for (const auto& v : values) EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), v.name), v.value) << v.name;

    // The quiet command, as a deployment tool runs it.
    EXPECT_EQ(SilentRemoval(folder, "/S /T=" + title), 0);
    EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(publisherFolder); }));
    EXPECT_FALSE(DirectoryExists(group));
    EXPECT_FALSE(FileExists(dir / "Desktop\\Quillpad 2.0.lnk"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
}


// Only folders that setup made go: one that was there before (an empty
// Documents, say) stays, emptied; of a path made below an existing folder,
// the made part goes and the existing folder stays.
TEST_F(UninstallTest, OnlyFoldersSetupMadeAreRemoved) {
    const std::string documents = dir / "Public\\Documents";
    const std::string existing = dir / "Existing";
    ASSERT_TRUE(ForceDirectories(documents));
    ASSERT_TRUE(ForceDirectories(existing));
    const struct {
        std::string target, stays, goes;
    } cases[] = {
        {documents, documents, ""},
        {existing + "\\New\\Deeper", existing, existing + "\\New"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(SilentInstall("/S /D=" + c.target), 0);
        ExpectRestored(c.target, PayloadFiles());
        ASSERT_EQ(SilentRemoval(c.target), 0);
        EXPECT_TRUE(WaitUntil([&] { return !FileExists(c.target + "\\unist.exe"); }));
        EXPECT_TRUE(DirectoryExists(c.stays));
        EXPECT_EQ(FolderNames(c.stays), std::vector<std::string>{}) << FolderNames(c.stays).size();
        if (!c.goes.empty()) {
            EXPECT_FALSE(DirectoryExists(c.goes));
        }
        ExpectNoShortcutsAndNoEntry();
    }
}

// With /S, setup does not install where it would harm: a drive's root or
// the Windows folder never; a folder holding a user's files unless the
// vendor built the setup file with --allow-existing-files. Refused: status
// 4, nothing written. Its own earlier install's folder it installs into again.
TEST_F(UninstallTest, SilentInstallRefusesFoldersThatAreNotItsOwn) {
    const std::string documents = dir / "Documents";
    ASSERT_TRUE(ForceDirectories(documents));
    test::WriteFileBytes(documents + "\\readme.txt", test::TextBytes("the user's"));
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    for (const std::string& target : {std::string("c:\\"), std::string(windows), std::string(windows) + "\\" + title,
                                      documents}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(SilentInstall("/S /D=" + target), 4);
        EXPECT_FALSE(FileExists(IncludeTrailingBackslash(target) + "unist.exe"));
        EXPECT_FALSE(FileExists(IncludeTrailingBackslash(target) + title + ".install.log"));
        ExpectNoShortcutsAndNoEntry();
    }
    EXPECT_FALSE(DirectoryExists(std::string(windows) + "\\" + title));
    EXPECT_EQ(FolderNames(documents), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(test::ReadFileBytes(documents + "\\readme.txt"), test::TextBytes("the user's"));

    ASSERT_EQ(SilentInstall(), 0);
    EXPECT_EQ(SilentInstall(), 0);  // its own folder, again
    ExpectRestored(program, PayloadFiles());

    TSetupRun run(Pack(StubPath(), "--allow-existing-files"), dir.Path(), "/S /D=" + documents);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Exit(60000), 0);
    ExpectRestored(documents, PayloadFiles());
}

// A failed unattended install takes back what it wrote: the files it made,
// the folders it made, its log lines; it writes no shortcut and no entry.
// What stood there before stays. Damaged data is status 2, a file that
// cannot be written 1.
TEST_F(UninstallTest, AFailedSilentInstallTakesBackWhatItWrote) {
    // A setup file whose second file's data is damaged.
    const test::Bytes good = test::TextBytes("whole\r\n");
    const int32_t when = 0x5A2B6000;
    const test::Bytes damaged = test::ArchiveBuilder()
                                    .Header(title, 20, 2)
                                    .FileList({{"a.txt", when, good.size()}, {"b.txt", when, 13}})
                                    .Entry("a.txt", when, good)
                                    .Text("b.txt")
                                    .Int(when)
                                    .Magic()
                                    .Int(5)
                                    .Raw({1, 2, 3, 4, 5})  // no zlib stream
                                    .EndBlocks()
                                    .End()
                                    .Data();
    WriteSetupFile(dir / "damaged.exe", damaged);

    const std::string readOnly = dir / "Read Only";
    ASSERT_TRUE(ForceDirectories(readOnly));
    test::WriteFileBytes(readOnly + "\\readme.txt", test::TextBytes("kept"));
    SetFileAttributesA((readOnly + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string allowing = dir / "allowing.exe";
    ASSERT_TRUE(PackSetupFile(title, allowing, dir / "payload", StubPath(), "--allow-existing-files"));

    // A folder that can be made, where a file with a long name would go past
    // the longest path Windows takes (the files before it would fit).
    const std::string longPayload = dir / "payload-long";
    ForceDirectories(longPayload);
    CopyFileA((HereFolder() + "recorder.exe").c_str(), (longPayload + "\\" + title + ".exe").c_str(), FALSE);
    test::WriteFileBytes(longPayload + "\\" + title + ".hlp", test::TextBytes("help\r\n"));
    test::WriteFileBytes(longPayload + "\\zz-" + std::string(60, 'n') + ".txt", test::TextBytes("long\r\n"));
    const std::string longSetup = dir / "long.exe";
    ASSERT_TRUE(PackSetupFile(title, longSetup, longPayload));
    const std::string deep = dir / ("Deep\\" + std::string(225 - (dir / "Deep\\").size(), 'd'));

    const struct {
        const char* what;
        std::string setup, target;
        long status;
        std::vector<std::string> left;  // the folder's names afterwards
        bool folderStays;
    } cases[] = {
        {"damaged data", dir / "damaged.exe", program, 5, {}, false},
        {"a read-only file", allowing, readOnly, 1, {"readme.txt"}, true},
        {"a path too long", longSetup, deep, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TSetupRun run(c.setup, dir.Path(), "/S /D=" + c.target);
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.Exit(60000), c.status);
        }
        EXPECT_EQ(DirectoryExists(c.target), c.folderStays);
        if (c.folderStays) {
            EXPECT_EQ(FolderNames(c.target), c.left);
        }
        ExpectNoShortcutsAndNoEntry();
    }
    EXPECT_FALSE(DirectoryExists(dir / "Deep"));
    SetFileAttributesA((readOnly + "\\readme.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadFileBytes(readOnly + "\\readme.txt"), test::TextBytes("kept"));
}

// A shortcut that cannot be made (a file stands where the program group
// goes) is a failed step: status 1, and the run takes back what it did, the
// files, the desktop shortcut it saved and the folder; no entry is written,
// and the file in the way stays.
TEST_F(UninstallTest, ShortcutsThatCannotBeMadeFailTheRunWhichTakesItBack) {
    const std::string blocker = Group().substr(0, Group().size() - 1);
    test::WriteFileBytes(blocker, test::TextBytes("in the way"));
    EXPECT_EQ(SilentInstall(), 1);
    EXPECT_FALSE(DirectoryExists(program));
    ExpectNoShortcutsAndNoEntry();
    EXPECT_EQ(test::ReadFileBytes(blocker), test::TextBytes("in the way"));
}

// The packer's title rule holds in the setup program too: a setup file
// whose title is a path, a drive, a device or ends in a dot is refused
// before anything is made (status 5 with /S; a message in the wizard).
TEST_F(UninstallTest, ASetupFileWithACraftedTitleIsRefused) {
    const std::string start = dir / "Start Menu\\programs";
    for (const std::string& crafted : {std::string("..\\..\\CrT"), std::string("c:CrT"), std::string("CON"),
                                       std::string("CrT."), std::string("..")}) {
        SCOPED_TRACE(crafted);
        const std::string setup = dir / "crafted.exe";
        WriteSetupFile(setup, SmallArchive(crafted));
        {
            TSetupRun run(setup, dir.Path(), "/S");
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.Exit(15000), 5);
        }
        EXPECT_FALSE(DirectoryExists("c:\\CrT"));
        EXPECT_EQ(FolderNames(start), std::vector<std::string>{});
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, std::string(kUninstall) + crafted + " Uninstall", "DisplayName"),
                  "<missing>");
    }
    WriteSetupFile(dir / "crafted.exe", SmallArchive("..\\..\\CrT"));
    TSetupRun run(dir / "crafted.exe", dir.Path());
    ASSERT_TRUE(run.Started());
    std::string text;
    ASSERT_TRUE(Answer(run.Driver(), "Ostrel Computers Ltd Setup System", "OK", &text));
    EXPECT_EQ(text.rfind("This setup file cannot be installed: ", 0), 0u) << text;
    run.Exit(15000);
    EXPECT_FALSE(DirectoryExists("c:\\CrT"));
}

// One setup at a time, of any product: while one shows its wizard, a
// second one with /S ends at once with status 1618 and writes nothing; a
// second wizard waits until the user retries or cancels (status 1602).
TEST_F(UninstallTest, OnlyOneSetupRunsAtATime) {
    const std::string setup = Pack();
    TSetupRun first(setup, dir.Path());
    ASSERT_TRUE(first.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(first.Driver()));
    {
        const TWatchedRun second = RunWatched(setup, dir.Path(), "/S");
        EXPECT_EQ(second.Status, 1618);
        EXPECT_FALSE(second.Window);
    }
    EXPECT_FALSE(FileExists(program + "\\unist.exe"));
    {
        TSetupRun second(setup, dir.Path());
        ASSERT_TRUE(second.Started());
        std::string text;
        ASSERT_TRUE(Answer(second.Driver(), "Setup", "&Retry", &text));
        EXPECT_NE(text.find("Another setup is running"), std::string::npos) << text;
        ASSERT_TRUE(Answer(second.Driver(), "Setup", "Cancel"));
        EXPECT_EQ(second.Exit(15000), 1602);
    }
    TDriver::Click(w.Cancel);
    ASSERT_TRUE(Answer(first.Driver(), "Confirm", "&Yes"));
    EXPECT_EQ(first.Exit(15000), 1602);
    // Once it has ended, the next one runs.
    EXPECT_EQ(SilentInstall(), 0);
}

// A program of the product that runs from its folder: setup with /S stops
// before it writes anything (status 3); with /CLOSEAPPLICATIONS it asks the
// program to close, and ends it when it does not, then installs. The
// uninstaller does the same, and the wizard asks before it closes them.
TEST_F(UninstallTest, ProgramsThatUseTheFilesAreClosedOrStopTheRun) {
    ASSERT_TRUE(CopyFileA((HereFolder() + "holder.exe").c_str(), (dir / "payload\\holder.exe").c_str(), FALSE));
    const std::string setup = Pack();
    ASSERT_EQ(SilentInstall(), 0);
    const std::string running = temp + "\\holder-running.txt";
    auto start = [&](const char* how) {
        DeleteFileA(running.c_str());
        auto holder = std::make_unique<TSetupRun>(program + "\\holder.exe", program, how);
        EXPECT_TRUE(holder->Started());
        EXPECT_TRUE(WaitUntil([&] { return FileExists(running); }));
        return holder;
    };
    for (const char* how : {"", "--stubborn"}) {
        SCOPED_TRACE(*how ? how : "closes when asked");
        auto holder = start(how);
        const int32_t before = FileAge(program + "\\readme.txt");
        test::WriteFileBytes(dir / "payload\\readme.txt", test::TextBytes(std::string("version ") + how + "\r\n"));
        const std::string next = Pack();
        EXPECT_EQ(RunWatched(next, dir.Path(), "/S").Status, 3);
        EXPECT_EQ(holder->Exit(0), -1);  // still running
        EXPECT_EQ(FileAge(program + "\\readme.txt"), before);
        EXPECT_EQ(RunWatched(next, dir.Path(), "/S /CLOSEAPPLICATIONS").Status, 0);
        EXPECT_GE(holder->Exit(15000), 0);
        ExpectRestored(program, PayloadFiles());
    }
    {
        auto holder = start("");
        EXPECT_EQ(SilentRemoval(program), 3);
        EXPECT_TRUE(FileExists(program + "\\readme.txt"));
        EXPECT_EQ(SilentRemoval(program, "/S /CLOSEAPPLICATIONS"), 0);
        EXPECT_GE(holder->Exit(15000), 0);
        ExpectAllGone(program);
    }
    // The wizard names the program and closes it when the user says so.
    ASSERT_EQ(SilentInstall(), 0);
    auto holder = start("");
    TSetupRun run(setup, dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    WalkAndFinish(w);
    std::string text;
    ASSERT_TRUE(Answer(run.Driver(), "Confirm", "&Yes", &text));
    EXPECT_NE(text.find("holder.exe"), std::string::npos) << text;
    EXPECT_EQ(run.Exit(60000), 0);
    EXPECT_GE(holder->Exit(15000), 0);
    EXPECT_FALSE(StartedIn(program).empty());  // the launch, before the folder is cleaned
}

// A file that stays in use (held by a program outside the folder, which no
// look finds) is replaced at the next restart: the run says so and ends
// with status 3010.
TEST_F(UninstallTest, AFileThatStaysInUseIsReplacedAtTheNextRestart) {
    ASSERT_EQ(SilentInstall(), 0);
    const std::string busy = program + "\\big.bin";
    THandleCloser open{CreateFileA(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(open.h, INVALID_HANDLE_VALUE);
    test::WriteFileBytes(dir / "payload\\big.bin", test::Filler(1 << 20, 9, false));
    EXPECT_EQ(SilentInstall("/S /LOG=" + (dir / "locked.log")), 3010) << TextOf(dir / "locked.log");
    const std::string pending = PendingText();
    EXPECT_NE(pending.find(Lower(busy)), std::string::npos) << pending;
    ExpectRestored(program, {"readme.txt"});
}

// Versions of a described product: a newer one installs over an older into
// the folder the older is in (here one /D= chose), while the older one's
// program runs, and leaves it as a fresh install of the newer leaves it: a
// file, a registry value and a shortcut the newer no longer has go, a file
// the product's program wrote there stays and refuses nothing; versions
// compare by their dotted parts as numbers. An older one over a newer is
// refused (status 1638, a message in the wizard) unless /ALLOWDOWNGRADE.
TEST_F(UninstallTest, UpgradesReplaceOlderVersionsAndDowngradesAreRefused) {
    CopyFileA((HereFolder() + "recorder.exe").c_str(), (dir / "payload\\quillpad.exe").c_str(), FALSE);
    ASSERT_TRUE(CopyFileA((HereFolder() + "holder.exe").c_str(), (dir / "payload\\holder.exe").c_str(), FALSE));
    // Version 1 has a registry value and a shortcut that version 2 has no more.
    const std::string onlyV1 =
        "[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\Quill Works\\Quillpad'\nname = \"Legacy\"\nvalue = \"1\"\n"
        "[[shortcut]]\nname = \"Quillpad Classic\"\ntarget = '{app}\\quillpad.exe'\n";
    auto pack = [&](const std::string& version, const std::string& name, const std::string& more = std::string()) {
        test::WriteFileBytes(dir / "product.toml",
                             test::TextBytes("[product]\nname = \"Quillpad\"\npublisher = \"Quill Works\"\n"
                                             "version = \"" + version + "\"\nprogram = \"quillpad.exe\"\n"
                                             "install_folder = '{programfiles}\\{publisher}\\{name}'\n" + more));
        const std::string setup = dir / name;
        EXPECT_TRUE(PackSetupFile(title, setup, dir / "payload", StubPath(),
                                  "--config \"" + (dir / "product.toml") + "\""));
        return setup;
    };
    const std::string folder = dir / "Apps\\Quillpad";
    test::WriteFileBytes(dir / "payload\\old.dll", test::TextBytes("version 1 only"));
    const std::string v1 = pack("1.9.3", "v1.exe", onlyV1);
    ASSERT_TRUE(DeleteFileA((dir / "payload\\old.dll").c_str()));
    test::WriteFileBytes(dir / "payload\\readme.txt", test::TextBytes("version 2\r\n"));
    const std::string v2 = pack("1.10.0", "v2.exe");
    auto install = [&](const std::string& setup, const std::string& arguments) {
        TSetupRun run(setup, dir.Path(), arguments);
        EXPECT_TRUE(run.Started());
        return run.Exit(60000);
    };
    ASSERT_EQ(install(v1, "/S /D=" + folder), 0);
    ASSERT_TRUE(FileExists(folder + "\\old.dll"));
    const std::string classic = dir / "Start Menu\\programs\\Quillpad\\Quillpad Classic.lnk";
    ASSERT_TRUE(FileExists(classic)) << classic;
    ASSERT_EQ(RegString(HKEY_CURRENT_USER, "Software\\Quill Works\\Quillpad", "Legacy"), "1");
    test::WriteFileBytes(folder + "\\settings.ini", test::TextBytes("the program's"));
    {
        // Version 1's program runs, holding its files, while version 2 comes.
        TSetupRun holder(folder + "\\holder.exe", folder);
        ASSERT_TRUE(holder.Started());
        ASSERT_TRUE(WaitUntil([&] { return FileExists(temp + "\\holder-running.txt"); }));
        ASSERT_EQ(install(v2, "/S /CLOSEAPPLICATIONS"), 0);  // into the folder v1 is in
        EXPECT_GE(holder.Exit(15000), 0);
    }
    EXPECT_FALSE(FileExists(folder + "\\old.dll"));
    EXPECT_FALSE(FileExists(classic));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\Quill Works\\Quillpad", "Legacy"), "<missing>");
    EXPECT_EQ(test::ReadFileBytes(folder + "\\readme.txt"), test::TextBytes("version 2\r\n"));
    EXPECT_EQ(test::ReadFileBytes(folder + "\\settings.ini"), test::TextBytes("the program's"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayVersion"), "1.10.0");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "OstrelProductId"), "Quill Works.Quillpad");

    EXPECT_EQ(install(v1, "/S"), 1638);
    EXPECT_EQ(test::ReadFileBytes(folder + "\\readme.txt"), test::TextBytes("version 2\r\n"));
    {
        TSetupRun run(v1, dir.Path());
        ASSERT_TRUE(run.Started());
        std::string text;
        ASSERT_TRUE(Answer(run.Driver(), "Quillpad Setup", "OK", &text));
        EXPECT_NE(text.find("A newer version of Quillpad (1.10.0) is installed"), std::string::npos) << text;
        EXPECT_EQ(run.Exit(15000), 1638);
    }
    EXPECT_EQ(install(v1, "/S /ALLOWDOWNGRADE"), 0);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayVersion"), "1.9.3");
    EXPECT_TRUE(FileExists(folder + "\\old.dll"));
    ASSERT_EQ(SilentRemoval(folder), 0);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"settings.ini"});
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Quill Works");
}

// Unattended switches in any case and order, and the folder quoted whole
// or in its value, as scripts and shells pass it: each installs into the
// folder it names, and the uninstaller takes its switches the same way.
TEST_F(UninstallTest, SwitchesInAnyCaseOrderAndQuoting) {
    const std::string quill = dir / "Apps\\Quill Pad 2";
    const struct {
        std::string install, folder, removal;
    } cases[] = {
        {"/s", program, "/s"},
        {"/D=" + quill + " /S", quill, "/S /t=" + title},
        {"\"/D=" + quill + "\" /s", quill, "\"/T=" + title + "\" /S"},
        {"/S /d=\"" + quill + "\"", quill, "/T=" + title + " /s"},
    };
    const std::string setup = Pack();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.install + " | " + c.removal);
        const TWatchedRun install = RunWatched(setup, dir.Path(), c.install);
        EXPECT_EQ(install.Status, 0);
        EXPECT_FALSE(install.Window);
        ExpectRestored(c.folder, PayloadFiles());
        EXPECT_TRUE(SameText(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "InstallLocation"), c.folder));
        const TWatchedRun removal = RunWatched(c.folder + "\\unist.exe", c.folder, c.removal);
        EXPECT_EQ(removal.Status, 0);
        EXPECT_FALSE(removal.Window);
        EXPECT_TRUE(CopiesEnded());
        ExpectAllGone(c.folder);
    }
}

// With /S anywhere on the line, no argument makes either program show a
// window or wait: each ends, bounded, with status 2, and nothing is
// installed or removed.
TEST_F(UninstallTest, UnattendedBadArgumentsEndWithAStatusAndNoWindow) {
    const std::string setup = Pack();
    const std::string nowhere = dir / "no such folder\\run.log";
    const std::vector<std::string> bad = {
        "/S /X",           "/x /S",           "/S /D=",          "/S /D=relative\\folder", "/S /s",
        "/S /LOG=" + nowhere, "/LOG=" + dir.Path() + " /S", "/S /D=c:\\x /X", "/D=\"c:\\x /S",
        "/S \x01\xfe\"garbage", "/s /?",          "/S /T=" + title,  "/S /HANDOVER=1,2,0",
    };
    for (const std::string& arguments : bad) {
        SCOPED_TRACE("setup.exe " + arguments);
        const TWatchedRun run = RunWatched(setup, dir.Path(), arguments);
        EXPECT_EQ(run.Status, 2);
        EXPECT_FALSE(run.Window);
        EXPECT_FALSE(DirectoryExists(program));
        EXPECT_FALSE(FileExists(nowhere));
    }
    ASSERT_EQ(SilentInstall(), 0);
    const std::vector<std::pair<std::string, long>> badRemoval = {
        {"/S /X", 2},           {"/x /s", 2},
        {"/S /S", 2},           {"/S /D=c:\\x", 2},
        {"/S /LOG=" + nowhere, 2}, {"/s /T=No Such Product", 6},  // a product it has no record of
        {"/S \x01\xfe\"garbage", 2}, {"/t=" + title + " /X /s", 2},
        {"/S /T=..\\..\\x", 2},
    };
    for (const auto& [arguments, status] : badRemoval) {
        SCOPED_TRACE("unist.exe " + arguments);
        const TWatchedRun run = RunWatched(program + "\\unist.exe", program, arguments);
        EXPECT_EQ(run.Status, status);
        EXPECT_FALSE(run.Window);
    }
    ExpectRestored(program, PayloadFiles());
    EXPECT_TRUE(FileExists(program + "\\unist.exe"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
}

// /LOG=FILE: setup and the uninstaller (and its copy) append one line per
// step to the same file, and a line for each failure with its reason.
TEST_F(UninstallTest, TheRunLogTellsWhatWasDoneAndWhatFailed) {
    const std::string logs = dir / "run logs";
    ASSERT_TRUE(ForceDirectories(logs));
    const std::string log = logs + "\\setup and removal.log";
    ASSERT_EQ(SilentInstall("/LOG=" + log + " /S"), 0);
    std::string text = Lower(TextOf(log));
    const std::string p = Lower(program);
    std::vector<std::string> lines = {"folder made: " + p, "entry written: " + Lower(title) + " uninstall",
                                      "shortcut: " + Lower(Group() + title + ".lnk"),
                                      "shortcut: " + Lower(DesktopLink())};
    for (const std::string& name : PayloadFiles()) lines.push_back("file: " + p + "\\" + Lower(name));
    for (const std::string& line : lines) EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.rfind("setup: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 22), "exit status 0 (done)\r\n") << text;
    EXPECT_EQ(text.find("failed"), std::string::npos) << text;

    ASSERT_EQ(SilentRemoval(program, "/S \"/LOG=" + log + "\""), 0);
    ExpectAllGone(program);
    text = Lower(TextOf(log));
    lines = {"\r\nunist: ", "entry removed: " + Lower(title) + " uninstall", "removed: " + Lower(DesktopLink()),
             "handed over to: ", "\r\nunist (copy): ", "removed: " + p + "\\unist.exe", "folder removed: " + p};
    for (const std::string& name : PayloadFiles()) lines.push_back("removed: " + p + "\\" + Lower(name));
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The copy's lines come after the first process's.
    EXPECT_LT(text.find("handed over to: "), text.find("unist (copy): ")) << text;
    EXPECT_EQ(text.substr(text.size() - 22), "exit status 0 (done)\r\n") << text;

    // A file that cannot be written: the failure, its file and why.
    const std::string readOnly = dir / "Read Only";
    ASSERT_TRUE(ForceDirectories(readOnly));
    test::WriteFileBytes(readOnly + "\\readme.txt", test::TextBytes("kept"));
    SetFileAttributesA((readOnly + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string failedLog = dir / "failed.log";
    {
        TSetupRun run(Pack(StubPath(), "--allow-existing-files"), dir.Path(),
                      "/S /D=" + readOnly + " /LOG=" + failedLog);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Exit(60000), 1);
    }
    SetFileAttributesA((readOnly + "\\readme.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    text = Lower(TextOf(failedLog));
    EXPECT_NE(text.find("failed: " + Lower(readOnly) + "\\readme.txt: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 24), "exit status 1 (failed)\r\n") << text;
}

// A second version installed over the first without one of its files:
// the install log holds both runs, and the uninstaller removes the first
// version's file too, and the folder with it.
TEST_F(UninstallTest, ASecondVersionWithoutAFileLeavesNothingBehind) {
    test::WriteFileBytes(dir / "payload\\old.dll", test::TextBytes("version 1 only"));
    ASSERT_EQ(SilentInstall(), 0);
    ASSERT_TRUE(FileExists(program + "\\old.dll"));
    ASSERT_TRUE(DeleteFileA((dir / "payload\\old.dll").c_str()));
    test::WriteFileBytes(dir / "payload\\readme.txt", test::TextBytes("version 2\r\n"));
    ASSERT_EQ(SilentInstall(), 0);
    ExpectRestored(program, PayloadFiles());
    ASSERT_TRUE(FileExists(program + "\\old.dll"));
    ASSERT_EQ(SilentRemoval(program), 0);
    ExpectAllGone(program);
}

// A vendor's own unist.exe in the payload (a copy of ours, without the
// list the packer appends) removes everything, by the install log.
TEST_F(UninstallTest, AVendorsOwnUninstallerRemovesByTheLog) {
    ASSERT_TRUE(CopyFileA(BuiltUninstaller().c_str(), (dir / "payload\\unist.exe").c_str(), FALSE))
        << BuiltUninstaller();
    ASSERT_EQ(SilentInstall(), 0);
    EXPECT_EQ(test::ReadFileBytes(program + "\\unist.exe"), test::ReadFileBytes(BuiltUninstaller()));
    ASSERT_EQ(SilentRemoval(program), 0);
    ExpectAllGone(program);
}

// Built with --no-uninstaller, a setup file writes no uninstall entry and
// no "Uninstall TITLE" shortcut: neither would have a program to start.
TEST_F(UninstallTest, WithoutAnUninstallerThereIsNoEntryAndNoUninstallShortcut) {
    TSetupRun run(Pack(StubPath(), "--no-uninstaller"), dir.Path(), "/S");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Exit(60000), 0);
    ExpectRestored(program, PayloadFiles());
    EXPECT_FALSE(FileExists(program + "\\unist.exe"));
    EXPECT_NE(test::LoadShortcut(Group() + title + ".lnk").first, "<no shortcut>");
    EXPECT_FALSE(FileExists(Group() + "Uninstall " + title + ".lnk"));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
}

// Long titles put the paths of the shortcuts past MAX_PATH (the program
// group's "Uninstall TITLE.lnk" at both lengths, with this test's Start
// menu). Setup either installs whole or fails and takes it all back. The
// uninstaller removes the group and its shortcuts, the program, its help
// file and the desktop shortcut, or fails loudly: status 1 with the entry
// and the log kept. Never status 0 with something left.
TEST_F(UninstallTest, LongTitlesAreRemovedWholeOrTheRemovalFailsLoudly) {
    auto exists = [](const std::string& path) {
        return GetFileAttributesW((L"\\\\?\\" + std::wstring(path.begin(), path.end())).c_str()) !=
               INVALID_FILE_ATTRIBUTES;
    };
    for (size_t length : {95u, 116u}) {
        const std::string name = "Long " + std::string(length - 5, 'n');
        SCOPED_TRACE(length);
        const std::string payload = dir / ("payload" + std::to_string(length));
        ForceDirectories(payload);
        CopyFileA((HereFolder() + "recorder.exe").c_str(), (payload + "\\" + name + ".exe").c_str(), FALSE);
        test::WriteFileBytes(payload + "\\" + name + ".hlp", test::TextBytes("help\r\n"));
        const std::string setup = dir / "long.exe";
        ASSERT_TRUE(PackSetupFile(name, setup, payload));
        const std::string folder = dir / ("L" + std::to_string(length));
        const std::string group = dir / ("Start Menu\\programs\\" + name);
        const std::string desktop = dir / ("Desktop\\" + name + ".lnk");
        const std::string entry = std::string(kUninstall) + name + " Uninstall";
        struct TRemoveEntry {
            std::string name;
            ~TRemoveEntry() {
                for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
                    HKEY h;
                    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstall, 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS)
                        continue;
                    RegDeleteTreeA(h, (name + " Uninstall").c_str());
                    RegCloseKey(h);
                }
            }
        } removeEntry{name};
        const TWatchedRun install = RunWatched(setup, dir.Path(), "/S /D=" + folder);
        EXPECT_FALSE(install.Window);
        std::cout << "title of " << length << ": setup status " << install.Status << std::endl;
        if (install.Status != 0) {
            EXPECT_EQ(install.Status, 1);
            EXPECT_FALSE(DirectoryExists(folder));
            EXPECT_FALSE(exists(group));
            EXPECT_FALSE(exists(desktop));
            EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, entry, "DisplayName"), "<missing>");
            continue;
        }
        ASSERT_TRUE(FileExists(folder + "\\unist.exe"));
        const TWatchedRun removal = RunWatched(folder + "\\unist.exe", folder, "/S");
        EXPECT_FALSE(removal.Window);
        EXPECT_TRUE(CopiesEnded());
        const std::string log = folder + "\\" + name + ".install.log";
        if (removal.Status == 0) {
            EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(folder); }));
            EXPECT_FALSE(exists(group));
            EXPECT_FALSE(exists(group + "\\Uninstall " + name + ".lnk"));
            EXPECT_FALSE(exists(desktop));
            EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, entry, "DisplayName"), "<missing>");
        } else {
            EXPECT_EQ(removal.Status, 1);
            EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, entry, "DisplayName"), name + " Uninstall");
            EXPECT_TRUE(FileExists(log));
            EXPECT_TRUE(FileExists(folder + "\\unist.exe"));
        }
        std::cout << "title of " << length << ": removal status " << removal.Status << std::endl;
    }
}

}  // namespace
