// The setup program's options, chosen by the vendor when the setup file is
// built: a block of 16 bytes between the program image and the archive,
// right before the archive (the trailer's offset). "OSTRLOPT", the options
// as a 32-bit little-endian set of flags, four zero bytes. A setup file
// without the block (built before there were options) has none set; the
// block is made only when an option is set. The packer writes it, the
// setup program reads it, both through this header.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "archive/format/Format.h"

namespace ostrel::format {

constexpr char kSetupOptionsMagic[8] = {'O', 'S', 'T', 'R', 'L', 'O', 'P', 'T'};
constexpr int32_t kSetupOptionsSize = 16;

enum : uint32_t {
    // Unattended, install into a folder that holds files no earlier install
    // of the product wrote.
    soAllowExistingFiles = 1,
    // Unattended, close (and end) the programs that use the product's files
    // instead of stopping with the "in use" status.
    soCloseApplications = 2,
    // Install over a newer version of the product instead of refusing.
    soAllowDowngrade = 4,
};

// The block for a set of options; empty when none is set.
inline std::string SetupOptionsBlock(uint32_t options) {
    if (options == 0) return std::string();
    uint8_t block[kSetupOptionsSize] = {};
    std::memcpy(block, kSetupOptionsMagic, sizeof kSetupOptionsMagic);
    PutInt32(block + 8, static_cast<int32_t>(options));
    return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

// The options the 16 bytes before the archive hold; none when they are not
// an options block.
inline uint32_t ParseSetupOptions(const uint8_t (&block)[kSetupOptionsSize]) {
    if (std::memcmp(block, kSetupOptionsMagic, sizeof kSetupOptionsMagic) != 0 || GetInt32(block + 12) != 0) return 0;
    return static_cast<uint32_t>(GetInt32(block + 8));
}

}  // namespace ostrel::format
