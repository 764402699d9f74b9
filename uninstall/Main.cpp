// The uninstaller: run from the program folder, it asks, removes what the
// setup program installed there (the list the packer appended to it), says
// how it went, and hands the rest to a copy of itself in the temporary
// folder: that copy waits for this process to end, removes the program file
// and the empty folders, and has itself removed at the next restart.
//   unist.exe        ask, remove, report
//   unist.exe /S     remove without a question or a message; exit status 0,
//                    or 1 when something stays until the next restart
//   unist.exe /?     the options in a message box
// The copy is started as  COPY /HANDOVER=HANDLE /S /D=PROGRAM-FILE , where
// HANDLE is an inherited handle of the first process.
#include <windows.h>

#include <cstdlib>

#include "CommandLine.h"
#include "Hardening.h"
#include "SysUtils.h"
#include "SystemDlls.h"
#include "Uninstall.h"

using namespace ostrel;

namespace {

enum : int { kDone = 0, kStayed = 1, kUsage = 2 };

const char* const kCaption = "Uninstall";
const char* const kOptions =
    "unist.exe [/S]\n\n"
    "/S\tremove without a question and without messages; exit status 0,\n"
    "\tor 1 when something stays until the next restart\n"
    "/?\tshow these options";

std::string ProgramFile() {
    char path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

int Box(const std::string& text, const std::string& caption, UINT flags) {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags | MB_SETFOREGROUND);
}

// The copy's part: wait (bounded) for the first process, then the program
// file and the folders, then itself at the next restart.
int FinishAsCopy(const TCommandLine& args) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(args.Handover.c_str(), &end, 10);
    if (end && *end == '\0' && value != 0) {
        HANDLE first = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
        WaitForSingleObject(first, 30000);
        CloseHandle(first);
    }
    int status = kDone;
    // Only an uninstaller's own file, named as the setup program names it.
    if (args.HasFolder && IsFullFolderPath(args.Folder) &&
        lstrcmpiA(ExtractFileName(args.Folder).c_str(), "unist.exe") == 0)
        status = RemoveProgramAndFolders(args.Folder) ? kDone : kStayed;
    RemoveAtRestart(ProgramFile());
    return status;
}

// Starts the copy in the temporary folder; false when that failed (the
// program file and its folder then go at the next restart).
bool HandOver(const std::string& self) {
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp) return false;
    const std::string folder(temp, n);
    const std::string copy = IncludeTrailingBackslash(folder) + "ostrel-unist-" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + ".exe";
    if (!CopyFileA(self.c_str(), copy.c_str(), TRUE)) return false;
    HANDLE inherited = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &inherited, SYNCHRONIZE, TRUE,
                         0)) {
        DeleteFileA(copy.c_str());
        return false;
    }
    std::string line = "\"" + copy + "\" /HANDOVER=" +
                       std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(inherited))) +
                       " /S /D=" + self;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The copy stands in the temporary folder, so it keeps no hold on the
    // program folder.
    const bool started =
        CreateProcessA(copy.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi) != 0;
    CloseHandle(inherited);
    if (!started) {
        DeleteFileA(copy.c_str());
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int Run() {
    const TCommandLine args = ParseCommandLine(ArgumentsOf(GetCommandLineA()));
    if (!args.Handover.empty() && args.Error.empty() && args.Silent) return FinishAsCopy(args);
    std::string error = args.Error;
    if (error.empty() && (args.HasFolder || !args.Handover.empty())) error = "the uninstaller takes no folder";
    if (!error.empty()) {
        if (!args.Silent) Box(error + "\n\n" + kOptions, kCaption, MB_OK | MB_ICONERROR);
        return kUsage;
    }
    if (args.Help) {
        Box(kOptions, kCaption, MB_OK | MB_ICONINFORMATION);
        return kDone;
    }

    const std::string self = ProgramFile();
    TInstalled installed;
    if (self.empty() || !ReadInstalled(self, installed)) {
        if (!args.Silent)
            Box("This uninstaller holds no list of installed files, so it removes nothing.", kCaption,
                MB_OK | MB_ICONERROR);
        return kUsage;
    }
    const std::string caption = installed.Title + " " + kCaption;
    if (!args.Silent &&
        Box("Remove " + installed.Title + " and all of its components?", caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return kDone;

    const std::string folder = ExtractFilePath(self);
    std::vector<std::string> stayed = RemoveInstalled(installed, folder, ExtractFileName(self));
    if (!args.Silent) {
        if (stayed.empty()) {
            Box(installed.Title + " was removed from your computer.", caption, MB_OK | MB_ICONINFORMATION);
        } else {
            std::string text = "These could not be removed now; they will be removed when the computer restarts:\n";
            for (const std::string& s : stayed) text += "\n" + s;
            Box(text, caption, MB_OK | MB_ICONWARNING);
        }
    }
    if (!HandOver(self)) {
        RemoveAtRestart(self);
        RemoveAtRestart(folder.substr(0, folder.size() - 1));
    }
    return stayed.empty() ? kDone : kStayed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HardenDllSearch();
    sys::CoInitialize(nullptr);
    int status = Run();
    sys::CoUninitialize();
    return status;
}
