/*
 * Finds the programs that stand in the way of a folder's files and gets them to end. Two sources
 * feed one list: what the Restart Manager reports for the given files, and the running processes
 * whose image lies in the folder. Closing is the polite step, which posts WM_CLOSE, waits within a
 * bound and returns the programs still running; ending terminates the programs it is given.
 */
#include "run/InUse.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"
#include "run/Trust.h"
#include "runtime/RunLog.h"
#include "runtime/Watchdog.h"

namespace ostrel {

namespace {

// Keeps one entry for each process id, the first name found winning. Id 0 and this process itself
// are left out, so a run never lists itself.
void Add(std::vector<TProgramInUse>& programs, DWORD id, const std::string& name) {
    if (id == 0 || id == GetCurrentProcessId()) return;
    for (const TProgramInUse& p : programs)
        if (p.Id == id) return;
    programs.push_back({id, name});
}

// The programs the Restart Manager says use the files.
void AskRestartManager(const std::vector<std::string>& files, std::vector<TProgramInUse>& programs) {
    if (files.empty()) return;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = L"";
    if (sys::RmStartSession(&session, 0, key) != ERROR_SUCCESS) return;
    std::vector<std::wstring> wide;
    for (const std::string& f : files) wide.push_back(Wide(f));
    // The pointers are taken only once wide is full: a vector that grows moves its strings, and
    // pointers taken earlier could dangle.
    std::vector<const wchar_t*> names;
    for (const std::wstring& w : wide) names.push_back(w.c_str());
    if (sys::RmRegisterResources(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr) ==
        ERROR_SUCCESS) {
        UINT needed = 0, count = 0;
        DWORD reasons = 0;
        std::vector<RM_PROCESS_INFO> infos;
        // The first call offers no room and learns the size: with four programs it gets
        // ERROR_MORE_DATA and needed 4, and the second call fills the four. The list can grow
        // between calls, hence the further try.
        for (int attempt = 0; attempt < 3; ++attempt) {
            count = static_cast<UINT>(infos.size());
            const DWORD result = sys::RmGetList(session, &needed, &count, infos.empty() ? nullptr : infos.data(), &reasons);
            if (result == ERROR_MORE_DATA) {
                infos.resize(needed);
                continue;
            }
            // After a failure count may not describe the array, so nothing is read from it.
            if (result != ERROR_SUCCESS) count = 0;
            break;
        }
        for (UINT i = 0; i < count && i < infos.size(); ++i)
            Add(programs, infos[i].Process.dwProcessId, Narrow(infos[i].strAppName));
    }
    sys::RmEndSession(session);
}

// The programs whose program file lies in folder.
void LookAtProcesses(const std::string& folder, std::vector<TProgramInUse>& programs) {
    // Resolved once, as each image path is compared in its final form too.
    const std::string final = FinalPath(folder);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the size is set beforehand.
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
        // A process that may not be queried is passed over, so the scan can list fewer programs
        // than run from the folder.
        if (!process) continue;
        wchar_t image[MAX_PATH * 2];
        DWORD size = MAX_PATH * 2;
        if (QueryFullProcessImageNameW(process, 0, image, &size) && SameOrBelow(FinalPath(Narrow(image)), final))
            Add(programs, e.th32ProcessID, Narrow(e.szExeFile));
        CloseHandle(process);
    }
    CloseHandle(snap);
}

// Carries the wanted process id into the window callback and the windows found back out.
struct TWindows {
    DWORD Id;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto* w = reinterpret_cast<TWindows*>(data);
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (id == w->Id) w->Found.push_back(window);
    // TRUE keeps the enumeration going, since a process can have several top-level windows.
    return TRUE;
}

}  // namespace

// The Restart Manager is asked first, so for a program found both ways its application name is
// kept rather than the file name.
std::vector<TProgramInUse> ProgramsInUse(const std::string& folder, const std::vector<std::string>& files) {
    std::vector<TProgramInUse> programs;
    AskRestartManager(files, programs);
    LookAtProcesses(folder, programs);
    return programs;
}

// Opens the mutex without creating it. Success means some process has a handle to it; whether a
// thread owns it is not tested.
bool MutexHeld(const std::string& name) {
    if (name.empty()) return false;
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, Wide(name).c_str());
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

// Each name follows a line break, so the text can be put straight after a heading; no programs
// give an empty text.
std::string ProgramNames(const std::vector<TProgramInUse>& programs) {
    std::string text;
    for (const TProgramInUse& p : programs) text += "\n" + p.Name;
    return text;
}

// All programs are asked before any is waited for, so they close side by side. The bound is
// shared: with 5000 ms, if the first uses it all, each of the others gets one look without
// waiting. handles runs parallel to programs, index for index.
std::vector<TProgramInUse> ClosePrograms(const std::vector<TProgramInUse>& programs, DWORD boundMs) {
    std::vector<HANDLE> handles;
    for (const TProgramInUse& p : programs) {
        // Opened before the windows are told to close: while the handle is held, Windows does not
        // give the id to another process.
        handles.push_back(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.Id));
        TWindows windows{p.Id, {}};
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
        for (HWND w : windows.Found) PostMessageW(w, WM_CLOSE, 0, 0);
        runlog::Write("asked to close", p.Name);
    }
    std::vector<TProgramInUse> running;
    const DWORD start = GetTickCount();
    for (size_t i = 0; i < programs.size(); ++i) {
        // A program known only by its product's mutex cannot be asked.
        bool ended = !handles[i] && programs[i].Id != 0;
        while (!ended && handles[i]) {
            // Unsigned subtraction stays right when the tick count wraps round to zero.
            const DWORD waited = GetTickCount() - start;
            // Waiting in slices of at most 100 ms lets the watchdog get its beat during a long
            // wait.
            ended = WaitForSingleObject(handles[i], waited >= boundMs ? 0 : 100) == WAIT_OBJECT_0;
            watchdog::Beat();
            if (waited >= boundMs) break;
        }
        // An entry with id 0 has no handle to wait on and is returned as still running.
        if (!ended) running.push_back(programs[i]);
        if (!handles[i]) continue;
        CloseHandle(handles[i]);
    }
    return running;
}

// Goes on after a failure, so each program is tried; the result is true only when all ended, and
// also for an empty list.
bool EndPrograms(const std::vector<TProgramInUse>& programs) {
    bool all = true;
    for (const TProgramInUse& p : programs) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.Id);
        // TerminateProcess returns before the process is gone, so up to five seconds are allowed
        // for its end.
        const bool ended = process && TerminateProcess(process, 1) && WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
        if (process) CloseHandle(process);
        if (ended)
            runlog::Write("ended", p.Name);
        else
            runlog::Failed(p.Name, "it cannot be ended: " + LastOSErrorText());
        all = all && ended;
    }
    return all;
}

}  // namespace ostrel
