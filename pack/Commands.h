// The ostrel-pack command line: build, create, list, test and extract, with
// their options, messages and exit statuses (0 done, 1 an archive or a file
// failed, 2 wrong usage). Arguments come in UTF-8; the program's entry only
// gathers them and binds the real streams, so tests run commands in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ostrel::pack {

enum : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct TPackIo {
    std::ostream& Out;
    std::ostream& Err;
    // Standard error and input are terminals: progress bars, questions.
    bool Terminal = false;
    // Where the running program lies, for finding the stub beside it.
    std::string ProgramPath;
};

int PackMain(const std::vector<std::string>& args, TPackIo& io);

// The stub `build` takes when --arch names none: "x86" or "x64".
inline const char* const kDefaultArch = "x64";

// Where `build` looks for the stub of arch ("x86" or "x64") when --stub
// names none, in order: ostrel-stub-ARCH.exe beside the program, in
// ../share/ostrel/ next to it, then the stub of this source tree's build.
std::vector<std::string> StubCandidates(const std::string& programPath, const std::string& arch);
// The first of those that exists, or empty.
std::string FoundStub(const std::string& programPath, const std::string& arch);

}  // namespace ostrel::pack
