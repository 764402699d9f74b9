/*
 * Lists the places where a companion program may lie and picks the first that is a regular file.
 * The order of the list is the order of preference, and the disk is asked anew at each call.
 */
#include "pack/Companions.h"

#include <filesystem>

#include "platform/FilePaths.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

std::vector<std::string> CompanionCandidates(const std::string& programPath, const std::string& stem,
                                             const std::string& arch, const std::string& treeFile) {
    std::vector<std::string> candidates;
    const std::string name = stem + "-" + arch + ".exe";
    // Without a program path the two places relative to it are left out, rather than taken from
    // the current folder.
    if (!programPath.empty()) {
        const fs::path dir = Utf8ToPath(programPath).parent_path();
        candidates.push_back(PathToUtf8(dir / name));
        // lexically_normal folds the ".." as text: /opt/bin gives /opt/share/ostrel.
        candidates.push_back(PathToUtf8((dir / ".." / "share" / "ostrel" / name).lexically_normal()));
    }
#ifdef OSTREL_SOURCE_DIR
    const fs::path source = Utf8ToPath(OSTREL_SOURCE_DIR);
    candidates.push_back(PathToUtf8(source / "build" / (arch == "x86" ? "win32" : "win64") / Utf8ToPath(treeFile)));
#endif
    return candidates;
}

std::string FirstExisting(const std::vector<std::string>& candidates) {
    for (const auto& candidate : candidates) {
        // With an error code, a place that can't be examined counts as absent and the search goes
        // on.
        std::error_code ec;
        if (fs::is_regular_file(Utf8ToPath(candidate), ec)) return candidate;
    }
    return std::string();
}

std::vector<std::string> StubCandidates(const std::string& programPath, const std::string& arch) {
    return CompanionCandidates(programPath, "ostrel-stub", arch, "app/ostrel-stub.exe");
}

std::string FoundStub(const std::string& programPath, const std::string& arch) {
    return FirstExisting(StubCandidates(programPath, arch));
}

}  // namespace ostrel::pack
