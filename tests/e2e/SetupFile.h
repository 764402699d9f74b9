// Setup files for the end-to-end tests: the stub's bytes, an archive, and the
// four-byte trailer with the archive's offset (or any offset a test wants).
#pragma once

#include <cstdint>
#include <string>

#include "ArchiveBuilder.h"

namespace ostrel::e2e {

// The stub built with this tree (its path is compiled in).
std::string StubPath();
// An archive holding one small file, under this title.
test::Bytes SmallArchive(const std::string& title);
// Writes stub + archive + trailer; the trailer is the stub's size unless given.
void WriteSetupFile(const std::string& path, const test::Bytes& archive, const int32_t* trailer = nullptr);

}  // namespace ostrel::e2e
