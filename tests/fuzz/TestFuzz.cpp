// Runs the packer's `test` (every block decoded strictly, the file list
// checked against the entries) on the input written to a scratch file.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "Commands.h"
#include "FuzzSupport.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TScratch scratch;
    // The first volume's name as `create` gives it; a volume switch looks
    // for in.002, in.003, ... beside it, which are never there.
    static const std::string file = (scratch.Root() / "in.arc").string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) __builtin_trap();
    }
    std::ostream discard(nullptr);
    pack::TPackIo io{discard, discard, false, std::string()};
    pack::PackMain({"test", "-q", file}, io);
    return 0;
}
