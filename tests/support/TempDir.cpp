#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/SysUtils.h"
#ifdef _WIN32
#include <windows.h>

#include "tests/support/UnixSide.h"
#endif

namespace ostrel::test {

TempDir::TempDir() {
    namespace fs = std::filesystem;
    // Shared by every TempDir in the process and atomic, so two threads never draw the same
    // number; the random part keeps processes apart.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / ("ostrel-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // Returns false for a folder that already exists, so a taken name leads to another
        // attempt.
        if (fs::create_directory(p, ec)) {
            FPath = p.string();
#ifdef _WIN32
            for (char& c : FPath)
                if (c == '/') c = '\\';
#endif
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
#ifdef _WIN32
    // Links a test made go first, as links: Wine takes a folder's removal
    // through a link for the folder it leads to, and never ends it. (One
    // that leads nowhere Wine hides: a test that makes one removes it.)
    bool links = false;
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (GetFileAttributesW(it->path().wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) links = true;
    if (links) RemoveUnixLinksBelow(FPath);
#endif
    // Files a test left read-only are made writable so they can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(FPath, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(FPath, ec);
}

std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and yields an end iterator, which leaves the list empty.
    for (auto& e : std::filesystem::directory_iterator(NativePath(path), ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TemporaryNames(const std::string& path) {
    std::vector<std::string> names;
    for (auto& name : FolderNames(path))
        if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    return names;
}

std::string TempDir::operator/(const std::string& name) const {
    // Uses a backslash on every platform; the file helpers turn the result into a native path.
    return FPath + "\\" + name;
}

}  // namespace ostrel::test
