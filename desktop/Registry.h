// The registry as the setup program uses it: TRegistry opens, creates and
// writes keys below a root key; TRegIniFile reads string values of a key's
// sections (subkeys) with a default for whatever is missing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

namespace ostrel {

class TRegistry {
public:
    TRegistry() = default;
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;

    // Opens a key for full access, creating it first when canCreate. A path
    // without a leading "\" is taken from the open key, else from the root.
    // On success the key becomes the current key.
    bool OpenKey(const std::string& key, bool canCreate);
    // Creates (or opens) a lasting key below the current key and closes it
    // again; raises "Failed to create key %s" on failure.
    void CreateKey(const std::string& key);
    // REG_SZ and REG_DWORD values in the current key; raise
    // "Failed to set data for '%s'" on failure.
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, uint32_t value);
    void CloseKey();
    HKEY CurrentKey() const { return FCurrentKey; }

private:
    HKEY BaseFor(const std::string& key, std::string& relative) const;
    HKEY FCurrentKey = nullptr;
};

class TRegIniFile {
public:
    // Opens (creating where missing) the key below HKEY_CURRENT_USER.
    explicit TRegIniFile(const std::string& key);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    // The string value ident of subkey section; def when the subkey or the
    // value is missing, the empty text for a value without data. A value of
    // another type raises "Invalid data type for '%s'".
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);

private:
    HKEY FKey = nullptr;
};

}  // namespace ostrel
