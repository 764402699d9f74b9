// The ostrel-pack command line: a table of commands (build, create, list,
// test, extract, manifest), each a function in a file of its own with its options,
// usage and help; the dispatch; and the one place where failures become
// messages and exit statuses (0 done, 1 an archive or a file failed, 2 wrong
// usage, 128 and the signal's number for a run stopped by a signal).
// Arguments come in UTF-8; the program's entry only gathers them and binds
// the real streams, so tests run commands in-process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pack/Options.h"
#include "platform/SysUtils.h"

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
    // Set by the program's signal handlers to the signal's number: the
    // commands that write then stop, remove what they wrote, and exit with
    // kExitSignal plus that number.
    const std::atomic<int>* Stop = nullptr;
    // For tests: called after each chunk of an input was read (see
    // TArchiveWriter::OnChunkRead).
    std::function<void(size_t item, int64_t done)> OnChunkRead;
};

// A command's failure, said once by PackMain as "ostrel-pack: SUBJECT: TEXT"
// (or without a subject), with its exit status.
class EPackFailure : public Exception {
public:
    EPackFailure(const std::string& subject, const std::string& text, int status = kExitFailure)
        : Exception(subject.empty() ? text : subject + ": " + text), FStatus(status) {}
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

struct TCommand {
    const char* Name;
    const char* Usage;    // the synopsis, "ostrel-pack NAME ..."
    const char* Purpose;  // what it does: the first line is its summary
    std::vector<const TOption*> Options;
    const char* Example;
    int (*Run)(const TOptions& options, TPackIo& io);
    // It writes files, and cleans up and ends at a signal (see TPackIo::Stop).
    bool StopsAtSignal = false;
    // More that its help tells after the example (build: the build file's
    // tables); none for most.
    const char* Notes = nullptr;
};

// The commands, each defined beside its function.
extern const TCommand kBuildCommand, kCreateCommand, kListCommand, kTestCommand, kExtractCommand, kManifestCommand;

// The command of that name, or nullptr.
const TCommand* FindCommand(const std::string& name);
// Every command, in the order the help shows them.
std::vector<const TCommand*> AllCommands();

int PackMain(const std::vector<std::string>& args, TPackIo& io);

}  // namespace ostrel::pack
