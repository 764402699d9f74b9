// PATH as a list: an entry added once at its end or its start, and taken out
// again exactly, the other entries byte for byte as they were.
#include <gtest/gtest.h>

#include "run/PathList.h"

using namespace ostrel;

namespace {

TEST(PathList, AnEntryIsAddedOnceAndTakenOutExactly) {
    const std::string q = "C:\\Q\\bin";
    const struct {
        std::string before;
        bool prepend;
        std::string after;    // with the entry; the same as before when it was there
        std::string without;  // that taken out again: a separator at an end goes with the entry
    } cases[] = {
        {"", false, q, ""},
        {"C:\\Windows;C:\\Tools", false, "C:\\Windows;C:\\Tools;" + q, "C:\\Windows;C:\\Tools"},
        {"C:\\Windows;C:\\Tools", true, q + ";C:\\Windows;C:\\Tools", "C:\\Windows;C:\\Tools"},
        {"C:\\Windows;", false, "C:\\Windows;" + q, "C:\\Windows"},
        {";C:\\Windows", true, q + ";C:\\Windows", "C:\\Windows"},
        {"%SystemRoot%\\system32;%USERPROFILE%\\bin", false, "%SystemRoot%\\system32;%USERPROFILE%\\bin;" + q,
         "%SystemRoot%\\system32;%USERPROFILE%\\bin"},
        {"C:\\x;c:\\q\\BIN\\;C:\\y", false, "C:\\x;c:\\q\\BIN\\;C:\\y", ""},  // there already, spelt otherwise
        {"C:\\x;C:\\Q\\bin2", false, "C:\\x;C:\\Q\\bin2;" + q, "C:\\x;C:\\Q\\bin2"},  // not the same entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        bool added = false;
        const std::string with = WithEntry(c.before, q, c.prepend, added);
        EXPECT_EQ(with, c.after);
        EXPECT_EQ(added, c.after != c.before);
        if (!added) continue;
        bool removed = false;
        const std::string without = WithoutEntry(with, q, removed);
        EXPECT_TRUE(removed);
        EXPECT_EQ(without, c.without);
    }
}

TEST(PathList, RemovalTakesOnlyItsOwnEntryWhateverOthersAddedMeanwhile) {
    bool added = false, removed = false;
    std::string path = WithEntry("C:\\Windows", "C:\\Q\\bin", false, added);
    path = "C:\\Other;" + path + ";C:\\Later";  // other programs' entries, before and after
    EXPECT_EQ(WithoutEntry(path, "C:\\Q\\bin", removed), "C:\\Other;C:\\Windows;C:\\Later");
    EXPECT_TRUE(removed);
    EXPECT_EQ(WithoutEntry("C:\\Other", "C:\\Q\\bin", removed), "C:\\Other");
    EXPECT_FALSE(removed);
    // A PATH far longer than 2,048 characters is kept whole.
    std::string longPath;
    for (int i = 0; i < 400; ++i) longPath += "C:\\Program Files\\Tool " + std::to_string(i) + "\\bin;";
    longPath.pop_back();
    const std::string with = WithEntry(longPath, "C:\\Q\\bin", false, added);
    ASSERT_GT(longPath.size(), 8000u);
    EXPECT_EQ(with, longPath + ";C:\\Q\\bin");
    EXPECT_EQ(WithoutEntry(with, "C:\\Q\\bin", removed), longPath);
}

}  // namespace
