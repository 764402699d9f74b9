// The unattended options of the setup program and the uninstaller: the
// program's name dropped from the command line, /S, /?, /D= taking the rest
// of the line, and every other word refused.
#include <gtest/gtest.h>

#include "desktop/CommandLine.h"

using namespace ostrel;

TEST(CommandLine, TheProgramsNameIsDropped) {
    const std::pair<const char*, const char*> cases[] = {
        {"setup.exe", ""},
        {"setup.exe /S", "/S"},
        {"\"c:\\my files\\setup.exe\" /S /D=c:\\a b", "/S /D=c:\\a b"},
        {"\"c:\\my files\\setup.exe\"/S", "/S"},
        {"c:\\setup.exe   \t /?", "/?"},
        {"\"unclosed /S", ""},
        {"", ""},
    };
    for (const auto& [line, arguments] : cases) EXPECT_EQ(ArgumentsOf(line), arguments) << line;
}

TEST(CommandLine, OptionsAndErrors) {
    struct Case {
        const char* arguments;
        bool silent, help, hasFolder;
        const char* folder;
        const char* error;  // the start of Error, or "" for none
    } cases[] = {
        {"", false, false, false, "", ""},
        {"/S", true, false, false, "", ""},
        {"/?", false, true, false, "", ""},
        {"/S /D=c:\\Program Files\\My App", true, false, true, "c:\\Program Files\\My App", ""},
        {"/S /D=c:\\two  blanks  \t ", true, false, true, "c:\\two  blanks", ""},
        {"/D=c:\\x /S", false, false, true, "c:\\x /S", ""},  // /D= is last: the rest is the folder
        {"  /S  ", true, false, false, "", ""},
        {"/s", false, false, false, "", "unknown option /s"},
        {"/S /X", true, false, false, "", "unknown option /X"},
        {"/S /S", true, false, false, "", "/S given twice"},
        {"/S /D=", true, false, true, "", "/D= names no folder"},
        {"/S /D=   ", true, false, true, "", "/D= names no folder"},
        {"/S \"/D=c:\\x\"", true, false, false, "", "unknown option \"/D=c:\\x\""},
        {"-S", false, false, false, "", "unknown option -S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TCommandLine r = ParseCommandLine(c.arguments);
        EXPECT_EQ(r.Silent, c.silent);
        EXPECT_EQ(r.Help, c.help);
        EXPECT_EQ(r.HasFolder, c.hasFolder);
        EXPECT_EQ(r.Folder, c.folder);
        EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << r.Error;
        EXPECT_EQ(r.Error.empty(), std::string(c.error).empty()) << r.Error;
    }
    EXPECT_EQ(ParseCommandLine("/HANDOVER=123 /S").Handover, "123");
    // The uninstaller's product: the rest of the line, as /D= takes it.
    const TCommandLine product = ParseCommandLine("/S /T=My App  ");
    EXPECT_TRUE(product.Silent && product.HasProduct && !product.HasFolder);
    EXPECT_EQ(product.Product, "My App");
    EXPECT_EQ(ParseCommandLine("/T=").Error, "/T= names no title");
    EXPECT_NE(ParseCommandLine("/HANDOVER=1 /HANDOVER=2").Error, "");
}

TEST(CommandLine, FoldersThatDTakes) {
    const std::pair<const char*, bool> cases[] = {
        {"c:\\Program Files\\App", true},
        {"D:\\", true},
        {"z:\\a b\\c d\\", true},
        {"\\\\server\\share\\App", true},
        {"App", false},
        {"\\App", false},
        {"c:App", false},
        {"c:/App", false},
        {"1:\\App", false},
        {"c:\\a\\..\\b", false},
        {"c:\\a\\.\\b", false},
        {"c:\\a\\\\b", false},
        {"c:\\a:b", false},
        {"c:\\a*", false},
        {"c:\\a\"b", false},
        {"\\\\\\x", false},
    };
    for (const auto& [folder, full] : cases) EXPECT_EQ(IsFullFolderPath(folder), full) << folder;
}
