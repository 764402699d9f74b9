// A described product's actions as the writes an install makes: the
// components chosen (the defaults, and /COMPONENTS=), the files they hold,
// the registry values that file types, protocols, App Paths and the Run
// value are, the classes root taken as the machine's, and every value
// expanded.
#include <gtest/gtest.h>

#include "run/ActionPlan.h"

using namespace ostrel;
using namespace ostrel::format;

namespace {

// Plans one sample product and compares the planned writes with the expected ones. Quillpad()
// describes the actions, Product() the product and Values() what the placeholders stand for; a
// test changes its own copy before it calls PlanActions. A choice of components travels as a
// vector of flags in the order of Components, here docs, assoc, core, so {true, false, true}
// leaves out assoc. An action with an empty component belongs to none and stays in the plan when
// components are dropped.
TActions Quillpad() {
    TActions a;
    // The two flags are the default choice and always installed: core is off by the first and
    // still chosen by the second. The last list names the payload a component holds.
    a.Components = {{"docs", "Documentation", "", true, false, {"docs"}},
                    {"assoc", "Associate .qpd files", "", false, false, {}},
                    {"core", "Program", "", false, true, {"Quillpad.exe"}}};
    // InstallDir belongs to no component, FriendlyAppName to assoc. Tests reach into the plan by
    // index, so these two must stay as they are: Registry[0] is InstallDir and Registry[2] the
    // first write of the file type.
    a.Registry = {{TRegistryRoot::rrLocalMachine, "Software\\{publisher}\\{name}", "InstallDir",
                   TRegistryType::rtString, "{app}", "", TRegistryRemove::rmKey},
                  {TRegistryRoot::rrClasses, "Applications\\Quillpad.exe", "FriendlyAppName", TRegistryType::rtString,
                   "{name} {version}", "assoc", TRegistryRemove::rmValue}};
    a.FileTypes = {{".qpd", "Quillpad.Document", "Quillpad document", "{app}\\Quillpad.exe,1",
                    "\"{app}\\Quillpad.exe\" \"%1\"", "assoc"}};
    // With an empty description the planned text becomes "URL:quill".
    a.UrlProtocols = {{"quill", "", "\"{app}\\Quillpad.exe\" \"%1\"", ""}};
    a.Environment = {{"PATH", "{app}\\bin", TEnvironmentAction::eaAppend, TEnvironmentScope::esUser, "docs"}};
    a.Shortcuts = {{"Quillpad (safe mode)", "{app}\\Quillpad.exe", "--safe", "{app}\\Quillpad.exe,2",
                    TShortcutLocation::slDesktop, ""}};
    // The finish run has to stay last, since a later test drops it with pop_back.
    a.Runs = {{TRunWhen::rwInstall, "{app}\\bin\\register.exe", "--quiet", true, true, false, ""},
              {TRunWhen::rwRemove, "{app}\\bin\\register.exe", "--remove", true, true, false, "assoc"},
              {TRunWhen::rwFinish, "{app}\\Quillpad.exe", "--welcome", false, false, false, ""}};
    a.AppPaths = a.RunAtLogin = true;
    return a;
}

TProduct Product() {
    TProduct p = DefaultProduct("Quillpad");
    p.Name = "Quillpad";
    p.Publisher = "Quill Works";
    p.Version = "2.0";
    p.Program = "Quillpad.exe";
    return p;
}

TPlaceholderValues Values() {
    // The folder is given with a closing backslash, yet {app} expands without one, so that
    // "{app}\bin" becomes C:\Apps\Quillpad\bin with no doubled backslash.
    return PlaceholderValues(Product(), "C:\\Apps\\Quillpad\\", {"C:\\Program Files", "C:\\Local", "C:\\S", "C:\\D"});
}

TEST(ActionPlan, ComponentsAreChosenByDefaultOrByTheCommandLine) {
    const TActions a = Quillpad();
    EXPECT_EQ(DefaultComponents(a), (std::vector<bool>{true, false, true}));
    // A list with taken false must be refused, and its chosen is not compared. Plain names make a
    // new choice, signed ones alter the defaults, and a later mention wins: " DOCS , -docs" ends
    // with docs off, spaces and letter case ignored.
    const struct {
        const char* list;
        std::vector<bool> chosen;
        bool taken;
    } cases[] = {
        {"docs,assoc", {true, true, true}, true},  // exactly these, and the fixed one
        {"assoc", {false, true, true}, true},
        {"-docs", {false, false, true}, true},     // from the defaults
        {"+assoc", {true, true, true}, true},
        {" DOCS , -docs", {false, false, true}, true},
        {"", {true, false, true}, true},
        {"nosuch", {}, false},
        {"-core", {}, false},                      // always installed
        {"+docs,-nosuch", {}, false},
    };
    for (const auto& c : cases) {
        // Fresh defaults for each case, because signed names such as "-docs" work on what is
        // passed in.
        std::vector<bool> chosen = DefaultComponents(a);
        const std::string why = ChooseComponents(a, c.list, chosen);
        EXPECT_EQ(why.empty(), c.taken) << c.list << ": " << why;
        if (c.taken) {
            EXPECT_EQ(chosen, c.chosen) << c.list;
        }
    }
    const std::vector<bool> docsOnly{true, false, true};
    // readme.txt is held by no component, so dropping one does not drop it; Quillpad.exe comes
    // with core.
    for (const auto& [path, installed] : std::vector<std::pair<std::string, bool>>{
             {"docs\\manual.pdf", true}, {"readme.txt", true}, {"Quillpad.exe", true}})
        EXPECT_EQ(FileChosen(a, docsOnly, path), installed) << path;
    EXPECT_FALSE(FileChosen(a, {false, true, true}, "docs\\manual.pdf"));
}

TEST(ActionPlan, FileTypesProtocolsAndAppPathsAreTheValuesTheyWrite) {
    const TActionPlan plan = PlanActions(Quillpad(), {true, true, true}, Values(), Product());
    using R = TRegistryRemove;
    const std::string app = "C:\\Apps\\Quillpad", exe = "\"C:\\Apps\\Quillpad\\Quillpad.exe\" \"%1\"";
    // Order counts, as whole vectors are compared: the described registry entries, then the file
    // type, the protocol, App Paths and the Run value, 2 + 5 + 3 + 2 + 1 = 13 writes. An empty
    // value name is the key's default value.
    const std::vector<TRegistryWrite> expected = {
        {true, "Software\\Quill Works\\Quillpad", "InstallDir", TRegistryType::rtString, app, R::rmKey, true},
        {true, "Software\\Classes\\Applications\\Quillpad.exe", "FriendlyAppName", TRegistryType::rtString,
         "Quillpad 2.0", R::rmValue, false},
        {true, "Software\\Classes\\.qpd", "", TRegistryType::rtString, "Quillpad.Document", R::rmValue, false},
        {true, "Software\\Classes\\.qpd\\OpenWithProgids", "Quillpad.Document", TRegistryType::rtString, "",
         R::rmValue, false},
        {true, "Software\\Classes\\Quillpad.Document", "", TRegistryType::rtString, "Quillpad document", R::rmValue,
         true},
        {true, "Software\\Classes\\Quillpad.Document\\DefaultIcon", "", TRegistryType::rtString,
         app + "\\Quillpad.exe,1", R::rmValue, false},
        {true, "Software\\Classes\\Quillpad.Document\\shell\\open\\command", "", TRegistryType::rtString, exe,
         R::rmValue, false},
        {true, "Software\\Classes\\quill", "", TRegistryType::rtString, "URL:quill", R::rmValue, true},
        {true, "Software\\Classes\\quill", "URL Protocol", TRegistryType::rtString, "", R::rmValue, false},
        {true, "Software\\Classes\\quill\\shell\\open\\command", "", TRegistryType::rtString, exe, R::rmValue, false},
        {true, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillpad.exe", "", TRegistryType::rtString,
         app + "\\Quillpad.exe", R::rmValue, true},
        {true, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillpad.exe", "Path",
         TRegistryType::rtString, app, R::rmValue, false},
        {true, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Quillpad", TRegistryType::rtString,
         "\"" + app + "\\Quillpad.exe\"", R::rmValue, false},
    };
    EXPECT_EQ(plan.Registry, expected);
    EXPECT_TRUE(plan.Associations);
    EXPECT_EQ(plan.Environment, (std::vector<TEnvironmentWrite>{{TEnvironmentScope::esUser, "PATH", app + "\\bin",
                                                                 TEnvironmentAction::eaAppend}}));
    // The icon "{app}\Quillpad.exe,2" is split at its comma into a path and the index 2. The
    // working folder, which the description does not give, is the target's folder with its closing
    // backslash.
    EXPECT_EQ(plan.Shortcuts, (std::vector<TShortcutWrite>{{TShortcutLocation::slDesktop, "Quillpad (safe mode)",
                                                            app + "\\Quillpad.exe", "--safe", app + "\\",
                                                            app + "\\Quillpad.exe", 2}}));
    EXPECT_EQ(plan.AtInstall, (std::vector<TProgramRun>{{app + "\\bin\\register.exe", "--quiet", true, true}}));
    EXPECT_EQ(plan.AtRemoval, (std::vector<TProgramRun>{{app + "\\bin\\register.exe", "--remove", true, true}}));
    EXPECT_EQ(plan.Finish, (TProgramRun{app + "\\Quillpad.exe", "--welcome", false, false}));
}

TEST(ActionPlan, WhatAComponentDecidesGoesWithIt) {
    TActions a = Quillpad();
    // These belong to no component and would add three more writes to the four counted below.
    a.AppPaths = a.RunAtLogin = false;
    a.Runs.pop_back();
    const TActionPlan plan = PlanActions(a, {false, false, true}, Values(), Product());
    // InstallDir and the protocol, of no component; nothing of assoc's.
    ASSERT_EQ(plan.Registry.size(), 4u);
    EXPECT_EQ(plan.Registry[0].Name, "InstallDir");
    // A result of 0 from rfind at position 0 means that the key starts with this text.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(plan.Registry[i].Key.rfind("Software\\Classes\\quill", 0), 0u);
    EXPECT_TRUE(plan.Associations);  // the protocol still tells the shell
    EXPECT_TRUE(plan.Environment.empty());
    // The removal run is tied to assoc; the install run has no component and stays.
    EXPECT_TRUE(plan.AtRemoval.empty());
    EXPECT_EQ(plan.AtInstall.size(), 1u);
    // Without a "finish" run, the option starts the product's program.
    EXPECT_EQ(plan.Finish, (TProgramRun{"C:\\Apps\\Quillpad\\Quillpad.exe", "", false, false}));
}

}  // namespace

namespace {

// For one user, what would be the machine's is the user's: HKLM and the
// classes root are HKCU's, the machine's environment the user's.
TEST(ActionPlan, APerUserInstallWritesTheUsersPlacesOnly) {
    TProduct product = Product();
    product.PerUser = true;
    TActions a = Quillpad();
    // Set to the machine here, so that the user scope found below comes from PerUser and not from
    // the description.
    a.Environment[0].Scope = TEnvironmentScope::esMachine;
    const TActionPlan plan = PlanActions(a, {true, true, true}, Values(), product);
    // An empty plan would let the loop below pass without checking anything.
    ASSERT_FALSE(plan.Registry.empty());
    for (const TRegistryWrite& w : plan.Registry) EXPECT_FALSE(w.Machine) << w.Key;
    EXPECT_EQ(plan.Registry[2].Key, "Software\\Classes\\.qpd");
    EXPECT_EQ(plan.Environment[0].Scope, TEnvironmentScope::esUser);
}

}  // namespace
