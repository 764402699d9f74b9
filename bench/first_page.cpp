// The time from starting a setup program to its first page: starts it, waits
// for a visible window of its process with the caption given, prints the
// milliseconds, closes the window (and ends the process if it does not end
// by itself). With RUNS, that many times; then the median.
//
//   first_page SETUP.exe CAPTION [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TSearch {
    DWORD Process;
    const char* Caption;
    HWND Found;
};

BOOL CALLBACK Look(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[256] = "";
    if (process == search->Process && IsWindowVisible(window) && GetWindowTextA(window, caption, sizeof caption) &&
        std::string(caption) == search->Caption) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

// Milliseconds to the first page, or -1 when none came within a minute.
double OneRun(const char* setup, const char* caption) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    std::string line = std::string("\"") + setup + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(setup, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    TSearch search{pi.dwProcessId, caption, nullptr};
    double ms = -1;
    for (;;) {
        EnumWindows(Look, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&now);
        const double elapsed = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
        if (search.Found) {
            ms = elapsed;
            break;
        }
        if (elapsed > 60000 || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        Sleep(2);
    }
    if (search.Found) {
        PostMessageA(search.Found, WM_CLOSE, 0, 0);
    } else {
        // What the process showed instead, to say why.
        EnumWindows(
            [](HWND window, LPARAM process) {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                char caption[256] = "";
                if (owner == static_cast<DWORD>(process) && IsWindowVisible(window) &&
                    GetWindowTextA(window, caption, sizeof caption))
                    std::fprintf(stderr, "a window \"%s\"\n", caption);
                return TRUE;
            },
            static_cast<LPARAM>(pi.dwProcessId));
    }
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_page SETUP.exe CAPTION [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = OneRun(argv[1], argv[2]);
        if (ms < 0) {
            std::printf("FAIL: no window \"%s\"\n", argv[2]);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.0f\n", times[times.size() / 2]);
    return 0;
}
