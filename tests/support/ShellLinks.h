// Reads a shortcut file back through the shell's own link object (Windows).
#pragma once

#include <string>
#include <utility>

namespace ostrel::test {

// The target and working folder of a .lnk file, or {"<no shortcut>", ""}.
// COM must be initialised on the calling thread.
std::pair<std::string, std::string> LoadShortcut(const std::string& lnk);
// Writes a shortcut to target; false when it could not be saved.
bool SaveShortcut(const std::string& lnk, const std::string& target);

}  // namespace ostrel::test
