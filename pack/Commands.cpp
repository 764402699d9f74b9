#include "pack/Commands.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "archive/Backup.h"
#include "archive/Fields.h"
#include "archive/Format.h"
#include "archive/SetupFile.h"
#include "archive/Writer.h"
#include "pack/CodePage.h"
#include "pack/Inputs.h"
#include "pack/Terminal.h"
#include "pack/Uninstaller.h"
#include "platform/Classes.h"
#include "platform/DosTime.h"

#ifndef OSTREL_VERSION
#define OSTREL_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// Wrong usage: exit status 2, with the command's usage line.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

const char* const kUsage =
    "usage: ostrel-pack COMMAND [OPTIONS]\n"
    "\n"
    "  build   -t TITLE -o OUT.exe [--arch x86|x64] [--stub FILE] [-j N] [--codepage CP]\n"
    "          [--no-uninstaller] [-q] PATH...\n"
    "          build a setup file: the setup stub, an archive of PATH... (with the\n"
    "          uninstaller as unist.exe unless PATH... has one), the trailer\n"
    "  create  -t TITLE -o OUT.arc [--volume-size SIZE] [-j N] [--codepage CP] [-q] PATH...\n"
    "          create an archive, split into volumes OUT.002, OUT.003... of SIZE at most\n"
    "  list    [--json] [--codepage CP] FILE\n"
    "          print the title and the files of a setup file or an archive\n"
    "  test    [-q] FILE\n"
    "          decode every block of every volume and check the file list\n"
    "  extract FILE -d DIR [--mode all|no-overwrite|newer|existing|existing-newer]\n"
    "          [--full-path] [--codepage CP] [-q]\n"
    "          restore the files of a setup file or an archive into DIR\n"
    "\n"
    "  ostrel-pack --help | --version     ostrel-pack help COMMAND, or COMMAND --help, for one command\n"
    "\n"
    "Every option has a long name (--title, --output, --jobs, --quiet, --dir); values\n"
    "go apart or attached (-j 4, -j4, --jobs 4, --jobs=4); -- ends the options.\n"
    "A directory PATH gives its files with their paths relative to it, a file PATH\n"
    "its bare name. Names are stored in the code page CP (1252 unless given).\n"
    "SOURCE_DATE_EPOCH, when set, caps the stored date-times and has them taken in UTC.\n"
    "Exit status: 0 done, 1 an archive or a file failed, 2 wrong usage,\n"
    "130 or 143 create or build stopped by SIGINT (Ctrl-C) or SIGTERM.\n";

// One option of a command: the name the code asks for it by, its short
// letter (0 for none) and long name, its value's placeholder (none for a
// flag), and one line of meaning for the command's help.
struct TOption {
    const char* Key;
    char Short;
    const char* Long;
    const char* Value;
    const char* Help;
};

const TOption kTitle{"-t", 't', "--title", "TITLE", "the title: the name the setup shows and installs under"};
const TOption kJobs{"-j", 'j', "--jobs", "N", "compress on N threads (all cores by default; same output for any N)"};
const TOption kCodePageOption{"--codepage", 0, "--codepage", "CP",
                              "the code page of names and title (1252 by default: 1250, cp1251, windows-1253...)"};
const TOption kQuiet{"-q", 'q', "--quiet", nullptr,
                     "print nothing on standard output when all goes well, and no progress bar"};

struct TCommand {
    const char* Name;
    const char* Usage;
    const char* Purpose;
    std::vector<TOption> Options;
    const char* Example;
};

const TCommand kCommands[] = {
    {"build",
     "ostrel-pack build -t TITLE -o OUT.exe [--arch x86|x64] [--stub FILE] [-j N] [--codepage CP] [--no-uninstaller] "
     "[-q] PATH...",
     "Build a setup file: the setup stub, an archive of PATH..., and the trailer that locates it.\n"
     "The uninstaller of the stub's architecture goes in as unist.exe unless PATH... holds one.\n"
     "The payload must hold TITLE.exe, the program the setup starts when it is done;\n"
     "TITLE.hlp, the help file its shortcut opens, is missed with a warning.",
     {kTitle,
      {"-o", 'o', "--output", "OUT.exe", "the setup file to write"},
      {"--arch", 0, "--arch", "x86|x64", "the setup stub's architecture (x86 by default: runs on every Windows)"},
      {"--stub", 0, "--stub", "FILE", "the setup stub to use in place of the one found beside ostrel-pack"},
      kJobs,
      kCodePageOption,
      {"--no-uninstaller", 0, "--no-uninstaller", nullptr, "leave the uninstaller out of the setup file"},
      kQuiet},
     "ostrel-pack build -t myapp -o myapp-setup.exe payload"},
    {"create",
     "ostrel-pack create -t TITLE -o OUT.arc [--volume-size SIZE] [-j N] [--codepage CP] [-q] PATH...",
     "Create an archive of PATH..., split into volumes OUT.002, OUT.003... when a volume size is given.",
     {kTitle,
      {"-o", 'o', "--output", "OUT.arc", "the archive (its first volume) to write"},
      {"--volume-size", 0, "--volume-size", "SIZE",
       "split into volumes of SIZE bytes at most (k, M, G: powers of 1024; at least 64k)"},
      kJobs,
      kCodePageOption,
      kQuiet},
     "ostrel-pack create -t myapp -o myapp.arc --volume-size 1440k payload"},
    {"list",
     "ostrel-pack list [--json] [--codepage CP] FILE",
     "List the title and the files of a setup file or an archive: size, packed size, ratio, date-time, name.",
     {{"--json", 0, "--json", nullptr, "print the title and the files as JSON"},
      {"--codepage", 0, "--codepage", "CP", "the code page the names were stored in (1252 by default)"}},
     "ostrel-pack list myapp-setup.exe"},
    {"test",
     "ostrel-pack test [-q] FILE",
     "Decode every block of every volume of a setup file or an archive, and check its file list.",
     {kQuiet},
     "ostrel-pack test myapp.arc"},
    {"extract",
     "ostrel-pack extract FILE -d DIR [--mode all|no-overwrite|newer|existing|existing-newer] [--full-path] "
     "[--codepage CP] [-q]",
     "Restore the files of a setup file or an archive into DIR.",
     {{"-d", 'd', "--dir", "DIR", "the folder to restore into (made when missing)"},
      {"--mode", 0, "--mode", "MODE",
       "which files to write: all (default), no-overwrite, newer, existing, existing-newer"},
      {"--full-path", 0, "--full-path", nullptr, "keep the stored folders (else every file lands in DIR itself)"},
      {"--codepage", 0, "--codepage", "CP", "the code page the names were stored in (1252 by default)"},
      kQuiet},
     "ostrel-pack extract myapp-setup.exe -d out --mode newer"},
};

// A command's whole help: usage, what it does, every option, an example.
std::string CommandHelp(const TCommand& command) {
    std::string text = "usage: " + std::string(command.Usage) + "\n\n" + command.Purpose + "\n\nOptions:\n";
    auto line = [&](const std::string& names, const std::string& help) {
        std::string shown = "  " + names;
        shown += shown.size() < 26 ? std::string(26 - shown.size(), ' ') : "\n" + std::string(26, ' ');
        text += shown + help + "\n";
    };
    for (const auto& o : command.Options) {
        std::string names = o.Short ? std::string("-") + o.Short + ", " : "    ";
        names += o.Long;
        if (o.Value) names += std::string(" ") + o.Value;
        line(names, o.Help);
    }
    line("-h, --help", "print this help");
    return text + "\nExample:\n  " + command.Example + "\n";
}

struct TArgs {
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    std::vector<std::string> Positional;
    bool Has(const std::string& flag) const { return Flags.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const {
        auto it = Values.find(option);
        if (it == Values.end()) return std::nullopt;
        return it->second;
    }
};

const TOption* FindLong(const TCommand& command, const std::string& name) {
    for (const auto& o : command.Options)
        if (name == o.Long) return &o;
    return nullptr;
}

const TOption* FindShort(const TCommand& command, char letter) {
    for (const auto& o : command.Options)
        if (o.Short && o.Short == letter) return &o;
    return nullptr;
}

// Whether the arguments ask for the command's help: -h or --help as an
// option, not as the value of one and not after "--".
bool AsksForHelp(const TCommand& command, const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
        const TOption* o = a.rfind("--", 0) == 0          ? FindLong(command, a)
                           : a.size() == 2 && a[0] == '-' ? FindShort(command, a[1])
                                                          : nullptr;
        if (o && o->Value) ++i;  // its value follows
    }
    return false;
}

// Options come as "-t VALUE", "-tVALUE", "--title VALUE" or "--title=VALUE",
// flags as "-q" or "--quiet"; "--" ends the options, and "-" alone is a
// positional argument.
TArgs ParseArgs(const TCommand& command, const std::vector<std::string>& args) {
    TArgs parsed;
    bool optionsEnd = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            parsed.Positional.push_back(a);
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
            option = FindLong(command, shown);
            if (eq != std::string::npos) attached = a.substr(eq + 1);
        } else {
            shown = a.substr(0, 2);
            option = FindShort(command, a[1]);
            if (a.size() > 2) attached = a.substr(2);
        }
        if (!option) throw EUsage("unknown option " + (a.rfind("--", 0) == 0 ? shown : a));
        if (!option->Value) {
            if (attached) throw EUsage("option " + shown + " takes no value: " + a);
            parsed.Flags.insert(option->Key);
            continue;
        }
        if (!attached && i + 1 >= args.size()) throw EUsage("option " + shown + " needs a value");
        if (parsed.Values.count(option->Key)) throw EUsage("option " + std::string(option->Long) + " given twice");
        parsed.Values[option->Key] = attached ? *attached : args[++i];
    }
    return parsed;
}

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

// "1 file", "2 files": a count and its noun in agreement.
std::string Count(int64_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string Digits3(int volume) {
    return format::NextDiskName(volume).substr(format::kNextDiskPrefixLength);
}

std::string FormatDosDateTime(int32_t dos) {
    std::tm t = UnpackDosDateTime(dos);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

// The stored date-time as it stands, in ISO-8601 with no zone.
std::string IsoDateTime(int32_t dos) {
    std::string text = FormatDosDateTime(dos);
    text[10] = 'T';
    return text;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// --- reading archives ---------------------------------------------------------

// A setup file or an archive's first volume, and where its archive begins.
struct TSource {
    std::string Path;  // as the engine's file functions take it
    bool Setup = false;
    int64_t Offset = 0;
};

// What to say of a later volume given where the first is wanted: which
// volume it is and the first volume beside it, when one is there.
std::string LaterVolumeMessage(const std::string& file) {
    const fs::path path = Utf8ToPath(file);
    const std::string ext = PathToUtf8(path.extension());
    std::string message = "this is a later volume of a split archive";
    if (ext.size() == 4 && ext.find_first_not_of("0123456789", 1) == std::string::npos)
        message += " (volume " + ext.substr(1) + ")";
    std::vector<std::string> firsts;
    std::error_code ec;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& other = it->path();
        const std::string otherExt = PathToUtf8(other.extension());
        if (other.stem() != path.stem() || !it->is_regular_file(ec)) continue;
        if (otherExt.size() == 4 && otherExt.find_first_not_of("0123456789", 1) == std::string::npos) continue;
        firsts.push_back(PathToUtf8(path.has_parent_path() ? path.parent_path() / other.filename() : other.filename()));
    }
    std::sort(firsts.begin(), firsts.end());
    if (firsts.empty())
        return message + "; read it from its first volume (" + PathToUtf8(path.stem()) +
               " with the extension it was created with)";
    return message + "; read it from its first volume: " + firsts[0];
}

// Messages say what is wrong with the file; callers put its name in front.
TSource OpenSource(const std::string& file) {
    TSource src;
    src.Path = EnginePath(file);
    if (!FileExists(src.Path)) throw Exception("no such file");
    TFileStream stream(src.Path, fmOpenRead | fmShareDenyNone);
    const int64_t size = stream.Size();
    uint8_t head[4] = {0, 0, 0, 0};
    if (size >= 4)
        stream.ReadBuffer(head, 4);
    else if (size >= 2)
        stream.ReadBuffer(head, 2);
    if (head[0] == 'M' && head[1] == 'Z') {
        // A setup file: its last four bytes, or the last four before the
        // certificate table of a signed one, say where the archive begins.
        uint8_t trailer[4];
        const int64_t end = format::TrailerEnd(stream, size);
        if (end < 2 + format::kTrailerSize) throw Exception("not a setup file (no trailer)");
        stream.SetPosition(end - format::kTrailerSize);
        stream.ReadBuffer(trailer, 4);
        const int32_t offset = format::GetInt32(trailer);
        if (offset < 2 || offset > end - format::kTrailerSize - 16)
            throw Exception("not a setup file (its trailer points outside it)");
        src.Setup = true;
        src.Offset = offset;
    } else if (size >= 4 && std::memcmp(head, format::kMagic, 4) == 0) {
        // A later volume begins inside a file's data, with a block stream.
        throw Exception(LaterVolumeMessage(file));
    }
    return src;
}

using format::ReadInt32;
using format::ReadText;

// Counts the bytes written to it and keeps none.
class TCountingStream : public TStream {
public:
    explicit TCountingStream(std::function<void(int32_t)> onWrite) : FOnWrite(std::move(onWrite)) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override {
        FSize += count;
        if (FOnWrite) FOnWrite(count);
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return FSize; }
    int64_t Size() override { return FSize; }

private:
    std::function<void(int32_t)> FOnWrite;
    int64_t FSize = 0;
};

struct TEntryInfo {
    std::string Name;
    int32_t DateTime = 0;
    int64_t Size = 0;
};

struct TWalk {
    std::string Title;
    int32_t TotalSize = 0;
    int32_t FileCount = 0;
    bool HasList = false;
    std::vector<std::string> ListLines;
    std::vector<TEntryInfo> Entries;
};

// Reads the header and every entry of every volume, decoding each block
// stream through the engine's DecompressBlocks to learn the sizes. With
// listOnly it stops at the first entry after the file list.
TWalk WalkArchive(const TSource& src, const std::function<void(int64_t, int64_t, const std::string&)>& progress,
                  bool listOnly = false) {
    TWalk walk;
    THost silent;
    TBackupFile backup;
    backup.Host = &silent;
    std::string current = src.Path;
    int volume = 1;
    auto stream = std::make_unique<TFileStream>(current, fmOpenRead | fmShareDenyNone);
    stream->SetPosition(src.Offset);
    walk.Title = ReadText(*stream, ReadInt32(*stream));
    walk.TotalSize = ReadInt32(*stream);
    walk.FileCount = ReadInt32(*stream);

    int64_t decoded = 0;
    TMemoryStream list;
    TEntryInfo* last = nullptr;  // the entry a continuation belongs to
    bool lastIsList = false;
    bool first = true;
    auto decode = [&](const std::string& name, TEntryInfo* entry, bool isList) {
        TCountingStream counter([&](int32_t n) {
            decoded += n;
            if (progress) progress(decoded, walk.TotalSize, name);
        });
        backup.Resume();
        backup.DecompressBlocks(*stream, isList ? static_cast<TStream*>(&list) : &counter, true);
        if (backup.ErrorCode() == beCompression)
            throw Exception(BackupErrorMessage(beCompression) + " in " + (name.empty() ? "the first volume" : name));
        if (entry) entry->Size += counter.Size();
    };

    for (;;) {
        const int32_t length = ReadInt32(*stream);
        if (length == 0) break;
        if (length < 0) throw EReadError("damaged archive: bad name length");
        std::string name = ReadText(*stream, length);
        if (format::IsNextDiskName(name)) {
            const int next = format::VolumeNumber(name);
            if (next < 0) throw EReadError("damaged archive: bad volume switch " + name);
            // Volumes only go forward: a switch back or to itself never loops.
            if (next <= volume)
                throw EReadError("damaged archive: volume switch " + name + " does not name a later volume");
            const std::string digits = Digits3(next);
            if (src.Setup) throw Exception("missing volume " + digits + " (a setup file holds one volume)");
            current = format::VolumeFileName(src.Path, next);
            if (!FileExists(current)) throw Exception("missing volume " + digits);
            volume = next;
            stream = std::make_unique<TFileStream>(current, fmOpenRead | fmShareDenyNone);
            decode(last ? last->Name : lastIsList ? format::kFileListName : "", last, lastIsList);
            continue;
        }
        if (listOnly && !first) break;
        const int32_t dateTime = ReadInt32(*stream);
        const bool isList = name == format::kFileListName;
        if (isList && first) {
            walk.HasList = true;
            last = nullptr;
            lastIsList = true;
            decode(name, nullptr, true);
        } else if (isList) {
            // Never a file: readers pass over a file list that is not first.
            last = nullptr;
            lastIsList = false;
            decode(name, nullptr, false);
        } else {
            walk.Entries.push_back({name, dateTime, 0});
            last = &walk.Entries.back();
            lastIsList = false;
            decode(name, last, false);
        }
        first = false;
    }
    if (walk.HasList) {
        TStringList lines;
        list.SetPosition(0);
        lines.LoadFromStream(list);
        walk.ListLines = lines.Items();
    }
    return walk;
}

// The file entries as the archive holds them: their stored names, and their
// packed sizes, the bytes of their blocks' data (the four-byte lengths before
// them not counted), over every volume. Blocks are passed over, not decoded.
struct TPacked {
    std::vector<std::string> Names;
    std::vector<int64_t> Sizes;
    std::string MissingVolume;  // the digits of a later volume that is not there; Sizes then fall short
};

TPacked PackedEntries(const TSource& src) {
    constexpr size_t kNone = static_cast<size_t>(-1);
    TPacked result;
    std::vector<int64_t>& packed = result.Sizes;
    std::string current = src.Path;
    int volume = 1;
    auto stream = std::make_unique<TFileStream>(current, fmOpenRead | fmShareDenyNone);
    int64_t size = stream->Size();
    stream->SetPosition(src.Offset);
    ReadText(*stream, ReadInt32(*stream));
    ReadInt32(*stream);
    ReadInt32(*stream);
    auto skipBlocks = [&](size_t entry) {
        uint8_t magic[format::kMagicSize];
        stream->ReadBuffer(magic, format::kMagicSize);
        if (std::memcmp(magic, format::kMagic, format::kMagicSize) != 0)
            throw EReadError("damaged archive: a block stream does not begin with its mark");
        for (;;) {
            const int32_t length = ReadInt32(*stream);
            if (length == 0) return;
            const int64_t n = length < 0 ? -int64_t{length} : length;
            if (n > format::kBlockSize) throw EReadError("damaged archive: block too long");
            if (stream->Position() + n > size) throw EReadError("Stream read error");
            stream->SetPosition(stream->Position() + n);
            if (entry != kNone) packed[entry] += n;
        }
    };
    size_t last = kNone;  // the entry a continuation belongs to
    for (;;) {
        const int32_t length = ReadInt32(*stream);
        if (length == 0) break;
        if (length < 0) throw EReadError("damaged archive: bad name length");
        const std::string name = ReadText(*stream, length);
        if (format::IsNextDiskName(name)) {
            const int next = format::VolumeNumber(name);
            if (next <= volume)
                throw EReadError("damaged archive: volume switch " + name + " does not name a later volume");
            const std::string digits = Digits3(next);
            if (src.Setup) throw Exception("missing volume " + digits + " (a setup file holds one volume)");
            current = format::VolumeFileName(src.Path, next);
            if (!FileExists(current)) {
                result.MissingVolume = digits;
                return result;
            }
            volume = next;
            stream = std::make_unique<TFileStream>(current, fmOpenRead | fmShareDenyNone);
            size = stream->Size();
            skipBlocks(last);
            continue;
        }
        ReadInt32(*stream);
        // A file list is never a file, first or not.
        if (name == format::kFileListName) {
            last = kNone;
        } else {
            packed.push_back(0);
            result.Names.push_back(name);
            last = packed.size() - 1;
        }
        skipBlocks(last);
    }
    return result;
}

std::vector<TEntryInfo> ParseList(const std::vector<std::string>& lines) {
    std::vector<TEntryInfo> entries;
    for (const auto& line : lines) {
        TEntryInfo e;
        if (!format::ParseFileListLine(line, e.Name, e.DateTime, e.Size))
            throw Exception("damaged file list: a line is not \"name TAB date-time=size\"");
        entries.push_back(std::move(e));
    }
    return entries;
}

// A stored name as the user knows it: without "c:\\", in UTF-8; nothing for
// the file list, which is no file of theirs.
std::string ShownName(const std::string& stored, const TCodePage& codePage) {
    if (stored == format::kFileListName) return std::string();
    const size_t skip = stored.compare(0, 3, "c:\\") == 0 || stored.compare(0, 3, "C:\\") == 0 ? 3 : 0;
    return codePage.ToUtf8(stored.substr(skip));
}

// The message of a failure while reading an archive.
std::string ReadFailure(const std::string& m) {
    if (m == "Stream read error") return "damaged archive: it ends too early";
    return m;
}
std::string ReadFailure(const std::exception& e) {
    return ReadFailure(std::string(e.what()));
}

// Files that the file list names and the archive does not hold: it ended
// early (a name length of 0 where an entry should be). One per line.
std::string MissingFiles(const std::vector<TEntryInfo>& listed, size_t held,
                         const TCodePage& codePage = TCodePage("1252")) {
    const size_t missing = listed.size() - held;
    const std::string files = Count(static_cast<int64_t>(listed.size()), "file");
    std::string message = "the archive ends before " +
                          (missing == listed.size() ? std::string(missing == 1 ? "the " : "all ") + files
                                                    : std::to_string(missing) + " of the " + files) +
                          " that its file list names:";
    for (size_t i = held; i < listed.size(); ++i) message += "\n  " + codePage.ToUtf8(listed[i].Name);
    return message;
}

// --- commands -----------------------------------------------------------------

// What build is asked for beyond the archive it writes.
struct TBuildOptions {
    // Leave the uninstaller (unist.exe) out of the setup file.
    bool NoUninstaller = false;
};

// A text for a message, its control characters written out ("\t", "\n",
// "\x01"), so that it stays on one line.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        } else
            out += c;
    }
    return out;
}

int Pack(const TArgs& a, TPackIo& io, bool setup) {
    const auto title = a.Value("-t");
    const auto out = a.Value("-o");
    if (!title) throw EUsage("the title is missing (-t TITLE)");
    if (!out || out->empty())
        throw EUsage("the output is missing (-o " + std::string(setup ? "OUT.exe" : "OUT.arc") + ")");
    // A setup file or an archive is binary and may span volumes: it never
    // goes to standard output, nor to a file named "-".
    if (*out == "-")
        throw EUsage("cannot write to standard output: -o names the " + std::string(setup ? "setup file" : "archive") +
                     " to write");
    if (a.Positional.empty()) throw EUsage("no PATH to pack");
    const bool quiet = a.Has("-q");
    TBuildOptions build;
    build.NoUninstaller = setup && a.Has("--no-uninstaller");
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (auto j = a.Value("-j")) jobs = static_cast<int>(ParseInteger(*j, "-j", 1, 256));
    int32_t volumeSize = 0;
    if (auto v = a.Value("--volume-size"))
        volumeSize =
            static_cast<int32_t>(ParseSize(*v, "--volume-size", TArchiveWriter::kMinVolumeSize, format::kMaxDataSize));
    std::unique_ptr<TCodePage> codePage;
    try {
        codePage = std::make_unique<TCodePage>(a.Value("--codepage").value_or("1252"));
    } catch (const Exception& e) {
        throw EUsage(e.Message());
    }
    // A tab or a line break in a title breaks every listing of it; a setup's
    // title also names a folder, so it must be a name Windows takes.
    const std::string problem = setup ? TitleProblem(*title) : TitleTextProblem(*title);
    if (!problem.empty()) throw EUsage(problem + ": " + Printable(*title));
    TArchiveWriter writer;
    if (!codePage->FromUtf8(*title, writer.Title))
        throw EUsage("the title cannot be written in code page " + std::to_string(codePage->Number()) + ": " + *title);

    fs::path stub;
    const std::string arch = a.Value("--arch").value_or(kDefaultArch);
    if (setup) {
        if (arch != "x86" && arch != "x64") throw EUsage("unknown --arch " + arch + " (x86 or x64)");
        if (auto s = a.Value("--stub")) {
            stub = Utf8ToPath(*s);
            if (!fs::is_regular_file(stub)) {
                io.Err << "ostrel-pack: no such stub: " << *s << "\n";
                return kExitFailure;
            }
        } else {
            std::string tried;
            for (const auto& candidate : StubCandidates(io.ProgramPath, arch)) {
                if (fs::is_regular_file(Utf8ToPath(candidate))) {
                    stub = Utf8ToPath(candidate);
                    break;
                }
                tried += "\n  " + candidate;
            }
            if (stub.empty()) {
                io.Err << "ostrel-pack: the " << arch
                       << " setup stub was not found; give one with --stub FILE. "
                          "Looked in:"
                       << tried << "\n";
                return kExitFailure;
            }
        }
        char mz[2] = {0, 0};
        std::ifstream(stub, std::ios::binary).read(mz, 2);
        if (mz[0] != 'M' || mz[1] != 'Z') {
            io.Err << "ostrel-pack: the stub is not a Windows program (it does not begin with MZ): " << PathToUtf8(stub)
                   << "\n";
            return kExitFailure;
        }
    }

    // The output, an earlier one and its volumes are never packed into it.
    const fs::path outPath = Utf8ToPath(*out);
    std::error_code ec;
    const fs::path outDir = fs::weakly_canonical(outPath, ec).parent_path();
    const std::string outStem = PathToUtf8(outPath.stem());
    auto skip = [&](const fs::path& file) -> std::string {
        std::error_code e;
        if (fs::exists(outPath, e) && fs::equivalent(file, outPath, e)) return "the output being written";
        if (setup) return {};
        const std::string name = PathToUtf8(file.filename());
        if (name.size() != outStem.size() + 4 || name.compare(0, outStem.size(), outStem) != 0 ||
            name[outStem.size()] != '.' ||
            name.find_first_not_of("0123456789", outStem.size() + 1) != std::string::npos)
            return {};
        return fs::weakly_canonical(file, e).parent_path() == outDir ? "a volume of the output" : "";
    };

    for (const auto& path : a.Positional) {
        std::error_code e;
        if (fs::is_regular_file(Utf8ToPath(path), e) && fs::exists(outPath, e) &&
            fs::equivalent(Utf8ToPath(path), outPath, e)) {
            io.Err << "ostrel-pack: the output would replace the input " << path << "\n";
            return kExitFailure;
        }
    }
    TInputs inputs;
    try {
        inputs = CollectInputs(a.Positional, *codePage, SourceDateEpoch(), skip);
    } catch (const Exception& e) {
        io.Err << "ostrel-pack: " << e.Message() << "\n";
        return kExitFailure;
    }
    if (setup)
        CheckFlatNames(inputs);
    else
        CheckFolderNames(inputs);
    // What is not packed is always said, -q or not: no file is left out
    // without a word.
    for (const auto& s : inputs.Skipped) io.Err << "ostrel-pack: " << s << "\n";
    if (!inputs.Problems.empty()) {
        for (const auto& p : inputs.Problems) io.Err << "ostrel-pack: " << p << "\n";
        io.Err << "ostrel-pack: " << inputs.Problems.size() << (inputs.Problems.size() == 1 ? " input" : " inputs")
               << " cannot be stored; nothing was written\n";
        return kExitFailure;
    }
    if (setup) {
        // The setup program starts TITLE.exe once it has installed, and makes
        // a help shortcut to TITLE.hlp; Windows matches names ignoring case.
        bool program = false, help = false;
        const std::u32string exe = FoldedName(*title + ".exe"), hlp = FoldedName(*title + ".hlp");
        for (const auto& name : inputs.Names) {
            const size_t slash = name.rfind('\\');
            const std::u32string last = FoldedName(slash == std::string::npos ? name : name.substr(slash + 1));
            program = program || last == exe;
            help = help || last == hlp;
        }
        if (!program) {
            io.Err << "ostrel-pack: the payload holds no " << *title
                   << ".exe, the program the setup starts when it has installed; nothing was written\n";
            return kExitFailure;
        }
        if (!help)
            inputs.Warnings.push_back("the payload holds no " + *title +
                                      ".hlp: the setup's help shortcut would point at nothing");
    }
    for (const auto& w : inputs.Warnings) io.Err << "ostrel-pack: warning: " << w << "\n";
    TUninstaller uninstaller;  // its temporary file goes when the run ends
    if (setup && !build.NoUninstaller)
        if (std::string w = uninstaller.AddTo(inputs, writer.Title,
                                              UninstallerCandidates(io.ProgramPath, UninstallerArch(stub, arch)));
            !w.empty())
            io.Err << "ostrel-pack: warning: " << w << "\n";
    if (io.Stop && io.Stop->load()) {
        io.Err << "ostrel-pack: stopped; " << *out << " was not written\n";
        return kExitSignal + io.Stop->load();
    }

    // The bar shows each file by the path the user gave, not its stored name.
    std::map<std::string, std::string> shown;
    for (size_t i = 0; i < inputs.Items.size(); ++i) shown.emplace(inputs.Items[i].Name, inputs.Paths[i]);
    int64_t fileBytes = 0;
    for (const auto& item : inputs.Items) fileBytes += item.Size;
    writer.Items = std::move(inputs.Items);
    writer.Jobs = jobs;
    writer.MaxSize = volumeSize;
    writer.Stop = io.Stop;
    writer.OnChunkRead = io.OnChunkRead;
    TProgressBar bar(io.Err, io.Terminal && !quiet);
    writer.OnProgress = [&](int64_t done, int64_t total, const std::string& name) {
        const auto it = shown.find(name);
        bar.Update(total > 0 ? static_cast<int>(done * 100 / total) : 100,
                   it == shown.end() ? std::string() : it->second);
    };
    std::vector<fs::path> written;
    try {
        if (setup) {
            writer.WriteSetupFile(outPath, stub);
            written.push_back(outPath);
        } else {
            written = writer.WriteArchive(outPath);
        }
    } catch (const EArchiveWriteStopped& e) {
        bar.Finish();
        io.Err << "ostrel-pack: stopped; " << *out << " was not written\n";
        return kExitSignal + e.Signal();
    } catch (const Exception& e) {
        bar.Finish();
        io.Err << "ostrel-pack: " << e.Message() << "\n";
        return kExitFailure;
    }
    bar.Done();
    if (!quiet) {
        // The files' bytes, as list's total line counts them.
        io.Out << *out << ": " << Count(static_cast<int64_t>(writer.Items.size()), "file") << ", "
               << Count(fileBytes, "byte");
        if (written.size() > 1) io.Out << ", " << Count(static_cast<int64_t>(written.size()), "volume");
        io.Out << "\n";
    }
    return kExitOk;
}

int List(const TArgs& a, TPackIo& io) {
    if (a.Positional.size() != 1) throw EUsage("list takes one FILE");
    std::unique_ptr<TCodePage> codePage;
    try {
        codePage = std::make_unique<TCodePage>(a.Value("--codepage").value_or("1252"));
    } catch (const Exception& e) {
        throw EUsage(e.Message());
    }
    const std::string& file = a.Positional[0];
    std::string title;
    int32_t totalSize = 0, fileCount = 0;
    std::vector<TEntryInfo> entries;
    std::vector<int64_t> packed;
    std::string missingVolume;
    try {
        const TSource src = OpenSource(file);
        bool hasList = false;
        {
            TFileStream s(src.Path, fmOpenRead | fmShareDenyNone);
            s.SetPosition(src.Offset);
            ReadText(s, ReadInt32(s));
            totalSize = ReadInt32(s);
            fileCount = ReadInt32(s);
            const int32_t length = ReadInt32(s);
            hasList = length > 0 && ReadText(s, length) == format::kFileListName;
        }
        if (hasList) {
            // The engine's own reading of the title and the file list.
            TFileStream s(src.Path, fmOpenRead | fmShareDenyNone);
            s.SetPosition(src.Offset);
            TBackupFile backup;
            std::string error;
            backup.OnError = [&](TObject*, int32_t, std::string message) { error = message; };
            TStringList lines;
            backup.ReadContentsFromStream(&s, &lines, title);
            if (error.empty() && backup.ErrorCode() != 0) error = BackupErrorMessage(backup.ErrorCode());
            if (!error.empty()) throw Exception(error);
            // A list that goes on in the next volume: read it whole there.
            const int32_t next = ReadInt32(s);
            if (next > 0 && format::IsNextDiskName(ReadText(s, next)))
                entries = ParseList(WalkArchive(src, nullptr, true).ListLines);
            else
                entries = ParseList(lines.Items());
        } else {
            TWalk walk = WalkArchive(src, nullptr);
            title = walk.Title;
            entries = std::move(walk.Entries);
        }
        TPacked found = PackedEntries(src);
        packed = std::move(found.Sizes);
        missingVolume = found.MissingVolume;
        if (!missingVolume.empty())
            // The file list is whole in the volumes that are there; only the
            // packed sizes need the others.
            io.Err << "ostrel-pack: warning: " << file << ": missing volume " << missingVolume
                   << ": packed sizes are not shown\n";
        else if (packed.size() != entries.size())
            throw Exception("the file list names " + Count(static_cast<int64_t>(entries.size()), "file") +
                            ", the archive holds " + std::to_string(packed.size()));
    } catch (const std::exception& e) {
        io.Err << "ostrel-pack: " << file << ": " << ReadFailure(e) << "\n";
        return kExitFailure;
    }

    if (a.Has("--json")) {
        io.Out << "{\"title\": " << JsonString(codePage->ToUtf8(title)) << ", \"total_size\": " << totalSize
               << ", \"file_count\": " << fileCount << ", \"files\": [";
        for (size_t i = 0; i < entries.size(); ++i)
            io.Out << (i ? ", " : "") << "{\"name\": " << JsonString(codePage->ToUtf8(entries[i].Name))
                   << ", \"datetime\": " << entries[i].DateTime << ", \"modified\": \""
                   << IsoDateTime(entries[i].DateTime) << "\", \"size\": " << entries[i].Size
                   << ", \"packed_size\": " << (missingVolume.empty() ? std::to_string(packed[i]) : "null") << "}";
        io.Out << "]}\n";
        return kExitOk;
    }
    // As unzip -v and 7z l show an archive: sizes, the space saved, the
    // date-time, the name; then the totals.
    auto ratio = [](int64_t size, int64_t packedSize) -> std::string {
        if (size == 0) return "0%";
        const int64_t saved = (size - packedSize) * 100 / size;
        return std::to_string(saved) + "%";
    };
    // A title from an older archive may hold a line break: shown escaped.
    io.Out << "Title: " << Printable(codePage->ToUtf8(title)) << "\n";
    char line[96];
    std::snprintf(line, sizeof line, "%12s  %12s  %5s  %-19s  ", "Size", "Packed", "Ratio", "Date-time");
    io.Out << line << "Name\n";
    int64_t sum = 0, packedSum = 0;
    const bool known = missingVolume.empty();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        std::snprintf(line, sizeof line, "%12lld  %12s  %5s  %-19s  ", static_cast<long long>(e.Size),
                      known ? std::to_string(packed[i]).c_str() : "-", known ? ratio(e.Size, packed[i]).c_str() : "-",
                      FormatDosDateTime(e.DateTime).c_str());
        io.Out << line << codePage->ToUtf8(e.Name) << "\n";
        sum += e.Size;
        if (known) packedSum += packed[i];
    }
    std::snprintf(line, sizeof line, "%12s  %12s  %5s  %-19s  ", "------------", "------------", "-----", "");
    io.Out << line << "-------\n";
    std::snprintf(line, sizeof line, "%12lld  %12s  %5s  %-19s  ", static_cast<long long>(sum),
                  known ? std::to_string(packedSum).c_str() : "-", known ? ratio(sum, packedSum).c_str() : "-", "");
    io.Out << line << Count(static_cast<int64_t>(entries.size()), "file") << ", " << Count(sum, "byte") << "\n";
    return kExitOk;
}

int Test(const TArgs& a, TPackIo& io) {
    if (a.Positional.size() != 1) throw EUsage("test takes one FILE");
    const std::string& file = a.Positional[0];
    const bool quiet = a.Has("-q");
    TProgressBar bar(io.Err, io.Terminal && !quiet);
    TWalk walk;
    const TCodePage codePage("1252");
    try {
        const TSource src = OpenSource(file);
        walk = WalkArchive(src, [&](int64_t done, int64_t total, const std::string& name) {
            bar.Update(total > 0 ? static_cast<int>(done * 100 / total) : 100, ShownName(name, codePage));
        });
        if (walk.HasList) {
            const auto listed = ParseList(walk.ListLines);
            bool prefixAgrees = listed.size() > walk.Entries.size();
            for (size_t i = 0; prefixAgrees && i < walk.Entries.size(); ++i)
                prefixAgrees = listed[i].Name == walk.Entries[i].Name;
            if (prefixAgrees) throw Exception(MissingFiles(listed, walk.Entries.size()));
            if (listed.size() != walk.Entries.size())
                throw Exception("the file list names " + Count(static_cast<int64_t>(listed.size()), "file") +
                                ", the archive holds " + std::to_string(walk.Entries.size()));
            for (size_t i = 0; i < listed.size(); ++i) {
                const auto& l = listed[i];
                const auto& e = walk.Entries[i];
                if (l.Name != e.Name || l.DateTime != e.DateTime || l.Size != e.Size)
                    throw Exception("the file list does not agree with entry " + std::to_string(i + 1) + " (" + e.Name +
                                    ")");
            }
        }
        bar.Done();
    } catch (const std::exception& e) {
        bar.Finish();
        io.Err << "ostrel-pack: " << file << ": " << ReadFailure(e) << "\n";
        return kExitFailure;
    }
    if (!quiet) {
        int64_t sum = 0;
        for (const auto& e : walk.Entries) sum += e.Size;
        io.Out << file << ": OK, " << Count(static_cast<int64_t>(walk.Entries.size()), "file") << ", "
               << Count(sum, "byte") << "\n";
    }
    return kExitOk;
}

// Ctrl-C or SIGTERM during extract: the signal is noted, the restore stops
// after the block in hand and removes the file it was writing.
volatile std::sig_atomic_t gExtractSignal = 0;
extern "C" void NoteExtractSignal(int signal) {
    gExtractSignal = signal;
}

// Routes SIGINT and SIGTERM to NoteExtractSignal while it lives.
class TExtractSignals {
public:
    TExtractSignals() {
        gExtractSignal = 0;
        FInt = std::signal(SIGINT, NoteExtractSignal);
        FTerm = std::signal(SIGTERM, NoteExtractSignal);
    }
    ~TExtractSignals() {
        std::signal(SIGINT, FInt);
        std::signal(SIGTERM, FTerm);
    }
    TExtractSignals(const TExtractSignals&) = delete;
    TExtractSignals& operator=(const TExtractSignals&) = delete;

private:
    void (*FInt)(int);
    void (*FTerm)(int);
};

int Extract(const TArgs& a, TPackIo& io) {
    if (a.Positional.size() != 1) throw EUsage("extract takes one FILE");
    const auto dir = a.Value("-d");
    if (!dir || dir->empty()) throw EUsage("the target folder is missing (-d DIR)");
    static const std::map<std::string, TRestoreMode> kModes = {{"all", rmAll},
                                                               {"no-overwrite", rmNoOverwrite},
                                                               {"newer", rmNewer},
                                                               {"existing", rmExisting},
                                                               {"existing-newer", rmExistingNewer}};
    TRestoreMode mode = rmAll;
    if (auto m = a.Value("--mode")) {
        auto it = kModes.find(*m);
        if (it == kModes.end()) throw EUsage("unknown --mode " + *m);
        mode = it->second;
    }
    std::unique_ptr<TCodePage> codePage;
    try {
        codePage = std::make_unique<TCodePage>(a.Value("--codepage").value_or("1252"));
    } catch (const Exception& e) {
        throw EUsage(e.Message());
    }
    const std::string& file = a.Positional[0];
    const bool quiet = a.Has("-q");
    const bool fullPath = a.Has("--full-path");
    TProgressBar bar(io.Err, io.Terminal && !quiet);

    TSource src;
    try {
        src = OpenSource(file);
    } catch (const std::exception& e) {
        io.Err << "ostrel-pack: " << file << ": " << ReadFailure(e) << "\n";
        return kExitFailure;
    }
    // The target folder first: one that cannot be made is a failure even
    // when no file would be written into it.
    {
        std::error_code ec;
        const fs::path folder = Utf8ToPath(*dir);
        fs::create_directories(folder, ec);
        if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            io.Err << "ostrel-pack: " << *dir << ": cannot create the folder (" << ec.message() << ")\n";
            return kExitFailure;
        }
    }
    const std::string target = EnginePath(*dir);
    const std::string prefix = target.back() == '\\' ? target : target + "\\";

    // The names the file list gives, to tell an archive that ends early.
    std::vector<TEntryInfo> listed;
    try {
        bool hasList = false;
        {
            TFileStream s(src.Path, fmOpenRead | fmShareDenyNone);
            s.SetPosition(src.Offset);
            ReadText(s, ReadInt32(s));
            ReadInt32(s);
            ReadInt32(s);
            const int32_t length = ReadInt32(s);
            hasList = length > 0 && ReadText(s, length) == format::kFileListName;
        }
        if (hasList) listed = ParseList(WalkArchive(src, nullptr, true).ListLines);
    } catch (const std::exception&) {
        listed.clear();  // the restore says what is wrong
    }
    // Without --full-path every file lands in DIR itself: two entries of the
    // same last name would overwrite each other. Said before anything is
    // written when the file list names them; else when the second comes.
    auto sameKey = [&](const std::string& stored) {
        const size_t slash = stored.rfind('\\');
        const std::string last = codePage->ToUtf8(slash == std::string::npos ? stored : stored.substr(slash + 1));
#ifdef _WIN32
        return FoldedName(last);  // Windows matches names ignoring case
#else
        return std::u32string(last.begin(), last.end());
#endif
    };
    std::map<std::u32string, std::string> lastNames;  // the key and the first entry of that name
    std::string collision;
    auto noteName = [&](const std::string& stored) {
        if (fullPath || stored == format::kFileListName) return;
        auto [it, fresh] = lastNames.emplace(sameKey(stored), stored);
        if (!fresh && collision.empty())
            collision =
                codePage->ToUtf8(it->second) + " and " + codePage->ToUtf8(stored) + " would both be restored as " +
                PathToUtf8(Utf8ToPath(*dir) / Utf8ToPath(ShownName(stored.substr(stored.rfind('\\') + 1), *codePage))) +
                "; nothing was written (--full-path keeps their folders)";
    };
    if (!fullPath) {
        if (!listed.empty()) {
            for (const auto& e : listed) noteName(e.Name);
        } else {
            try {
                for (const auto& name : PackedEntries(src).Names) noteName(name);
            } catch (const std::exception&) {
                // the restore says what is wrong
            }
        }
    }
    if (!collision.empty()) {
        io.Err << "ostrel-pack: " << file << ": " << collision << "\n";
        return kExitFailure;
    }
    size_t met = 0;      // file entries the restore came to
    size_t skipped = 0;  // of those, the ones the mode left as they were
    std::string shown;   // the file in hand, as the user knows it

    THost quietHost;  // every dialog goes through the handlers below
    TBackupFile backup;
    backup.Host = &quietHost;
    backup.RestoreMode = mode;
    backup.RestoreFullPath = fullPath;
    std::string engineError, diskError;
    backup.OnError = [&](TObject*, int32_t, std::string message) { engineError = message; };
    TExtractSignals signals;
    // The engine names the file by its target path, in the archive's code
    // page: the bar shows the name OnRestoreFile noted, in UTF-8.
    backup.OnProgress = [&](TObject*, std::string, TPercentage percent, bool& Continue) {
        if (gExtractSignal) Continue = false;
        bar.Update(percent, shown);
    };
    backup.OnNeedDisk = [&](TObject*, uint16_t disk, bool& Continue) {
        const std::string digits = Digits3(disk);
        if (src.Setup) {
            diskError = "missing volume " + digits + " (a setup file holds one volume)";
            Continue = false;
            return;
        }
        // The same name the engine looks for next.
        const std::string next = format::VolumeFileName(src.Path, disk);
        while (!FileExists(next)) {
            std::string answer;
            bar.Finish();
            if (!io.Terminal ||
                !AskLine("volume " + digits + " not found (" + next + "): [r]etry or [c]ancel? ", answer) ||
                (!answer.empty() && (answer[0] == 'c' || answer[0] == 'C'))) {
                diskError = "missing volume " + digits;
                Continue = false;
                return;
            }
        }
    };
    // Stored names are in the archive's code page; this system names files in
    // UTF-8 (POSIX) or its own ANSI code page (Windows). Names that leave the
    // folder are left to the engine to refuse.
#ifdef _WIN32
    const bool convert = codePage->Number() != SystemCodePage();
#else
    const bool convert = true;
#endif
    auto localName = [&](std::string& name, int32_t stored, bool& doRestore) {
        if (!convert || name.compare(0, prefix.size(), prefix) != 0) return;
        const std::string rel = name.substr(prefix.size());
        if (LeavesTargetDir(rel)) return;
        if (std::all_of(rel.begin(), rel.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
        name = prefix + EnginePath(codePage->ToUtf8(rel));
        // The engine decided on the name before conversion: decide again on
        // the file that will really be written, by the same rules.
        const bool exists = FileExists(name);
        const int32_t age = exists ? FileAge(name) : 0;
        doRestore = RestoreModeAllows(mode, exists, age, stored);
    };
    backup.OnRestoreFile = [&](TObject*, std::string& name, int32_t stored, bool& doRestore) {
        ++met;
        shown = name.compare(0, prefix.size(), prefix) == 0 ? codePage->ToUtf8(name.substr(prefix.size())) : name;
        localName(name, stored, doRestore);
        if (!doRestore) ++skipped;
    };

    bool ok = false;
    std::string thrown;
    try {
        if (src.Setup) {
            TFileStream stream(src.Path, fmOpenRead | fmShareDenyNone);
            stream.SetPosition(src.Offset);
            std::string title;
            // Hands the stream to the component; then restore from its start.
            backup.ReadContentsFromStream(&stream, nullptr, title);
            if (engineError.empty()) {
                stream.SetPosition(src.Offset);
                ok = backup.Restore(format::kStreamName, target);
            }
        } else {
            ok = backup.Restore(src.Path, target);
        }
    } catch (const std::exception& e) {
        thrown = ReadFailure(e);
    }
    // 100 % only for a restore that is whole.
    if (ok && !gExtractSignal && met >= listed.size())
        bar.Done();
    else
        bar.Finish();
    if (const int signal = gExtractSignal) {
        io.Err << "ostrel-pack: " << file << ": interrupted\n";
        return 128 + signal;
    }
    if (ok && met < listed.size()) {
        io.Err << "ostrel-pack: " << file << ": " << MissingFiles(listed, met, *codePage) << "\n";
        return kExitFailure;
    }
    if (!ok) {
        // The file or folder at fault and the system's reason where there is
        // one; else what is wrong with the archive, and the file it cost.
        const TErrorDetail& d = backup.ErrorDetail();
        const std::string where = NativePath(d.Path);
        const std::string lost = where.empty() ? "" : " (" + where + " not restored)";
        std::string message;
        if (!diskError.empty())
            message = file + ": " + diskError + lost;
        else if (!d.Text.empty() && !d.InArchive)
            message = where + ": " + d.Text;
        else if (!d.Text.empty())
            message = file + ": " + ReadFailure(d.Text) + lost;
        else if (!thrown.empty())
            message = file + ": " + thrown;
        else if (!engineError.empty())
            message = file + ": " + engineError;
        else
            message = file + ": extraction stopped";
        io.Err << "ostrel-pack: " << message << "\n";
        return kExitFailure;
    }
    if (!quiet)
        io.Out << file << ": " << Count(backup.RestoredCount(), "file") << " restored into " << *dir << ", " << skipped
               << " skipped\n";
    return kExitOk;
}

}  // namespace

std::vector<std::string> CompanionCandidates(const std::string& programPath, const std::string& stem,
                                             const std::string& arch, const std::string& treeFile) {
    std::vector<std::string> candidates;
    const std::string name = stem + "-" + arch + ".exe";
    if (!programPath.empty()) {
        const fs::path dir = Utf8ToPath(programPath).parent_path();
        candidates.push_back(PathToUtf8(dir / name));
        candidates.push_back(PathToUtf8((dir / ".." / "share" / "ostrel" / name).lexically_normal()));
    }
#ifdef OSTREL_SOURCE_DIR
    const fs::path source = Utf8ToPath(OSTREL_SOURCE_DIR);
    candidates.push_back(PathToUtf8(source / "build" / (arch == "x86" ? "win32" : "win64") / Utf8ToPath(treeFile)));
#endif
    return candidates;
}

std::vector<std::string> StubCandidates(const std::string& programPath, const std::string& arch) {
    return CompanionCandidates(programPath, "ostrel-stub", arch, "app/ostrel-stub.exe");
}

std::string FoundStub(const std::string& programPath, const std::string& arch) {
    for (const auto& candidate : StubCandidates(programPath, arch))
        if (fs::is_regular_file(Utf8ToPath(candidate))) return candidate;
    return std::string();
}

int PackMain(const std::vector<std::string>& args, TPackIo& io) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? io.Err : io.Out) << kUsage;
        return args.empty() ? kExitUsage : kExitOk;
    }
    if (args[0] == "--version") {
        io.Out << "ostrel-pack " << OSTREL_VERSION << "\n";
        for (const char* arch : {"x86", "x64"}) {
            const std::string found = FoundStub(io.ProgramPath, arch);
            io.Out << "stub " << arch << ": " << (found.empty() ? "not found" : found)
                   << (arch == std::string(kDefaultArch) ? " (default)" : "") << "\n";
        }
        return kExitOk;
    }
    auto find = [](const std::string& name) -> const TCommand* {
        for (const auto& c : kCommands)
            if (name == c.Name) return &c;
        return nullptr;
    };
    if (args[0] == "help") {
        // "help COMMAND" prints what "COMMAND --help" prints.
        if (args.size() == 1) {
            io.Out << kUsage;
            return kExitOk;
        }
        const TCommand* asked = args.size() == 2 ? find(args[1]) : nullptr;
        if (!asked) {
            io.Err << "ostrel-pack help: " << (args.size() == 2 ? "unknown command " + args[1] : "one COMMAND at most")
                   << "\nusage: ostrel-pack help [build|create|list|test|extract]\n";
            return kExitUsage;
        }
        io.Out << CommandHelp(*asked);
        return kExitOk;
    }
    const TCommand* command = find(args[0]);
    if (!command) {
        io.Err << "ostrel-pack: unknown command " << args[0] << "\n\n" << kUsage;
        return kExitUsage;
    }
    if (AsksForHelp(*command, args)) {
        io.Out << CommandHelp(*command);
        return kExitOk;
    }
    try {
        const TArgs a = ParseArgs(*command, args);
        const std::string name = command->Name;
        if (name == "build") return Pack(a, io, true);
        if (name == "create") return Pack(a, io, false);
        if (name == "list") return List(a, io);
        if (name == "test") return Test(a, io);
        return Extract(a, io);
    } catch (const EUsage& e) {
        io.Err << "ostrel-pack " << command->Name << ": " << e.Message() << "\nusage: " << command->Usage << "\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        io.Err << "ostrel-pack: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace ostrel::pack
