/*
 * Keeps the one scratch folder that a fuzz target works in. The constructor fixes its path for the
 * life of the object; a target then calls Empty before a pass and may call ExpectOnly after a run.
 * Failures there abort the process, while the destructor ignores its own.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace ostrel::fuzz {

namespace fs = std::filesystem;

namespace {

// $TMPDIR when set; else /dev/shm, in memory, where the restore target runs
// three times as many inputs a second as on a disk; else /tmp.
fs::path ScratchParent() {
    // An empty TMPDIR counts as unset.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

}  // namespace

TScratch::TScratch() {
    std::string pattern = (ScratchParent() / "ostrel-fuzz-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("ostrel fuzz: cannot make a scratch folder");
        std::abort();
    }
    FRoot = pattern;
}

TScratch::~TScratch() {
    std::error_code ec;
    fs::remove_all(FRoot, ec);
}

void TScratch::Empty() {
    std::error_code ec;
    // The root itself stays, so paths a target built from it once remain good.
    for (fs::directory_iterator it(FRoot, ec), end; !ec && it != end; it.increment(ec)) {
        fs::remove_all(it->path(), ec);
        if (ec) {
            std::fprintf(stderr, "ostrel fuzz: cannot empty %s: %s\n", it->path().c_str(), ec.message().c_str());
            std::abort();
        }
    }
}

void TScratch::ExpectOnly(std::initializer_list<std::string> names) const {
    // Looks at the top level alone; what lies inside an expected folder is not examined.
    for (const auto& entry : fs::directory_iterator(FRoot)) {
        const std::string name = entry.path().filename().string();
        bool expected = false;
        for (const auto& n : names) expected = expected || n == name;
        if (!expected) {
            std::fprintf(stderr, "ostrel fuzz: %s was written outside the target folder\n", entry.path().c_str());
            std::abort();
        }
    }
}

}  // namespace ostrel::fuzz
