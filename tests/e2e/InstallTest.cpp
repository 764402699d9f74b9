// The whole installation as a user meets it: a setup file packed from a
// payload (a program that records being started, its help file, an
// uninstaller stand-in, a file of a few megabytes) is walked to "Finish";
// then the restored files and their dates, the shortcuts, the launch, the
// uninstall entry and the end of the setup program are checked.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "archive/format/Format.h"
#include "platform/SysUtils.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixture.h"
#include "tests/e2e/SetupFile.h"
#include "tests/e2e/Wizard.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ShellLinks.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

TEST_F(InstallTest, FinishRestoresLinksLaunchesRegistersAndEnds) {
    EXPECT_EQ(InstallThroughTheWizard(Pack()), 0);
    ExpectDefaultInstall();
}

// The older payload, independent zlib blocks (--compression zlib, the format
// of every earlier setup file), installs as the solid one does.
TEST_F(InstallTest, TheOlderZlibPayloadInstallsTheSame) {
    EXPECT_EQ(InstallThroughTheWizard(Pack(StubPath(), "--compression zlib")), 0);
    ExpectDefaultInstall();
}

// A solid setup file damaged anywhere installs nothing: its check runs
// before anything is written. The status is 5, with /S and in the wizard,
// where a box says what is wrong and no window opens.
TEST_F(InstallTest, ADamagedSolidSetupFileInstallsNothing) {
    const test::Bytes good = test::ReadFileBytes(Pack());
    const size_t offset = static_cast<uint32_t>(format::GetInt32(&good[good.size() - 4]));
    ASSERT_EQ(good[offset], 0xC7);
    const size_t stream = offset + 40;
    const size_t packed = static_cast<size_t>(format::GetInt32(&good[offset + 24]));
    const struct {
        const char* what;
        std::function<void(test::Bytes&)> damage;
        const char* says;
    } cases[] = {
        {"a flipped byte amid the compressed data", [&](test::Bytes& b) { b[stream + packed / 2] ^= 0x20; },
         "damaged setup file: its data fails its check"},
        {"the last compressed byte", [&](test::Bytes& b) { b[stream + packed - 1] ^= 1; },
         "damaged setup file: its data fails its check"},
        {"the header's size", [&](test::Bytes& b) { b[offset + 16] ^= 1; },
         "damaged setup file: its payload's header fails its check"},
        {"a download cut short", [&](test::Bytes& b) { b.resize(b.size() - b.size() / 3); },
         "damaged setup file: it is shorter than its payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Bytes bad = good;
        c.damage(bad);
        const std::string setup = dir / "damaged.exe";
        test::WriteFileBytes(setup, bad);
        {
            TSetupRun run(setup, dir.Path(), "/S");
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.Exit(30000), 5);
        }
        EXPECT_FALSE(DirectoryExists(program));
        TSetupRun run(setup, dir.Path());
        ASSERT_TRUE(run.Started());
        TDriver d = run.Driver();
        std::string text;
        ASSERT_TRUE(d.AnswerMessageBox(kAppTitle, "OK", &text));
        EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
        EXPECT_EQ(run.Exit(15000), 5);
        EXPECT_FALSE(DirectoryExists(program));
    }
}

// The same walk through a setup file signed with osslsigncode: the setup
// program finds its archive before the certificate table. The file and its
// payload come from the ctest step e2e_signed_setup (tests/sign/signing.sh),
// which packs with the ostrel-pack.exe built here and signs outside Wine.
TEST_F(InstallTest, SignedSetupFileInstallsTheSame) {
    const std::string signedDir = OSTREL_SIGNED_SETUP_DIR;
    if (!FileExists(signedDir + "\\setup.exe"))
        GTEST_SKIP() << "no signed setup file in " << signedDir << " (ctest runs e2e_signed_setup first)";
    for (const std::string& name : AllFiles())
        ASSERT_TRUE(CopyFileA((signedDir + "\\payload\\" + name).c_str(), (dir / ("payload\\" + name)).c_str(), FALSE))
            << name;
    const std::string setup = dir / "signed-setup.exe";
    ASSERT_TRUE(CopyFileA((signedDir + "\\setup.exe").c_str(), setup.c_str(), FALSE));
    EXPECT_EQ(InstallThroughTheWizard(setup), 0);
    ExpectDefaultInstall();
}

// Each stub's uninstall entry is where Windows puts a program of its word
// size: the 64-bit stub's in the 64-bit view of the registry, the 32-bit
// stub's in the 32-bit view (Wow6432Node) only. A 32-bit build's test runs
// both stubs under WoW64 and reads both views.
TEST_F(InstallTest, EachStubsUninstallEntryIsInTheRegistryViewOfItsWordSize) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the 32-bit build runs both stubs";
    struct {
        const char* stub;
        std::string path;
        REGSAM in, notIn;
    } cases[] = {{"64-bit", Stub64Path(), KEY_WOW64_64KEY, KEY_WOW64_32KEY},
                 {"32-bit", StubPath(), KEY_WOW64_32KEY, KEY_WOW64_64KEY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stub);
        ASSERT_TRUE(FileExists(c.path)) << c.path << " is missing: build the win64 preset first";
        Clean();
        EXPECT_EQ(InstallThroughTheWizard(Pack(c.path)), 0);
        ExpectRestored(program, AllFiles());
        // The program it starts has ended before the folder is cleaned.
        EXPECT_FALSE(StartedIn(program).empty());
        EXPECT_EQ(RegStringIn(c.in, EntryKey(), "DisplayName"), title + " Uninstall");
        EXPECT_EQ(RegStringIn(c.notIn, EntryKey(), "DisplayName"), "<missing>");
    }
}

// The wizard of a setup file that describes its product names the product
// in its caption and on its welcome page, and offers the product's folder,
// where Finish installs and whose program it starts.
TEST_F(InstallTest, TheWizardNamesADescribedProductAndOffersItsFolder) {
    TSetupRun run(PackDescribed(), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver(), "Quillpad 2.0 Setup"));
    EXPECT_TRUE(TDriver::FindChild(w.Page("0"), "Quillpad 2.0"));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("1"));
    EXPECT_TRUE(WaitUntil([&] { return SameText(TDriver::Text(w.Label6()), DescribedFolder()); }))
        << TDriver::Text(w.Label6());
    for (const char* page : {"2", "3"}) {
        w.Press(w.Next);
        ASSERT_TRUE(w.WaitForPage(page));
    }
    TDriver::Click(w.Next);
    EXPECT_EQ(run.Exit(60000), 0);
    ExpectRestored(DescribedFolder(), {"quillpad.exe", "readme.txt"});
    EXPECT_TRUE(SameText(StartedIn(DescribedFolder()), DescribedFolder())) << StartedIn(DescribedFolder());
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), "Quillpad 2.0");
}

TEST_F(InstallTest, ClearedShortcutOptionsStillLaunch) {
    TSetupRun run(Pack(), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    w.Press(w.Next);
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("2"));
    for (const char* box : {"Install Shortcut onto StartMenu", "Install shortcut onto DeskTop"}) {
        HWND b = TDriver::FindChild(w.Form, box, "Button");
        ASSERT_TRUE(b) << box;
        w.Press(b);
        EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED) << box;
    }
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("3"));
    TDriver::Click(w.Next);
    EXPECT_EQ(run.Exit(60000), 0);

    ExpectRestored(program, AllFiles());
    EXPECT_FALSE(DirectoryExists(Group()));
    EXPECT_FALSE(FileExists(DesktopLink()));
    EXPECT_FALSE(StartedIn(program).empty());
}

TEST_F(InstallTest, AnotherFolderIsWhereEverythingPoints) {
    const std::string other = program + "\\Other";
    ASSERT_TRUE(ForceDirectories(other));
    TSetupRun run(Pack(), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    ASSERT_NO_FATAL_FAILURE(WalkToLastPage(w));
    w.Press(w.Back);
    w.Press(w.Back);
    ASSERT_TRUE(w.WaitForPage("1"));
    HWND list = w.List();
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    ASSERT_GT(count, 1);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);  // "Other", the only subfolder
    PostMessageA(list, WM_CHAR, '\r', 1);
    ASSERT_TRUE(WaitUntil([&] { return SameText(TDriver::Text(w.Label6()), other); })) << TDriver::Text(w.Label6());
    w.Press(w.Next);
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("3"));
    TDriver::Click(w.Next);
    EXPECT_EQ(run.Exit(60000), 0);

    ExpectRestored(other, AllFiles());
    EXPECT_FALSE(FileExists(program + "\\big.bin"));
    const std::string p = other + "\\";
    auto target = test::LoadShortcut(Group() + title + ".lnk");
    EXPECT_TRUE(SameText(target.first, p + title + ".exe")) << target.first;
    EXPECT_TRUE(SameText(target.second, p)) << target.second;
    target = test::LoadShortcut(DesktopLink());
    EXPECT_TRUE(SameText(target.first, p + title + ".exe")) << target.first;
    EXPECT_FALSE(StartedIn(other).empty());
    EXPECT_FALSE(FileExists(program + "\\started.txt"));
    std::string uninstall = RegString(HKEY_LOCAL_MACHINE, EntryKey(), "UninstallString");
    EXPECT_TRUE(SameText(uninstall, "\"" + p + "unist.exe\" /T=" + title)) << uninstall;
}

TEST_F(InstallTest, ATargetThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
    ASSERT_TRUE(ForceDirectories(program));
    test::WriteFileBytes(program + "\\readme.txt", test::TextBytes("kept"));
    SetFileAttributesA((program + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    TSetupRun run(Pack(), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    WalkAndFinish(w);
    // The file is none of this setup's: it asks before replacing it.
    std::string text;
    EXPECT_TRUE(run.Driver().AnswerMessageBox("Confirm", "&Yes", &text, 60000));
    EXPECT_NE(text.find("readme.txt"), std::string::npos) << text;
    EXPECT_TRUE(run.Driver().AnswerMessageBox("Error", "OK", &text, 60000));
    EXPECT_EQ(text, "Cannot read file");
    // The run goes on to the shortcuts and the entry, and its status says
    // that a step failed.
    EXPECT_EQ(run.Exit(60000), 1);
    SetFileAttributesA((program + "\\readme.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    ExpectRestored(program, {title + ".exe", title + ".hlp", "big.bin"});  // the files before it
    EXPECT_EQ(test::ReadFileBytes(program + "\\readme.txt"), test::TextBytes("kept"));
    EXPECT_FALSE(FileExists(program + "\\unist.exe"));
    EXPECT_NE(test::LoadShortcut(Group() + title + ".lnk").first, "<no shortcut>");
    EXPECT_FALSE(StartedIn(program).empty());
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
}

TEST_F(InstallTest, ProgressMovesPressesAreIgnoredAndTheBarIsHiddenAtTheEnd) {
    test::WriteFileBytes(dir / "payload\\big.bin", test::Filler(32 << 20, 9, false));
    TSetupRun run(Pack(), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    ASSERT_NO_FATAL_FAILURE(WalkToLastPage(w));
    HWND bar = TDriver::FindChild(w.Form, "", "msctls_progress32");
    ASSERT_TRUE(bar);
    TDriver::Click(w.Next);
    // Watch the bar while the restore pumps messages; keep a picture of it
    // half-way for a person to look at.
    std::vector<int> seen;
    bool hidden = false, shot = false, pressed = false;
    for (int i = 0; i < 6000 && IsWindow(bar); ++i) {
        DWORD_PTR pos = 0;
        if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &pos) &&
            (seen.empty() || seen.back() != static_cast<int>(pos)))
            seen.push_back(static_cast<int>(pos));
        if (!seen.empty() && seen.back() > 0 && !IsWindowVisible(bar)) hidden = true;
        if (!pressed && !seen.empty() && seen.back() > 5 && seen.back() < 50) {
            // Every button and the close box, while the restore runs: all ignored.
            for (HWND b : {w.Back, w.Cancel, w.About, w.Next}) TDriver::Click(b);
            TDriver::CloseBox(w.Form);
            pressed = true;
        }
        if (!shot && !seen.empty() && seen.back() > 20 && seen.back() < 90)
            shot = TDriver::SaveScreenshot(w.Form, dir / "mid-restore.bmp") &&
                   CopyFileA((dir / "mid-restore.bmp").c_str(), (HereFolder() + "mid-restore.bmp").c_str(), FALSE);
        Sleep(2);
    }
    EXPECT_EQ(run.Exit(60000), 0);
    ASSERT_FALSE(seen.empty());
    int middle = 0;
    for (int p : seen) middle += p > 0 && p < 100;
    EXPECT_GE(middle, 2) << "positions seen: " << seen.size();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(hidden);  // the final event hides it before the program ends
    EXPECT_TRUE(shot);
    EXPECT_TRUE(pressed);
    ExpectRestored(program, AllFiles());
    EXPECT_FALSE(StartedIn(program).empty());
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, EntryKey(), "DisplayName"), title + " Uninstall");
}

}  // namespace
