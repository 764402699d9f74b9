#include "runtime/Watchdog.h"

#include <windows.h>

namespace ostrel::watchdog {

namespace {

constexpr DWORD kDefaultBoundMs = 60000;
constexpr DWORD kLeavingBoundMs = 10000;
constexpr DWORD kLongestBoundMs = 24 * 3600 * 1000;

// What the run is doing, written by the run's thread under the lock; the
// watchdog only tries the lock, so a run stopped while holding it (even
// suspended) cannot stop the watchdog too.
CRITICAL_SECTION Lock;
bool Started = false;
bool Unattended = false;
const char* Program = "";
const char* CurrentStep = "starting";
char CurrentItem[MAX_PATH * 2];
volatile LONG Beats = 0;
volatile LONG Left = 0;  // 1 once Leaving was called
volatile LONG LeavingStatus = 0;
DWORD Bound = kDefaultBoundMs;  // in milliseconds
HANDLE Also = nullptr;

// Appends text to the buffer [p, end), leaving room for the final "\r\n"
// and the NUL after it.
void Append(char*& p, char* end, const char* text) {
    while (*text && p < end - 3) *p++ = *text++;
}

void AppendNumber(char*& p, char* end, unsigned long value) {
    char digits[16];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0 && n < 16);
    while (n > 0 && p < end - 3) *p++ = digits[--n];
}

// Writes one line to the standard error, when the program was given one,
// and to the debugger's output.
void Report(const char* what, DWORD boundMs, bool withStep) {
    // A full line reads, for example, "setup: no progress for 60 s while restoring files: a.txt;
    // stopped, exit status 1".
    char line[MAX_PATH * 2 + 256];
    char *p = line, *end = line + sizeof line;
    Append(p, end, Program);
    Append(p, end, ": ");
    Append(p, end, what);
    Append(p, end, " for ");
    AppendNumber(p, end, boundMs / 1000);
    Append(p, end, " s");
    if (withStep) {
        Append(p, end, " while ");
        if (TryEnterCriticalSection(&Lock)) {
            Append(p, end, CurrentStep);
            if (CurrentItem[0]) {
                Append(p, end, ": ");
                Append(p, end, CurrentItem);
            }
            LeaveCriticalSection(&Lock);
        } else {
            // The lock is busy only while the run's thread is inside Step, so the texts may be
            // half written and are not read.
            Append(p, end, "between two steps");
        }
        Append(p, end, "; stopped, exit status 1");
    }
    *p++ = '\r';
    *p++ = '\n';
    *p = '\0';
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    if (error && error != INVALID_HANDLE_VALUE) WriteFile(error, line, static_cast<DWORD>(p - line), &written, nullptr);
    if (Also) WriteFile(Also, line, static_cast<DWORD>(p - line), &written, nullptr);
    OutputDebugStringA(line);
}

DWORD WINAPI Watch(void*) {
    LONG seen = Beats;
    DWORD since = GetTickCount();
    bool leaving = false;
    for (;;) {
        Sleep(200);
        if (Left) {
            if (!leaving) {
                leaving = true;
                since = GetTickCount();
            }
            if (GetTickCount() - since < kLeavingBoundMs) continue;
            Report("the work was done, but the program had not ended", kLeavingBoundMs, false);
            TerminateProcess(GetCurrentProcess(), static_cast<UINT>(LeavingStatus));
            return 0;
        }
        const LONG now = Beats;
        if (now != seen) {
            seen = now;
            since = GetTickCount();
        } else if (Unattended && GetTickCount() - since >= Bound) {
            Report("no progress", Bound, true);
            TerminateProcess(GetCurrentProcess(), 1);
            return 0;
        }
    }
}

DWORD BoundFromEnvironment() {
    char text[16];
    const DWORD n = GetEnvironmentVariableA("OSTREL_UNATTENDED_BOUND", text, sizeof text);
    return n > 0 && n < sizeof text ? BoundMs(text) : kDefaultBoundMs;
}

}  // namespace

unsigned long BoundMs(const char* text) {
    const DWORD n = lstrlenA(text);
    if (n == 0) return kDefaultBoundMs;
    // Clamped digit by digit: a long number never wraps to a short bound.
    constexpr DWORD kLongestSeconds = kLongestBoundMs / 1000;
    DWORD seconds = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return kDefaultBoundMs;
        seconds = seconds * 10 + static_cast<DWORD>(text[i] - '0');
        if (seconds > kLongestSeconds) seconds = kLongestSeconds;
    }
    if (seconds == 0) return kDefaultBoundMs;
    return seconds * 1000;
}

void Start(const char* program, bool unattended) {
    if (Started) return;
    InitializeCriticalSection(&Lock);
    Program = program;
    Unattended = unattended;
    Bound = BoundFromEnvironment();
    HANDLE thread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
    if (!thread) return;
    CloseHandle(thread);
    Started = true;
}

void Step(const char* step, const char* item) {
    if (!Started) return;
    EnterCriticalSection(&Lock);
    CurrentStep = step;
    // A null item clears the one left by the previous step. Longer names are cut to fit, with the
    // terminator kept.
    lstrcpynA(CurrentItem, item ? item : "", sizeof CurrentItem);
    LeaveCriticalSection(&Lock);
    InterlockedIncrement(&Beats);
}

void ReportTo(void* file) {
    // An invalid handle becomes null, so Report needs one test. The file is never closed here and
    // must stay open as long as Watch may write to it.
    Also = file != INVALID_HANDLE_VALUE ? static_cast<HANDLE>(file) : nullptr;
}

void Beat() {
    if (Started) InterlockedIncrement(&Beats);
}

void Leaving(int status) {
    if (!Started) return;
    // The status is stored before Left is raised, so when Watch sees the flag it ends the process
    // with the right status.
    LeavingStatus = status;
    InterlockedIncrement(&Beats);
    InterlockedExchange(&Left, 1);
}

}  // namespace ostrel::watchdog
