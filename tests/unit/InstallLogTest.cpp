// The install log's text: the steps the setup run writes line by line and
// the uninstaller reads back in order; appended runs, unknown kinds, other
// versions and values that try to add lines of their own.
#include <gtest/gtest.h>

#include "run/InstallLog.h"

using namespace ostrel;

TEST(InstallLog, WhatIsWrittenIsReadBackOnceEach) {
    std::string text = InstallLogStart("My App");
    for (int run = 0; run < 2; ++run) {  // an install and a later one appended
        text += InstallLogLine(TLogKind::lkFolder, "C:\\Apps\\My App");
        text += InstallLogLine(TLogKind::lkFile, "readme.txt");
        text += InstallLogLine(TLogKind::lkFile, "My App.exe");
        text += InstallLogLine(TLogKind::lkShortcut, "C:\\Start\\My App.lnk");
        text += InstallLogLine(TLogKind::lkEntry, "My App Uninstall");
    }
    text += "later-kind\tsomething\r\n";             // a kind of a later setup: passed over
    text += InstallLogLine(TLogKind::lkFile, "later.txt") + "file\tnew.txt\tmore\r\n";  // fields of a later setup
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "ostrel install log 1\r\n");
    TInstallLog log;
    ASSERT_TRUE(ParseInstallLog(text, log));
    EXPECT_EQ(log.Title, "My App");
    // The steps in the order they were done, a repeated one at its first place.
    const std::vector<TLogStep> steps{{TLogKind::lkFolder, "C:\\Apps\\My App"},
                                      {TLogKind::lkFile, "readme.txt"},
                                      {TLogKind::lkFile, "My App.exe"},
                                      {TLogKind::lkShortcut, "C:\\Start\\My App.lnk"},
                                      {TLogKind::lkEntry, "My App Uninstall"},
                                      {TLogKind::lkFile, "later.txt"},
                                      {TLogKind::lkFile, "new.txt", {"more"}}};
    EXPECT_EQ(log.Steps, steps);
    EXPECT_EQ(log.Values(TLogKind::lkFile), (std::vector<std::string>{"readme.txt", "My App.exe", "later.txt", "new.txt"}));
    EXPECT_EQ(InstallLogName("My App"), "My App.install.log");
}

// Registry and environment steps carry fields after their value; one done
// again by a repair counts once, at its first place, so what stood there
// before the first install is what its removal puts back.
TEST(InstallLog, AStepDoneAgainKeepsWhatStoodThereFirst) {
    std::string text = InstallLogStart("Q");
    for (const char* before : {"-", "1:510075006900"}) {  // none, then the first install's own "Qui"
        text += InstallLogLine(TLogKind::lkRegKey, "HKLM", {"Software\\Q", "tree"});
        text += InstallLogLine(TLogKind::lkRegValue, "HKLM", {"Software\\Q", "Dir", "value", before});
        text += InstallLogLine(TLogKind::lkEnvironment, "user", {"PATH", "append", "C:\\Q\\bin", before});
    }
    text += InstallLogLine(TLogKind::lkRegValue, "HKLM", {"Software\\Q", "Other", "keep", "-"});
    text += InstallLogLine(TLogKind::lkRegValue, "HKCU", {"Software\\Q", "Dir", "value", "-"});
    TInstallLog log;
    ASSERT_TRUE(ParseInstallLog(text, log));
    const std::vector<TLogStep> steps{
        {TLogKind::lkRegKey, "HKLM", {"Software\\Q", "tree"}},
        {TLogKind::lkRegValue, "HKLM", {"Software\\Q", "Dir", "value", "-"}},
        {TLogKind::lkEnvironment, "user", {"PATH", "append", "C:\\Q\\bin", "-"}},
        {TLogKind::lkRegValue, "HKLM", {"Software\\Q", "Other", "keep", "-"}},
        {TLogKind::lkRegValue, "HKCU", {"Software\\Q", "Dir", "value", "-"}},
    };
    EXPECT_EQ(log.Steps, steps);
    EXPECT_EQ(log.Steps[1].Field(3), "-");
    EXPECT_EQ(log.Steps[1].Field(9), "");
    // A field's tab or line break cannot add a field or a line.
    EXPECT_EQ(InstallLogLine(TLogKind::lkRegValue, "HKCU", {"K\tx", "N\r\nfile\tC:\\x"}), "regvalue\tHKCU\tK\tN\r\n");
}

TEST(InstallLog, TextsThatAreNoLogOfThisVersion) {
    const std::string body = "title\tT\r\nfile\ta.txt\r\n";
    const struct {
        std::string text;
        bool read;
    } cases[] = {
        {"ostrel install log 1\r\n" + body, true},
        {"ostrel install log 1\n" + std::string("title\tT\nfile\ta.txt"), true},  // LF only, no final break
        {"ostrel install log 2\r\n" + body, false},  // a later version: not read at all
        {"ostrel install log 01\r\n" + body, false},
        {"ostrel install log 0\r\n" + body, false},
        {"ostrel install log 1 \r\n" + body, false},
        {"ostrel install log\r\n" + body, false},
        {body, false},
        {"", false},
        {"ostrel install log 1\r\nfile\ta.txt\r\n", false},  // no title
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TInstallLog log;
        EXPECT_EQ(ParseInstallLog(c.text, log), c.read);
        if (c.read) {
            EXPECT_EQ(log.Values(TLogKind::lkFile), std::vector<std::string>{"a.txt"});
        }
    }
}

// A value cannot smuggle in a line of another kind: it ends at a tab or a
// line break.
TEST(InstallLog, AValueStaysOnItsLine) {
    const std::string text = InstallLogStart("T") + InstallLogLine(TLogKind::lkFile, "a.txt\r\nfile\t..\\boot.ini") +
                             InstallLogLine(TLogKind::lkFile, "b.txt\tshortcut");
    TInstallLog log;
    ASSERT_TRUE(ParseInstallLog(text, log));
    EXPECT_EQ(log.Values(TLogKind::lkFile), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(log.Values(TLogKind::lkShortcut).empty());
}
