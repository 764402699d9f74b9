#include "runtime/Hardening.h"

#include <windows.h>

namespace ostrel {

// Resolved at run time (not every Windows has it) and skipped on Vista,
// where it stops the shell-link object from being made.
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

}  // namespace ostrel
