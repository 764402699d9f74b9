// The file that list, test and extract read: a setup file or an archive's
// first volume, found and located once, with what they share in reading it:
// the file list's entries and the message for an archive that ends before
// the files its list names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/format/Actions.h"
#include "archive/read/Locate.h"
#include "archive/read/Scan.h"
#include "pack/CodePage.h"

namespace ostrel::pack {

struct TSource {
    std::string File;  // as the user named it, for messages
    std::string Path;  // as the engine's file functions take it
    format::TLocation Where;
    bool Solid = false;  // the archive is a solid payload
    // A solid payload whose header says its title and names are UTF-8
    // (format::kSolidUtf8Names).
    bool Utf8Names = false;
    // A setup file's options, from the block right before its archive
    // (archive/format/SetupOptions.h); none without one.
    uint32_t Options = 0;
    bool Setup() const { return Where.Kind == format::TArchiveFile::afSetupFile; }
};

// The options set, by the build file's names of them (allow_existing_files,
// close_applications, allow_downgrade), an option this packer does not know
// by its bit ("0x10").
std::vector<std::string> SetupOptionNames(uint32_t options);

// The code page of the source's title and names: UTF-8 when its header says
// so, whatever --codepage gave; else the given one.
TCodePage NamesCodePage(const TSource& source, const TCodePage& given);

// Finds file's archive. Raises EPackFailure (the file, and what is wrong with
// it) when it is missing or holds no archive that can be read, or is a later
// volume of a split archive.
TSource OpenSource(const std::string& file);

// Reads the archive as ScanArchive does; every failure of the archive is an
// EPackFailure naming the file.
format::TArchiveScan Scan(const TSource& source, const format::TScanOptions& options);

// The setup's own entries of a solid payload (archive/format/Actions.h),
// read as the setup program reads them: right after the file list, when
// the container's header says they are there.
struct TSetupEntries {
    bool Flagged = false;  // the header's kSolidSetupEntries
    bool HasActions = false;
    format::TActions Actions;
    std::optional<std::string> License, Info;  // the pages' texts, UTF-8
    // The languages of the texts it carries: each code and its entry's data.
    std::vector<std::pair<std::string, std::string>> Languages;
    // The names of the entries read, in their order.
    std::vector<std::string> Names;
};

// Reads them (none when the source is not flagged so). Raises EPackFailure
// naming the file when they do not decode, are too large, or their
// actions or texts are damaged.
TSetupEntries ReadSetupEntries(const TSource& source);

// One line of the file list.
struct TListed {
    std::string Name;
    int32_t DateTime = 0;
    int64_t Size = 0;
};
// The file list's lines; Exception ("damaged file list: ...") for one that
// is not "name TAB date-time=size".
std::vector<TListed> ParseList(const std::vector<std::string>& lines);

// Files that the file list names and the archive does not hold, after the
// first `held`: it ended early. One per line.
std::string MissingFiles(const std::vector<TListed>& listed, size_t held, const TCodePage& codePage = TCodePage());

}  // namespace ostrel::pack
