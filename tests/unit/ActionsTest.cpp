// The actions' text: every kind of record and key written and read back the
// same, damage told apart from what a later setup program may add, the
// placeholders, and which payload files a component holds.
#include <gtest/gtest.h>

#include "archive/format/Actions.h"

using namespace ostrel::format;

namespace {

// Checks the text form of the actions in both directions, and two rules applied to what they hold:
// how placeholders expand and which files a component holds. EveryKind() fills each kind of
// record, and a round trip through ActionsText and ParseActions must give an equal TActions.
// ParseActions tells failure by its result and puts the reason into the error string, so the tests
// look at both.
TActions EveryKind() {
    TActions a;
    a.AppPaths = a.RunAtLogin = true;
    a.Components = {{"docs", "Documentation", "Manuals and examples", true, false, {"docs", "samples\\a.txt"}},
                    {"assoc", "Associate .qpd files", "", false, true, {}}};
    // Each entry takes another root, type and removal rule. The second has no value name, and the
    // third holds 2^64 - 1, the largest unsigned 64-bit number, which a signed or narrower
    // conversion would change.
    a.Registry = {{TRegistryRoot::rrLocalMachine, "Software\\{publisher}\\{name}", "InstallDir",
                   TRegistryType::rtString, "{app}", "assoc", TRegistryRemove::rmKey},
                  {TRegistryRoot::rrCurrentUser, "Software\\Q", "", TRegistryType::rtMulti, "a|b", "",
                   TRegistryRemove::rmKeep},
                  {TRegistryRoot::rrClasses, "Q.Doc", "Count", TRegistryType::rtQword, "18446744073709551615", "",
                   TRegistryRemove::rmValue}};
    a.FileTypes = {{".qpd", "Quillpad.Document", "Quillpad document", "{app}\\Q.exe,1", "\"{app}\\Q.exe\" \"%1\"",
                    "assoc"}};
    a.UrlProtocols = {{"quill", "Quill link", "\"{app}\\Q.exe\" \"%1\"", ""}};
    a.Environment = {{"PATH", "{app}\\bin", TEnvironmentAction::eaPrepend, TEnvironmentScope::esMachine, "docs"}};
    a.Shortcuts = {{"Q (safe)", "{app}\\Q.exe", "--safe", "{app}\\Q.exe,2", TShortcutLocation::slStartup, ""}};
    a.Runs = {{TRunWhen::rwInstall, "{app}\\bin\\register.exe", "--quiet", true, false, false, ""},
              {TRunWhen::rwFinish, "{app}\\Q.exe", "", false, true, true, "docs"}};
    return a;
}

TEST(Actions, EveryKindComesBackAsItWasWritten) {
    const TActions a = EveryKind();
    const std::string text = ActionsText(a);
    EXPECT_EQ(text.rfind("ostrel actions 1\n", 0), 0u) << text;
    TActions back;
    std::string error;
    ASSERT_TRUE(ParseActions(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(back, a);
    // None at all: the first line alone.
    EXPECT_EQ(ActionsText(TActions()), "ostrel actions 1\n");
    // back still holds the actions read above, so this also shows that parsing replaces what was
    // there instead of adding to it.
    ASSERT_TRUE(ParseActions("ostrel actions 1\n", back, error));
    EXPECT_TRUE(back.Empty());
}

TEST(Actions, DamageIsToldAndALaterKeyIsPassedOver) {
    // An unknown key is passed over, but an unknown record or an unknown value is refused. A key
    // given twice is refused too, unless it builds a list, as payload does.
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {"ostrel actions 1\n[component]\nid=a\nsize=12\n", true},  // a key of a later writer
        {"ostrel actions 1\n[component]\nid=a\nid=b\n", false},    // twice
        {"ostrel actions 1\n[component]\npayload=a\npayload=b\n", true},
        {"ostrel actions 1\n[service]\nname=x\n", false},  // a kind it does not know
        {"ostrel actions 1\n[registry]\nroot=HKU\n", false},
        {"ostrel actions 1\n[registry]\ntype=binary\n", false},
        {"ostrel actions 1\n[run]\nwait=yes\n", false},
        {"ostrel actions 1\n[run]\nwhen=later\n", false},
        {"ostrel actions 1\napp_paths=1\n[shortcut]\nlocation=startup\n", true},
        {"ostrel actions 1\n[shortcut]\nname\n", false},        // no "="
        {"ostrel actions 1\n[shortcut]\nname=a\tb\n", false},   // a control character
        {"ostrel actions 1\n[shortcut]\nname=a", false},        // no line end
        {"ostrel actions 2\n", false},                          // a later version
        {"[component]\nid=a\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        TActions a;
        std::string error;
        EXPECT_EQ(ParseActions(c.text, a, error), c.read) << c.text;
        if (!c.read) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    // A later version gets its own message, so that it can be told from damage.
    TActions later;
    std::string error;
    EXPECT_FALSE(ParseActions("ostrel actions 2\n", later, error));
    EXPECT_NE(error.find("later version"), std::string::npos) << error;
}

TEST(Actions, PlaceholdersAreKnownAndExpandOnce) {
    EXPECT_EQ(UnknownPlaceholder("{app}\\{publisher}\\{name} {version} {programfiles}{localappdata}{startmenu}"
                                 "{desktop}"),
              "");
    // The unknown placeholder comes back with its braces; the known {app} before it is passed
    // over.
    EXPECT_EQ(UnknownPlaceholder("{app}\\{pf}\\x"), "{pf}");
    // A brace that is not closed is returned together with the rest of the text.
    EXPECT_EQ(UnknownPlaceholder("{app"), "{app");
    EXPECT_EQ(UnknownPlaceholder("\"%1\" and no brace"), "");
    TPlaceholderValues v;
    // The values go by position: 0 is {app}, 1 is {publisher} and 2 is {name}.
    v.Values[0] = "C:\\Apps\\Q";
    v.Values[1] = "Quill {name}";  // a value with a placeholder in it stays as it is
    v.Values[2] = "Quillpad";
    EXPECT_EQ(ExpandPlaceholders("\"{app}\\Q.exe\" \"%1\"", v), "\"C:\\Apps\\Q\\Q.exe\" \"%1\"");
    // One pass only: the {name} in the text becomes Quillpad, while the {name} that came in with
    // the publisher is not expanded again.
    EXPECT_EQ(ExpandPlaceholders("Software\\{publisher}\\{name}", v), "Software\\Quill {name}\\Quillpad");
    // Expanding reports nothing: unknown and unclosed placeholders stay in the text.
    EXPECT_EQ(ExpandPlaceholders("{x}{app", v), "{x}{app");
}

TEST(Actions, AComponentHoldsItsFilesAndTheFoldersItNames) {
    const TComponent docs{"docs", "Docs", "", true, false, {"docs", "samples\\a.txt", "tools\\"}};
    const struct {
        const char* path;
        bool held;
    } cases[] = {
        {"docs", true},           {"docs\\manual.pdf", true}, {"docs\\sub\\x", true}, {"docs2\\x", false},
        {"doc", false},           {"samples\\a.txt", true},   {"samples\\b.txt", false},
        {"tools\\t.exe", true},   {"readme.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ComponentHolds(docs, c.path), c.held) << c.path;
}

}  // namespace
