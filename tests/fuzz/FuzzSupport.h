// What the fuzz targets share: a host that never waits for anyone, and a
// scratch folder made once per process and emptied for every input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Host.h"

namespace ostrel::fuzz {

// Shows nothing and answers every question, the disk prompt among them,
// with Cancel: a run can only end, never wait.
class TSilentHost : public THost {
public:
    void ShowErrorDialog(const std::string&) override {}
    bool ConfirmDialog(const std::string&) override { return false; }
};

// A folder of its own under $TMPDIR, or /dev/shm when that is not set,
// removed when the process exits normally.
class TScratch {
public:
    TScratch();
    ~TScratch();
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    const std::filesystem::path& Root() const { return FRoot; }
    // Removes everything inside the folder, which stays.
    void Empty();
    // Aborts, so the fuzzer keeps the input, when anything but the names
    // given stands in the folder: a restore wrote outside its target.
    void ExpectOnly(std::initializer_list<std::string> names) const;

private:
    std::filesystem::path FRoot;
};

}  // namespace ostrel::fuzz
