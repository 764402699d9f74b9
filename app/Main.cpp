// The setup program's entry. For now it hardens DLL loading, reads its own
// archive's title and shows it; the wizard takes over from here.
#include <windows.h>

#include <string>

#include "Backup.h"
#include "Classes.h"

namespace {

// Only DLLs from the system folder: a DLL planted beside a downloaded setup
// file is never loaded. Resolved at run time (not every Windows has it) and
// skipped on Vista, where it stops the shell-link object from being made.
void HardenDllSearch() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    using SetDirs = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto set = reinterpret_cast<SetDirs>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    bool vista = GetVersionExA(&v) && v.dwMajorVersion == 6 && v.dwMinorVersion == 0;
#pragma GCC diagnostic pop
    if (set && !vista) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HardenDllSearch();
    CoInitialize(nullptr);
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string title;
    try {
        ostrel::TFileStream stream(path, ostrel::fmOpenRead | ostrel::fmShareDenyNone);
        stream.Seek(stream.Size() - 4, ostrel::TSeekOrigin::soBeginning);
        int32_t offset;
        stream.ReadBuffer(&offset, 4);
        stream.Seek(offset, ostrel::TSeekOrigin::soBeginning);
        ostrel::TBackupFile backup;
        ostrel::TStringList files;
        backup.ReadContentsFromStream(&stream, &files, title);
    } catch (...) {
        MessageBoxA(nullptr, "this is not a valid Selfextracting archive", "Ostrel Computers Ltd Setup System", MB_OK);
        CoUninitialize();
        return 0;
    }
    MessageBoxA(nullptr, title.c_str(), "Ostrel Computers Ltd Setup System", MB_OK);
    CoUninitialize();
    return 0;
}
