// Runs the packer's `test` (every block decoded strictly, the file list
// checked against the entries) on the input written to scratch files. The
// input may hold several volumes, split at kVolumeBreak: the first becomes
// in.arc, as `create` names a first volume, the next in.002, in.003, ...,
// where a volume switch looks for them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "pack/Commands.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ostrel;

namespace {

// Also in archive.dict, so the fuzzer makes and moves breaks.
constexpr std::string_view kVolumeBreak = "\xffOSTREL-FUZZ-VOLUME\xff";
constexpr int kMaxVolumes = 4;

std::string VolumeName(int volume) {
    if (volume == 1) return "in.arc";
    char name[16];
    std::snprintf(name, sizeof name, "in.%03d", volume);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TScratch scratch;
    scratch.Empty();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int volume = 1; start <= input.size(); ++volume) {
        size_t end = volume < kMaxVolumes ? input.find(kVolumeBreak, start) : std::string_view::npos;
        if (end == std::string_view::npos) end = input.size();
        std::ofstream out(scratch.Root() / VolumeName(volume), std::ios::binary | std::ios::trunc);
        out.write(input.data() + start, static_cast<std::streamsize>(end - start));
        if (!out) __builtin_trap();
        start = end + kVolumeBreak.size();
    }
    std::ostream discard(nullptr);
    pack::TPackIo io{discard, discard, false, std::string(), nullptr, {}};
    pack::PackMain({"test", "-q", (scratch.Root() / VolumeName(1)).string()}, io);
    return 0;
}
