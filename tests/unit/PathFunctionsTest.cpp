// The pure path texts of the folder-picker controls: joining, dropping the
// first folder, shortening to a width (with a fake measure of one pixel per
// byte) and folder depth.
#include <gtest/gtest.h>

#include <vector>

#include "controls/PathFunctions.h"

namespace ostrel {
namespace {

int OnePixelPerByte(const std::string& s) {
    return static_cast<int>(s.size());
}

TEST(ShortenPath, PassesThroughEveryFormInOrder) {
    struct Case {
        const char* path;
        std::vector<std::string> forms;
    } cases[] = {
        {"c:\\one\\two\\three\\n",
         {"c:\\one\\two\\three\\n", "c:\\...\\two\\three\\n", "c:\\...\\three\\n", "c:\\...\\n", "...\\n", "n"}},
        {"\\\\server\\share\\folder\\n",
         {"\\\\server\\share\\folder\\n", "\\...\\server\\share\\folder\\n", "\\...\\share\\folder\\n",
          "\\...\\folder\\n", "\\...\\n", "...\\n", "n"}},
        // A short first folder beginning with "." takes the next one with it.
        {"c:\\.a\\b\\c\\n", {"c:\\.a\\b\\c\\n", "c:\\...\\c\\n", "c:\\...\\n", "...\\n", "n"}},
        // One of four or more characters goes alone.
        {"c:\\.abcd\\b\\n", {"c:\\.abcd\\b\\n", "c:\\...\\b\\n", "c:\\...\\n", "...\\n", "n"}},
        {"c:n", {"c:n", "n"}},
        {"name", {"name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> measured;
        auto recording = [&](const std::string& s) {
            measured.push_back(s);
            return 1000;  // never fits: every form is tried
        };
        std::string result = ShortenPath(c.path, recording, 0);
        EXPECT_EQ(result, c.forms.back());
        // The last form is returned without a further measure; a bare name
        // is not measured at all.
        std::vector<std::string> expected(c.forms.begin(), c.forms.end() - 1);
        EXPECT_EQ(measured, expected);
    }
}

TEST(ShortenPath, StopsAtTheFirstFormThatFits) {
    struct Case {
        const char* path;
        int maxWidth;
        const char* shown;
    } cases[] = {
        {"c:\\one\\two\\three\\n", 18, "c:\\one\\two\\three\\n"},  // exactly as wide as the label
        {"c:\\one\\two\\three\\n", 17, "c:\\...\\three\\n"},       // "...\" is no narrower than "one\"
        {"c:\\one\\two\\three\\n", 6, "...\\n"},
        {"c:\\one\\two\\three\\n", 0, "n"},
        {"averyveryverylongname.txt", 5, "averyveryverylongname.txt"},  // a bare name is never cut
        {"c:\\x\\averyveryverylongname", 5, "averyveryverylongname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ShortenPath(c.path, OnePixelPerByte, c.maxWidth), c.shown);
    }
}

TEST(DropFirstDir, ReplacesTheFirstFolder) {
    struct Case {
        const char* dir;
        const char* after;
    } cases[] = {
        {"\\", ""},
        {"", ""},
        {"\\one\\two\\", "\\...\\two\\"},
        {"one\\two\\", "...\\two\\"},
        {"\\...\\two\\", "\\...\\"},
        {"...\\", ""},
        {"one", ""},
        {"\\.a\\b\\c\\", "\\...\\c\\"},
        {"\\.abcd\\b\\", "\\...\\b\\"},
    };
    for (const Case& c : cases) {
        std::string dir = c.dir;
        DropFirstDir(dir);
        EXPECT_EQ(dir, c.after) << "from " << c.dir;
    }
}

TEST(JoinPath, AddsOneBackslash) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"c:\\", "x", "c:\\x"}, {"c:\\a", "x", "c:\\a\\x"}, {"c:\\a\\", "*.*", "c:\\a\\*.*"},
        {"", "x", "x"},         {"a", "", "a\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

TEST(DirDepth, CountsLevels) {
    struct Case {
        const char* path;
        int depth;
    } cases[] = {
        {"C:\\", 1},
        {"C:\\one", 2},
        {"C:\\one\\", 2},
        {"C:\\one\\two", 3},
        {"\\\\server\\share", 1},
        {"\\\\server\\share\\f", 2},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DirDepth(c.path), c.depth) << c.path;
}

TEST(DrivePartOf, DriveLetterOrServerShare) {
    EXPECT_EQ(DrivePartOf("C:\\one"), "C:");
    EXPECT_EQ(DrivePartOf("\\\\server\\share\\f"), "\\\\server\\share");
    EXPECT_EQ(DrivePartOf("\\\\server\\share"), "\\\\server\\share");
    EXPECT_EQ(DrivePartOf("one\\two"), "");
}

TEST(NameCase, FollowsTheLetter) {
    EXPECT_EQ(ApplyNameCase("Data Disk", 'c'), "data disk");
    EXPECT_EQ(ApplyNameCase("Data Disk", 'C'), "DATA DISK");
    EXPECT_EQ(ApplyNameCase("\\\\Srv\\Share", 'z'), "\\\\srv\\share");
}

}  // namespace
}  // namespace ostrel
