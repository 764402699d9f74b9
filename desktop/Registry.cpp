/*
 * Wraps the wide-character registry calls for callers that hold narrow text. The writing class
 * keeps one current key, which relative paths start from and values go into, so OpenKey must
 * succeed before a value is written. A key that cannot be opened is reported by the return value,
 * a failed CreateKey or write by an exception. The reading class holds one key for its lifetime
 * and opens the section below it anew for each read.
 */
#include "desktop/Registry.h"

#include <vector>

#include "platform/WideText.h"

namespace ostrel {

// A leading "\" is dropped and the path taken from RootKey, even while a key is open:
// "\Software\App" gives RootKey and "Software\App".
HKEY TRegistry::BaseFor(const std::string& key, std::string& relative) const {
    if (!key.empty() && key[0] == '\\') {
        relative = key.substr(1);
        return RootKey;
    }
    relative = key;
    return FCurrentKey ? FCurrentKey : RootKey;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string relative;
    HKEY base = BaseFor(key, relative);
    HKEY opened = nullptr;
    LONG r;
    if (canCreate)
        r = RegCreateKeyExW(base, Wide(relative).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &opened, nullptr);
    else
        r = RegOpenKeyExW(base, Wide(relative).c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (r != ERROR_SUCCESS) return false;
    // The old key is closed only now: base may be that very key, and a failed open must leave it
    // current.
    CloseKey();
    FCurrentKey = opened;
    return true;
}

void TRegistry::CreateKey(const std::string& key) {
    std::string relative;
    HKEY base = BaseFor(key, relative);
    HKEY created = nullptr;
    if (RegCreateKeyExW(base, Wide(relative).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
        throw Exception("Failed to create key " + key);
    // The current key has not moved: values for the new key need an OpenKey first.
    RegCloseKey(created);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    const std::wstring text = Wide(value);
    // The size is in bytes and counts the terminating zero: "abc" goes in as (3 + 1) * 2 = 8
    // bytes.
    if (!FCurrentKey ||
        RegSetValueExW(FCurrentKey, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        throw Exception("Failed to set data for '" + name + "'");
}

void TRegistry::WriteInteger(const std::string& name, uint32_t value) {
    DWORD v = value;
    if (!FCurrentKey || RegSetValueExW(FCurrentKey, Wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                                       sizeof v) != ERROR_SUCCESS)
        throw Exception("Failed to set data for '" + name + "'");
}

void TRegistry::CloseKey() {
    if (FCurrentKey) RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
}

TRegIniFile::TRegIniFile(const std::string& key) {
    // A failure here raises nothing: FKey stays null, and ReadString then looks for its sections
    // directly below HKEY_CURRENT_USER.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &FKey, nullptr) != ERROR_SUCCESS)
        FKey = nullptr;
}

TRegIniFile::~TRegIniFile() {
    if (FKey) RegCloseKey(FKey);
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(FKey ? FKey : HKEY_CURRENT_USER, Wide(section).c_str(), 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
        return def;
    // Closes the section on each way out below, the raise included.
    struct Closer {
        HKEY k;
        ~Closer() { RegCloseKey(k); }
    } closer{sub};
    DWORD type = 0, size = 0;
    const std::wstring name = Wide(ident);
    if (RegQueryValueExW(sub, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return def;
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw Exception("Invalid data type for '" + ident + "'");
    if (size == 0) return std::string();
    // One zeroed element more than the data needs, as a stored string may lack its terminator: 6
    // bytes get 3 + 1 elements. A value that has grown since the size was asked fails the second
    // query and gives def.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(sub, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return def;
    return Narrow(data.data());  // up to the terminating zero
}

}  // namespace ostrel
