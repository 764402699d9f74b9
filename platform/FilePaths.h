// Paths as UTF-8 text and back, the same on every system: for the code that
// handles files through std::filesystem (the packer and its archive writer),
// whose messages and arguments are UTF-8.
#pragma once

#include <filesystem>
#include <string>

namespace ostrel {

std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(const std::string& text);

}  // namespace ostrel
