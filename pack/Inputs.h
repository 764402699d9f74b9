// What the packer stores: the files named on its command line, with their
// stored names ("c:\" and the path relative to the argument, in the archive's
// code page), sizes and MS-DOS date-times; and the checks that a setup file
// needs beyond the format (its wizard restores every file into one folder
// named after the title).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CodePage.h"
#include "Writer.h"

namespace ostrel::pack {

struct TInputs {
    std::vector<TArchiveItem> Items;
    std::vector<std::string> Paths;     // each item's path as given, UTF-8, for messages
    std::vector<std::string> Warnings;  // clamped dates and the like
};

// A directory argument gives its files (recursively, sorted) with their paths
// relative to it; a file argument its bare name. Date-times are the files'
// last-write times, capped at sourceDateEpoch when given (Unix seconds).
// Files for which skip() is true (the output being written) are left out.
// Raises Exception for a missing argument, a name that cannot be converted
// or is not a valid Windows name, or two files with the same stored name.
TInputs CollectInputs(const std::vector<std::string>& arguments, const TCodePage& codePage,
                      std::optional<int64_t> sourceDateEpoch,
                      const std::function<bool(const std::filesystem::path&)>& skip);

// Raises Exception when two files would land on the same name in one folder
// (names equal ignoring case), naming both.
void CheckFlatNames(const TInputs& inputs);

// Empty when the title can be a Windows folder name, else why not.
std::string TitleProblem(const std::string& title);

// Compares two UTF-8 names as Windows does, ignoring case (ASCII, Latin-1 and
// Latin Extended-A letters).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// SOURCE_DATE_EPOCH as Unix seconds; none when unset; Exception when it is
// not a number.
std::optional<int64_t> SourceDateEpoch();

}  // namespace ostrel::pack
