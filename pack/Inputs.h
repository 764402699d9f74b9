// What the packer stores: the files named on its command line, with their
// stored names ("c:\" and the path relative to the argument, in the archive's
// code page or in UTF-8), sizes and MS-DOS date-times; and the checks that a setup file
// needs beyond the format (its wizard restores every file into one folder
// named after the title).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/write/Writer.h"
#include "pack/CodePage.h"
#include "platform/WindowsNames.h"

namespace ostrel::pack {

struct TInputs {
    std::vector<TArchiveItem> Items;
    std::vector<std::string> Paths;     // each item's path as given, UTF-8, for messages (unist.exe: its name)
    std::vector<std::string> Names;     // each item's stored name without "c:\", in UTF-8
    std::vector<std::string> Warnings;  // clamped dates and the like
    // "PATH: why" for what a folder holds and is not packed: links to
    // folders, links to nothing, loops of links, FIFOs, sockets, devices,
    // empty folders. Shown even with -q.
    std::vector<std::string> Skipped;
    // "PATH: why" for every input that cannot be stored: a missing argument,
    // a name Windows cannot take or the code page cannot hold (or, for
    // UTF-8, that is no UTF-8 text), a file or folder that cannot be read, names equal ignoring case. Any one of them
    // means nothing is written.
    std::vector<std::string> Problems;
};

// A directory argument gives its files (recursively, sorted) with their paths
// relative to it; a file argument its bare name. A link to a file is read as
// the file; what is not a regular file or a folder is skipped with a note, as
// is an empty folder. Date-times are the files' last-write times in local
// time; with sourceDateEpoch (Unix seconds) they are capped at it and taken
// in UTC. Each file's stamp is taken for the writer's check that it did not
// change. Nothing is raised: every failure goes to Problems.
TInputs CollectInputs(const std::vector<std::string>& arguments, const TCodePage& codePage,
                      std::optional<int64_t> sourceDateEpoch);

// Adds to Problems every name that, ignoring case, equals another name in
// the same folder of the archive (or names a file and a folder at once), so
// that Windows would keep only one of them.
void CheckFolderNames(TInputs& inputs);

// Adds to Problems every file whose bare name equals, ignoring case, that of
// an earlier one: a setup restores all files into one folder.
void CheckFlatNames(TInputs& inputs);

// Empty when Windows takes the name (one component, UTF-8) as a file or
// folder name, else why not: a character it refuses, a name it reserves for
// a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an
// extension, in any case), a dot or blank at the end.
std::string NameProblem(const std::string& name);

// Empty when the title can be a Windows folder name, else why not: the
// setup program's own rule (platform/WindowsNames.h).
using ostrel::TitleProblem;
// Empty when the title holds no tab, line break or other control character,
// which would break listings of it; else why not.
std::string TitleTextProblem(const std::string& title);

// A name folded as SameNameIgnoringCase compares it: equal keys, equal
// names to Windows.
std::u32string FoldedName(const std::string& name);

// Unix seconds as an MS-DOS date-time in UTC, clamped to 1980-2107 as
// UnixToDosDateTime clamps (and *clamped set then).
int32_t UtcDosDateTime(int64_t unixSeconds, bool* clamped = nullptr);

// Compares two UTF-8 names as Windows does, ignoring case: in any script
// whose letters have capitals (Latin, Greek, Cyrillic, Armenian...), each
// letter taken as its simple uppercase (pack/Unicode.h).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// SOURCE_DATE_EPOCH as Unix seconds; none when unset; Exception when it is
// not a number.
std::optional<int64_t> SourceDateEpoch();

}  // namespace ostrel::pack
