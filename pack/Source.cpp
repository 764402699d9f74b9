#include "pack/Source.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "archive/format/FileList.h"
#include "archive/format/Format.h"
#include "archive/format/SetupOptions.h"
#include "archive/read/Backup.h"
#include "archive/read/Solid.h"
#include "pack/BuildActions.h"
#include "pack/Commands.h"
#include "pack/Terminal.h"
#include "pack/Text.h"
#include "platform/FilePaths.h"
#include "runtime/Texts.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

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
    // A folder that cannot be listed sets ec and ends the loop, so the user still gets the general
    // advice below. increment resets ec, so an entry whose type cannot be read is passed over
    // without stopping the search.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& other = it->path();
        const std::string otherExt = PathToUtf8(other.extension());
        if (other.stem() != path.stem() || !it->is_regular_file(ec)) continue;
        if (otherExt.size() == 4 && otherExt.find_first_not_of("0123456789", 1) == std::string::npos) continue;
        // Keeps the folder as the user gave it: for data.002 the message names data.arc, not
        // ./data.arc.
        firsts.push_back(PathToUtf8(path.has_parent_path() ? path.parent_path() / other.filename() : other.filename()));
    }
    // Directory order is unspecified; sorting makes the name picked the same on each run.
    std::sort(firsts.begin(), firsts.end());
    if (firsts.empty())
        return message + "; read it from its first volume (" + PathToUtf8(path.stem()) +
               " with the extension it was created with)";
    return message + "; read it from its first volume: " + firsts[0];
}

// Whether the file begins as an archive does: a title's length that fits
// in the file, then a total and a file count that are not negative. Any
// other file (a text, a picture) is no archive at all, which says more than
// the first field that cannot be read.
bool BeginsAsAnArchive(TStream& stream) {
    const int64_t size = stream.Size();
    if (size < 16) return false;
    uint8_t field[4];
    stream.SetPosition(0);
    stream.ReadBuffer(field, 4);
    const int32_t title = format::GetInt32(field);
    // In a file of 100 bytes the longest title accepted is 84: the two fields after it then end at
    // byte 96, so the reads below stay inside the file.
    if (title < 0 || title > size - 16) return false;
    stream.SetPosition(4 + title);
    for (int i = 0; i < 2; ++i) {
        stream.ReadBuffer(field, 4);
        if (format::GetInt32(field) < 0) return false;
    }
    return true;
}

}  // namespace

TSource OpenSource(const std::string& file) {
    TSource source;
    source.File = file;
    source.Path = EnginePath(file);
    if (!FileExists(source.Path))
        throw EPackFailure(file, DirectoryExists(source.Path) ? "is a folder" : "no such file");
    bool archive = true;
    try {
        TFileStream stream(source.Path, fmOpenRead | fmShareDenyNone);
        source.Where = format::LocateArchive(stream);
        source.Solid = source.Where.Kind != format::TArchiveFile::afLaterVolume &&
                       format::IsSolidAt(stream, source.Where.Offset);
        if (source.Solid) {
            // A header that cannot be read is said by the reading that follows.
            try {
                const format::TSolidHeader header =
                    format::ReadSolidHeader(stream, source.Where.Offset, source.Where.End);
                source.Utf8Names = (header.Flags & format::kSolidUtf8Names) != 0;
            } catch (const std::exception&) {
            }
        }
        if (source.Setup() && source.Where.Offset >= format::kSetupOptionsSize) {
            uint8_t block[format::kSetupOptionsSize];
            stream.SetPosition(source.Where.Offset - format::kSetupOptionsSize);
            stream.ReadBuffer(block, sizeof block);
            source.Options = format::ParseSetupOptions(block);
        }
        archive = source.Where.Kind != format::TArchiveFile::afArchive || source.Solid || BeginsAsAnArchive(stream);
    } catch (const std::exception& e) {
        throw EPackFailure(file, e.what());
    }
    if (!archive) throw EPackFailure(file, "not an archive or setup file");
    if (source.Where.Kind == format::TArchiveFile::afLaterVolume) throw EPackFailure(file, LaterVolumeMessage(file));
    return source;
}

std::vector<std::string> SetupOptionNames(uint32_t options) {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {format::soAllowExistingFiles, "allow_existing_files"},
        {format::soCloseApplications, "close_applications"},
        {format::soAllowDowngrade, "allow_downgrade"},
    };
    std::vector<std::string> names;
    for (const auto& [bit, name] : kNames)
        if (options & bit) names.push_back(name);
    for (uint32_t bit = 1; bit; bit <<= 1)
        if ((options & bit) &&
            std::none_of(std::begin(kNames), std::end(kNames), [&](const auto& known) { return known.first == bit; })) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(bit));
            names.push_back(text);
        }
    return names;
}

TCodePage NamesCodePage(const TSource& source, const TCodePage& given) {
    return source.Utf8Names ? TCodePage::Utf8() : given;
}

format::TArchiveScan Scan(const TSource& source, const format::TScanOptions& options) {
    try {
        return format::ScanArchive(source.Path, source.Where, options);
    } catch (const std::exception& e) {
        throw EPackFailure(source.File, e.what());
    }
}

TSetupEntries ReadSetupEntries(const TSource& source) {
    TSetupEntries setup;
    std::vector<std::pair<std::string, std::string>> entries;
    try {
        TFileStream stream(source.Path, fmOpenRead | fmShareDenyNone);
        format::TOpenedArchive opened = format::OpenLocated(stream, source.Where, false);
        setup.Flagged = opened.IsSolid && (opened.Header.Flags & format::kSolidSetupEntries);
        if (!setup.Flagged) return setup;
        opened.Stream->SetPosition(opened.Offset);
        TQuietHost quiet;
        TBackupFile backup;
        backup.Host = &quiet;
        TStringList list;
        std::string title;
        backup.ReadContentsFromStream(opened.Stream, &list, title);
        if (backup.ErrorCode() != 0) throw EPackFailure(source.File, "damaged archive: its file list cannot be read");
        if (!backup.ReadSetupEntries(*opened.Stream, entries))
            throw EPackFailure(source.File, "the setup's own entries: " + backup.Failure().Text);
    } catch (const EPackFailure&) {
        throw;
    } catch (const std::exception& e) {
        throw EPackFailure(source.File, e.what());
    }
    for (auto& [name, data] : entries) {
        setup.Names.push_back(name);
        std::string why;
        if (name == format::kActionsEntry) {
            if (!format::ParseActions(data, setup.Actions, why))
                throw EPackFailure(source.File, "damaged setup file: " + why);
            setup.HasActions = true;
        } else if (name == format::kLicenseEntry || name == format::kInfoEntry) {
            if (const std::string problem = PageTextProblem(data); !problem.empty())
                throw EPackFailure(
                    source.File, "damaged setup file: its " +
                                     std::string(name == format::kLicenseEntry ? "licence" : "information") + " text " +
                                     problem);
            (name == format::kLicenseEntry ? setup.License : setup.Info) = std::move(data);
        } else if (name.rfind(kTextsEntryPrefix, 0) == 0) {
            // A language's texts: of this table, and as many as it has.
            const std::string code = name.substr(std::char_traits<char>::length(kTextsEntryPrefix));
            size_t texts = 0;
            for (char c : data) texts += c == '\0';
            const std::string head = std::string(kTextsHead.Text) + code + "\n";
            if (data.compare(0, head.size(), head) != 0 || texts != tx::count || data.back() != '\0')
                throw EPackFailure(source.File, "damaged setup file: the texts of language " + code +
                                                    " are not of this packer's table");
            setup.Languages.emplace_back(code, std::move(data));
        }
    }
    return setup;
}

std::vector<TListed> ParseList(const std::vector<std::string>& lines) {
    std::vector<TListed> entries;
    for (const auto& line : lines) {
        TListed e;
        if (!format::ParseFileListLine(line, e.Name, e.DateTime, e.Size))
            throw Exception("damaged file list: a line is not \"name TAB date-time=size\"");
        // Entries keep the order of the lines, because callers match them to the archive's entries
        // by index.
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string MissingFiles(const std::vector<TListed>& listed, size_t held, const TCodePage& codePage) {
    // held must be smaller than the list, as the subtraction is unsigned. With 5 listed and 3
    // held, 2 are missing and the names printed start at index 3.
    const size_t missing = listed.size() - held;
    const std::string files = Count(static_cast<int64_t>(listed.size()), "file");
    std::string message = "the archive ends before " +
                          (missing == listed.size() ? std::string(missing == 1 ? "the " : "all ") + files
                                                    : std::to_string(missing) + " of the " + files) +
                          " that its file list names:";
    for (size_t i = held; i < listed.size(); ++i) message += "\n  " + codePage.ToUtf8(listed[i].Name);
    return message;
}

}  // namespace ostrel::pack
