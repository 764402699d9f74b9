#include "pack/Uninstaller.h"

#include <algorithm>
#include <fstream>
#include <random>

#include "archive/format/Actions.h"
#include "archive/format/FileList.h"
#include "archive/format/Format.h"
#include "archive/format/StoredName.h"
#include "archive/pe/PeImage.h"
#include "archive/pe/PeResources.h"
#include "pack/Companions.h"
#include "pack/SignCommand.h"
#include "pack/Terminal.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

std::vector<std::string> UninstallerCandidates(const std::string& programPath, const std::string& arch) {
    return CompanionCandidates(programPath, "ostrel-unist", arch, "uninstall/ostrel-unist.exe");
}

std::string ProgramArch(const fs::path& program) {
    try {
        TFileStream stream(EnginePath(PathToUtf8(program)), fmOpenRead | fmShareDenyNone);
        return format::ProgramMachine(stream);
    } catch (const std::exception&) {
        // A file that cannot be opened or parsed gives the empty result, on which UninstallerArch
        // falls back to the caller's arch.
        return std::string();
    }
}

std::string UninstallerArch(const fs::path& stub, const std::string& arch) {
    const std::string own = ProgramArch(stub);
    return own.empty() ? arch : own;
}

std::string InstalledListFile(const std::string& program, const std::string& title,
                              const std::vector<TArchiveItem>& files, bool utf8Names, const std::string& actionsText) {
    std::string list;
    int32_t listDate = 0;
    for (const auto& item : files) {
        list += format::FileListLine(format::NameBelowDrive(item.Name), item.DateTime, item.Size);
        listDate = std::max(listDate, item.DateTime);
    }
    std::vector<std::pair<std::string, std::string>> entries;
    if (!actionsText.empty()) entries.emplace_back(format::kActionsEntry, actionsText);
    return TArchiveWriter::FileListSetupFile(program, utf8Names ? format::kUtf8ListMark + title : title, list, listDate,
                                             entries);
}

TUninstaller::~TUninstaller() {
    if (!FFile.empty()) {
        // The error_code form does not throw on a system error, which a destructor must not let
        // out.
        std::error_code ec;
        fs::remove(FFile, ec);
    }
}

std::string TUninstaller::AddTo(TInputs& inputs, const std::string& title, bool utf8Names,
                                const std::vector<std::string>& candidates, const TSigner* signer,
                                const std::string& actionsText, const char* executionLevel) {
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
    // A product of one user's (or of the user's choice) is removed with the
    // user's own rights: its uninstaller's manifest asks for no more, as the
    // setup file's does, and raises them itself for a product for everyone.
    if (executionLevel) {
        try {
            const std::vector<uint8_t> image(data.begin(), data.end());
            const std::vector<uint8_t> leveled = format::WithResources(image, nullptr, nullptr, executionLevel);
            data.assign(leveled.begin(), leveled.end());
        } catch (const std::exception& e) {
            return "the uninstaller's manifest cannot ask for " + std::string(executionLevel) + " (" + e.what() +
                   "), so the setup file has no " + kUninstallerName + ": " + PathToUtf8(program);
        }
    }
    data = InstalledListFile(data, title, inputs.Items, utf8Names, actionsText);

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

    // Signed as it goes into the payload, its list and all: the signature
    // covers what is installed.
    if (signer) signer->Sign(FFile, kUninstallerName);

    TArchiveItem item;
    item.Source = FFile;
    item.Name = format::NameWithDrive(kUninstallerName);
    for (const auto& other : inputs.Items) item.DateTime = std::max(item.DateTime, other.DateTime);
    std::string reason;
    if (!StampOfPath(FFile, item.Stamp, &reason))
        return "the uninstaller's temporary file cannot be read (" + reason + "), so the setup file has no " +
               kUninstallerName;
    item.Size = item.Stamp.Size;
    inputs.Items.push_back(std::move(item));
    // Named as the payload names it, in the progress bar too: the temporary
    // file is nothing the vendor knows.
    inputs.Paths.push_back(kUninstallerName);
    inputs.Names.push_back(kUninstallerName);
    return std::string();
}

}  // namespace ostrel::pack
