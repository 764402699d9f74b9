// A small .ico file for the tests, byte by byte: square 32-bit images, each a
// BITMAPINFOHEADER (its height doubled for the mask), the pixels in one
// colour and an empty mask, as Windows draws them.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::test {

inline std::vector<uint8_t> IconFile(const std::vector<uint8_t>& sizes, uint32_t colour = 0xFF2060C0) {
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::vector<uint8_t> file(6 + 16 * sizes.size());
    put(file, 2, 1, 2);
    put(file, 4, static_cast<uint32_t>(sizes.size()), 2);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const uint32_t n = sizes[i] ? sizes[i] : 256;
        const uint32_t maskRow = (n + 31) / 32 * 4;
        std::vector<uint8_t> image(40 + 4 * n * n + maskRow * n);
        put(image, 0, 40, 4);
        put(image, 4, n, 4);
        put(image, 8, 2 * n, 4);
        put(image, 12, 1, 2);
        put(image, 14, 32, 2);
        put(image, 20, 4 * n * n + maskRow * n, 4);
        for (uint32_t p = 0; p < n * n; ++p) put(image, 40 + 4 * p, colour + p % 7, 4);
        const size_t e = 6 + 16 * i;
        file[e] = file[e + 1] = sizes[i];
        put(file, e + 4, 1, 2);
        put(file, e + 6, 32, 2);
        put(file, e + 8, static_cast<uint32_t>(image.size()), 4);
        put(file, e + 12, static_cast<uint32_t>(file.size()), 4);
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

}  // namespace ostrel::test
