#include "pack/Options.h"

#include "archive/Writer.h"

namespace ostrel::pack {

namespace {

int64_t ParseInteger(const std::string& text, const std::string& what, int64_t low, int64_t high) {
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used, 10);
    } catch (...) {
        used = 0;
    }
    if (text.empty() || used != text.size() || v < low || v > high)
        throw EUsage(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ": " + text);
    return v;
}

// A size in bytes, with k, M or G for powers of 1024 ("64k", "1440k", "2M").
int64_t ParseSize(const std::string& text, const std::string& what, int64_t low, int64_t high) {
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
        if (unit != 1) digits.pop_back();
    }
    size_t used = 0;
    long long v = -1;
    try {
        if (!digits.empty() && digits[0] >= '0' && digits[0] <= '9') v = std::stoll(digits, &used, 10);
    } catch (...) {
        v = -1;
    }
    if (v < 0 || used != digits.size() || v > high / unit || v * unit < low)
        throw EUsage(what + " must be a size from " + std::to_string(low) + " to " + std::to_string(high) +
                     " bytes (k, M, G: powers of 1024): " + text);
    return v * unit;
}

const TOption* FindLong(const std::vector<const TOption*>& taken, const std::string& name) {
    for (const TOption* o : taken)
        if (name == o->Long) return o;
    return nullptr;
}

const TOption* FindShort(const std::vector<const TOption*>& taken, char letter) {
    for (const TOption* o : taken)
        if (o->Short && o->Short == letter) return o;
    return nullptr;
}

}  // namespace

const TOption kTitleOption{'t', "--title", "TITLE", "the title: the name the setup shows and installs under",
                           [](TOptions& o, const std::string& v) { o.Title = v; }};
const TOption kSetupOutputOption{'o', "--output", "OUT.exe", "the setup file to write",
                                 [](TOptions& o, const std::string& v) { o.Output = v; }};
const TOption kArchiveOutputOption{'o', "--output", "OUT.arc", "the archive (its first volume) to write",
                                   [](TOptions& o, const std::string& v) { o.Output = v; }};
const TOption kArchOption{0, "--arch", "x86|x64",
                          "the setup stub's architecture (x86 by default: runs on every Windows)",
                          [](TOptions& o, const std::string& v) {
                              if (v != "x86" && v != "x64") throw EUsage("unknown --arch " + v + " (x86 or x64)");
                              o.Arch = v;
                          }};
const TOption kStubOption{0, "--stub", "FILE", "the setup stub to use in place of the one found beside ostrel-pack",
                          [](TOptions& o, const std::string& v) { o.Stub = v; }};
const TOption kJobsOption{
    'j', "--jobs", "N", "compress on N threads (all cores by default; same output for any N)",
    [](TOptions& o, const std::string& v) { o.Jobs = static_cast<int>(ParseInteger(v, "-j", 1, 256)); }};
const TOption kCodePageOption{0, "--codepage", "CP",
                              "the code page of names and title (1252 by default: 1250, cp1251, windows-1253...)",
                              [](TOptions& o, const std::string& v) {
                                  try {
                                      o.CodePage = TCodePage(v);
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
const TOption kIconOption{0, "--icon", "FILE.ico", "the setup file's icon, as Windows shows it (a .ico file)",
                          [](TOptions& o, const std::string& v) { o.Icon = v; }};
const TOption kQuietOption{'q', "--quiet", nullptr,
                           "print nothing on standard output when all goes well, and no progress bar",
                           [](TOptions& o, const std::string&) { o.Quiet = true; }};
const TOption kVolumeSizeOption{0, "--volume-size", "SIZE",
                                "split into volumes of SIZE bytes at most (k, M, G: powers of 1024; at least 64k)",
                                [](TOptions& o, const std::string& v) {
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
        o.Dictionary = static_cast<uint32_t>(
            ParseSize(v, "--dictionary", TArchiveWriter::kMinDictionary, TArchiveWriter::kMaxDictionary));
    }};

TOptions ParseOptions(const std::vector<const TOption*>& taken, const std::vector<std::string>& args) {
    TOptions parsed;
    std::vector<const TOption*> given;
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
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
            if (eq != std::string::npos) attached = a.substr(eq + 1);
        } else {
            shown = a.substr(0, 2);
            option = FindShort(taken, a[1]);
            if (a.size() > 2) attached = a.substr(2);
        }
        if (!option) throw EUsage("unknown option " + (a.rfind("--", 0) == 0 ? shown : a));
        if (!option->Value) {
            if (attached) throw EUsage("option " + shown + " takes no value: " + a);
            option->Take(parsed, std::string());
            continue;
        }
        if (!attached && i + 1 >= args.size()) throw EUsage("option " + shown + " needs a value");
        for (const TOption* o : given)
            if (o == option) throw EUsage("option " + std::string(option->Long) + " given twice");
        given.push_back(option);
        option->Take(parsed, attached ? *attached : args[++i]);
    }
    return parsed;
}

bool AsksForHelp(const std::vector<const TOption*>& taken, const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
        const TOption* o = a.rfind("--", 0) == 0          ? FindLong(taken, a)
                           : a.size() == 2 && a[0] == '-' ? FindShort(taken, a[1])
                                                          : nullptr;
        if (o && o->Value) ++i;  // its value follows
    }
    return false;
}

}  // namespace ostrel::pack
