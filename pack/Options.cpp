/*
 * Defines the command line options as constants and reads a command's arguments with them. Each
 * option pairs its names and help text with a function that checks the given value and stores it
 * in a TOptions. A command passes the list of options it takes, and ParseOptions looks each
 * argument up in that list, works out its value and calls the option's function. It begins from a
 * TOptions that may already hold a build file's settings, so an option given on the command line
 * replaces what was there. Bad input ends in EUsage, and since the work is done on a copy, the
 * caller's starting options stay as they were.
 */
#include "pack/Options.h"

#include "archive/write/Writer.h"
#include "pack/SignCommand.h"
#include "pack/Text.h"
#include "pack/Unicode.h"

namespace ostrel::pack {

namespace {

// Reads a decimal number and takes it only when the whole text was used and the value lies from
// low to high, both included. For -j (1 to 256), "8" gives 8, while "8x" stops after one of two
// characters and is refused, as are "0" and "257".
int64_t ParseInteger(const std::string& text, const std::string& what, int64_t low, int64_t high) {
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used, 10);
    } catch (...) {
        // std::stoll throws both for text without a number and for one too large for a long long.
        // With used at 0, any text that is not empty fails the length test below, so both cases
        // end in the same message.
        used = 0;
    }
    // An empty text needs its own test: used and text.size() would both be 0 and the length
    // comparison alone would let it pass.
    if (text.empty() || used != text.size() || v < low || v > high)
        throw EUsage(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ": " + text);
    return v;
}

// A size in bytes, with k, M or G for powers of 1024 ("64k", "1440k", "2M").
int64_t ParseSize(const std::string& text, const std::string& what, int64_t low, int64_t high) {
    // The unit letter is cut from this copy, so that the error message can still show the text as
    // it was given.
    std::string digits = text;
    int64_t unit = 1;
    if (!digits.empty()) {
        switch (digits.back()) {
            case 'k':
            case 'K':
                unit = 1024;
                break;
            case 'm':
            case 'M':
                unit = 1024 * 1024;
                break;
            case 'g':
            case 'G':
                unit = 1024 * 1024 * 1024;
                break;
            default:
                break;
        }
        // Only a recognised letter is cut. "64k" becomes "64" with unit 1024 and gives 65536; "64"
        // keeps both digits; "64kk" loses one k and is then refused, because the number ends
        // before the remaining one.
        if (unit != 1) digits.pop_back();
    }
    size_t used = 0;
    // Stays -1, which the range test refuses, when no number is read: for an empty text, for a
    // lone "k" whose digits are gone, and for a text that does not begin with a digit.
    long long v = -1;
    try {
        // The first character must be a digit because std::stoll would also accept leading spaces
        // and a sign.
        if (!digits.empty() && digits[0] >= '0' && digits[0] <= '9') v = std::stoll(digits, &used, 10);
    } catch (...) {
        v = -1;
    }
    // Dividing high by the unit comes before the multiplication, so v * unit is only worked out
    // once it is known not to pass high and cannot overflow. With a high of 3000000, "2M" passes,
    // as 3000000 / 1048576 is 2, and "3M" is refused. A fraction such as "1.5M" fails on its
    // length, since reading stops at the dot.
    if (v < 0 || used != digits.size() || v > high / unit || v * unit < low)
        throw EUsage(what + " must be a size from " + std::to_string(low) + " to " + std::to_string(high) +
                     " bytes (k, M, G: powers of 1024): " + text);
    return v * unit;
}

// Names must match exactly, with their dashes and in the same case; a shortened name is not found.
// Only the command's own list is searched, which is why several options here can share a name such
// as --output or --license.
const TOption* FindLong(const std::vector<const TOption*>& taken, const std::string& name) {
    for (const TOption* o : taken)
        if (name == o->Long) return o;
    return nullptr;
}

// An option without a short form has 0 as its letter and is passed over, so it can never match.
const TOption* FindShort(const std::vector<const TOption*>& taken, char letter) {
    for (const TOption* o : taken)
        if (o->Short && o->Short == letter) return o;
    return nullptr;
}

}  // namespace

const TOption kTitleOption{'t', "--title", "TITLE", "the title: the name the setup shows and installs under",
                           [](TOptions& o, const std::string& v) { o.Title = v; }};
// This option and the two after it share -o, --output and the Output field, and differ only in the
// help they show. A command should list just one of them, because the lookup returns the first
// match.
const TOption kSetupOutputOption{'o', "--output", "OUT.exe", "the setup file to write",
                                 [](TOptions& o, const std::string& v) { o.Output = v; }};
const TOption kArchiveOutputOption{'o', "--output", "OUT.arc", "the archive (its first volume) to write",
                                   [](TOptions& o, const std::string& v) { o.Output = v; }};
const TOption kManifestOutputOption{'o', "--output", "DIR",
                                    "the folder to write the manifests into (made when missing; the current one by "
                                    "default)",
                                    [](TOptions& o, const std::string& v) { o.Output = v; }};
const TOption kArchOption{
    0, "--arch", "auto|x86|x64",
    "the setup stub's architecture: auto (the default) follows the program setup starts, x64 for a 64-bit "
    "one and x86 (which runs on every Windows) otherwise",
    [](TOptions& o, const std::string& v) {
        // Checked here so that code reading Arch after this option meets one of these three
        // spellings only; the comparison minds case, so "X64" is refused.
        if (v != "auto" && v != "x86" && v != "x64") throw EUsage("unknown --arch " + v + " (auto, x86 or x64)");
        o.Arch = v;
    }};
const TOption kStubOption{0, "--stub", "FILE", "the setup stub to use in place of the one found beside ostrel-pack",
                          [](TOptions& o, const std::string& v) { o.Stub = v; }};
const TOption kJobsOption{
    'j', "--jobs", "N", "compress on N threads (all cores by default; same output for any N)",
    [](TOptions& o, const std::string& v) { o.Jobs = static_cast<int>(ParseInteger(v, "-j", 1, 256)); }};
// The one option here that also records that it was given, which lets a reader of the options tell
// a chosen code page from the default.
const TOption kCodePageOption{0, "--codepage", "CP",
                              "the code page of names and title in the older format (1252 by default: 1250, "
                              "cp1251, windows-1253...); a solid payload's are UTF-8",
                              [](TOptions& o, const std::string& v) {
                                  try {
                                      o.CodePage = TCodePage(v);
                                      // Set only after the code page was accepted, as the
                                      // constructor leaves by an exception for one it does not
                                      // know; that exception is turned into a usage error.
                                      o.CodePageGiven = true;
                                  } catch (const Exception& e) {
                                      throw EUsage(e.Message());
                                  }
                              }};
const TOption kNoUninstallerOption{0, "--no-uninstaller", nullptr, "leave the uninstaller out of the setup file",
                                   [](TOptions& o, const std::string&) { o.NoUninstaller = true; }};
const TOption kAllowExistingFilesOption{
    0, "--allow-existing-files", nullptr,
    "let setup /S install into a folder that holds files it did not install (refused otherwise)",
    [](TOptions& o, const std::string&) { o.AllowExistingFiles = true; }};
const TOption kCloseApplicationsOption{
    0, "--close-applications", nullptr,
    "let setup /S close the programs that use the product's files, and end those that stay (it stops with "
    "status 3 otherwise)",
    [](TOptions& o, const std::string&) { o.CloseApplications = true; }};
const TOption kAllowDowngradeOption{
    0, "--allow-downgrade", nullptr,
    "let setup install over a newer version of the product (refused with status 1638 otherwise)",
    [](TOptions& o, const std::string&) { o.AllowDowngrade = true; }};
const TOption kIconOption{0, "--icon", "FILE.ico", "the setup file's icon, as Windows shows it (a .ico file)",
                          [](TOptions& o, const std::string& v) { o.Icon = v; }};
const TOption kQuietOption{'q', "--quiet", nullptr,
                           "print nothing on standard output when all goes well, and no progress bar",
                           [](TOptions& o, const std::string&) { o.Quiet = true; }};
const TOption kVolumeSizeOption{0, "--volume-size", "SIZE",
                                "split into volumes of SIZE bytes at most (k, M, G: powers of 1024; at least 64k)",
                                [](TOptions& o, const std::string& v) {
                                    // The limits are the archive writer's own constants, so a size
                                    // the writer does not take is refused while the arguments are
                                    // read, before any file is written.
                                    o.VolumeSize = static_cast<int32_t>(ParseSize(
                                        v, "--volume-size", TArchiveWriter::kMinVolumeSize, TArchiveWriter::kMaxSize));
                                }};
const TOption kJsonOption{0, "--json", nullptr, "print the title and the files as JSON",
                          [](TOptions& o, const std::string&) { o.Json = true; }};
const TOption kDirOption{'d', "--dir", "DIR", "the folder to restore into (made when missing)",
                         [](TOptions& o, const std::string& v) { o.Dir = v; }};
const TOption kModeOption{0, "--mode", "MODE",
                          "which files to write: all (default), no-overwrite, newer, existing, existing-newer",
                          [](TOptions& o, const std::string& v) {
                              static const struct {
                                  const char* Name;
                                  TRestoreMode Mode;
                              } kModes[] = {{"all", rmAll},
                                            {"no-overwrite", rmNoOverwrite},
                                            {"newer", rmNewer},
                                            {"existing", rmExisting},
                                            {"existing-newer", rmExistingNewer}};
                              // A match stores the mode and leaves the function at once; reaching
                              // the throw below means that no name matched. A new mode needs a row
                              // in the table and a mention in the help text above.
                              for (const auto& m : kModes)
                                  if (v == m.Name) {
                                      o.Mode = m.Mode;
                                      return;
                                  }
                              throw EUsage("unknown --mode " + v);
                          }};
const TOption kFullPathOption{0, "--full-path", nullptr,
                              "keep the stored folders (else every file lands in DIR itself)",
                              [](TOptions& o, const std::string&) { o.FullPath = true; }};
const TOption kCompressionOption{
    0, "--compression", "lzma2|zlib",
    "lzma2 (default): one solid LZMA2 stream, the smallest setup file; zlib: 16 KB zlib blocks, as older setup files",
    [](TOptions& o, const std::string& v) {
        if (v != "lzma2" && v != "zlib") throw EUsage("unknown --compression " + v + " (lzma2 or zlib)");
        // Writes the same field as --solid does: lzma2 sets it to true and zlib to false. Unlike
        // --solid, this option can also turn off a value that was set before.
        o.Solid = v == "lzma2";
    }};
const TOption kSolidOption{0, "--solid", nullptr,
                           "compress the whole archive as one LZMA2 stream (smaller; one volume only)",
                           [](TOptions& o, const std::string&) { o.Solid = true; }};
const TOption kDictionaryOption{
    0, "--dictionary", "SIZE",
    "the LZMA2 dictionary's size (64M by default, 16M for the 32-bit packer; never more than the data); "
    "the setup program needs this much memory, the packer about ten times it",
    [](TOptions& o, const std::string& v) {
        // As with the volume size, the writer's limits decide. Letters work here too: "64M" is 64
        // * 1048576 = 67108864 bytes.
        o.Dictionary = static_cast<uint32_t>(
            ParseSize(v, "--dictionary", TArchiveWriter::kMinDictionary, TArchiveWriter::kMaxDictionary));
    }};

namespace {

// A product value as the metadata stores it: UTF-8, one line.
std::string ProductValue(const std::string& option, const std::string& value, bool emptyTaken = false) {
    if (value.empty() && !emptyTaken) throw EUsage(option + " is empty");
    // The rule for what the metadata can hold lives in the format's own code, so the options and
    // the format cannot drift apart. The value is returned unchanged; callers use the result to
    // check and store in one expression.
    const std::string problem = format::ProductValueProblem(value);
    if (!problem.empty()) throw EUsage(option + " " + problem);
    return value;
}

// The characters of a UTF-8 text, as Windows and winget count them.
size_t Characters(const std::string& text) {
    size_t characters = 0;
    char32_t c = 0;
    // NextCodePoint moves at past one code point, so the loop counts code points, not bytes: "é"
    // takes two bytes in UTF-8 and counts once.
    for (size_t at = 0; at < text.size(); ++characters) NextCodePoint(text, at, c);
    return characters;
}

// The longest product id (the uninstall entry keeps it, winget's catalog
// takes 128 for its own identifiers), and the longest name of a kernel
// object (MAX_PATH).
constexpr size_t kMaxProductId = 128, kMaxMutexName = 260;

// A name inside the install folder: relative, "\" or "/" between folders,
// no "." or ".." part, no character Windows refuses in a name.
std::string PayloadFileValue(const std::string& option, const std::string& value) {
    // Refuses an empty value, which the call to front() below relies on.
    std::string v = ProductValue(option, value);
    // From here on only "\" parts the folders, so the checks and the stored name need to know one
    // separator: "docs/readme.txt" is stored as "docs\readme.txt".
    for (char& c : v)
        if (c == '/') c = '\\';
    // A leading "\" covers both network paths and paths from the root of a drive. A colon in
    // second place covers "c:\app.exe" as well as "c:app.exe", which is relative to the drive's
    // current folder.
    if (v.front() == '\\' || (v.size() > 1 && v[1] == ':'))
        throw EUsage(option + " names a file inside the install folder, not a full path: " + value);
    size_t start = 0;
    // The test is <= and not < so that a trailing separator is caught: for "docs\" the second
    // round starts at 5, the length of the text, finds an empty part and throws. After a proper
    // last part, start is one past the length and the loop ends.
    while (start <= v.size()) {
        size_t end = v.find('\\', start);
        if (end == std::string::npos) end = v.size();
        const std::string part = v.substr(start, end - start);
        // An empty part also comes from a doubled separator, as in "a\\b". Refusing ".." keeps the
        // name from climbing out of the install folder.
        if (part.empty() || part == "." || part == ".." || part.find_first_of(":*?\"<>|") != std::string::npos)
            throw EUsage(option + " is not a file name inside the install folder: " + value);
        start = end + 1;
    }
    return v;
}

}  // namespace

const TOption kProductNameOption{0, "--product-name", "NAME",
                                 "the product's name as users see it (the title by default)",
                                 [](TOptions& o, const std::string& v) {
                                     o.Product.Name = ProductValue("--product-name", v);
                                 }};
const TOption kPublisherOption{0, "--publisher", "NAME", "the product's publisher (Ostrel Computers Ltd by default)",
                               [](TOptions& o, const std::string& v) {
                                   o.Product.Publisher = ProductValue("--publisher", v);
                               }};
const TOption kProductVersionOption{0, "--product-version", "VERSION", "the product's version (none by default)",
                                    [](TOptions& o, const std::string& v) {
                                        o.Product.Version = ProductValue("--product-version", v);
                                    }};
const TOption kUrlOption{0, "--url", "URL", "the product's help or web address, shown with its uninstall entry",
                         [](TOptions& o, const std::string& v) { o.Product.Url = ProductValue("--url", v); }};
const TOption kProgramOption{0, "--program", "FILE",
                             "the program setup starts and the shortcuts open (TITLE.exe by default)",
                             [](TOptions& o, const std::string& v) {
                                 o.Product.Program = PayloadFileValue("--program", v);
                             }};
// Product.Help has three states: unset leaves the default, an empty string means that there is no
// help file, and anything else names it. This option and --no-help-file both write it.
const TOption kHelpFileOption{0, "--help-file", "FILE",
                              "the help file of the help shortcut (by default TITLE.hlp, which a described "
                              "product without it goes without)",
                              [](TOptions& o, const std::string& v) {
                                  // An empty string can only stem from --no-help-file on the same
                                  // command line, since ParseOptions clears a build file's value
                                  // before the first of the two options is taken. Whichever comes
                                  // second finds the other's mark and refuses.
                                  if (o.Product.Help && o.Product.Help->empty())
                                      throw EUsage("--help-file cannot go with --no-help-file");
                                  o.Product.Help = PayloadFileValue("--help-file", v);
                              }};
const TOption kNoHelpFileOption{0, "--no-help-file", nullptr, "the product has no help file: no help shortcut",
                                [](TOptions& o, const std::string&) {
                                    if (o.Product.Help && !o.Product.Help->empty())
                                        throw EUsage("--no-help-file cannot go with --help-file");
                                    o.Product.Help = std::string();
                                }};
// Takes a full path, so it goes through ProductValue alone and not through PayloadFileValue, which
// would refuse one.
const TOption kInstallFolderOption{
    0, "--install-folder", "FOLDER",
    "where setup installs: a full path, or {programfiles}\\... below the system's Program Files "
    "(c:\\program files\\ostrel\\TITLE by default)",
    [](TOptions& o, const std::string& v) { o.Product.Folder = ProductValue("--install-folder", v); }};
const TOption kProductIdOption{
    0, "--product-id", "ID",
    "the product's identity across its versions, by which setup finds it installed (PUBLISHER.NAME by "
    "default; at most 128 characters)",
    [](TOptions& o, const std::string& v) {
        std::string id = ProductValue("--product-id", v);
        // The limit is on characters, not bytes, so an id of 100 two-byte letters passes although
        // it is 200 bytes long.
        const size_t characters = Characters(id);
        if (characters > kMaxProductId)
            throw EUsage("--product-id is longer than " + std::to_string(kMaxProductId) + " characters (" +
                         std::to_string(characters) + ")");
        o.Product.Id = std::move(id);
    }};
const TOption kScopeOption{
    0, "--scope", "machine|user|either",
    "whom setup installs for: machine (everyone, with administrator rights), user (the user who runs it, with "
    "none) or either (the user chooses); as setup files always have by default",
    [](TOptions& o, const std::string& v) {
        if (v != "machine" && v != "user" && v != "either")
            throw EUsage("unknown --scope " + Printable(v) + " (machine, user or either)");
        o.Product.Scope = v;
    }};
const TOption kLanguagesOption{
    0, "--languages", "LIST",
    "the languages a described product's wizard and uninstaller speak, codes with commas (en,de,ja); "
    "all there are by default (ostrel-pack build --help lists them)",
    [](TOptions& o, const std::string& v) {
        std::string problem;
        // Stored before problem is looked at, which does no harm: the throw below abandons the
        // copy of the options that ParseOptions is filling.
        o.Languages.Chosen = LanguageCodes(v, problem);
        if (!problem.empty()) throw EUsage("--languages " + problem);
    }};
const TOption kMutexOption{
    0, "--mutex", "NAME",
    "a named mutex the product's program holds while it runs, which tells setup that it runs "
    "(Global\\ or Local\\ may begin it)",
    [](TOptions& o, const std::string& v) {
        const std::string name = ProductValue("--mutex", v);
        // A kernel object's name: no "\" but after the namespace's prefix,
        // which Windows matches as it is spelt.
        std::string rest = name;
        // At most one prefix is removed, and only in this exact spelling. "Global\App" leaves
        // "App"; "Global\Local\App" leaves "Local\App" and "global\App" stays whole, so both still
        // hold a "\" and are refused below.
        for (const char* prefix : {"Global\\", "Local\\"})
            if (rest.rfind(prefix, 0) == 0) {
                rest = rest.substr(std::char_traits<char>::length(prefix));
                break;
            }
        if (rest.empty()) throw EUsage("--mutex names no mutex after its prefix: " + name);
        if (rest.find('\\') != std::string::npos)
            throw EUsage("--mutex holds a \\ that does not end a leading Global\\ or Local\\: " + name);
        // The length is that of the full name with its prefix, which is also what is stored; rest
        // serves the checks alone.
        if (Characters(name) > kMaxMutexName)
            throw EUsage("--mutex is longer than " + std::to_string(kMaxMutexName) + " characters");
        o.Product.Mutex = name;
    }};
const TOption kFlatOption{0, "--flat", nullptr,
                          "install every file into the install folder itself, as setup files of the older "
                          "format do (subfolders are kept by default)",
                          [](TOptions& o, const std::string&) { o.Flat = true; }};
const TOption kLicenseOption{0, "--license", "NAME",
                             "the name of the product's licence (MIT, Proprietary...), for package catalogs",
                             [](TOptions& o, const std::string& v) {
                                 o.Catalog.License = ProductValue("--license", v);
                             }};
const TOption kDescriptionOption{0, "--description", "TEXT",
                                 "one sentence of what the product is, for package catalogs",
                                 [](TOptions& o, const std::string& v) {
                                     o.Catalog.Description = ProductValue("--description", v);
                                 }};
// Fills the same field as the build's --license. The manifest command prefers this field to the
// licence in the setup file's metadata, so what is given here wins.
const TOption kManifestLicenseOption{0, "--license", "NAME",
                                     "the name of the product's licence (the setup file's by default)",
                                     [](TOptions& o, const std::string& v) {
                                         o.Catalog.License = ProductValue("--license", v);
                                     }};
// Stored as the catalog's description, the field that --description fills for a build. The
// option's own name is passed on so that an error speaks of what the user typed.
const TOption kShortDescriptionOption{0, "--short-description", "TEXT",
                                      "one sentence of what the product is (the setup file's description by "
                                      "default)",
                                      [](TOptions& o, const std::string& v) {
                                          o.Catalog.Description = ProductValue("--short-description", v);
                                      }};
const TOption kWingetOption{0, "--winget", nullptr, "write winget's multi-file manifests (version 1.10.0)",
                            [](TOptions& o, const std::string&) { o.Winget = true; }};
// Stored as given, like the installer address below; the manifest command checks both before it
// opens the setup file.
const TOption kPackageIdOption{0, "--id", "PUBLISHER.NAME",
                               "the package's identifier in the catalog (two to eight parts joined by dots)",
                               [](TOptions& o, const std::string& v) { o.PackageId = v; }};
const TOption kInstallerUrlOption{0, "--installer-url", "URL",
                                  "the https:// (or http://) address the setup file is downloaded from",
                                  [](TOptions& o, const std::string& v) { o.InstallerUrl = v; }};
const TOption kSignCommandOption{
    0, "--sign-command", "CMD",
    "sign the uninstaller and the setup file with CMD (run without a shell), which names the file as "
    "{in} and {out}, or as {file} for a tool that signs in place",
    [](TOptions& o, const std::string& v) {
        // The command is split into its parts and checked while the arguments are read, so a
        // malformed one stops the run before anything is built.
        o.SignCommand = SplitCommand(v);
        CheckSignCommand(o.SignCommand);
        // Empties a folder that came with an earlier setting, such as one in the starting options,
        // so that it is not combined with the command given here.
        o.SignFolder.clear();
    }};
const TOption kLicenseFileOption{
    0, "--license-file", "FILE",
    "a UTF-8 text the setup shows after its welcome page, to be accepted before it "
    "installs (/S accepts it)",
    [](TOptions& o, const std::string& v) {
        // Only the file's name is checked and kept here, together with the option it came from;
        // the text itself is not read at this point.
        o.Actions.License = TPageFile{ProductValue("--license-file", v), "--license-file", std::string()};
    }};
const TOption kInfoFileOption{
    0, "--info-file", "FILE", "a UTF-8 text the setup shows on a page of its own before the folder page",
    [](TOptions& o, const std::string& v) {
        o.Actions.Info = TPageFile{ProductValue("--info-file", v), "--info-file", std::string()};
    }};
// Keeps the file's name only. ParseOptions does not read the file; settings taken from it reach
// ParseOptions through its start parameter.
const TOption kConfigOption{0, "--config", "FILE",
                            "read the build's settings from a TOML file; options given here override it",
                            [](TOptions& o, const std::string& v) { o.Config = v; }};

// Opens the lookup by long name to code outside this file, as FindLong itself is local to it. The
// name is given with its dashes.
const TOption* FindOption(const std::vector<const TOption*>& taken, const std::string& longName) {
    return FindLong(taken, longName);
}

// Runs over the arguments once, from left to right. args[0] is the command's name and is skipped.
// Each option's function sees what the options before it have stored, which the check between
// --help-file and --no-help-file depends on.
TOptions ParseOptions(const std::vector<const TOption*>& taken, const std::vector<std::string>& args,
                      const TOptions& start) {
    TOptions parsed = start;
    bool ownPaths = false;
    bool ownHelpFile = false;  // --help-file or --no-help-file given here  // paths on the command line replace the build file's
    // Holds options from this command line only, so replacing a build file's value does not count
    // as giving an option twice.
    std::vector<const TOption*> given;
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is shorter than two characters and so counts as a path; after "--" everything
        // does, even names that begin with a dash.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            // The first path given here drops the paths that came with start; later ones are added
            // to it. Without any path here, those of start remain.
            if (!ownPaths) parsed.Paths.clear();
            ownPaths = true;
            parsed.Paths.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        const TOption* option = nullptr;
        std::optional<std::string> attached;
        std::string shown = a;  // the option as named, for messages
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            shown = a.substr(0, eq);
            option = FindLong(taken, shown);
            // The split is at the first "=", so "--title=a=b" gives "a=b". "--title=" attaches an
            // empty value, which is not the same as none: the next argument is not used up.
            if (eq != std::string::npos) attached = a.substr(eq + 1);
        } else {
            shown = a.substr(0, 2);
            option = FindShort(taken, a[1]);
            // Whatever follows the letter is its value: "-j8" gives "8". Letters therefore cannot
            // be joined: "-qj" reads as -q with the value "j" and is refused, as -q takes none.
            if (a.size() > 2) attached = a.substr(2);
        }
        if (!option) throw EUsage("unknown option " + (a.rfind("--", 0) == 0 ? shown : a));
        // The help file's two options stand for one value, which the command
        // line sets over a build file's.
        if ((option == &kHelpFileOption || option == &kNoHelpFileOption) && !ownHelpFile) {
            // Done once, before the first of the two is taken. Without it, a build file that says
            // there is no help file would make --help-file fail as if both options had been typed;
            // doing it each time would hide a real clash.
            parsed.Product.Help.reset();
            ownHelpFile = true;
        }
        // Options without a value are not entered in given, so repeating one, as in "-q -q", is
        // allowed.
        if (!option->Value) {
            if (attached) throw EUsage("option " + shown + " takes no value: " + a);
            option->Take(parsed, std::string());
            continue;
        }
        // Must come before args[++i] below, which would otherwise read past the end. The next
        // argument is taken whatever it looks like, so "-o -" passes "-" as the value.
        if (!attached && i + 1 >= args.size()) throw EUsage("option " + shown + " needs a value");
        // Compares the options and not their spelling, so "-t A --title B" is caught as well.
        for (const TOption* o : given)
            if (o == option) throw EUsage("option " + std::string(option->Long) + " given twice");
        given.push_back(option);
        // i moves on only when nothing was attached, because just one side of the conditional is
        // evaluated; the loop then continues after the value.
        option->Take(parsed, attached ? *attached : args[++i]);
    }
    return parsed;
}

// Finds a request for help without checking the other arguments, so that help can be shown even
// when they are wrong. It has to step over values as ParseOptions does, or the title in "--title
// --help" would be taken for a request.
bool AsksForHelp(const std::vector<const TOption*>& taken, const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // What follows "--" is paths, so a file named --help can still be given.
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
        // Finds an option only when its value would be the next argument. "--title=x" matches no
        // long name with its "=x", and "-j8" is longer than two characters; both carry their
        // value, so nothing is skipped after them.
        const TOption* o = a.rfind("--", 0) == 0          ? FindLong(taken, a)
                           : a.size() == 2 && a[0] == '-' ? FindShort(taken, a[1])
                                                          : nullptr;
        if (o && o->Value) ++i;  // its value follows
    }
    return false;
}

}  // namespace ostrel::pack
