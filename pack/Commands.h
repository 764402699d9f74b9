// The ostrel-pack command line: build, create, list, test and extract, with
// their options, messages and exit statuses (0 done, 1 an archive or a file
// failed, 2 wrong usage). Arguments come in UTF-8; the program's entry only
// gathers them and binds the real streams, so tests run commands in-process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel::pack {

// A run stopped by a signal exits with 128 and the signal's number: 130 for
// SIGINT (and Ctrl-C or Ctrl-Break on Windows), 143 for SIGTERM.
enum : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitSignal = 128 };

struct TPackIo {
    std::ostream& Out;
    std::ostream& Err;
    // Standard error and input are terminals: progress bars, questions.
    bool Terminal = false;
    // Where the running program lies, for finding the stub beside it.
    std::string ProgramPath;
    // Set by the program's signal handlers to the signal's number: `create`
    // and `build` then stop, remove what they wrote, and exit with
    // kExitSignal plus that number.
    const std::atomic<int>* Stop = nullptr;
    // For tests: called after each chunk of an input was read (see
    // TArchiveWriter::OnChunkRead).
    std::function<void(size_t item, int64_t done)> OnChunkRead;
};

int PackMain(const std::vector<std::string>& args, TPackIo& io);

// The stub `build` takes when --arch names none: "x86" or "x64".
inline const char* const kDefaultArch = "x86";

// Where the packer looks for a program it ships with, STEM-ARCH.exe, in
// order: beside the program, in ../share/ostrel/ next to it, then treeFile
// in this source tree's win32 (x86) or win64 (x64) build.
std::vector<std::string> CompanionCandidates(const std::string& programPath, const std::string& stem,
                                             const std::string& arch, const std::string& treeFile);
// Where `build` looks for the stub of arch ("x86" or "x64") when --stub
// names none, in order: ostrel-stub-ARCH.exe beside the program, in
// ../share/ostrel/ next to it, then the stub of this source tree's build.
std::vector<std::string> StubCandidates(const std::string& programPath, const std::string& arch);
// The first of those that exists, or empty.
std::string FoundStub(const std::string& programPath, const std::string& arch);

}  // namespace ostrel::pack
