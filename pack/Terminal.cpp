/*
 * Asks the system about standard error and input, and draws a progress bar that overwrites its own
 * line by means of a carriage return. Update decides whether a new state is worth drawing, Line
 * lays it out as text, and Draw writes it. FDrawn is true while an unfinished bar line stands on
 * the stream, which tells Finish whether a line break is due.
 */
#include "pack/Terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/WideText.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace ostrel::pack {

bool StderrIsTerminal() {
#ifdef _WIN32
    DWORD mode;
    // GetConsoleMode fails for a handle that is not a console, so a file or a pipe gives false;
    // the mode itself is not used.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(2) != 0;
#endif
}

bool StdinIsTerminal() {
#ifdef _WIN32
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
    return isatty(0) != 0;
#endif
}

bool AskLine(const std::string& question, std::string& answer) {
    std::cerr << question << std::flush;
    // An empty line still counts as an answer, and so does a last line without a line break.
    return static_cast<bool>(std::getline(std::cin, answer));
}

int TerminalColumns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) return width;
    }
#else
    struct winsize size {};
    if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long n = std::strtol(columns, &end, 10);
        // The whole value must be a number from 1 to 9999; "80x" or an empty text falls through to
        // the default.
        if (end != columns && *end == '\0' && n > 0 && n < 10000) return static_cast<int>(n);
    }
    return 80;
}

namespace {

// The start of each character of a UTF-8 text; each takes one column.
std::vector<size_t> CharacterStarts(const std::string& text) {
    std::vector<size_t> starts;
    // Bytes of the form 10xxxxxx continue a character, so a two-byte letter adds one start.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

}  // namespace

std::string TProgressBar::Line(int percent, const std::string& label, int columns) {
    const int width = std::max(columns - 1, 1);
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    // "[####......] 42% name": the bar takes a third of the line, at most 30
    // columns, and is left out when fewer than 10 would remain for it.
    const int barWidth = std::min(30, (width - 6) / 3);
    std::string line;
    if (barWidth >= 10) {
        // percent must not be negative, since the count is cast to size_t. At 80 columns and 42 %
        // the bar is 24 wide: 10 marks, then 14 dots.
        std::string bar(static_cast<size_t>(barWidth * percent / 100), '#');
        bar.resize(static_cast<size_t>(barWidth), '.');
        line = "[" + bar + "] ";
    }
    line += number;
    const int room = width - static_cast<int>(line.size()) - 1;
    const std::vector<size_t> starts = CharacterStarts(label);
    const int length = static_cast<int>(starts.size());
    if (room >= 4 && length > 0) {
        line += ' ';
        if (length <= room) {
            line += label;
        } else {
            // The end of a path says the most: "...sub/file.txt".
            line += "..." + label.substr(starts[static_cast<size_t>(length - (room - 3))]);
        }
    }
    const int shownWidth = static_cast<int>(CharacterStarts(line).size());
    // The carriage return erases nothing, so spaces cover what a longer line left behind.
    if (shownWidth < width) line.append(static_cast<size_t>(width - shownWidth), ' ');
    return line;
}

void TProgressBar::Draw(int percent, const std::string& label) {
    if (FColumns <= 0) FColumns = TerminalColumns();
    FErr << "\r" << Line(percent, label, FColumns) << std::flush;
    FDrawn = true;
}

void TProgressBar::Update(int percent, const std::string& label) {
    if (!FEnabled) return;
    // 100 % is for Done alone.
    percent = percent < 0 ? 0 : percent > 99 ? 99 : percent;
    FLabel = label;
    auto now = std::chrono::steady_clock::now();
    // FPercent changes only when something is drawn, so a percentage skipped for time can still
    // appear on a later call. A new label at the same percentage is not drawn.
    if (percent == FPercent || (FDrawn && now - FLast < std::chrono::milliseconds(100))) return;
    FPercent = percent;
    FLast = now;
    Draw(percent, label);
}

void TProgressBar::Done() {
    if (!FEnabled) return;
    // Calls Draw directly, because Update would cap the 100 and might skip it for time.
    Draw(100, std::string());
    Finish();
}

void TProgressBar::Finish() {
    if (FDrawn) FErr << "\n" << std::flush;
    // Makes a second call harmless, such as the destructor's after Done.
    FDrawn = false;
}

int EngineCodePage() {
#ifdef _WIN32
    const unsigned text = TextCodePage();
    return static_cast<int>(text == CP_ACP ? GetACP() : text);
#else
    return 0;
#endif
}

std::string EnginePath(const std::string& utf8) {
#ifdef _WIN32
    return TextFromUtf8(utf8);
#else
    return utf8;
#endif
}

}  // namespace ostrel::pack
