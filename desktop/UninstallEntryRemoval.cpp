// The uninstaller's half, apart from the writing (UninstallEntry.cpp): every
// function of an object that a program links stays in it, kept by its unwind
// data, so each program links only the half it calls.
#include <windows.h>

#include "desktop/UninstallEntry.h"

namespace ostrel {

std::string UninstallEntryLocation(const std::string& title) {
    const std::string key = std::string(kUninstallKey) + "\\" + title + " Uninstall";
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::string();
    char location[MAX_PATH * 2] = "";
    DWORD size = sizeof location - 1, type = 0;
    const bool read =
        RegQueryValueExA(h, "InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(location), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ;
    RegCloseKey(h);
    return read ? std::string(location) : std::string();
}

bool RemoveUninstallEntry(const std::string& title) {
    const std::string key = std::string(kUninstallKey) + "\\" + title + " Uninstall";
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()) == ERROR_SUCCESS;
}

}  // namespace ostrel
