// The programs the packer ships with and builds into setup files, the
// setup stubs and the uninstallers of both architectures: where they are
// looked for, the same way for each.
#pragma once

#include <string>
#include <vector>

namespace ostrel::pack {

// Where the packer looks for a program it ships with, STEM-ARCH.exe, in
// order: beside the program, in ../share/ostrel/ next to it, then treeFile
// in this source tree's win32 (x86) or win64 (x64) build.
std::vector<std::string> CompanionCandidates(const std::string& programPath, const std::string& stem,
                                             const std::string& arch, const std::string& treeFile);
// The first of candidates that is a file, or empty.
std::string FirstExisting(const std::vector<std::string>& candidates);

// Where `build` looks for the stub of arch ("x86" or "x64") when --stub
// names none: ostrel-stub-ARCH.exe by CompanionCandidates, then the stub of
// this source tree's build.
std::vector<std::string> StubCandidates(const std::string& programPath, const std::string& arch);
// The first of those that exists, or empty.
std::string FoundStub(const std::string& programPath, const std::string& arch);

}  // namespace ostrel::pack
