#include "Terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ostrel::pack {

bool StderrIsTerminal() {
#ifdef _WIN32
    DWORD mode;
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
    return static_cast<bool>(std::getline(std::cin, answer));
}

void TProgressBar::Update(int percent, const std::string& label) {
    if (!FEnabled) return;
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    auto now = std::chrono::steady_clock::now();
    if (percent == FPercent || (FDrawn && percent != 100 && now - FLast < std::chrono::milliseconds(100))) return;
    FPercent = percent;
    FLast = now;
    constexpr int kWidth = 30;
    std::string bar(static_cast<size_t>(kWidth * percent / 100), '#');
    bar.resize(kWidth, '.');
    std::string name = label.size() > 40 ? "..." + label.substr(label.size() - 37) : label;
    name.resize(40, ' ');
    FErr << "\r[" << bar << "] "
         << (percent < 10    ? "  "
             : percent < 100 ? " "
                             : "")
         << percent << "% " << name << std::flush;
    FDrawn = true;
}

void TProgressBar::Finish() {
    if (FDrawn) FErr << "\n" << std::flush;
    FDrawn = false;
}

std::string EnginePath(const std::string& utf8) {
#ifdef _WIN32
    if (utf8.empty()) return utf8;
    int wn = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wn);
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), wn, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wn, out.data(), n, nullptr, nullptr);
    return out;
#else
    return utf8;
#endif
}

}  // namespace ostrel::pack
