#include "pack/Uninstaller.h"

#include <algorithm>
#include <fstream>
#include <random>

#include "archive/Format.h"
#include "pack/Commands.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

void PutInt(std::string& out, int32_t v) {
    uint8_t b[4];
    format::PutInt32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

void PutText(std::string& out, const std::string& s) {
    PutInt(out, static_cast<int32_t>(s.size()));
    out += s;
}

}  // namespace

std::vector<std::string> UninstallerCandidates(const std::string& programPath, const std::string& arch) {
    return CompanionCandidates(programPath, "ostrel-unist", arch, "uninstall/ostrel-unist.exe");
}

std::string ProgramArch(const fs::path& program) {
    std::ifstream in(program, std::ios::binary);
    uint8_t dos[64] = {};
    if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::string();
    const int32_t peOffset = format::GetInt32(dos + 0x3C);
    if (peOffset < 64 || peOffset > (1 << 20)) return std::string();
    uint8_t pe[6] = {};
    if (!in.seekg(peOffset) || !in.read(reinterpret_cast<char*>(pe), sizeof pe)) return std::string();
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return std::string();
    const unsigned machine = pe[4] | pe[5] << 8;
    if (machine == 0x014C) return "x86";
    if (machine == 0x8664) return "x64";
    return std::string();
}

std::string UninstallerArch(const fs::path& stub, const std::string& arch) {
    const std::string own = ProgramArch(stub);
    return own.empty() ? arch : own;
}

std::string InstalledListArchive(const std::string& title, const std::vector<TArchiveItem>& files) {
    std::string list;
    int32_t listDate = 0;
    for (const auto& item : files) {
        std::string name = item.Name;
        if (name.compare(0, 3, "c:\\") == 0) name.erase(0, 3);
        list += format::FileListLine(name, item.DateTime, item.Size);
        listDate = std::max(listDate, item.DateTime);
    }
    std::string out;
    PutText(out, title);
    PutInt(out, static_cast<int32_t>(list.size()));  // the total: the list is all it holds
    PutInt(out, 0);                                  // and no file
    PutText(out, format::kFileListName);
    PutInt(out, listDate);
    out.append(format::kMagic, format::kMagicSize);
    // Stored blocks (a negative length): the list is small, and stays
    // readable in the file.
    for (size_t at = 0; at < list.size(); at += format::kBlockSize) {
        const size_t n = std::min(list.size() - at, static_cast<size_t>(format::kBlockSize));
        PutInt(out, -static_cast<int32_t>(n));
        out.append(list, at, n);
    }
    PutInt(out, 0);  // the end of the list's blocks
    PutInt(out, 0);  // the end of the archive
    return out;
}

TUninstaller::~TUninstaller() {
    if (!FFile.empty()) {
        std::error_code ec;
        fs::remove(FFile, ec);
    }
}

std::string TUninstaller::AddTo(TInputs& inputs, const std::string& title, const std::vector<std::string>& candidates) {
    for (const std::string& name : inputs.Names)
        if (SameNameIgnoringCase(name, kUninstallerName)) return std::string();
    fs::path program;
    std::string tried;
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(Utf8ToPath(candidate), ec)) {
            program = Utf8ToPath(candidate);
            break;
        }
        tried += "\n  " + candidate;
    }
    if (program.empty())
        return std::string("the uninstaller was not found, so the setup file has no ") + kUninstallerName +
               ". Looked in:" + tried;

    std::string data;
    {
        std::ifstream in(program, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) data.clear();
    }
    if (data.size() < 2 || data[0] != 'M' || data[1] != 'Z')
        return "the uninstaller cannot be read or is not a Windows program, so the setup file has no " +
               std::string(kUninstallerName) + ": " + PathToUtf8(program);
    const auto programSize = static_cast<int32_t>(data.size());
    data += InstalledListArchive(title, inputs.Items);
    data.append(static_cast<size_t>((8 - (data.size() + format::kTrailerSize) % 8) % 8), '\0');
    PutInt(data, programSize);  // the trailer: where the archive begins

    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        return "no temporary folder for the uninstaller (" + ec.message() + "), so the setup file has no " +
               kUninstallerName;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && FFile.empty(); ++attempt) {
        const fs::path candidate = temp / ("ostrel-pack-unist-" + std::to_string(random()) + ".exe");
        if (fs::exists(candidate, ec)) continue;
        std::ofstream out(candidate, std::ios::binary | std::ios::trunc);
        FFile = candidate;
        if (!out.write(data.data(), static_cast<std::streamsize>(data.size())) || !(out.flush())) {
            out.close();
            fs::remove(FFile, ec);
            FFile.clear();
            return "the uninstaller cannot be written to " + PathToUtf8(candidate) + ", so the setup file has no " +
                   kUninstallerName;
        }
    }
    if (FFile.empty())
        return std::string("no temporary file for the uninstaller, so the setup file has no ") + kUninstallerName;

    TArchiveItem item;
    item.Source = FFile;
    item.Name = std::string("c:\\") + kUninstallerName;
    for (const auto& other : inputs.Items) item.DateTime = std::max(item.DateTime, other.DateTime);
    item.Size = static_cast<int64_t>(data.size());
    std::string reason;
    if (!StampOfPath(FFile, item.Stamp, &reason))
        return "the uninstaller's temporary file cannot be read (" + reason + "), so the setup file has no " +
               kUninstallerName;
    inputs.Items.push_back(std::move(item));
    inputs.Paths.push_back(PathToUtf8(FFile));
    inputs.Names.push_back(kUninstallerName);
    return std::string();
}

}  // namespace ostrel::pack
