// The unattended options of the setup program and the uninstaller: the
// program's name dropped from the command line, the switches in any case
// and order, quoted or not, a value without quotes running to the next
// switch, /S seen wherever it stands, and every other word refused.
#include <gtest/gtest.h>

#include "runtime/CommandLine.h"

using namespace ostrel;

// Feeds literal command lines to the parsing functions and compares what comes back with the
// expected values beside them. ArgumentsOf cuts the program's name off a whole line, and
// ParseCommandLine takes the kind of text that is left. IsFullFolderPath judges a folder apart
// from the parser. A bad line is expected to come back with Error filled and the other fields
// still set from the switches that were read.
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
    // A closing quote ends the name even with no blank after it, so a quoted path followed at once
    // by /S still yields /S. Without a closing quote the name takes the whole line, and the /S in
    // it is lost.
    for (const auto& [line, arguments] : cases) EXPECT_EQ(ArgumentsOf(line), arguments) << line;
}

// Rows with an error still say which fields must be set. Parsing goes on after a mistake, so /X /S
// reports the unknown option and is silent all the same, and /D=a /D=b reports the repeat while
// Folder holds b.
TEST(CommandLine, OptionsAndErrors) {
    struct Case {
        const char* arguments;
        bool silent, help, hasFolder;
        const char* folder;
        const char* log;
        const char* error;  // the start of Error, or "" for none
    } cases[] = {
        {"", false, false, false, "", "", ""},
        {"/S", true, false, false, "", "", ""},
        {"/s", true, false, false, "", "", ""},
        {"/?", false, true, false, "", "", ""},
        {"/S /D=c:\\Program Files\\My App", true, false, true, "c:\\Program Files\\My App", "", ""},
        {"/S /D=c:\\two  blanks  \t ", true, false, true, "c:\\two  blanks", "", ""},
        {"  /S  ", true, false, false, "", "", ""},
        // Any order, any case: a value without quotes ends where a switch begins.
        {"/D=c:\\x /S", true, false, true, "c:\\x", "", ""},
        {"/d=C:\\My Apps\\X  /s", true, false, true, "C:\\My Apps\\X", "", ""},
        {"/LOG=c:\\a log.txt /D=c:\\x y /S", true, false, true, "c:\\x y", "c:\\a log.txt", ""},
        {"/S /log=c:\\l.txt", true, false, false, "", "c:\\l.txt", ""},
        // Quoted whole or in the value, as scripts and shells pass it.
        {"/S \"/D=C:\\Apps\\Quill Pad 2\"", true, false, true, "C:\\Apps\\Quill Pad 2", "", ""},
        {"\"/D=C:\\Apps\\Quill Pad 2\" /S", true, false, true, "C:\\Apps\\Quill Pad 2", "", ""},
        {"/D=\"C:\\x y\" \"/S\" /LOG=\"c:\\a b\\l.txt\"", true, false, true, "C:\\x y", "c:\\a b\\l.txt", ""},
        {"/S \"/D=C:\\x /S\"", true, false, true, "C:\\x /S", "", ""},  // quoted: taken as it stands
        // Errors, with /S seen wherever it stands.
        {"/S /X", true, false, false, "", "", "unknown option /X"},
        {"/X /S", true, false, false, "", "", "unknown option /X"},
        {"/D=c:\\x /X", false, false, true, "c:\\x", "", "unknown option /X"},
        {"/S /S", true, false, false, "", "", "/S given twice"},
        {"/S /s", true, false, false, "", "", "/S given twice"},
        {"/S /D=a /D=b", true, false, true, "b", "", "/D= given twice"},
        {"/S /D=", true, false, true, "", "", "/D= names no folder"},
        {"/D= /S", true, false, true, "", "", "/D= names no folder"},
        {"/S /D=   ", true, false, true, "", "", "/D= names no folder"},
        {"/S /LOG=", true, false, false, "", "", "/LOG= names no file"},
        {"/S \"/D=c:\\x", true, false, true, "c:\\x", "", "a quote is not closed"},
        {"/D=\"c:\\x /S", true, false, true, "c:\\x /S", "", "a quote is not closed"},
        {"-S", false, false, false, "", "", "unknown option -S"},
        {"\x01\xff garbage", false, false, false, "", "", "unknown option \x01\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TCommandLine r = ParseCommandLine(c.arguments);
        EXPECT_EQ(r.Silent, c.silent);
        EXPECT_EQ(r.Help, c.help);
        EXPECT_EQ(r.HasFolder, c.hasFolder);
        EXPECT_EQ(r.Folder, c.folder);
        EXPECT_EQ(r.Log, c.log);
        // With a start position of 0, rfind can match only at the front, so it gives 0 when Error
        // begins with the expected words and npos otherwise.
        EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << r.Error;
        // An empty expected text is a prefix of any Error, so the check above cannot catch an
        // unwanted message. This one does, by requiring both to be empty or neither.
        EXPECT_EQ(r.Error.empty(), std::string(c.error).empty()) << r.Error;
    }
    EXPECT_EQ(ParseCommandLine("/HANDOVER=123 /S").Handover, "123");
    // The commas stay inside the first value, and the quotes round the log's name are taken off
    // while its blank is kept.
    EXPECT_EQ(ParseCommandLine("/HANDOVER=1,2,0 /LOG=\"c:\\a b.txt\"").Log, "c:\\a b.txt");
    // The uninstaller's product: as /D= takes its folder.
    const TCommandLine product = ParseCommandLine("/S /T=My App  ");
    EXPECT_TRUE(product.Silent && product.HasProduct && !product.HasFolder);
    EXPECT_EQ(product.Product, "My App");
    EXPECT_EQ(ParseCommandLine("/t=My App /s").Product, "My App");
    EXPECT_EQ(ParseCommandLine("\"/T=My App\" /S").Product, "My App");
    EXPECT_EQ(ParseCommandLine("/T=").Error, "/T= names no title");
    // The components, as setup takes them with /S.
    const TCommandLine components = ParseCommandLine("/S /components=docs,-assoc /D=c:\\x");
    EXPECT_TRUE(components.HasComponents);
    // The list comes back as one string: neither the comma nor the dash of -assoc ends the value,
    // which runs to where /D= begins.
    EXPECT_EQ(components.Components, "docs,-assoc");
    EXPECT_EQ(components.Folder, "c:\\x");
    EXPECT_EQ(ParseCommandLine("/COMPONENTS=").Error, "/COMPONENTS= names no component");
    EXPECT_EQ(ParseCommandLine("/COMPONENTS=a /COMPONENTS=b").Error, "/COMPONENTS= given twice");
    // The wizard's language.
    const TCommandLine language = ParseCommandLine("/lang=pt-BR /S");
    EXPECT_TRUE(language.HasLanguage && language.Silent);
    EXPECT_EQ(language.Language, "pt-BR");
    EXPECT_EQ(ParseCommandLine("/LANG=").Error, "/LANG= names no language");
    EXPECT_TRUE(ParseCommandLine("/S /closeApplications").CloseApplications);
    EXPECT_FALSE(ParseCommandLine("/S").CloseApplications);
    // Spellings that differ only in case count as the same switch.
    EXPECT_EQ(ParseCommandLine("/CLOSEAPPLICATIONS /CloseApplications").Error, "/CLOSEAPPLICATIONS given twice");
    EXPECT_NE(ParseCommandLine("/HANDOVER=1 /HANDOVER=2").Error, "");
}

// A folder must start with a drive letter, colon and backslash, or with a server and share, so
// that it does not depend on the current folder: c:App would be resolved against the current
// folder of drive c. Dot segments, doubled backslashes within the path, a second colon, a star or
// a quote are refused too, while one trailing backslash is accepted.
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
