// What the packer's in-process tests share: running a command and taking
// its exit status and output, a payload with known dates, and small file
// helpers. Each command's tests are in a file of their own beside this one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "archive/format/Format.h"
#include "archive/format/StubMarker.h"
#include "archive/read/Backup.h"
#include "archive/write/Writer.h"
#include "pack/Commands.h"
#include "pack/Companions.h"
#include "pack/Inputs.h"
#include "pack/Terminal.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/PeImage.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out, err;
};

inline Result Pack(const std::vector<std::string>& args, std::function<void(size_t, int64_t)> onChunkRead = {}) {
    std::ostringstream out, err;
    pack::TPackIo io{out, err, false, "", nullptr, std::move(onChunkRead)};
    int status = pack::PackMain(args, io);
    return {status, out.str(), err.str()};
}

inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Files with dates capped by SOURCE_DATE_EPOCH, so every stored date is known.
struct Payload {
    TempDir dir;
    std::string src = NativePath(dir / "src");
    static constexpr int64_t kEpoch = 1000000000;  // 2001-09-09 01:46:40 UTC
    // kEpoch as stored with SOURCE_DATE_EPOCH: in UTC, whatever the zone.
    static constexpr int32_t kEpochDos = (21 << 25) | (9 << 21) | (9 << 16) | (1 << 11) | (46 << 5) | 20;
    Payload() {
        ForceDirectories(dir / "src\\sub");
        WriteFileBytes(dir / "src\\a.txt", TextBytes("alpha"));
        WriteFileBytes(dir / "src\\sub\\b.bin", Filler(40000, 5, false));
        WriteFileBytes(dir / "src\\empty", {});
        SetEnv("SOURCE_DATE_EPOCH", "1000000000");
    }
    ~Payload() { SetEnv("SOURCE_DATE_EPOCH", nullptr); }
    std::string Path(const std::string& name) const { return NativePath(dir / name); }
    // TITLE.exe and TITLE.hlp, which build wants in its payload, in a folder
    // beside src: an argument added after src, so the items of src keep
    // their order.
    std::string Program(const std::string& title) const {
        ForceDirectories(dir / "program");
        WriteFileBytes(dir / ("program\\" + title + ".exe"), {'M', 'Z'});
        WriteFileBytes(dir / ("program\\" + title + ".hlp"), TextBytes("help"));
        return Path("program");
    }
    // A stub with the mark of the project's own.
    std::string Stub() const {
        Bytes stub = {'M', 'Z', 0x90, 0, 3, 0};
        const Bytes mark = TextBytes(format::kStubMarker);
        stub.insert(stub.end(), mark.begin(), mark.end());
        WriteFileBytes(dir / "stub.exe", stub);
        return Path("stub.exe");
    }
};

// The bytes of the blocks the packer writes for data: 16384-byte chunks,
// each compressed when that fits in a block, else stored.
inline size_t PackedOf(const Bytes& data) {
    size_t packed = 0;
    for (size_t at = 0; at < data.size(); at += format::kBlockSize) {
        const Bytes chunk(data.begin() + static_cast<long>(at),
                          data.begin() + static_cast<long>(std::min(data.size(), at + format::kBlockSize)));
        const size_t z = ZlibCompress(chunk).size();
        packed += z <= static_cast<size_t>(format::kBlockSize) ? z : chunk.size();
    }
    return packed;
}

// Writes a file whose name is not ASCII, through the system's wide names on
// Windows.
inline void WriteUtf8Named(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}


// The path a message shows for a file under a folder argument.
inline std::string Under(const std::string& folder, const std::string& relative) {
    return PathToUtf8(Utf8ToPath(folder) / Utf8ToPath(relative).make_preferred());
}

// Files of one name in a folder, with their folders made first.
inline void MakeFiles(const std::string& root, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const fs::path path = Utf8ToPath(root) / Utf8ToPath(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << name;
    }
}

inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Utf8ToPath(folder))) names.push_back(PathToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> TemporaryFiles(const std::string& folder) {
    return TemporaryNames(folder);
}

// 2001-02-03 04:05:06, an MS-DOS date-time.
inline constexpr int32_t kOldDate = static_cast<int32_t>((21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);

}  // namespace ostrel::test
