// The wizard, its boxes and the uninstaller in the user's language: every
// page of a described product in each language the packer has, with no
// text empty, left in English or cut off; the language chosen by /LANG= or
// by the user's own, Arabic and Hebrew laid out right to left, a vendor's
// text in place of the translation's, and the uninstaller speaking the
// language the wizard spoke. A setup file that is not described shows the
// English it always has (the other wizard tests).
#include <gtest/gtest.h>

#include "tests/e2e/PageTexts.h"
#include "tests/e2e/UninstallFixture.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

class LanguagesTest : public UninstallTest {
protected:
    void TearDown() override {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            RegDeleteTreeA(root, (std::string(kUninstall) + "Polyglot Uninstall").c_str());
        // What a run cut short may have left for everyone.
        const std::string common =
            RegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                      "Common Start Menu") + "\\Programs\\Polyglot";
        for (const char* link : {"\\Polyglot.lnk", "\\Uninstall Polyglot.lnk"}) DeleteFileA((common + link).c_str());
        RemoveDirectoryA(common.c_str());
        DeleteFileA((RegString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                               "Common Desktop") + "\\Polyglot.lnk").c_str());
        UninstallTest::TearDown();
    }
    std::string PackProduct(const std::string& more = std::string()) {
        const std::string setup = dir / "languages.exe";
        EXPECT_TRUE(PackPagesProduct(dir.Path(), program, setup, more));
        return setup;
    }
    // Every page of a running setup in a language: each text there, none
    // in English, none cut off or overlapping; right to left for Arabic
    // and Hebrew.
    void CheckEveryPage(const TSetupRun& run, const std::string& code) {
        std::vector<std::string> own = {"Polyglot", "Documentation", program, "sales@ostrel.example"};
        // The About box's English is laid out for Windows' own font, wider
        // here: its head, and at 144 dpi its last line.
        if (code == "en") own.insert(own.end(), std::begin(kAboutEnglish), std::end(kAboutEnglish));
        bool rtl = false;
        const std::string failed = WalkEveryPage(run.ProcessId(), code, [&](HWND w, const std::string& page) {
            if (page == "welcome") rtl = (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
            for (const std::string& p : PageProblems(w, code, own)) ADD_FAILURE() << code << " " << page << ": " << p;
        });
        EXPECT_EQ(failed, "") << code;
        EXPECT_EQ(rtl, code == "ar" || code == "he") << code;
    }
};

// Every language the packer has, every page: each text there, none in
// English, none cut off or overlapping; right to left for Arabic and Hebrew.
TEST_F(LanguagesTest, EveryPageSpeaksEachLanguageWhole) {
    const std::string setup = PackProduct();
    std::vector<std::string> codes = {"en"};
    codes.insert(codes.end(), std::begin(kAllLanguages), std::end(kAllLanguages));
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        TSetupRun run(setup, dir.Path(), "/LANG=" + code);
        ASSERT_TRUE(run.Started());
        CheckEveryPage(run, code);
        EXPECT_EQ(run.Exit(30000), 1602);
    }
}

}  // namespace

namespace {

// The button of a message box that gives this answer (IDYES, IDNO), in
// whatever language the box speaks.
HWND BoxButton(HWND box, int answer) {
    for (HWND c : TDriver::Children(box))
        if (TDriver::ClassOf(c) == "Button" && GetDlgCtrlID(c) == answer) return c;
    return nullptr;
}

// The user's own language, as Wine takes it from LANG, chooses the
// wizard's; a vendor's text stands in for the translation's; the install
// log keeps the uninstaller's texts of the language taken, and the
// uninstaller asks in it. /LANG= beats the user's language.
// (Wine takes the language from the Unix LANG it started with: ctest runs
// this one with LANG=de_DE.UTF-8, e2e_user_language.)
TEST_F(LanguagesTest, TheUsersLanguageTheVendorsTextsAndTheUninstaller) {
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_GERMAN)
        GTEST_SKIP() << "the user's language is not German: run with LANG=de_DE.UTF-8";
    const std::string setup = PackProduct("[product.texts.de]\nwelcome = \"Gleich kommt:\"\n");
    std::vector<std::string> de = LanguageTexts("de");
    {
        TSetupRun run(setup, dir.Path());
        ASSERT_TRUE(run.Started());
        HWND form = WaitForTop(run.ProcessId(), WithValue(de[tx::product_caption], "Polyglot"));
        ASSERT_TRUE(form);
        EXPECT_TRUE(WaitUntil([&] { return ChildWithText(form, "Gleich kommt:") != nullptr; }));
        EXPECT_TRUE(ChildWithText(form, de[tx::welcome_end]));
        EXPECT_TRUE(ChildWithText(form, de[tx::next]));
        TDriver::Settle(form);
        TDriver::Click(ChildWithText(form, de[tx::cancel]));
        HWND confirm = WaitForTop(run.ProcessId(), de[tx::confirm]);
        ASSERT_TRUE(confirm);
        TDriver::Click(BoxButton(confirm, IDYES));
        EXPECT_EQ(run.Exit(30000), 1602);
    }
    {
        TSetupRun run(setup, dir.Path(), "/LANG=ja");
        ASSERT_TRUE(run.Started());
        const std::vector<std::string> ja = LanguageTexts("ja");
        HWND form = WaitForTop(run.ProcessId(), WithValue(ja[tx::product_caption], "Polyglot"));
        ASSERT_TRUE(form);
        TDriver::Settle(form);
        TDriver::Click(ChildWithText(form, ja[tx::cancel]));
        HWND confirm = WaitForTop(run.ProcessId(), ja[tx::confirm]);
        ASSERT_TRUE(confirm);
        TDriver::Click(BoxButton(confirm, IDYES));
        EXPECT_EQ(run.Exit(30000), 1602);
    }
    // Neither wizard left the folders it made for the product.
    EXPECT_FALSE(DirectoryExists(program));
    // Installed in German, unattended; removed in German.
    {
        TSetupRun run(setup, dir.Path(), "/S /ALLUSERS /LANG=de");
        ASSERT_TRUE(run.Started());
        ASSERT_EQ(run.Exit(60000), 0);
    }
    const std::string log = TextOf(program + "\\Polyglot.install.log");
    EXPECT_NE(log.find("\r\nlanguage\tde "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\ntext\tde\t" + std::to_string(tx::remove_question) + "\t" + de[tx::remove_question] + "\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\ttext\tde\t" + std::to_string(tx::next) + "\t"), std::string::npos);  // not the wizard's
    {
        TSetupRun un(program + "\\unist.exe", program);
        ASSERT_TRUE(un.Started());
        HWND box = WaitForTop(un.ProcessId(), WithValue(de[tx::product_uninstall_caption], "Polyglot"));
        ASSERT_TRUE(box);
        EXPECT_EQ(BoxText(box), WithValue(de[tx::remove_question], "Polyglot"));
        TDriver::Click(BoxButton(box, IDNO));
        EXPECT_EQ(un.Exit(30000), 1602);
    }
    EXPECT_EQ(SilentRemoval(program), 0);
    EXPECT_TRUE(WaitUntil([&] { return !DirectoryExists(program); }));
}

// A product that carries only some languages speaks English to a user of
// another, and to one who asks for another.
TEST_F(LanguagesTest, ALanguageTheFileDoesNotCarryIsEnglish) {
    const std::string setup = PackProduct("languages = [\"ja\"]\n");
    for (const char* arguments : {"/LANG=de", ""}) {
        SCOPED_TRACE(arguments);
        TSetupRun run(setup, dir.Path(), arguments);
        ASSERT_TRUE(run.Started());
        HWND form = WaitForTop(run.ProcessId(), "Polyglot Setup");
        ASSERT_TRUE(form);
        EXPECT_TRUE(WaitUntil([&] { return ChildWithText(form, "&Next  >") != nullptr; }));
        TerminateProcess(OpenProcess(PROCESS_TERMINATE, FALSE, run.ProcessId()), 1);
        run.Exit(10000);
    }
}

}  // namespace
