// The ostrel-pack program: gathers the arguments as UTF-8 (from the wide
// command line on Windows), binds the real streams and the terminal, and
// runs the command. For the commands that write (create, build, extract),
// SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows) only set a flag: they
// look at it between chunks or blocks, remove what they had begun to write
// and end with 130 or 143. On Linux a second signal before that ends the
// program at once, as if no handler were there. The other commands end as
// the system ends them.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "pack/Commands.h"
#include "pack/Terminal.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

std::atomic<int> gStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

#ifdef _WIN32
// Runs on a thread of its own: the main thread sees the flag and cleans up.
BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    gStop.store(SIGINT);
    return TRUE;
}

void CatchStopSignals() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
#else
extern "C" void OnStopSignal(int signal) {
    int expected = 0;
    if (gStop.compare_exchange_strong(expected, signal)) return;
    // Asked twice: the run did not stop in time, so end it now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}
#endif

#ifdef _WIN32
std::string Utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}
#endif

std::string ProgramPath() {
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return Utf8(path.c_str());
#else
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int wargc = 0;
    if (LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc)) {
        for (int i = 1; i < wargc; ++i) args.push_back(Utf8(wargv[i]));
        LocalFree(wargv);
    }
    SetConsoleOutputCP(CP_UTF8);
#else
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
    std::ios::sync_with_stdio(false);
    const bool terminal = ostrel::pack::StderrIsTerminal() && ostrel::pack::StdinIsTerminal();
    ostrel::pack::TPackIo io{std::cout, std::cerr, terminal, ProgramPath(), nullptr, {}};
    if (!args.empty())
        if (const ostrel::pack::TCommand* command = ostrel::pack::FindCommand(args[0]);
            command && command->StopsAtSignal) {
            CatchStopSignals();
            io.Stop = &gStop;
        }
    const int status = ostrel::pack::PackMain(args, io);
    std::cout.flush();
    return status;
}
