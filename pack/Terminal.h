// The packer's terminal: whether standard error and input are terminals, a
// progress bar drawn on standard error, a question answered on the terminal,
// and the text conversions between the packer's UTF-8 and the paths that the
// engine's file functions take.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace ostrel::pack {

bool StderrIsTerminal();
bool StdinIsTerminal();

// Asks a question on standard error and reads one line of standard input;
// false at the end of the input.
bool AskLine(const std::string& question, std::string& answer);

// A bar of percentages with the name in hand; draws nothing when disabled,
// and at most a few times a second.
class TProgressBar {
public:
    TProgressBar(std::ostream& err, bool enabled) : FErr(err), FEnabled(enabled) {}
    ~TProgressBar() { Finish(); }
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;
    void Update(int percent, const std::string& label);
    // Ends the bar's line, so messages after it start on a line of their own.
    void Finish();

private:
    std::ostream& FErr;
    bool FEnabled;
    bool FDrawn = false;
    int FPercent = -1;
    std::chrono::steady_clock::time_point FLast{};
};

// A path in UTF-8 as the engine's file functions take it: the same bytes on
// POSIX, the ANSI code page on Windows.
std::string EnginePath(const std::string& utf8);

}  // namespace ostrel::pack
