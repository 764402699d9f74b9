// A user who tampers with a program folder, its install log or the setup
// file itself, so that setup or the uninstaller, run with administrator
// rights, would touch what the user chose: each such case leaves alone what
// is not the product's, and the product still goes whole. Wine makes every
// process an administrator's (it asks for no elevation and enforces no
// permissions), so each run here is one with those rights. A Unix symbolic
// link stands in for the junction or link a user would make on Windows:
// Wine shows it as a reparse point and follows it when it is opened.
#include <gtest/gtest.h>

#include "archive/format/SolidHeader.h"
#include "archive/write/Writer.h"
#include "platform/FilePaths.h"
#include "run/Trust.h"
#include "runtime/Status.h"
#include "tests/e2e/UninstallFixture.h"
#include "tests/support/UnixSide.h"

using namespace ostrel;
using namespace ostrel::e2e;
using ostrel::test::FolderNames;

namespace {

// Removes a link itself (never what it leads to) however the test ends.
struct TLinkRemover {
    std::string link;
    ~TLinkRemover() { test::RemoveUnixLink(link); }
};

class TamperTest : public UninstallTest {
protected:
    void TearDown() override {
        for (const std::string& f : FExtra) {
            SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(f.c_str())) RemoveDirectoryA(f.c_str());
        }
        UninstallTest::TearDown();
    }
    // A file or empty folder outside the test's own folder, removed at the end.
    void Extra(const std::string& path) { FExtra.push_back(path); }

    // The folder a user may write on Windows (made below a drive's root).
    const std::string victim = dir / "Tools\\Victim";
    std::string Log(const std::string& folder) const { return folder + "\\" + title + ".install.log"; }
    void AppendToLog(const std::string& folder, const std::string& lines) {
        test::Bytes b = test::ReadFileBytes(Log(folder));
        const test::Bytes more = test::TextBytes(lines);
        b.insert(b.end(), more.begin(), more.end());
        test::WriteFileBytes(Log(folder), b);
    }
    static std::string Windows() {
        char windows[MAX_PATH];
        const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
        return std::string(windows, n);
    }

private:
    std::vector<std::string> FExtra;
};

// A kept folder of the product (plugins\platforms) replaced by a link to a
// folder of the user's holding files of the same names: the uninstaller
// takes nothing through the link, says so, and keeps the entry and the log
// for a second try (status 1); once the link is gone, it removes the rest.
TEST_F(TamperTest, AFolderReplacedByALinkIsNotFollowed) {
    ASSERT_TRUE(ForceDirectories(dir / "payload\\plugins\\platforms"));
    test::WriteFileBytes(dir / "payload\\plugins\\platforms\\qwindows.dll", test::TextBytes("the product's"));
    test::WriteFileBytes(dir / "payload\\plugins\\platforms\\settings.ini", test::TextBytes("the product's"));
    ASSERT_EQ(SilentInstall("/S /D=" + victim), 0);
    const std::string chosen = dir / "Chosen";
    ASSERT_TRUE(ForceDirectories(chosen));
    for (const char* name : {"qwindows.dll", "settings.ini"})
        test::WriteFileBytes(chosen + "\\" + name, test::TextBytes("the user's"));
    const std::string platforms = victim + "\\plugins\\platforms";
    for (const char* name : {"qwindows.dll", "settings.ini"}) ASSERT_TRUE(DeleteFileA((platforms + "\\" + name).c_str()));
    ASSERT_TRUE(RemoveDirectoryA(platforms.c_str()));
    ASSERT_TRUE(test::MakeUnixLink(chosen, platforms));
    TLinkRemover remove{platforms};

    const std::string runLog = dir / "removal.log";
    EXPECT_EQ(SilentRemoval(victim, "/S /LOG=" + runLog), 1);
    EXPECT_EQ(FolderNames(chosen), (std::vector<std::string>{"qwindows.dll", "settings.ini"}));
    EXPECT_EQ(test::ReadFileBytes(chosen + "\\qwindows.dll"), test::TextBytes("the user's"));
    const std::string text = Lower(TextOf(runLog));
    EXPECT_NE(text.find("failed: " + Lower(platforms) + " is a link; nothing below it is touched"), std::string::npos)
        << text;
    EXPECT_FALSE(FileExists(victim + "\\readme.txt"));
    EXPECT_TRUE(FileExists(Log(victim)));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");

    ASSERT_TRUE(test::RemoveUnixLink(platforms));
    EXPECT_EQ(SilentRemoval(victim), 0);
    ExpectAllGone(victim);
    EXPECT_EQ(FolderNames(chosen), (std::vector<std::string>{"qwindows.dll", "settings.ini"}));
}

// The log replaced by a link before a reinstall: setup writes nothing
// through it, wherever it leads (a link that leads nowhere too). The folder
// no longer holds a log of the product's, so /S refuses it (status 4: its
// uninstaller is then another program's); without that uninstaller, a
// setup file that may install over existing files finds the link at the
// log's name and stops before writing anything (status 1).
TEST_F(TamperTest, ALogReplacedByALinkIsNotWrittenThrough) {
    ASSERT_EQ(SilentInstall("/S /D=" + victim), 0);
    const std::string planted = Windows() + "\\ostrel-planted.txt";
    const std::string existing = dir / "existing.txt";
    test::WriteFileBytes(existing, test::TextBytes("the user's"));
    Extra(planted);
    const std::string allowing = dir / "allowing.exe";
    ASSERT_TRUE(PackSetupFile(title, allowing, dir / "payload", StubPath(), "--allow-existing-files"));
    for (const std::string& target : {planted, existing}) {
        SCOPED_TRACE(target);
        DeleteFileA(Log(victim).c_str());
        ASSERT_TRUE(test::MakeUnixLink(target, Log(victim)));
        TLinkRemover remove{Log(victim)};
        EXPECT_EQ(SilentInstall("/S /D=" + victim), 4);
        DeleteFileA((victim + "\\unist.exe").c_str());
        TSetupRun run(allowing, dir.Path(), "/S /D=" + victim);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Exit(60000), 1);
        EXPECT_FALSE(FileExists(planted));
        EXPECT_EQ(test::ReadFileBytes(existing), test::TextBytes("the user's"));
    }
}

// Another product's log planted in the folder, whose title climbs out of
// it: the uninstaller counts it as no product's (its name is not its
// title's, and its title not one a setup file may have), writes no log
// anywhere for it, and removes its own product whole.
TEST_F(TamperTest, APlantedLogOfACraftedTitleCountsForNothing) {
    ASSERT_EQ(SilentInstall("/S /D=" + victim), 0);
    const std::string pwned = Windows() + "\\ostrel-pwned.install.log";
    Extra(pwned);
    test::WriteFileBytes(victim + "\\zz.install.log",
                         test::TextBytes("ostrel install log 1\r\ntitle\t..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\windows\\ostrel-pwned\r\n"
                                         "file\treadme.txt\r\n"));
    EXPECT_EQ(SilentRemoval(victim), 0);
    EXPECT_FALSE(FileExists(pwned));
    EXPECT_FALSE(FileExists(victim + "\\readme.txt"));
    EXPECT_EQ(FolderNames(victim), std::vector<std::string>{"zz.install.log"});
    ExpectNoShortcutsAndNoEntry();
}

// Folder lines of the log that name folders outside the product's (empty
// ones, which a removal would take): every one stays.
TEST_F(TamperTest, FolderLinesOutsideTheProductsFoldersAreIgnored) {
    ASSERT_EQ(SilentInstall("/S /D=" + victim), 0);
    const std::string outside = dir / "EmptyOutside", dots = dir / "EmptyDots", quoted = dir / "EmptyQ";
    const std::string system = Windows() + "\\OstrelEmptySys";
    for (const std::string& f : {outside, dots, quoted, system}) ASSERT_TRUE(ForceDirectories(f)) << f;
    Extra(system);
    AppendToLog(victim, "folder\t" + outside + "\r\nfolder\t" + system + "\r\nfolder\t\\\\?\\" + quoted +
                            "\r\nfolder\t..\\..\\EmptyDots\r\nfolder\t" + Windows() + "\r\n");
    const std::string runLog = dir / "removal.log";
    EXPECT_EQ(SilentRemoval(victim, "/S /LOG=" + runLog), 0);
    ExpectAllGone(victim);
    for (const std::string& f : {outside, dots, quoted, system}) EXPECT_TRUE(DirectoryExists(f)) << f;
    EXPECT_NE(Lower(TextOf(runLog)).find("passed over (not a folder of the product's): " + Lower(outside)),
              std::string::npos);
}

// A log planted in the folder before setup runs, in the product's name but
// vouched for by no entry: with /S the folder is refused (status 4) and the
// log stays as it was; a setup file that may install over existing files
// replaces it, so none of its lines reach the uninstaller.
TEST_F(TamperTest, APlantedLogIsNeitherTakenOverNorObeyed) {
    ASSERT_TRUE(ForceDirectories(victim));
    test::WriteFileBytes(victim + "\\keep.txt", test::TextBytes("the user's"));
    const test::Bytes planted = test::TextBytes("ostrel install log 1\r\ntitle\t" + title + "\r\nfile\tkeep.txt\r\n");
    test::WriteFileBytes(Log(victim), planted);
    EXPECT_EQ(SilentInstall("/S /D=" + victim), 4);
    EXPECT_EQ(test::ReadFileBytes(Log(victim)), planted);
    EXPECT_FALSE(FileExists(victim + "\\readme.txt"));

    TSetupRun run(Pack(StubPath(), "--allow-existing-files"), dir.Path(), "/S /D=" + victim);
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Exit(60000), 0);
    const std::string log = TextOf(Log(victim));
    EXPECT_EQ(log.find("keep.txt"), std::string::npos) << log;
    EXPECT_EQ(SilentRemoval(victim), 0);
    EXPECT_EQ(FolderNames(victim), std::vector<std::string>{"keep.txt"});
    ExpectNoShortcutsAndNoEntry();
}

// The folder setup makes outside Program Files gets the permissions of
// Program Files (said in the run log; Wine shows them as far as its Unix
// bits go); one in Program Files keeps what it takes from there. A folder
// that stood before and that users may change is refused with /S (status
// 4), also to a setup file that may install over existing files; and an
// uninstaller with administrator rights takes no orders from a log there,
// but removes what its own list names, and says why.
TEST_F(TamperTest, FoldersUsersMayChangeAreProtectedRefusedOrDistrusted) {
    const std::string defaultLog = dir / "default.log";
    ASSERT_EQ(SilentInstall("/S /LOG=" + defaultLog), 0);
    EXPECT_EQ(Lower(TextOf(defaultLog)).find("folder protected"), std::string::npos) << TextOf(defaultLog);
    ASSERT_EQ(SilentRemoval(program), 0);

    const std::string runLog = dir / "install.log";
    ASSERT_EQ(SilentInstall("/S /D=" + victim + " /LOG=" + runLog), 0);
    EXPECT_NE(Lower(TextOf(runLog)).find("folder protected: " + Lower(dir / "Tools") + "\r\n"), std::string::npos)
        << TextOf(runLog);
    EXPECT_FALSE(UsersCanWritePath(victim));

    // The folder made writable for users: its log is not used.
    test::WriteFileBytes(victim + "\\user.txt", test::TextBytes("the user's"));
    AppendToLog(victim, "file\tuser.txt\r\n");
    ASSERT_TRUE(test::SetOthersMayWrite(victim, true));
    const std::string removalLog = dir / "removal.log";
    EXPECT_EQ(SilentRemoval(victim, "/S /LOG=" + removalLog), 0);
    test::SetOthersMayWrite(victim, false);
    EXPECT_NE(Lower(TextOf(removalLog)).find("the install log is not used"), std::string::npos)
        << TextOf(removalLog);
    EXPECT_EQ(test::ReadFileBytes(victim + "\\user.txt"), test::TextBytes("the user's"));
    EXPECT_FALSE(FileExists(victim + "\\readme.txt"));
    ExpectNoShortcutsAndNoEntry();

    // An existing folder users may change, with files of theirs.
    const std::string shared = dir / "Shared";
    ASSERT_TRUE(ForceDirectories(shared));
    test::WriteFileBytes(shared + "\\notes.txt", test::TextBytes("the user's"));
    ASSERT_TRUE(test::SetOthersMayWrite(shared, true));
    {
        TSetupRun run(Pack(StubPath(), "--allow-existing-files"), dir.Path(), "/S /D=" + shared);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Exit(60000), 4);
    }
    test::SetOthersMayWrite(shared, false);
    EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"notes.txt"});
}

// The wizard asks before it installs into a folder that stood before and
// that users may change: No leaves the folder as it was, Yes installs.
TEST_F(TamperTest, TheWizardWarnsOfAFolderUsersMayChange) {
    const std::string shared = dir / "Shared";
    ASSERT_TRUE(ForceDirectories(shared));
    test::WriteFileBytes(shared + "\\notes.txt", test::TextBytes("the user's"));
    ASSERT_TRUE(test::SetOthersMayWrite(shared, true));
    test::WriteFileBytes(dir / "shared.toml", test::TextBytes("[product]\ninstall_folder = '" + shared + "'\n"));
    const std::string setup = dir / "shared-setup.exe";
    ASSERT_TRUE(PackSetupFile(title, setup, dir / "payload", StubPath(),
                              "--allow-existing-files --config \"" + (dir / "shared.toml") + "\""));
    for (const char* answer : {"&No", "&Yes"}) {
        SCOPED_TRACE(answer);
        TSetupRun run(setup, dir.Path());
        ASSERT_TRUE(run.Started());
        TWizard w;
        ASSERT_TRUE(w.Find(run.Driver(), title + " Setup"));  // a described product's
        WalkAndFinish(w);
        std::string text;
        ASSERT_TRUE(Answer(run.Driver(), "Confirm", answer, &text));
        EXPECT_NE(text.find("Users who are not administrators may change " + shared), std::string::npos) << text;
        if (answer[1] == 'N') {
            EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"notes.txt"});
            TDriver::Click(w.Cancel);
            ASSERT_TRUE(Answer(run.Driver(), "Confirm", "&Yes"));
            EXPECT_EQ(run.Exit(15000), esCancelled);
        } else {
            EXPECT_EQ(run.Exit(60000), 0);
            ExpectRestored(shared, PayloadFiles());
        }
    }
    test::SetOthersMayWrite(shared, false);
}

// One product's log that claims another's shortcuts, its program group and
// its desktop shortcut, in a folder they share: the other's stay, since a
// product's shortcuts are only those in its own group and its own desktop
// shortcut.
TEST_F(TamperTest, ALogClaimingAnotherProductsShortcutsTakesNone) {
    ASSERT_EQ(SilentInstall(), 0);
    // The other product's group and desktop shortcut, starting a program of
    // this folder, as they would when both live in it.
    const std::string otherGroup = dir / ("Start Menu\\programs\\" + other);
    const std::string otherDesktop = dir / ("Desktop\\" + other + ".lnk");
    ASSERT_TRUE(ForceDirectories(otherGroup));
    ASSERT_TRUE(test::SaveShortcut(otherGroup + "\\" + other + ".lnk", program + "\\" + title + ".exe"));
    ASSERT_TRUE(test::SaveShortcut(otherDesktop, program + "\\" + title + ".exe"));
    AppendToLog(program, "shortcut\t" + otherGroup + "\\" + other + ".lnk\r\nshortcut\t" + otherDesktop +
                             "\r\nfolder\t" + otherGroup + "\r\n");
    EXPECT_EQ(SilentRemoval(program), 0);
    ExpectAllGone(program);
    EXPECT_TRUE(FileExists(otherGroup + "\\" + other + ".lnk"));
    EXPECT_TRUE(FileExists(otherDesktop));
}

// A crafted setup file whose names are paths that could lead elsewhere
// (another drive, a stream, the long form, a drive without its "\"): it is
// refused as damaged before anything is written (status 5), with no hang;
// the wizard says so in a box.
TEST_F(TamperTest, PayloadNamesThatCouldLeadElsewhereAreRefusedFirst) {
    const std::string data = dir / "data.txt";
    test::WriteFileBytes(data, test::TextBytes("crafted\r\n"));
    for (const std::string& crafted :
         {std::string("d:\\x3.txt"), std::string("c:\\readme.txt:stream"), std::string("\\\\?\\C:\\x10.txt"),
          std::string("C:x13.txt")}) {
        SCOPED_TRACE(crafted);
        TArchiveWriter writer;
        writer.Title = title;
        writer.Solid = true;
        writer.Dictionary = TArchiveWriter::kMinDictionary;
        writer.SolidFlags = format::kSolidUtf8Names | format::kSolidKeptFolders;
        for (const std::string& name : {std::string("c:\\") + title + ".exe", crafted})
            writer.Items.push_back({Utf8ToPath(NativePath(data)), name, 0x5A2B1C3D, 9, {}});
        const std::string setup = dir / "crafted.exe";
        writer.WriteSetupFile(Utf8ToPath(NativePath(setup)), Utf8ToPath(NativePath(StubPath())));
        const TWatchedRun run = RunWatched(setup, dir.Path(), "/S /D=" + victim);
        EXPECT_EQ(run.Status, 5);
        EXPECT_FALSE(DirectoryExists(victim));
        EXPECT_FALSE(FileExists("c:\\x10.txt"));
        EXPECT_FALSE(FileExists("c:\\x13.txt"));
        ExpectNoShortcutsAndNoEntry();
    }
    TSetupRun run(dir / "crafted.exe", dir.Path());
    ASSERT_TRUE(run.Started());
    std::string text;
    ASSERT_TRUE(Answer(run.Driver(), "Ostrel Computers Ltd Setup System", "OK", &text));
    EXPECT_NE(text.find("not a path below the install folder"), std::string::npos) << text;
    EXPECT_EQ(run.Exit(15000), 5);
    EXPECT_FALSE(DirectoryExists(victim));
}

// /D= through a link or a drive letter that leads into the Windows folder
// is the Windows folder: refused (status 4), nothing made there.
TEST_F(TamperTest, AFolderThatLeadsIntoWindowsIsRefusedWhateverItsName) {
    const std::string link = dir / "WinLink";
    ASSERT_TRUE(test::MakeUnixLink(Windows(), link));
    TLinkRemover removeLink{link};
    ASSERT_TRUE(test::MakeDriveLetter('w', Windows()));
    struct TCleanUp {
        std::string made;
        ~TCleanUp() {
            test::RemoveDriveLetter('w');
            // What a setup that did not refuse the folder put there.
            SHFILEOPSTRUCTA op{};
            const std::string from = made + '\0';
            op.wFunc = FO_DELETE;
            op.pFrom = from.c_str();
            op.fFlags = FOF_NO_UI;
            if (DirectoryExists(made)) SHFileOperationA(&op);
        }
    } cleanUp{Windows() + "\\OstrelSub"};
    for (const std::string& target : {link + "\\OstrelSub", std::string("w:\\OstrelSub")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(SilentInstall("/S /D=" + target), 4);
        EXPECT_FALSE(DirectoryExists(Windows() + "\\OstrelSub"));
        ExpectNoShortcutsAndNoEntry();
    }
}

// Lines of the log that cannot be done (a shortcut on a share, one that
// cannot be read) are passed over and said: the removal ends (status 0)
// with the entry gone, instead of failing every time.
TEST_F(TamperTest, LinesThatCannotBeDoneDoNotMakeRemovalImpossible) {
    ASSERT_EQ(SilentInstall(), 0);
    const std::string broken = Group() + "Broken.lnk";
    test::WriteFileBytes(broken, test::TextBytes("not a shortcut"));
    AppendToLog(program, "shortcut\t\\\\server\\share\\x.lnk\r\nshortcut\t" + broken + "\r\n");
    const std::string runLog = dir / "removal.log";
    EXPECT_EQ(SilentRemoval(program, "/S /LOG=" + runLog), 0);
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "<missing>");
    EXPECT_FALSE(FileExists(program + "\\readme.txt"));
    const std::string text = Lower(TextOf(runLog));
    EXPECT_NE(text.find("passed over (not a shortcut of the product's): \\\\server\\share\\x.lnk"), std::string::npos)
        << text;
    EXPECT_NE(text.find("kept (it cannot be read): " + Lower(broken)), std::string::npos) << text;
    EXPECT_TRUE(FileExists(broken));
}

// The uninstaller started through another name of its folder (Wine's Unix
// drive, as a short name, a mapped drive or a link would be on Windows)
// knows its shortcuts all the same, and removes everything.
TEST_F(TamperTest, AnotherNameOfTheFolderIsTheSameFolder) {
    ASSERT_EQ(SilentInstall(), 0);
    std::string unixName = test::UnixPathOf(program);
    ASSERT_FALSE(unixName.empty());
    std::string zName = "Z:" + unixName;
    for (char& c : zName)
        if (c == '/') c = '\\';
    TSetupRun un(zName + "\\unist.exe", dir.Path(), "/S");
    ASSERT_TRUE(un.Started());
    EXPECT_EQ(un.Exit(30000), 0);
    EXPECT_TRUE(CopiesEnded());
    ExpectAllGone(program);
}

}  // namespace
