// The benchmarks' mixed payload: files of 1 to 16 MB, about 60 % text-like
// and 40 % incompressible, the same bytes for every benchmark, either as
// data in memory or written as a folder of files for the other tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ArchiveBuilder.h"

namespace ostrel::bench {

struct TPayloadFile {
    std::string Name;  // file name, without a folder
    size_t Size;
    uint32_t Seed;
    bool Text;
};

// The files of a payload of about `megabytes` MB, in order.
std::vector<TPayloadFile> MixedPayload(size_t megabytes);
test::Bytes PayloadData(const TPayloadFile& file);
// Writes the payload's files into `dir` (created); returns their total size.
size_t WritePayloadFolder(const std::string& dir, size_t megabytes);

}  // namespace ostrel::bench
