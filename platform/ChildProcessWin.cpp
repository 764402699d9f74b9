// Win32 half of ChildProcess.h: CreateProcessW with the arguments quoted by
// WindowsCommandLine, the null device as standard input and one pipe for
// standard output and error. Only those three handles are inherited, so a
// handle the packer holds open (an output being written) never outlives it
// in the child.
#include <windows.h>

#include "platform/ChildProcess.h"
#include "platform/FilePaths.h"

namespace ostrel {

namespace {

constexpr size_t kKeptOutput = 64 * 1024;

std::string ReasonOf(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text ? text : "error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

struct THandle {
    HANDLE H = nullptr;
    ~THandle() { Close(); }
    void Close() {
        if (H && H != INVALID_HANDLE_VALUE) CloseHandle(H);
        H = nullptr;
    }
};

}  // namespace

TChildRun RunChild(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    TChildRun run;
    if (args.empty()) {
        run.Output = "no program to run";
        return run;
    }
    auto cannot = [&](DWORD error) {
        run.Output = "cannot start " + args[0] + " (" + ReasonOf(error) + ")";
        return run;
    };
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    THandle readEnd, writeEnd, nul;
    if (!CreatePipe(&readEnd.H, &writeEnd.H, &inherit, 64 * 1024)) return cannot(GetLastError());
    SetHandleInformation(readEnd.H, HANDLE_FLAG_INHERIT, 0);
    nul.H = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    if (nul.H == INVALID_HANDLE_VALUE) return cannot(GetLastError());

    // Only these handles go to the child.
    HANDLE handles[] = {nul.H, writeEnd.H};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return cannot(GetLastError());
    struct TListEnd {
        LPPROC_THREAD_ATTRIBUTE_LIST List;
        ~TListEnd() { DeleteProcThreadAttributeList(List); }
    } listEnd{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                   nullptr))
        return cannot(GetLastError());

    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = nul.H;
    start.StartupInfo.hStdOutput = writeEnd.H;
    start.StartupInfo.hStdError = writeEnd.H;
    start.lpAttributeList = list;
    std::wstring line = Utf8ToPath(WindowsCommandLine(args)).wstring();
    const std::wstring dir = folder.wstring();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &start.StartupInfo, &process))
        return cannot(GetLastError());
    THandle child{process.hProcess}, thread{process.hThread};
    writeEnd.Close();
    // Its output until it ends. A program it started and left running may
    // hold the pipe open for ever: the child's end, not the pipe's, ends
    // the wait, and what is in the pipe then is the last read.
    auto drain = [&] {
        char buffer[8192];
        DWORD ready = 0, n = 0;
        while (PeekNamedPipe(readEnd.H, nullptr, 0, nullptr, &ready, nullptr) && ready > 0 &&
               ReadFile(readEnd.H, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            run.Output.append(buffer, n);
            if (run.Output.size() > 2 * kKeptOutput) run.Output.erase(0, run.Output.size() - kKeptOutput);
        }
    };
    while (WaitForSingleObject(child.H, 100) == WAIT_TIMEOUT) drain();
    drain();
    if (run.Output.size() > kKeptOutput) run.Output.erase(0, run.Output.size() - kKeptOutput);
    DWORD code = 0;
    GetExitCodeProcess(child.H, &code);
    run.Started = true;
    run.ExitCode = static_cast<int>(code);
    return run;
}

}  // namespace ostrel
