// The uninstaller's half, apart from the writing (UninstallEntry.cpp): every
// function of an object that a program links stays in it, kept by its unwind
// data, so each program links only the half it calls.
#include <windows.h>

#include "desktop/UninstallEntry.h"
#include "platform/WideText.h"

namespace ostrel {

std::string UninstallEntryLocation(const std::string& title) {
    const std::string key = std::string(kUninstallKey) + "\\" + title + " Uninstall";
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::string();
    wchar_t location[MAX_PATH * 2] = L"";
    DWORD size = sizeof location - sizeof(wchar_t), type = 0;
    const bool read =
        RegQueryValueExW(h, L"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(location), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ;
    RegCloseKey(h);
    return read ? Narrow(location) : std::string();
}

bool RemoveUninstallEntry(const std::string& title) {
    const std::string key = std::string(kUninstallKey) + "\\" + title + " Uninstall";
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, Wide(key).c_str()) == ERROR_SUCCESS;
}

}  // namespace ostrel
