#include "desktop/Registry.h"

#include <vector>

namespace ostrel {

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
        r = RegCreateKeyExA(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &opened, nullptr);
    else
        r = RegOpenKeyExA(base, relative.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (r != ERROR_SUCCESS) return false;
    CloseKey();
    FCurrentKey = opened;
    return true;
}

void TRegistry::CreateKey(const std::string& key) {
    std::string relative;
    HKEY base = BaseFor(key, relative);
    HKEY created = nullptr;
    if (RegCreateKeyExA(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
        throw Exception("Failed to create key " + key);
    RegCloseKey(created);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!FCurrentKey || RegSetValueExA(FCurrentKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        throw Exception("Failed to set data for '" + name + "'");
}

void TRegistry::WriteInteger(const std::string& name, uint32_t value) {
    DWORD v = value;
    if (!FCurrentKey || RegSetValueExA(FCurrentKey, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                                       sizeof v) != ERROR_SUCCESS)
        throw Exception("Failed to set data for '" + name + "'");
}

void TRegistry::CloseKey() {
    if (FCurrentKey) RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
}

TRegIniFile::TRegIniFile(const std::string& key) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &FKey, nullptr) != ERROR_SUCCESS)
        FKey = nullptr;
}

TRegIniFile::~TRegIniFile() {
    if (FKey) RegCloseKey(FKey);
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
    HKEY sub = nullptr;
    if (RegOpenKeyExA(FKey ? FKey : HKEY_CURRENT_USER, section.c_str(), 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
        return def;
    struct Closer {
        HKEY k;
        ~Closer() { RegCloseKey(k); }
    } closer{sub};
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(sub, ident.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return def;
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw Exception("Invalid data type for '" + ident + "'");
    if (size == 0) return std::string();
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(sub, ident.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return def;
    return std::string(data.data());  // up to the terminating zero
}

}  // namespace ostrel
