// The uninstaller's half, apart from the writing (UninstallEntry.cpp): every
// function of an object that a program links stays in it, kept by its unwind
// data, so each program links only the half it calls.
#include <windows.h>

#include "desktop/UninstallEntry.h"
#include "platform/WideText.h"

namespace ostrel {

std::string UninstallEntryValue(const std::string& title, const char* name, bool perUser) {
    const std::string key = std::string(kUninstallKey) + "\\" + title + " Uninstall";
    HKEY h = nullptr;
    if (RegOpenKeyExW(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_READ, &h) !=
        ERROR_SUCCESS)
        return std::string();
    wchar_t value[MAX_PATH * 2] = L"";
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    const bool read = RegQueryValueExW(h, Wide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(h);
    return read ? Narrow(value) : std::string();
}

std::string UninstallEntryLocation(const std::string& title, bool perUser) {
    return UninstallEntryValue(title, "InstallLocation", perUser);
}

bool RemoveUninstallEntry(const std::string& title, bool perUser) {
    const std::string key = std::string(kUninstallKey) + "\\" + title + " Uninstall";
    return RegDeleteKeyW(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, Wide(key).c_str()) == ERROR_SUCCESS;
}

}  // namespace ostrel
