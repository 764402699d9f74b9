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

// The width of the terminal on standard error in columns: the window's
// (TIOCGWINSZ, the console's on Windows), else COLUMNS, else 80.
int TerminalColumns();

// A bar of percentages with the name in hand, one line that fits the
// terminal's width; draws nothing when disabled, and at most a few times a
// second. It never shows 100 % before Done: a run that fails ends on the
// last percentage it reached.
class TProgressBar {
public:
    TProgressBar(std::ostream& err, bool enabled, int columns = 0) : FErr(err), FEnabled(enabled), FColumns(columns) {}
    ~TProgressBar() { Finish(); }
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;
    void Update(int percent, const std::string& label);
    // The run is done and sound: shows 100 % and ends the line.
    void Done();
    // Ends the bar's line, so messages after it start on a line of their own.
    void Finish();

    // The line drawn for a percentage and a name (UTF-8) in this many
    // columns: it takes one column fewer, so the terminal never wraps it.
    static std::string Line(int percent, const std::string& label, int columns);

private:
    void Draw(int percent, const std::string& label);
    std::ostream& FErr;
    bool FEnabled;
    int FColumns;  // 0: asked of the terminal when first drawn
    bool FDrawn = false;
    int FPercent = -1;
    std::string FLabel;
    std::chrono::steady_clock::time_point FLast{};
};

// The code page the engine's file functions take names in: on Windows the
// process's text code page (platform/WideText.h), the system's ANSI code
// page unless extract set UTF-8 (65001); 0 on POSIX, where names are the
// bytes the system has (UTF-8).
int EngineCodePage();

// A path in UTF-8 as the engine's file functions take it: the same bytes on
// POSIX, the process's text code page on Windows.
std::string EnginePath(const std::string& utf8);

}  // namespace ostrel::pack
