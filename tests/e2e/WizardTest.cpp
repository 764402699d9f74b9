// The setup program as a user meets it: a setup file made in the test is
// started, its windows are found by caption and driven by their buttons,
// and what they show is read back: start-up, the walk through the pages,
// Cancel and the close box (the user cancelled: status 1602), and the About
// box with its hidden panel.
#include <gtest/gtest.h>

#include "platform/SysUtils.h"
#include "runtime/Status.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/SetupFile.h"
#include "tests/e2e/Wizard.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

class WizardTest : public testing::Test {
protected:
    // A setup file for this title in the test's folder.
    std::string MakeSetup(const std::string& title) {
        std::string path = dir / "setup.exe";
        WriteSetupFile(path, SmallArchive(title));
        return path;
    }
    test::TempDir dir;
};

// --- start-up ------------------------------------------------------------------

TEST_F(WizardTest, ShowsTheArchiveTitleOnTheFirstPageAndMakesTheProgramFolder) {
    // A setup file as users make it: ostrel-pack build.
    const std::string title = "Start Title Test";
    ASSERT_TRUE(ForceDirectories(dir / "payload"));
    test::WriteFileBytes(dir / "payload\\readme.txt", test::TextBytes("hello\r\n"));
    // The program and help file build wants; the wizard is closed before
    // the program would start.
    test::WriteFileBytes(dir / ("payload\\" + title + ".exe"), test::TextBytes("MZ"));
    test::WriteFileBytes(dir / ("payload\\" + title + ".hlp"), test::TextBytes("help\r\n"));
    ASSERT_TRUE(PackSetupFile(title, dir / "packed.exe", dir / "payload"));
    RemoveDirectoryA((kRoot + title).c_str());
    ASSERT_EQ(GetFileAttributesA((kRoot + title).c_str()), INVALID_FILE_ATTRIBUTES);
    TSetupRun run(dir / "packed.exe", dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    EXPECT_EQ(w.SelectedPage(), "0");
    EXPECT_EQ(w.WelcomeTexts(),
              (std::vector<std::string>{"this program will now install", title, "on to your computer"}));
    // The show handler made the install root and the program folder.
    EXPECT_TRUE(DirectoryExists(kRoot));
    EXPECT_TRUE(DirectoryExists(kRoot + title));
    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

TEST_F(WizardTest, TrailerBeforeTheFileStartEndsBeforeAnyWindow) {
    const int32_t before = -1;
    std::string path = dir / "setup.exe";
    WriteSetupFile(path, SmallArchive("Never Shown"), &before);
    TSetupRun run(path, dir.Path());
    ASSERT_TRUE(run.Started());
    TDriver d = run.Driver();
    ASSERT_TRUE(d.WaitForWindow(kAppTitle));
    EXPECT_EQ(d.WaitForWindow(kWizard, 0), nullptr);
    std::string text;
    ASSERT_TRUE(d.AnswerMessageBox(kAppTitle, "OK", &text));
    EXPECT_EQ(text, "this is not a valid Selfextracting archive");
    EXPECT_EQ(run.Exit(), esDamaged);
}

TEST_F(WizardTest, TrailerPastTheEndReportsTheArchiveThenOpensWithAnEmptyTitle) {
    const int32_t pastEnd = 0x7FFFFFF0;
    std::string path = dir / "setup.exe";
    WriteSetupFile(path, SmallArchive("Never Read"), &pastEnd);
    TSetupRun run(path, dir.Path());
    ASSERT_TRUE(run.Started());
    TDriver d = run.Driver();
    std::string text;
    ASSERT_TRUE(d.AnswerMessageBox("Error", "OK", &text));
    EXPECT_EQ(text, "Invalid archive type");
    TWizard w;
    ASSERT_TRUE(w.Find(d));
    EXPECT_EQ(w.WelcomeTexts(), (std::vector<std::string>{"this program will now install", "", "on to your computer"}));
    EXPECT_EQ(d.WaitForWindow(kAppTitle, 0), nullptr);  // not the start-up failure
    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

// --- the walk through the pages ------------------------------------------------

TEST_F(WizardTest, WalksForwardAndBackAsTheStateTableSays) {
    const std::string title = "Walk Test";
    const std::string folder = kRoot + title;
    ASSERT_TRUE(ForceDirectories(folder + "\\Other"));
    TSetupRun run(MakeSetup(title), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));

    // Back on "0" does nothing.
    w.Press(w.Back);
    EXPECT_EQ(w.SelectedPage(), "0");

    // First visit of "1": the program folder, the folder controls disabled.
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("1"));
    ASSERT_TRUE(w.Label6() && w.List() && w.Drives());
    EXPECT_TRUE(SameText(TDriver::Text(w.Label6()), folder)) << TDriver::Text(w.Label6());
    EXPECT_FALSE(TDriver::Enabled(w.List()));
    EXPECT_FALSE(TDriver::Enabled(w.Drives()));

    w.Press(w.Next);
    EXPECT_TRUE(w.WaitForPage("2"));
    EXPECT_EQ(TDriver::Text(w.Next), "&Next  >");
    w.Press(w.Next);
    EXPECT_TRUE(w.WaitForPage("3"));
    EXPECT_EQ(TDriver::Text(w.Next), "Finish");

    // Back from "3": the controls enabled, and they stay so on "1".
    w.Press(w.Back);
    EXPECT_TRUE(w.WaitForPage("2"));
    w.Press(w.Back);
    EXPECT_TRUE(w.WaitForPage("1"));
    EXPECT_TRUE(TDriver::Enabled(w.List()));
    EXPECT_TRUE(TDriver::Enabled(w.Drives()));
    EXPECT_EQ(TDriver::Text(w.Next), "Finish");

    // Opening another folder in the list changes Label6.
    HWND list = w.List();
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    ASSERT_GT(count, 1);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);  // "Other", the only subfolder
    PostMessageA(list, WM_CHAR, '\r', 1);
    EXPECT_TRUE(WaitUntil([&] { return SameText(TDriver::Text(w.Label6()), folder + "\\Other"); }))
        << TDriver::Text(w.Label6());

    // Back from "3" puts the list, and Label6, back on the program folder.
    w.Press(w.Next);
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("3"));
    w.Press(w.Back);
    w.Press(w.Back);
    ASSERT_TRUE(w.WaitForPage("1"));
    EXPECT_TRUE(SameText(TDriver::Text(w.Label6()), folder)) << TDriver::Text(w.Label6());

    // Back to "0"; "Finish" stays, and on "0" it only moves one page on.
    w.Press(w.Back);
    ASSERT_TRUE(w.WaitForPage("0"));
    EXPECT_EQ(TDriver::Text(w.Next), "Finish");
    w.Press(w.Next);
    EXPECT_TRUE(w.WaitForPage("1"));
    EXPECT_FALSE(TDriver::Enabled(w.List()));
    EXPECT_FALSE(TDriver::Enabled(w.Drives()));

    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

TEST_F(WizardTest, StartedInTheProgramFolderLabel6StillShowsAFullPath) {
    const std::string title = "Already Here";
    const std::string folder = kRoot + title;
    ASSERT_TRUE(ForceDirectories(folder));
    TSetupRun run(MakeSetup(title), folder);
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("1"));
    EXPECT_TRUE(SameText(TDriver::Text(w.Label6()), folder)) << TDriver::Text(w.Label6());
    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

// The controls that Tab visits, from Next round to Next.
std::vector<HWND> TabOrder(HWND form, HWND next) {
    std::vector<HWND> order;
    HWND w = next;
    for (int i = 0; i < 20; ++i) {
        w = GetNextDlgTabItem(form, w, FALSE);
        if (!w || w == next) break;
        order.push_back(w);
    }
    return order;
}

TEST_F(WizardTest, TabGoesThroughThePageThenNextBackCancelAbout) {
    TSetupRun run(MakeSetup("Tab Test"), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    using V = std::vector<HWND>;
    EXPECT_EQ(TabOrder(w.Form, w.Next), (V{w.Back, w.Cancel, w.About}));  // nothing to visit on "0"

    for (int i = 0; i < 2; ++i) w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("2"));
    HWND check1 = TDriver::FindChild(w.Form, "Install Shortcut onto StartMenu", "Button");
    HWND check2 = TDriver::FindChild(w.Form, "Install shortcut onto DeskTop", "Button");
    // CheckBox3 comes first but is disabled, so Tab passes it by.
    EXPECT_EQ(TabOrder(w.Form, w.Next), (V{w.Back, w.Cancel, w.About, check2, check1}));

    // Page "1" with its controls enabled (after Back from "3"): list, drives.
    w.Press(w.Next);
    for (int i = 0; i < 2; ++i) w.Press(w.Back);
    ASSERT_TRUE(w.WaitForPage("1"));
    EXPECT_EQ(TabOrder(w.Form, w.Next), (V{w.Back, w.Cancel, w.About, w.List(), w.Drives()}));

    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

TEST_F(WizardTest, AProgramFolderThatCannotBeMadeLeavesTheUserToPickOne) {
    // A title longer than a folder name can be (a name Windows takes, but
    // no file system holds): the show handler reports that the folder cannot
    // be made, and so does Next; the folder controls stay enabled, and Label6
    // shows the list's own folder, a full path.
    TSetupRun run(MakeSetup(std::string(300, 'n')), dir.Path());
    ASSERT_TRUE(run.Started());
    TDriver d = run.Driver();
    std::string text;
    ASSERT_TRUE(d.AnswerMessageBox(kAppTitle, "OK", &text));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '.');
    TWizard w;
    ASSERT_TRUE(w.Find(d));
    ASSERT_TRUE(d.WaitForWindowGone(kAppTitle));
    TDriver::Click(w.Next);
    ASSERT_TRUE(d.AnswerMessageBox(kAppTitle, "OK"));
    ASSERT_TRUE(w.WaitForPage("1"));
    TDriver::Settle(w.Form);
    EXPECT_TRUE(SameText(TDriver::Text(w.Label6()), dir.Path())) << TDriver::Text(w.Label6());
    EXPECT_TRUE(TDriver::Enabled(w.List()));
    EXPECT_TRUE(TDriver::Enabled(w.Drives()));
    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

// --- ending --------------------------------------------------------------------

TEST_F(WizardTest, CancelAsksAndOnlyYesEnds) {
    TSetupRun run(MakeSetup("Cancel Test"), dir.Path());
    ASSERT_TRUE(run.Started());
    TDriver d = run.Driver();
    TWizard w;
    ASSERT_TRUE(w.Find(d));
    w.Press(w.Next);
    ASSERT_TRUE(w.WaitForPage("1"));

    TDriver::Click(w.Cancel);
    std::string text;
    ASSERT_TRUE(d.AnswerMessageBox("Confirm", "&No", &text));
    EXPECT_EQ(text, "are you sure you want to exit this program");
    ASSERT_TRUE(d.WaitForWindowGone("Confirm"));
    TDriver::Settle(w.Form);
    EXPECT_EQ(run.Exit(0), -1);
    EXPECT_EQ(w.SelectedPage(), "1");
    EXPECT_EQ(TDriver::Text(w.Next), "&Next  >");
    EXPECT_FALSE(TDriver::Enabled(w.List()));

    TDriver::Click(w.Cancel);
    ASSERT_TRUE(d.AnswerMessageBox("Confirm", "&Yes"));
    EXPECT_EQ(run.Exit(), esCancelled);
}

TEST_F(WizardTest, TheCloseBoxEndsWithoutAsking) {
    TSetupRun run(MakeSetup("Close Test"), dir.Path());
    ASSERT_TRUE(run.Started());
    TWizard w;
    ASSERT_TRUE(w.Find(run.Driver()));
    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

// --- the About box -------------------------------------------------------------

struct TAbout {
    HWND Form = nullptr, Close = nullptr, Hidden = nullptr, People = nullptr, Hello = nullptr;
    bool Find(const TDriver& d) {
        Form = d.WaitForWindow("About");
        if (!Form) return false;
        Close = TDriver::FindChild(Form, "Close", "Button");
        Hidden = TDriver::FindChild(Form, "", "Button");
        HWND l3 = TDriver::FindChild(Form, "People who contributed to this program");
        HWND l8 = TDriver::FindChild(Form, "HELLO THERE");
        People = l3 ? GetParent(l3) : nullptr;
        Hello = l8 ? GetParent(l8) : nullptr;
        return Close && Hidden && People && Hello;
    }
    bool Swapped() const { return !TDriver::Visible(People) && TDriver::Visible(Hello); }
    void PressHidden() const {
        TDriver::Click(Hidden);
        TDriver::Settle(Form);
    }
};

TEST_F(WizardTest, AboutShowsOneBoxAndItsHiddenPanelNeedsControlInThatShowing) {
    TSetupRun run(MakeSetup("About Test"), dir.Path());
    ASSERT_TRUE(run.Started());
    TDriver d = run.Driver();
    TWizard w;
    ASSERT_TRUE(w.Find(d));

    w.Press(w.About);
    w.Press(w.About);
    TAbout a;
    ASSERT_TRUE(a.Find(d));
    int boxes = 0;
    for (HWND top : d.TopWindows()) boxes += TDriver::Text(top) == "About";
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(TDriver::Visible(a.People));

    // No Control yet: nothing. Control in the wizard does not count.
    a.PressHidden();
    EXPECT_FALSE(a.Swapped());
    TDriver::PressKey(w.Next, VK_CONTROL);
    TDriver::Settle(w.Form);
    a.PressHidden();
    EXPECT_FALSE(a.Swapped());

    // Control in the box, then the box closed and shown again: not this showing's.
    TDriver::PressKey(a.Close, VK_CONTROL);
    TDriver::Settle(a.Form);
    TDriver::Click(a.Close);
    ASSERT_TRUE(d.WaitForWindowGone("About"));
    w.Press(w.About);
    ASSERT_EQ(d.WaitForWindow("About"), a.Form);
    a.PressHidden();
    EXPECT_FALSE(a.Swapped());

    // Control in this showing, then the hidden button: the panels swap.
    TDriver::PressKey(a.Close, VK_CONTROL);
    TDriver::Settle(a.Form);
    a.PressHidden();
    EXPECT_TRUE(WaitUntil([&] { return a.Swapped(); }));

    // The swap stays across showings; the close box only hides the box.
    TDriver::CloseBox(a.Form);
    ASSERT_TRUE(d.WaitForWindowGone("About"));
    EXPECT_EQ(run.Exit(0), -1);
    w.Press(w.About);
    ASSERT_TRUE(d.WaitForWindow("About"));
    EXPECT_TRUE(a.Swapped());

    TDriver::CloseBox(w.Form);
    EXPECT_EQ(run.Exit(), esCancelled);
}

}  // namespace
