// SHA-256 (FIPS 180-4), for the installer's hash that a package catalog
// checks the download against (ostrel-pack manifest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ostrel::pack {

class TSha256 {
public:
    TSha256();
    void Add(const void* data, size_t count);
    // The digest as 64 hexadecimal digits in capitals; the hash is done.
    std::string Hex();

private:
    void Block(const uint8_t* block);
    uint32_t FState[8];
    uint8_t FBuffer[64];
    size_t FBuffered = 0;
    uint64_t FLength = 0;  // bytes added
};

// The SHA-256 of a file's bytes; Exception naming it when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);

}  // namespace ostrel::pack
