// Restore throughput against the limit of inflating the same blocks in
// memory, and the restore's peak memory for two archive sizes. The cost of
// writing the payload's bytes to files without inflating is printed too:
// a restore cannot beat inflating plus writing.
//
//   restore_bench [MB]          build a mixed payload of MB megabytes (220 by
//                               default), restore it, print the figures
//   restore_bench --make ARCHIVE MB
//                               write the benchmark archive of MB megabytes
//   restore_bench --restore ARCHIVE DIR
//                               (internal) restore ARCHIVE into DIR, print the
//                               seconds taken and the peak resident memory
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "archive/read/Backup.h"
#include "archive/read/Blocks.h"
#include "archive/read/Entries.h"
#include "bench/Payload.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The shared mixed payload as one archive.
Bytes BuildArchive(size_t megabytes, size_t& payloadBytes) {
    ArchiveBuilder a;
    const auto files = bench::MixedPayload(megabytes);
    payloadBytes = 0;
    for (const auto& f : files) payloadBytes += f.Size;
    a.Header("Benchmark", static_cast<int32_t>(payloadBytes), static_cast<int32_t>(files.size()));
    for (const auto& f : files) a.Entry("c:\\payload\\" + f.Name, 0x5A2B1C3D, bench::PayloadData(f));
    a.End();
    return a.Data();
}

// Inflates every block of the archive in memory through the archive's own
// readers: no file I/O, no events.
double InflateLimit(const Bytes& archive, size_t& produced) {
    TMemoryStream source;
    source.SetData(archive);
    auto t0 = std::chrono::steady_clock::now();
    produced = 0;
    format::TEntryReader reader(source);
    reader.ReadHeader();
    static uint8_t in[format::kBlockSize], out[format::kBlockSize];
    for (format::TEntry e = reader.Next(); e.Kind == format::TEntry::ekContent; e = reader.Next()) {
        format::ReadBlockMark(source);
        for (int32_t length; (length = format::ReadBlockLength(source)) != 0;) {
            const int32_t n = format::PayloadSize(length);
            const uint8_t* data = format::ReadPayload(source, n, in);
            bool sound = true;
            produced += static_cast<size_t>(length < 0 ? n : format::InflateBlock(data, n, out, sound));
        }
    }
    return Seconds(t0);
}

// Writes as many bytes as the payload into files of 16 MB through the same
// file stream, with no inflating: the cost of the file output alone.
double WriteFloor(const std::string& dir, size_t bytes) {
    static uint8_t block[format::kBlockSize] = {1};
    ForceDirectories(dir);
    auto t0 = std::chrono::steady_clock::now();
    for (size_t done = 0, i = 0; done < bytes; ++i) {
        TFileStream f(dir + "\\floor" + std::to_string(i), fmCreate);
        for (size_t inFile = 0; inFile < (16u << 20) && done < bytes; inFile += sizeof block, done += sizeof block)
            f.WriteBuffer(block, sizeof block);
        f.Flush();
    }
    return Seconds(t0);
}

int RestoreChild(const char* archive, const char* dir) {
    TBackupFile backup;
    auto t0 = std::chrono::steady_clock::now();
    bool ok = backup.Restore(archive, dir);
    double s = Seconds(t0);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%.6f %ld %d\n", s, ru.ru_maxrss, ok ? 1 : 0);
    return ok ? 0 : 1;
}

// Runs the restore in a fresh process so its peak memory is its own.
bool MeasureRestore(const std::string& self, const std::string& archive, const std::string& dir, double& seconds,
                    long& peakKb) {
    std::string cmd = "'" + self + "' --restore '" + archive + "' '" + dir + "'";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return false;
    int ok = 0;
    int n = std::fscanf(f, "%lf %ld %d", &seconds, &peakKb, &ok);
    pclose(f);
    return n == 3 && ok == 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--restore") return RestoreChild(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--make") {
        size_t payload;
        WriteFileBytes(argv[2], BuildArchive(std::strtoul(argv[3], nullptr, 10), payload));
        return 0;
    }
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 220;
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    TempDir dir;

    std::printf("restore benchmark: mixed payload (60%% text-like, 40%% incompressible)\n");
    std::printf("%-10s %9s %11s %11s %13s %7s %18s %12s\n", "payload", "archive", "limit MB/s", "write MB/s",
                "restore MB/s", "ratio", "ratio limit+write", "peak memory");
    for (size_t mb : {megabytes / 8, megabytes}) {
        size_t payload = 0;
        std::string archivePath = dir / ("bench" + std::to_string(mb) + ".arc");
        double limitSeconds;
        size_t produced = 0;
        size_t archiveSize;
        {
            Bytes archive = BuildArchive(mb, payload);
            archiveSize = archive.size();
            WriteFileBytes(archivePath, archive);
            limitSeconds = InflateLimit(archive, produced);
            for (int run = 1; run < 3; ++run) limitSeconds = std::min(limitSeconds, InflateLimit(archive, produced));
        }
        if (produced != payload) {
            std::fprintf(stderr, "inflated %zu bytes of %zu\n", produced, payload);
            return 1;
        }
        double restoreSeconds = 0;
        long peakKb = 0;
        std::string out = dir / ("out" + std::to_string(mb));
        // Best of three runs for both sides, each restore into a new folder.
        for (int run = 0; run < 3; ++run) {
            double seconds;
            long kb;
            if (!MeasureRestore(self, archivePath, out + std::to_string(run), seconds, kb)) {
                std::fprintf(stderr, "restore failed\n");
                return 1;
            }
            std::filesystem::remove_all(NativePath(out + std::to_string(run)));
            restoreSeconds = run == 0 ? seconds : std::min(restoreSeconds, seconds);
            peakKb = std::max(peakKb, kb);
        }
        std::filesystem::remove(NativePath(archivePath));
        double writeSeconds = WriteFloor(out, payload);
        std::filesystem::remove_all(NativePath(out));
        double mbs = static_cast<double>(payload) / (1 << 20);
        std::printf("%7zu MB %6zu MB %11.1f %11.1f %13.1f %7.2f %18.2f %9ld KB\n", mb, archiveSize >> 20,
                    mbs / limitSeconds, mbs / writeSeconds, mbs / restoreSeconds, limitSeconds / restoreSeconds,
                    (limitSeconds + writeSeconds) / restoreSeconds, peakKb);
    }
    return 0;
}
