// The setup program's entry in the system's list of installed programs,
// below the machine-wide uninstall key: written by the setup program after
// the shortcuts, read and removed by the uninstaller.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

inline const char* const kUninstallKey = "Software\\Microsoft\\Windows\\currentversion\\uninstall";

struct TProduct;

// The entry's key below the uninstall key, as the install log names it.
inline std::string UninstallEntryName(const std::string& title) {
    return title + " Uninstall";
}

// Writes the uninstall entry (title + " Uninstall") below the machine-wide
// uninstall key, when that key can be opened for writing; otherwise does
// nothing. Its display name is the product's, or "TITLE Uninstall" for a
// setup file that does not describe its product; one that does also gives
// its version, its address and the command of a removal without questions.
// Raises when the entry or a value cannot be written.
// A product installed for one user (product.PerUser) has its entry below
// HKEY_CURRENT_USER instead.
void WriteUninstallEntry(const TProduct& product, const std::string& destination, uint32_t sizeKb);

// A string value of the uninstall entry of a title, from the machine-wide
// key (which only administrators may change), or the user's (perUser);
// empty when there is no such entry or value.
std::string UninstallEntryValue(const std::string& title, const char* name, bool perUser = false);
// The folder the uninstall entry of a title names (its InstallLocation);
// empty when there is no such entry or it names no folder.
std::string UninstallEntryLocation(const std::string& title, bool perUser = false);

// Deletes the uninstall entry of a title; false when it could not be deleted.
bool RemoveUninstallEntry(const std::string& title, bool perUser = false);

}  // namespace ostrel
