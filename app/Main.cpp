// The setup program's entry: DLL loading hardened first, then COM for the
// shell-link objects, the application, the wizard (which reads the archive
// appended to this file) and the hidden About box, and the message loop.
#include <windows.h>

#include "AboutFrm.h"
#include "MainForm.h"

using namespace ostrel;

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
    Application.Initialize();
    Application.Title = "Ostrel Computers Ltd Setup System";
    Form1 = Application.CreateForm<TForm1>();
    AboutForm = Application.CreateForm<TAboutForm>();
    Application.Run();
    CoUninitialize();
    return 0;
}
