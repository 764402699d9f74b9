// The setup's own entries that build writes after the file list: the
// issue's example of every action builds, and the engine reads its actions,
// licence and information back as the setup program does; list shows them,
// test checks them and extract never writes them; the uninstaller's list
// carries the actions; and a setup file without any is laid out as before.
#include "archive/format/Actions.h"
#include "archive/format/SolidHeader.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"
#include "run/ActionPlan.h"
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The issue's build file of every action, as it stands there, after the
// three keys that make it a whole build file.
const char* const kExample = R"TOML(title = "Quillpad"
output = "quillpad-setup.exe"
payload = "dist"

[product]
license_file = "LICENSE.txt"   # a page after the welcome page: the text, scrolled, and "I accept"; /S accepts
info_file = "README.txt"            # optional page showing a text before the folder page

[[component]]                        # listed on the options page with check boxes, in this order
id = "docs"
name = "Documentation"
description = "Manuals and examples"
payload = ["docs"]                   # paths of the payload that this component installs
default = true   # checked at start; fixed = true: always installed, shown greyed
[[component]]
id = "assoc"
name = "Associate .qpd files"
default = true

[[registry]]                         # HKCU, HKLM, HKCR; in a per-user install HKLM and HKCR go to HKCU\Software\Classes and HKCU
root = "HKLM"
key = 'Software\{publisher}\{name}'
name = "InstallDir"
type = "string"
value = "{app}"
component = "assoc"                  # optional: written only when the component is chosen
remove = "value"                     # value (default) | key (the key and everything below it, only when setup made it) | keep

[[file_type]]                        # ProgID, icon, verbs, "Open with" and the shell's refresh (SHChangeNotify)
extension = ".qpd"
prog_id = "Quillpad.Document"
description = "Quillpad document"
icon = '{app}\Quillpad.exe,1'
command = '"{app}\Quillpad.exe" "%1"'
component = "assoc"

[[url_protocol]]
scheme = "quill"
command = '"{app}\Quillpad.exe" "%1"'

[[environment]]                      # PATH and other variables; WM_SETTINGCHANGE broadcast
name = "PATH"
value = '{app}\bin'
action = "append"   # append | prepend | set
scope = "user"                       # user | machine

[[shortcut]]                         # besides the group's program, help and uninstall shortcuts
name = "Quillpad (safe mode)"
target = '{app}\Quillpad.exe'
arguments = "--safe"
icon = '{app}\Quillpad.exe,2'
location = "group"   # group | desktop | startup

[[run]]
when = "install"   # install: after the files; remove: before the files go
program = '{app}\bin\register.exe'
arguments = "--quiet"
hidden = true
wait = true
[[run]]
when = "finish"                      # the "run program after installing" option: started as the ordinary user
program = '{app}\Quillpad.exe'
)TOML";

// The actions that example describes.
format::TActions ExampleActions() {
    using namespace format;
    TActions a;
    a.Components = {{"docs", "Documentation", "Manuals and examples", true, false, {"docs"}},
                    {"assoc", "Associate .qpd files", "", true, false, {}}};
    a.Registry = {{TRegistryRoot::rrLocalMachine, "Software\\{publisher}\\{name}", "InstallDir",
                   TRegistryType::rtString, "{app}", "assoc", TRegistryRemove::rmValue}};
    a.FileTypes = {{".qpd", "Quillpad.Document", "Quillpad document", "{app}\\Quillpad.exe,1",
                    "\"{app}\\Quillpad.exe\" \"%1\"", "assoc"}};
    a.UrlProtocols = {{"quill", "", "\"{app}\\Quillpad.exe\" \"%1\"", ""}};
    a.Environment = {{"PATH", "{app}\\bin", TEnvironmentAction::eaAppend, TEnvironmentScope::esUser, ""}};
    a.Shortcuts = {{"Quillpad (safe mode)", "{app}\\Quillpad.exe", "--safe", "{app}\\Quillpad.exe,2",
                    TShortcutLocation::slGroup, ""}};
    a.Runs = {{TRunWhen::rwInstall, "{app}\\bin\\register.exe", "--quiet", true, true, false, ""},
              {TRunWhen::rwFinish, "{app}\\Quillpad.exe", "", false, true, false, ""}};
    return a;
}

// Quillpad's payload, its pages' texts, and a packer "installed" in bin/
// with an uninstaller stand-in beside it.
struct Quillpad : Payload {
    std::string stub = Stub();
    std::string program = Path("bin/ostrel-pack");
    const Bytes unist = {'M', 'Z', 'u', 'n'};
    Quillpad() {
        MakeFiles(Path("dist"),
                  {"Quillpad.exe", "Quillpad.hlp", "docs/manual.pdf", "docs/examples/a.qpd", "bin/register.exe"});
        WriteFileBytes(dir / "LICENSE.txt", TextBytes("\xEF\xBB\xBF"
                                                      "Quillpad licence\n\fSection 2\n"));
        WriteFileBytes(dir / "README.txt", TextBytes("Read me first.\r\n"));
        WriteFileBytes(dir / "quillpad.toml", TextBytes(kExample));
        ForceDirectories(dir / "bin");
        WriteFileBytes(dir / "bin\\ostrel-unist-x86.exe", unist);
    }
    Result Run(std::vector<std::string> args) const {
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, program, nullptr, {}};
        const int status = pack::PackMain(args, io);
        return {status, out.str(), err.str()};
    }
    Result Build(std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"build", "--config", Path("quillpad.toml"), "--stub", stub};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
};

// What the engine reads of a file's archive (a setup file, or the list after
// the uninstaller, from the offset in its trailer) as the setup program and
// the uninstaller read it: the container's flags, the file list and the
// setup's own entries after it.
struct Read {
    uint8_t flags = 0;
    std::vector<std::string> list;
    std::vector<std::pair<std::string, std::string>> entries;
};

Read ReadAsTheEngineDoes(const std::string& file) {
    Read r;
    TFileStream stream(file, fmOpenRead | fmShareDenyNone);
    const format::TLocation where = format::LocateArchive(stream);
    format::TOpenedArchive opened = format::OpenLocated(stream, where, true);
    if (opened.IsSolid) r.flags = opened.Header.Flags;
    opened.Stream->SetPosition(opened.Offset);
    RecordingHost host;
    TBackupFile backup;
    backup.Host = &host;
    TStringList list;
    std::string title;
    backup.ReadContentsFromStream(opened.Stream, &list, title);
    EXPECT_EQ(backup.ErrorCode(), 0);
    r.list = list.Items();
    EXPECT_TRUE(backup.ReadSetupEntries(*opened.Stream, r.entries)) << backup.Failure().Text;
    EXPECT_TRUE(host.Errors.empty());
    return r;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.first);
    return names;
}

// The files below a folder, by their paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Utf8ToPath(folder)))
        if (e.is_regular_file()) files.push_back(PathToUtf8(e.path().lexically_relative(Utf8ToPath(folder))));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(SetupEntries, TheIssuesExampleBuildsAndItsActionsComeBack) {
    Quillpad q;
    const Result r = q.Build();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Read setup = ReadAsTheEngineDoes(q.Path("quillpad-setup.exe"));
    EXPECT_NE(setup.flags & format::kSolidSetupEntries, 0);
    ASSERT_EQ(Names(setup.entries),
              (std::vector<std::string>{format::kActionsEntry, format::kLicenseEntry, format::kInfoEntry}));
    format::TActions actions;
    std::string why;
    ASSERT_TRUE(format::ParseActions(setup.entries[0].second, actions, why)) << why;
    EXPECT_EQ(actions, ExampleActions());
    // The texts as they are, without the licence's byte-order mark.
    EXPECT_EQ(setup.entries[1].second, "Quillpad licence\n\fSection 2\n");
    EXPECT_EQ(setup.entries[2].second, "Read me first.\r\n");

    const Result listed = q.Run({"list", "--json", q.Path("quillpad-setup.exe")});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string json =
        R"J("actions": {"app_paths": false, "run_at_login": false, )J"
        R"J("component": [{"id": "docs", "name": "Documentation", "description": "Manuals and examples", )J"
        R"J("default": true, "fixed": false, "payload": ["docs"]}, {"id": "assoc", "name": "Associate .qpd files", )J"
        R"J("description": "", "default": true, "fixed": false, "payload": []}], )J"
        R"J("registry": [{"root": "HKLM", "key": "Software\\{publisher}\\{name}", "name": "InstallDir", )J"
        R"J("type": "string", "value": "{app}", "component": "assoc", "remove": "value"}], )J"
        R"J("file_type": [{"extension": ".qpd", "prog_id": "Quillpad.Document", "description": "Quillpad document", )J"
        R"J("icon": "{app}\\Quillpad.exe,1", "command": "\"{app}\\Quillpad.exe\" \"%1\"", "component": "assoc"}], )J"
        R"J("url_protocol": [{"scheme": "quill", "description": "", "command": "\"{app}\\Quillpad.exe\" \"%1\"", )J"
        R"J("component": ""}], )J"
        R"J("environment": [{"name": "PATH", "value": "{app}\\bin", "action": "append", "scope": "user", )J"
        R"J("component": ""}], )J"
        R"J("shortcut": [{"name": "Quillpad (safe mode)", "target": "{app}\\Quillpad.exe", "arguments": "--safe", )J"
        R"J("icon": "{app}\\Quillpad.exe,2", "location": "group", "component": ""}], )J"
        R"J("run": [{"when": "install", "program": "{app}\\bin\\register.exe", "arguments": "--quiet", )J"
        R"J("hidden": true, "wait": true, "allow_outside": false, "component": ""}, {"when": "finish", )J"
        R"J("program": "{app}\\Quillpad.exe", "arguments": "", "hidden": false, "wait": true, )J"
        R"J("allow_outside": false, "component": ""}]}, "license": {"size": 28}, "info": {"size": 16}})J";
    EXPECT_NE(listed.out.find(json), std::string::npos) << listed.out;
}

// Every value of a multi string comes back as the list it was, whether the
// build file gave a list or one text with "|" between them; numbers as the
// setup program reads them; [product]'s own keys.
TEST(SetupEntries, ValuesAreStoredAsTheSetupProgramReadsThem) {
    Quillpad q;
    WriteFileBytes(q.dir / "values.toml", TextBytes(R"(title = "Quillpad"
output = "v.exe"
payload = "dist"
no_uninstaller = true
[product]
app_paths = true
run_at_login = true
[[registry]]
root = "HKCU"
key = "Software\\Q"
name = "List"
type = "multi"
value = ["{app}", "b c"]
[[registry]]
root = "HKCR"
key = "Q.Other"
type = "multi"
value = "x|{app}\\y"
[[registry]]
root = "HKCU"
key = "Software\\Q"
name = "Flags"
type = "dword"
value = "0XfF"
[[registry]]
root = "HKCU"
key = "Software\\Q"
name = "Big"
type = "qword"
value = 18446744073709551
)"));
    const Result r = q.Run({"build", "--config", q.Path("values.toml"), "--stub", q.stub});
    ASSERT_EQ(r.status, 0) << r.err;
    const Read setup = ReadAsTheEngineDoes(q.Path("v.exe"));
    ASSERT_EQ(Names(setup.entries), std::vector<std::string>{format::kActionsEntry});
    format::TActions a;
    std::string why;
    ASSERT_TRUE(format::ParseActions(setup.entries[0].second, a, why)) << why;
    EXPECT_TRUE(a.AppPaths);
    EXPECT_TRUE(a.RunAtLogin);
    ASSERT_EQ(a.Registry.size(), 4u);
    EXPECT_EQ(a.Registry[0].Value, "{app}|b c");
    EXPECT_EQ(a.Registry[1].Value, "x|{app}\\y");
    EXPECT_EQ(a.Registry[1].Root, format::TRegistryRoot::rrClasses);
    EXPECT_EQ(a.Registry[2].Value, "0xfF");
    EXPECT_EQ(a.Registry[3].Value, "18446744073709551");
    const Result listed = q.Run({"list", "--json", q.Path("v.exe")});
    EXPECT_NE(listed.out.find(R"("value": ["{app}", "b c"])"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(R"("value": ["x", "{app}\\y"])"), std::string::npos) << listed.out;
}

// A component's paths are the payload's, matched ignoring case and with "/"
// for "\", and stored as the payload spells them: the setup program, which
// matches them exactly, then installs a component's files only with it.
TEST(SetupEntries, ComponentPathsAreSpeltAsThePayloadSpellsThem) {
    Quillpad q;
    WriteFileBytes(q.dir / "parts.toml", TextBytes(R"(title = "Quillpad"
output = "p.exe"
payload = "dist"
no_uninstaller = true
[[component]]
id = "extras"
name = "Examples and the tool"
payload = ["DOCS/Examples/", "Bin/register.EXE"]
)"));
    const Result r = q.Run({"build", "--config", q.Path("parts.toml"), "--stub", q.stub});
    ASSERT_EQ(r.status, 0) << r.err;
    format::TActions a;
    std::string why;
    ASSERT_TRUE(format::ParseActions(ReadAsTheEngineDoes(q.Path("p.exe")).entries.at(0).second, a, why)) << why;
    ASSERT_EQ(a.Components.size(), 1u);
    EXPECT_EQ(a.Components[0].Payload, (std::vector<std::string>{"docs\\examples", "bin\\register.exe"}));
    const std::vector<bool> without = {false}, with = {true};
    EXPECT_FALSE(FileChosen(a, without, "docs\\examples\\a.qpd"));
    EXPECT_FALSE(FileChosen(a, without, "bin\\register.exe"));
    EXPECT_TRUE(FileChosen(a, without, "docs\\manual.pdf"));
    EXPECT_TRUE(FileChosen(a, with, "bin\\register.exe"));
}

// list and test count the files, not the setup's entries, and agree; list
// shows the actions in a section per kind; extract restores the files and
// nothing else.
TEST(SetupEntries, ListTestAndExtractCountTheFilesOnly) {
    Quillpad q;
    ASSERT_EQ(q.Build().status, 0);
    const std::string setup = q.Path("quillpad-setup.exe");
    const Result listed = q.Run({"list", setup});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.find("SETUP:"), std::string::npos) << listed.out;
    const size_t total = listed.out.find(" 6 files, ");
    ASSERT_NE(total, std::string::npos) << listed.out;
    const std::string totalBytes = listed.out.substr(total + 10, listed.out.find(' ', total + 10) - total - 10);
    for (const char* section :
         {"\nComponents:\n  docs: Documentation - Manuals and examples (chosen at start; payload docs)\n",
          "\nRegistry values:\n  HKLM\\Software\\{publisher}\\{name}: InstallDir = {app} (string; remove value; "
          "component assoc)\n",
          "\nFile types:\n  .qpd: Quillpad.Document, command \"{app}\\Quillpad.exe\" \"%1\"",
          "\nURL protocols:\n  quill: command", "\nEnvironment:\n  PATH: append {app}\\bin (user)\n",
          "\nShortcuts:\n  Quillpad (safe mode): {app}\\Quillpad.exe --safe (group; icon {app}\\Quillpad.exe,2)\n",
          "\nPrograms run:\n  install: {app}\\bin\\register.exe --quiet (hidden; waited for)\n"
          "  finish: {app}\\Quillpad.exe\n",
          "\nLicence page: 28 bytes\nInformation page: 16 bytes\n"})
        EXPECT_NE(listed.out.find(section), std::string::npos) << section << "\n" << listed.out;

    const Result json = q.Run({"list", "--json", setup});
    EXPECT_NE(json.out.find("\"file_count\": 6,"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"name\": \"SETUP:"), std::string::npos) << json.out;

    const Result tested = q.Run({"test", setup});
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(tested.out, setup + ": OK, 6 files, " + totalBytes + " bytes\n");

    // The payload's five files and the uninstaller, with their folders or
    // each in the folder itself: two of one name would have been refused.
    for (const bool fullPath : {true, false}) {
        std::vector<std::string> args = {"extract", setup, "-d", q.Path("x")};
        if (fullPath) args.push_back("--full-path");
        const Result extracted = q.Run(args);
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(extracted.out, setup + ": 6 files restored into " + q.Path("x") + ", 0 skipped\n");
        std::vector<std::string> expected = {"Quillpad.exe", "Quillpad.hlp", "unist.exe"};
        for (const fs::path& p : {fs::path("bin") / "register.exe", fs::path("docs") / "examples" / "a.qpd",
                                  fs::path("docs") / "manual.pdf"})
            expected.push_back(PathToUtf8(fullPath ? p : p.filename()));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow(q.Path("x")), expected);
        fs::remove_all(Utf8ToPath(q.Path("x")));
    }
}

// The uninstaller's own list carries the product's actions right after
// the file list, as the setup's; its list names the payload's files only.
// Without actions it carries none, nor do the licence and information.
TEST(SetupEntries, TheUninstallersListCarriesTheActions) {
    for (const bool withActions : {true, false}) {
        Quillpad q;
        const Result r = withActions ? q.Build()
                                     : q.Run({"build", "-t", "Quillpad", "-o", q.Path("quillpad-setup.exe"), "--stub",
                                              q.stub, "--license-file", q.Path("LICENSE.txt"), q.Path("dist")});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(q.Run({"extract", q.Path("quillpad-setup.exe"), "-d", q.Path("x"), "-q"}).status, 0);
        const Read carried = ReadAsTheEngineDoes(q.Path("x/unist.exe"));
        const Read setup = ReadAsTheEngineDoes(q.Path("quillpad-setup.exe"));
        EXPECT_EQ(carried.list.size(), 5u);
        for (const std::string& line : carried.list) EXPECT_FALSE(format::IsSetupEntry(line)) << line;
        if (!withActions) {
            EXPECT_EQ(Names(carried.entries), std::vector<std::string>{});
            EXPECT_EQ(Names(setup.entries), std::vector<std::string>{format::kLicenseEntry});
            continue;
        }
        ASSERT_EQ(Names(carried.entries), std::vector<std::string>{format::kActionsEntry});
        EXPECT_EQ(carried.entries[0].second, setup.entries.at(0).second);
    }
}

// Without actions and pages, a setup file is laid out as it always was: a
// build file that switches every new key off gives the bytes the options
// give, and inside the solid payload stand the title, the totals, the file
// list and the files, in stored blocks, and nothing else; the header says
// no more than before.
TEST(SetupEntries, WithoutThemTheSetupFileIsAsBefore) {
    Quillpad q;
    MakeFiles(q.Path("small"), {"Small.exe", "docs/a.txt"});
    WriteFileBytes(q.dir / "off.toml", TextBytes(R"(title = "Small"
output = "off.exe"
payload = "small"
no_uninstaller = true
component = []
registry = []
[product]
app_paths = false
run_at_login = false
)"));
    Result r = q.Run({"build", "--config", q.Path("off.toml"), "--stub", q.stub, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = q.Run({"build", "-t", "Small", "-o", q.Path("plain.exe"), "--stub", q.stub, "--no-uninstaller", "-q",
               q.Path("small")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes plain = ReadFileBytes(q.Path("plain.exe"));
    EXPECT_EQ(ReadFileBytes(q.Path("off.exe")), plain);

    // The solid payload, decoded.
    TFileStream stream(q.Path("plain.exe"), fmOpenRead | fmShareDenyNone);
    format::TOpenedArchive opened = format::OpenLocated(stream, format::LocateArchive(stream), true);
    ASSERT_TRUE(opened.IsSolid);
    EXPECT_EQ(opened.Header.Flags, format::kSolidUtf8Names | format::kSolidKeptFolders);
    opened.Stream->SetPosition(opened.Offset);
    Bytes inner(static_cast<size_t>(opened.Stream->Size()));
    opened.Stream->ReadBuffer(inner.data(), static_cast<int32_t>(inner.size()));

    const int32_t date = Payload::kEpochDos;
    const std::string list =
        "c:\\Small.exe\t" + std::to_string(date) + "=9\r\n" + "c:\\docs\\a.txt\t" + std::to_string(date) + "=10\r\n";
    ArchiveBuilder expected;
    expected.Header("Small", static_cast<int32_t>(list.size() + 9 + 10), 2);
    expected.Text("FILE:LIST").Int(date).Magic().Stored(TextBytes(list)).EndBlocks();
    expected.Text("c:\\Small.exe").Int(date).Magic().Stored(TextBytes("Small.exe")).EndBlocks();
    expected.Text("c:\\docs\\a.txt").Int(date).Magic().Stored(TextBytes("docs/a.txt")).EndBlocks();
    expected.End();
    EXPECT_EQ(inner, expected.Data());
}

// test and list refuse a setup file whose own entries the setup program
// would refuse or pass over: actions it cannot read, a text that is not
// UTF-8, entries the header does not announce, entries that do not follow
// the file list.
TEST(SetupEntries, DamagedEntriesFailTestAndList) {
    const std::string actions = format::ActionsText(ExampleActions());
    const struct {
        bool flagged;
        std::vector<std::pair<std::string, std::string>> entries;  // "c:\..." names are files
        const char* message;
        bool listFails;
    } cases[] = {
        {true, {{format::kActionsEntry, "ostrel actions 2\n"}, {"c:\\a.txt", "a"}}, "of a later version", true},
        {true, {{format::kActionsEntry, "ostrel actions 1\n[gadget]\n"}, {"c:\\a.txt", "a"}}, "[gadget]", true},
        {true,
         {{format::kLicenseEntry,
           "Gr\xFC\xDF"
           "e"},
          {"c:\\a.txt", "a"}},
         "licence text is not UTF-8",
         true},
        {false, {{format::kActionsEntry, actions}, {"c:\\a.txt", "a"}}, "its header does not say so", false},
        {true, {{"c:\\a.txt", "a"}, {format::kActionsEntry, actions}}, "not all right after the file list", false},
    };
    TempDir dir;
    const Bytes stub = {'M', 'Z', 0x90, 0};
    for (const auto& c : cases) {
        TArchiveWriter writer;
        writer.Title = "Broken";
        writer.Solid = true;
        writer.SolidFlags = format::kSolidUtf8Names | (c.flagged ? format::kSolidSetupEntries : 0);
        for (const auto& [name, data] : c.entries) {
            TArchiveItem item;
            item.Name = name;
            item.Size = static_cast<int64_t>(data.size());
            item.Data = std::make_shared<const std::string>(data);
            writer.Items.push_back(item);
        }
        const std::string file = dir / "broken.exe";
        writer.WriteSetupFile(Utf8ToPath(NativePath(file)), std::vector<uint8_t>(stub.begin(), stub.end()));
        const Result tested = Pack({"test", NativePath(file)});
        EXPECT_EQ(tested.status, 1) << c.message << "\n" << tested.out;
        EXPECT_NE(tested.err.find(c.message), std::string::npos) << tested.err;
        const Result listed = Pack({"list", NativePath(file)});
        EXPECT_EQ(listed.status, c.listFails ? 1 : 0) << c.message << "\n" << listed.err;
        if (c.listFails) {
            EXPECT_NE(listed.err.find(c.message), std::string::npos) << listed.err;
        }
    }
}
