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
                                      {TLogKind::lkFile, "new.txt"}};
    EXPECT_EQ(log.Steps, steps);
    EXPECT_EQ(log.Values(TLogKind::lkFile), (std::vector<std::string>{"readme.txt", "My App.exe", "later.txt", "new.txt"}));
    EXPECT_EQ(InstallLogName("My App"), "My App.install.log");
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
