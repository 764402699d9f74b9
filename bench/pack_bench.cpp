// Pack and extract throughput of ostrel-pack on the restore benchmark's
// mixed payload, beside zip -9, pigz -9 (over tar), unzip and tar -xzf
// measured in the same run on the same folder of files.
//
//   pack_bench [MB]     payload of MB megabytes (220 by default)
//
// Prints a table; never fails because of a figure. A tool that is missing is
// left out of the table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/Payload.h"
#include "platform/SysUtils.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

struct Run {
    std::string what;
    std::string command;
    std::string output;  // file written, removed before each run
    double seconds = 0;
    bool ok = false;
};

// Best of two runs, each starting without its output, so another program's
// burst on the shared cores weighs less.
void Measure(Run& r, const std::string& dir);

bool Have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

double Time(const std::string& command, bool& ok) {
    auto t0 = std::chrono::steady_clock::now();
    ok = std::system(command.c_str()) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Measure(Run& r, const std::string& dir) {
    for (int i = 0; i < 2; ++i) {
        std::error_code ec;
        fs::remove_all(fs::path(dir) / r.output, ec);
        bool ok;
        double s = Time(r.command, ok);
        r.seconds = i == 0 ? s : std::min(r.seconds, s);
        r.ok = i == 0 ? ok : r.ok && ok;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 220;
    const std::string pack = OSTREL_PACK_PATH;
    test::TempDir temp;
    const std::string dir = NativePath(temp.Path());
    std::printf("pack benchmark: mixed payload of %zu MB (60%% text-like, 40%% incompressible), %u cores\n", megabytes,
                std::thread::hardware_concurrency());
    const size_t bytes = bench::WritePayloadFolder(temp / "payload", megabytes);
    const double mb = static_cast<double>(bytes) / (1 << 20);
    const std::string cd = "cd '" + dir + "' && ";

    std::vector<Run> packs = {
        {"ostrel-pack create -j 1", cd + "'" + pack + "' create -q -j 1 -t Bench -o j1.arc payload", "j1.arc"},
        {"ostrel-pack create -j 2", cd + "'" + pack + "' create -q -j 2 -t Bench -o j2.arc payload", "j2.arc"},
    };
    if (Have("zip")) packs.push_back({"zip -9 -r", cd + "zip -q -9 -r z.zip payload", "z.zip"});
    if (Have("pigz")) packs.push_back({"tar | pigz -9", cd + "tar -cf - payload | pigz -9 > t.tar.gz", "t.tar.gz"});
    for (auto& r : packs) Measure(r, dir);

    std::vector<Run> extracts = {
        {"ostrel-pack extract", cd + "'" + pack + "' extract j2.arc -d out1 --full-path -q", "out1"},
    };
    if (Have("unzip")) extracts.push_back({"unzip", cd + "unzip -q z.zip -d out2", "out2"});
    if (Have("pigz")) extracts.push_back({"tar -xzf", cd + "mkdir -p out3 && tar -xzf t.tar.gz -C out3", "out3"});
    for (auto& r : extracts) Measure(r, dir);

    std::printf("\n%-26s %8s %10s %10s\n", "pack", "seconds", "MB/s", "size MB");
    for (const auto& r : packs) {
        double size = r.ok ? static_cast<double>(fs::file_size(fs::path(dir) / r.output)) / (1 << 20) : 0;
        std::printf("%-26s %8.2f %10.1f %10.1f%s\n", r.what.c_str(), r.seconds, mb / r.seconds, size,
                    r.ok ? "" : "  (failed)");
    }
    std::printf("\n%-26s %8s %10s\n", "extract", "seconds", "MB/s");
    for (const auto& r : extracts)
        std::printf("%-26s %8.2f %10.1f%s\n", r.what.c_str(), r.seconds, mb / r.seconds, r.ok ? "" : "  (failed)");

    std::printf("\n-j 2 against -j 1: %.2f times (aim: 1.6 or more)\n", packs[0].seconds / packs[1].seconds);
    if (packs.size() > 2 && packs[2].what == "zip -9 -r")
        std::printf("-j 2 against zip -9: %.2f times (aim: above 1)\n", packs[2].seconds / packs[1].seconds);
    if (extracts.size() > 1 && extracts[1].what == "unzip")
        std::printf("extract against unzip: %.2f times (aim: above 1)\n", extracts[1].seconds / extracts[0].seconds);
    return 0;
}
