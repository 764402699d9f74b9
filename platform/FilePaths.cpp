/*
 * Converts through std::u8string, whose type makes std::filesystem take the bytes as UTF-8
 * whatever the system's narrow encoding.
 */
#include "platform/FilePaths.h"

namespace ostrel {

std::string PathToUtf8(const std::filesystem::path& path) {
    std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path Utf8ToPath(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace ostrel
