// What the tests under Wine ask of the Unix system beneath it (Windows
// tests only): a symbolic link, which stands in for a junction or a
// symbolic link a user made on Windows (Wine shows it as a reparse point
// by its name and follows it when it is opened), and the permission bits
// from which Wine makes a file's permissions (it keeps no others: "others
// may write" is what Wine shows as everyone's right to write).
#pragma once

#include <string>

namespace ostrel::test {

// Makes link (a Windows path) a symbolic link to target (a Windows path,
// which need not exist); false when it did not appear within a few seconds.
bool MakeUnixLink(const std::string& target, const std::string& link);
// Removes a symbolic link itself (Wine would delete or empty what it
// leads to); false when it is still there after a few seconds.
bool RemoveUnixLink(const std::string& link);
// Removes every symbolic link below a folder, as links.
bool RemoveUnixLinksBelow(const std::string& folder);
// Gives the prefix a drive letter for folder (a link in its dosdevices),
// or takes it away again.
bool MakeDriveLetter(char letter, const std::string& folder);
bool RemoveDriveLetter(char letter);
// Lets others write path (chmod o+w), or no longer (o-w); false when it did
// not take.
bool SetOthersMayWrite(const std::string& path, bool may);
// The Unix path of a Windows path; empty when Wine gives none.
std::string UnixPathOf(const std::string& path);

}  // namespace ostrel::test
