// Setup files for the end-to-end tests: the stub's bytes, an archive, and the
// four-byte trailer with the archive's offset (or any offset a test wants).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/ArchiveBuilder.h"

namespace ostrel::e2e {

// The stub built with this tree (its path is compiled in).
std::string StubPath();
// The 64-bit stub, in a 32-bit build: the win64 build's beside this one
// (empty in a 64-bit build).
std::string Stub64Path();
// An archive holding one small file, under this title.
test::Bytes SmallArchive(const std::string& title);
// The ostrel-pack built here.
std::string PackPath();
// Builds a setup file with `ostrel-pack build` (the one built here) from the
// files under payload, with this tree's stub or the one given, and any
// further options; false when the packer failed.
bool PackSetupFile(const std::string& title, const std::string& out, const std::string& payload,
                   const std::string& stub = StubPath(), const std::string& options = std::string());
// Writes stub + archive + trailer; the trailer is the stub's size unless given.
void WriteSetupFile(const std::string& path, const test::Bytes& archive, const int32_t* trailer = nullptr);

}  // namespace ostrel::e2e
