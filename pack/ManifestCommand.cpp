// manifest: what a package catalog needs to know of a setup file, read from
// the setup file itself, so that it always says what that file does: the
// product's name, publisher, version, licence and description from its
// metadata, its architecture from its stub, its SHA-256 from its bytes, the
// uninstall entry it writes from its title. Written as winget's manifests
// (pack/Winget.h), each under a temporary name first and moved into place
// once all three are whole.
#include <filesystem>

#include "archive/format/Metadata.h"
#include "desktop/UninstallEntry.h"
#include "pack/Commands.h"
#include "pack/Sha256.h"
#include "pack/Source.h"
#include "pack/Text.h"
#include "pack/Uninstaller.h"
#include "pack/Winget.h"
#include "platform/BinaryFile.h"
#include "platform/FilePaths.h"
#include "platform/FileStamp.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// A file of the output folder, written under a name of its own and put in
// place by Commit; removed unless it was.
class TPendingFile {
public:
    TPendingFile(const fs::path& target, const std::string& text) : FTarget(target) {
        FTemp = target;
        FTemp += ".tmp-" + std::to_string(ProcessId());
        std::error_code ec;
        fs::remove(FTemp, ec);
        TBinaryFile out;
        if (!out.CreateNew(FTemp) || !out.Write(text.data(), text.size()) || !out.FlushToDisk() || !out.Close())
            throw EPackFailure(PathToUtf8(target), "cannot write (" + out.Reason() + ")");
    }
    ~TPendingFile() {
        std::error_code ec;
        if (!FDone) fs::remove(FTemp, ec);
    }
    TPendingFile(TPendingFile&& other) noexcept
        : FTarget(std::move(other.FTarget)), FTemp(std::move(other.FTemp)), FDone(other.FDone) {
        other.FDone = true;
    }
    void Commit() {
        std::string reason;
        if (!MoveOver(FTemp, FTarget, &reason))
            throw EPackFailure(PathToUtf8(FTarget), "cannot write (" + reason + ")");
        FDone = true;
    }

private:
    fs::path FTarget, FTemp;
    bool FDone = false;
};

int Manifest(const TOptions& o, TPackIo& io) {
    if (o.Paths.size() != 1) throw EUsage("manifest takes one SETUP.exe");
    if (!o.Winget) throw EUsage("manifest writes winget's manifests: give --winget");
    if (!o.PackageId) throw EUsage("the package's identifier is missing (--id Publisher.Name)");
    if (const std::string problem = PackageIdProblem(*o.PackageId); !problem.empty())
        throw EUsage("--id " + problem + ": " + Printable(*o.PackageId));
    if (!o.InstallerUrl) throw EUsage("the setup file's download address is missing (--installer-url URL)");
    if (const std::string problem = UrlProblem(*o.InstallerUrl); !problem.empty())
        throw EUsage("--installer-url " + problem + ": " + Printable(*o.InstallerUrl));
    if (o.Output && *o.Output == "-") throw EUsage("-o names the folder to write the manifests into, not -");
    const std::string& file = o.Paths[0];

    // The setup file, checked whole: a damaged one gets no manifest.
    const TSource source = OpenSource(file);
    if (!source.Setup()) throw EPackFailure(file, "is an archive, not a setup file");
    format::TScanOptions options;
    options.Decode = false;
    options.ListOnly = true;
    options.CheckCrc = true;
    const format::TArchiveScan scan = Scan(source, options);
    format::TProductInfo info;
    format::TCatalogInfo catalog;
    std::string why;
    if (scan.IsSolid && (!format::ParseProductInfo(scan.Solid.Metadata, info, why) ||
                         !format::ParseCatalogInfo(scan.Solid.Metadata, catalog, why)))
        throw EPackFailure(file, "damaged product description: " + why);
    const std::string title = NamesCodePage(source, TCodePage()).ToUtf8(scan.Header.Title);
    // The product as the setup program takes it: a setup file with
    // metadata describes its product, what it leaves out as by default.
    const bool described = scan.IsSolid && !scan.Solid.Metadata.empty();

    TWingetPackage p;
    p.Id = *o.PackageId;
    p.Version = info.Version.value_or(std::string());
    if (p.Version.empty())
        throw EPackFailure(file,
                           "names no product version, which winget needs (PackageVersion, and the uninstall "
                           "entry's DisplayVersion that tells it what is installed): build it with "
                           "--product-version VERSION (version in [product])");
    if (const std::string problem = PackageVersionProblem(p.Version); !problem.empty())
        throw EPackFailure(file, "its product version " + problem + ": " + Printable(p.Version));
    p.Name = info.Name.value_or(title);
    p.Publisher = info.Publisher.value_or(format::kDefaultPublisher);
    for (const auto& [what, value] : {std::pair{"product name", &p.Name}, {"publisher", &p.Publisher}})
        if (const std::string problem = LengthProblem(*value, 2, 256); !problem.empty())
            throw EPackFailure(file, std::string("its ") + what + " " + problem + " (winget takes 2 to 256)");
    const std::optional<std::string> license = o.Catalog.License ? o.Catalog.License : catalog.License;
    if (!license)
        throw EUsage("the setup file names no licence: give --license NAME (or build it with license in [product])");
    p.License = *license;
    if (const std::string problem = LengthProblem(p.License, 3, 512); !problem.empty())
        throw EUsage("the licence " + problem + " (winget takes 3 to 512; --license gives another): " + p.License);
    const std::optional<std::string> description = o.Catalog.Description ? o.Catalog.Description : catalog.Description;
    if (!description)
        throw EUsage(
            "the setup file has no description: give --short-description TEXT (or build it with "
            "description in [product])");
    p.ShortDescription = *description;
    if (const std::string problem = LengthProblem(p.ShortDescription, 3, 256); !problem.empty())
        throw EUsage("the description " + problem +
                     " (winget takes 3 to 256; --short-description gives another): " + p.ShortDescription);
    // An address that is no web page (mailto:, say) is left out.
    if (info.Url && UrlProblem(*info.Url).empty()) p.PackageUrl = *info.Url;

    p.InstallerUrl = *o.InstallerUrl;
    p.Architecture = ProgramArch(Utf8ToPath(file));
    if (p.Architecture.empty()) throw EPackFailure(file, "its stub is no x86 or x64 Windows program");
    p.Scopes = InstallScopesOf(info);
    try {
        p.Sha256 = FileSha256(Utf8ToPath(file));
    } catch (const Exception& e) {
        throw EPackFailure("", e.Message());
    }
    // The uninstall entry as the setup program writes it
    // (desktop/UninstallEntry.cpp): keyed by the title; its display name the
    // product's, or "TITLE Uninstall" for a setup file that describes none.
    p.ProductCode = UninstallEntryName(title);
    p.DisplayName = described ? p.Name : UninstallEntryName(title);
    p.DisplayVersion = p.Version;

    const fs::path folder = Utf8ToPath(o.Output.value_or("."));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw EPackFailure(o.Output.value_or("."), "cannot make the folder (" + ec.message() + ")");
    std::vector<TPendingFile> pending;
    std::vector<std::string> written;
    for (const TManifestFile& m : WingetManifests(p, Printable(PathToUtf8(Utf8ToPath(file).filename())))) {
        pending.emplace_back(folder / Utf8ToPath(m.Name), m.Text);
        written.push_back(PathToUtf8(folder / Utf8ToPath(m.Name)));
    }
    for (auto& f : pending) f.Commit();
    if (!o.Quiet)
        for (const std::string& w : written) io.Out << w << "\n";
    return kExitOk;
}

}  // namespace

const TCommand kManifestCommand{
    "manifest",
    "ostrel-pack manifest SETUP.exe --winget --id PUBLISHER.NAME --installer-url URL [--license NAME] "
    "[--short-description TEXT] [-o DIR] [-q]",
    "Write the package manifests of a setup file: with --winget, winget's version, installer and\n"
    "default locale manifests (1.10.0), read from the setup file itself: the product's name,\n"
    "publisher, version, licence and description, its architecture, SHA-256, switches, exit codes,\n"
    "scope and the uninstall entry it writes (ProductCode and AppsAndFeaturesEntries).\n"
    "The setup file must name its version (build --product-version); --license and\n"
    "--short-description give what it does not name.",
    {&kWingetOption, &kPackageIdOption, &kInstallerUrlOption, &kManifestLicenseOption, &kShortDescriptionOption,
     &kManifestOutputOption, &kQuietOption},
    "ostrel-pack manifest quillpad-setup.exe --winget --id QuillWorks.Quillpad "
    "--installer-url https://quill.example/quillpad-setup.exe -o manifests",
    Manifest,
};

}  // namespace ostrel::pack
