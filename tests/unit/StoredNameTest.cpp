// The stored-name rule: the part of a stored name below its drive, as the
// engine restores it with its folders, the setup program measures it and
// the packer shows and lists it; the packer's names, which always carry
// the drive "c:\"; and the names that could lead a restore with folders
// anywhere but below its folder, which the setup program refuses.
#include <gtest/gtest.h>

#include "archive/format/StoredName.h"

using namespace ostrel;

namespace {

TEST(StoredName, OnlyADriveLetterColonAndBackslashAreTakenOff) {
    struct Case {
        const char* stored;
        const char* below;
    } cases[] = {
        {"c:\\dir\\file.txt", "dir\\file.txt"},
        {"C:\\dir\\file.txt", "dir\\file.txt"},
        {"a:\\f", "f"},
        {"Z:\\f", "f"},
        {"c:\\", ""},
        {"c:\\\\x", "\\x"},  // the rest as it stands: the engine refuses it
        {"dir\\file.txt", "dir\\file.txt"},
        {"abc\\x", "abc\\x"},
        {"ab", "ab"},
        {"", ""},
        {"c", "c"},
        {"c:", "c:"},
        {"c:x", "c:x"},
        {"c:x\\y", "c:x\\y"},
        {"c:/x", "c:/x"},
        {"\\\\a\\b", "\\\\a\\b"},
        {"1:\\f", "1:\\f"},
        {"@:\\f", "@:\\f"},
        {"[:\\f", "[:\\f"},
        {"\xC1:\\f", "\xC1:\\f"},  // a letter of a code page, no drive
    };
    for (const Case& c : cases) EXPECT_EQ(format::NameBelowDrive(c.stored), c.below) << c.stored;
}

TEST(StoredName, ThePackersNamesCarryTheDriveAndComeBackWhole) {
    for (const char* relative : {"file.txt", "dir\\file.txt", "c:x", "ab"}) {
        const std::string stored = format::NameWithDrive(relative);
        EXPECT_EQ(stored, std::string("c:\\") + relative);
        EXPECT_EQ(format::NameBelowDrive(stored), relative);
    }
}

TEST(StoredName, NamesThatCouldLeadElsewhereAreCrafted) {
    struct Case {
        const char* stored;
        bool crafted;
    } cases[] = {
        {"c:\\dir\\file.txt", false},
        {"C:\\file.txt", false},
        {"dir\\file.txt", false},  // no drive: the engine judges the path
        {"file.txt", false},
        {"d:\\x3.txt", true},             // another drive
        {"Z:\\x", true},
        {"C:x13.txt", true},              // a drive without its backslash
        {"c:", true},
        {"readme.txt:stream", true},      // a stream
        {"c:\\dir\\readme.txt:stream", true},
        {"c:\\con:", true},
        {"\\\\?\\C:\\x10.txt", true},     // the long form
        {"\\\\server\\share\\x", true},   // a share
        {"//server/share/x", true},
        {"\\\\.\\pipe\\x", true},         // a device
    };
    for (const Case& c : cases) EXPECT_EQ(format::IsCraftedPath(c.stored), c.crafted) << c.stored;
    // Every name the packer makes passes.
    for (const char* relative : {"file.txt", "dir\\file.txt", "a b\\c d.txt"})
        EXPECT_FALSE(format::IsCraftedPath(format::NameWithDrive(relative))) << relative;
}

}  // namespace
