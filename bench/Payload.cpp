/*
 * Computes each file's size, seed and kind from its index alone, so data made in memory and the
 * folder written to disk match without shared state.
 */
#include "bench/Payload.h"

#include <algorithm>

#include "platform/SysUtils.h"

namespace ostrel::bench {

std::vector<TPayloadFile> MixedPayload(size_t megabytes) {
    std::vector<TPayloadFile> files;
    size_t total = 0;
    for (uint32_t i = 0; total < megabytes << 20; ++i) {
        // Sizes run 1, 8, 15, 6, 13 MB and on through all 16 values before repeating; the last
        // file is cut so the sum is exact.
        size_t size = std::min<size_t>((1 + (i * 7) % 16) << 20, (megabytes << 20) - total);
        bool text = i % 5 < 3;
        files.push_back({"file" + std::to_string(i) + (text ? ".txt" : ".bin"), size, i + 1, text});
        total += size;
    }
    return files;
}

test::Bytes PayloadData(const TPayloadFile& file) {
    return test::Filler(file.Size, file.Seed, file.Text);
}

size_t WritePayloadFolder(const std::string& dir, size_t megabytes) {
    ForceDirectories(dir);
    size_t total = 0;
    for (const auto& f : MixedPayload(megabytes)) {
        // Generated one file at a time, so the whole payload is never held in memory.
        test::WriteFileBytes(dir + "\\" + f.Name, PayloadData(f));
        total += f.Size;
    }
    return total;
}

}  // namespace ostrel::bench
