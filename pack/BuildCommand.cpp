// build and create: the files named on the command line packed into a setup
// file (the stub, the archive, the trailer; with the uninstaller) or into an
// archive, split into volumes on request. The output is written under a
// temporary name of its own and takes its place only when all went well; it
// never replaces a file of the payload, and an earlier run's later volumes
// that the new set does not reach are removed.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "archive/format/Format.h"
#include "archive/format/Metadata.h"
#include "archive/format/SetupOptions.h"
#include "archive/format/StubMarker.h"
#include "archive/pe/PeResources.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"
#include "archive/write/Writer.h"
#include "pack/BuildActions.h"
#include "pack/Commands.h"
#include "pack/Companions.h"
#include "pack/Inputs.h"
#include "pack/SignCommand.h"
#include "pack/Terminal.h"
#include "pack/Text.h"
#include "pack/Uninstaller.h"
#include "platform/BinaryFile.h"
#include "platform/FileStamp.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// The stub build takes: --stub, else the first one found for the
// architecture (StubArch's).
fs::path FindStub(const TOptions& o, const std::string& arch, const TPackIo& io) {
    if (o.Stub) {
        const fs::path stub = Utf8ToPath(*o.Stub);
        if (!fs::is_regular_file(stub)) throw EPackFailure("", "no such stub: " + *o.Stub);
        return stub;
    }
    const std::vector<std::string> candidates = StubCandidates(io.ProgramPath, arch);
    const std::string found = FirstExisting(candidates);
    if (found.empty()) {
        std::string tried;
        for (const auto& candidate : candidates) tried += "\n  " + candidate;
        throw EPackFailure("",
                           "the " + arch + " setup stub was not found; give one with --stub FILE. Looked in:" + tried);
    }
    return Utf8ToPath(found);
}

// --arch auto: the stub that matches the program setup starts, by its PE
// header's machine: x64 for a 64-bit program, x86 for any other (a 32-bit
// one, or a file whose header names neither), as Windows itself and
// package managers tell the two apart.
std::string StubArch(const std::string& arch, const fs::path& program) {
    if (arch != "auto") return arch;
    return ProgramArch(program) == "x64" ? "x64" : "x86";
}

// The setup program starts the program (TITLE.exe unless the product names
// another) once it has installed, and makes a help shortcut to the help file
// (TITLE.hlp, or the product's, or none); Windows matches names ignoring case.
// A described product that names no help file has one only when the payload
// holds TITLE.hlp: without it, it is stored as having none (no shortcut, no
// warning), as most programs today ship no help file; a setup file that
// describes no product keeps the help shortcut that such files always made.
// Returns the program's item.
size_t CheckProgramAndHelp(const std::string& title, format::TProductInfo& product, bool described, bool keptFolders,
                           TInputs& inputs) {
    size_t program = inputs.Names.size();
    bool help = false;
    const std::string programName = product.Program.value_or(title + ".exe");
    const std::string helpName = product.Help.value_or(title + ".hlp");
    const std::u32string exe = FoldedName(programName), hlp = FoldedName(helpName);
    for (size_t i = 0; i < inputs.Names.size(); ++i) {
        const std::string& name = inputs.Names[i];
        // Where setup puts the file: below the install folder as stored, or
        // in it by its bare name.
        const size_t slash = name.rfind('\\');
        const std::u32string last =
            FoldedName(keptFolders || slash == std::string::npos ? name : name.substr(slash + 1));
        if (program == inputs.Names.size() && last == exe) program = i;
        help = help || last == hlp;
    }
    if (program == inputs.Names.size())
        throw EPackFailure("", "the payload holds no " + programName +
                                   ", the program the setup starts when it has installed; nothing was written");
    if (help || helpName.empty()) return program;
    if (described && !product.Help)
        product.Help = std::string();
    else
        inputs.Warnings.push_back("the payload holds no " + helpName +
                                  ": the setup's help shortcut would point at nothing" +
                                  (product.Help ? "" : " (--no-help-file: a product without one)"));
    return program;
}

// The product's description as the setup program takes it: a name that
// names the program group and the shortcuts, files without folders (setup
// files install their files in one folder), an install folder that is a
// full path or one below the system's Program Files. "{publisher}" and
// "{name}" in the folder stand for the product's. Its id, scope and mutex
// are checked as their options take them.
format::TProductInfo CheckedProduct(const std::string& title, format::TProductInfo product, bool keptFolders) {
    const bool described = product != format::TProductInfo();
    if (!described) return product;
    if (product.Name)
        if (const std::string problem = TitleProblem(*product.Name); !problem.empty())
            throw EUsage("the product's name names its program group and shortcuts: " + problem + ": " +
                         Printable(*product.Name));
    for (const auto& [option, value] : {std::pair{"--program", product.Program}, {"--help-file", product.Help}})
        if (value && value->find('\\') != std::string::npos && !keptFolders)
            throw EUsage(std::string(option) + " names a file inside a folder, but this setup file installs every "
                         "file into the install folder itself (--flat, --compression zlib): " + *value);
    if (product.Folder) {
        std::string folder = *product.Folder;
        auto put = [&](const std::string& placeholder, const std::string& value) {
            for (size_t at = folder.find(placeholder); at != std::string::npos; at = folder.find(placeholder, at))
                folder.replace(at, placeholder.size(), value), at += value.size();
        };
        put("{publisher}", product.Publisher.value_or(format::kDefaultPublisher));
        put("{name}", product.Name.value_or(title));
        for (char& c : folder)
            if (c == '/') c = '\\';
        const std::string below = std::string(format::kProgramFilesPlaceholder) + "\\";
        const bool programFiles = folder.compare(0, below.size(), below) == 0;
        std::string rest = programFiles ? folder.substr(below.size()) : folder;
        const bool drive = !programFiles && rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) &&
                           rest[1] == ':' && rest[2] == '\\';
        const bool share = !programFiles && rest.size() >= 3 && rest[0] == '\\' && rest[1] == '\\';
        if (!programFiles && !drive && !share)
            throw EUsage("--install-folder must be a full path (c:\\..., \\\\server\\share\\...) or begin "
                         "with {programfiles}\\: " + *product.Folder);
        rest = rest.substr(programFiles ? 0 : drive ? 3 : 2);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find('\\', start);
            if (end == std::string::npos) end = rest.size();
            const std::string part = rest.substr(start, end - start);
            if ((part.empty() && end != rest.size()) || part == "." || part == ".." ||
                part.find_first_of(":*?\"<>|{}") != std::string::npos)
                throw EUsage("--install-folder is not a folder Windows takes: " + *product.Folder);
            start = end + 1;
        }
        if (rest.empty() && programFiles)
            throw EUsage("--install-folder names the Program Files folder itself: give the product's folder below it");
        product.Folder = folder;
    }
    return product;
}

// A shortcut holds a path of fewer than 260 characters: when the program's
// or the help file's path in the default install folder is longer, setup can
// make no shortcut to it there, and says so when it runs; the vendor hears it
// now. The system's Program Files folder is taken at its longest usual
// spelling, "C:\\Program Files (x86)".
void WarnOfLongShortcutTargets(const std::string& title, const format::TProductInfo& product, TInputs& inputs) {
    std::string folder = product.Folder.value_or("c:\\program files\\ostrel\\" + title);
    const std::string placeholder = format::kProgramFilesPlaceholder;
    if (folder.compare(0, placeholder.size(), placeholder) == 0)
        folder = "C:\\Program Files (x86)" + folder.substr(placeholder.size());
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    constexpr size_t kShortcutPath = 260;  // MAX_PATH, with its final zero
    for (const std::string& file : {product.Program.value_or(title + ".exe"), product.Help.value_or(title + ".hlp")}) {
        if (file.empty()) continue;
        // Counted as Windows counts: UTF-16 units, two for a character
        // beyond the Basic Multilingual Plane (an emoji).
        const std::u32string characters = FoldedName(folder + file);
        const size_t units =
            characters.size() + static_cast<size_t>(std::count_if(characters.begin(), characters.end(),
                                                                  [](char32_t c) { return c > 0xFFFF; }));
        if (units >= kShortcutPath)
            inputs.Warnings.push_back("the default install folder's path to " + file + " has " + std::to_string(units) +
                                      " characters, more than a shortcut holds (259): setup installs it only into a "
                                      "shorter folder (/D=, --install-folder)");
    }
}

// A file of the payload that the run would write over or remove (the
// output, or a volume of it) is refused, whatever path names it: exit 2
// and nothing written, the file left as it is.
void RefuseReplacingThePayload(const TInputs& inputs, const std::map<TFileIdentity, std::string>& replaced,
                               TPackIo& io) {
    if (replaced.empty()) return;
    size_t refused = 0;
    for (size_t i = 0; i < inputs.Items.size(); ++i) {
        TFileIdentity id;
        if (!IdentityOfPath(inputs.Items[i].Source, id)) continue;
        const auto it = replaced.find(id);
        if (it == replaced.end()) continue;
        io.Err << "ostrel-pack: " << inputs.Paths[i] << ": a file of the payload; writing " << it->second
               << " would replace it\n";
        ++refused;
    }
    if (refused)
        throw EPackFailure("",
                           "the output must not replace " +
                               std::string(refused == 1 ? "a file" : std::to_string(refused) + " files") +
                               " of the payload; nothing was written (write it outside the folders packed)",
                           kExitUsage);
}

// Whether the program carries the mark of this project's setup stubs.
bool HasStubMarker(const fs::path& program) {
    std::ifstream in(program, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data.find(format::kStubMarker) != std::string::npos;
}

// A 32-bit setup installs a 64-bit program that 32-bit Windows cannot
// start: said for each program of the payload that is one (by its PE
// header's machine), when the stub is 32-bit.
void WarnOf64BitPrograms(const fs::path& stub, const std::string& arch, TInputs& inputs) {
    if (UninstallerArch(stub, arch) != "x86") return;
    for (size_t i = 0; i < inputs.Items.size(); ++i) {
        const std::string name = PathToUtf8(inputs.Items[i].Source.extension());
        if (!SameNameIgnoringCase(name, ".exe") && !SameNameIgnoringCase(name, ".dll")) continue;
        if (ProgramArch(inputs.Items[i].Source) == "x64")
            inputs.Warnings.push_back(inputs.Paths[i] +
                                      " is a 64-bit program, but the setup stub is 32-bit (x86): on 32-bit Windows it "
                                      "will not start; --arch x64 builds a 64-bit setup");
    }
}

// An earlier run's later volumes that the new set does not reach (it has
// `count` volumes) would be read as its own: removed, as long as they follow
// on in the naming scheme and each is really a later volume of an archive.
// Says what it removed.
void RemoveStaleVolumes(const std::string& out, size_t count, TPackIo& io) {
    std::vector<std::string> removed;
    for (int volume = static_cast<int>(count) + 1; volume <= format::kMaxVolumes; ++volume) {
        const std::string path = format::VolumeFile(out, volume);
        std::error_code ec;
        if (!fs::is_regular_file(Utf8ToPath(path), ec)) break;
        try {
            TFileStream stream(EnginePath(path), fmOpenRead | fmShareDenyNone);
            if (format::LocateArchive(stream).Kind != format::TArchiveFile::afLaterVolume) break;
        } catch (const std::exception&) {
            break;
        }
        if (!fs::remove(Utf8ToPath(path), ec) || ec) {
            io.Err << "ostrel-pack: warning: " << path << ": a volume left by an earlier run, not removed ("
                   << ec.message() << ")\n";
            break;
        }
        removed.push_back(path);
    }
    if (removed.empty()) return;
    io.Err << "ostrel-pack: removed " << removed.front();
    if (removed.size() > 1) io.Err << " .. " << removed.back();
    io.Err << ", left by an earlier run\n";
}

// The setup file as the writer leaves it for the signing command: a name
// of its own beside the output (so that the signed file moves over the
// output in one step), removed unless it took the output's place.
class TUnsignedOutput {
public:
    explicit TUnsignedOutput(const fs::path& output) : FOutput(output) {
        std::random_device random;
        std::error_code ec;
        for (int attempt = 0; attempt < 16 && FPath.empty(); ++attempt) {
            fs::path candidate = output;
            candidate += ".unsigned-" + std::to_string(ProcessId()) + "-" + std::to_string(random()) + ".exe";
            if (!fs::exists(candidate, ec)) FPath = candidate;
        }
        if (FPath.empty()) throw EPackFailure(PathToUtf8(output), "no free name beside it for the unsigned setup file");
    }
    ~TUnsignedOutput() {
        std::error_code ec;
        if (!FMoved) fs::remove(FPath, ec);
    }
    TUnsignedOutput(const TUnsignedOutput&) = delete;
    TUnsignedOutput& operator=(const TUnsignedOutput&) = delete;
    const fs::path& Path() const { return FPath; }
    void MoveOver() {
        std::string reason;
        if (!ostrel::MoveOver(FPath, FOutput, &reason))
            throw EPackFailure(PathToUtf8(FOutput), "cannot write (" + reason + ")");
        FMoved = true;
    }

private:
    fs::path FOutput;
    fs::path FPath;
    bool FMoved = false;
};

// What the setup file's version resource tells, as Explorer's properties and
// the system's download checks show it: the product and the publisher.
format::TVersionInfo SetupVersionInfo(const std::string& title, const format::TProductInfo& product,
                                      const fs::path& out) {
    format::TVersionInfo v;
    v.ProductName = product.Name.value_or(title);
    v.ProductVersion = product.Version.value_or(std::string());
    v.Company = product.Publisher.value_or(format::kDefaultPublisher);
    v.FileDescription = v.ProductName + " Setup";
    v.OriginalFilename = PathToUtf8(out.filename());
    return v;
}

// The execution level the setup file's manifest asks for, when it is not the
// stub's own (requireAdministrator): a product for one user, or for the one
// the user chooses, starts with the user's rights (a setup for "either"
// raises its own when the user chooses everyone).
const char* ExecutionLevel(const format::TProductInfo& product) {
    return product.Scope == "user" || product.Scope == "either" ? "asInvoker" : nullptr;
}

// The stub's bytes as the setup file carries them: with the version resource,
// given --icon the vendor's icon, and given an execution level its
// manifest's (asInvoker for a product that installs for a user). A stub that
// is no PE program (a test stand-in) has no resources to change and goes in
// as it is, as does a PE stub without resources, with a warning; neither
// takes an icon or a level. A bad icon is a usage error (exit 2); a stub that
// cannot take resources (signed, its resources not last, bytes after its
// image, no manifest for a level) is named.
std::vector<uint8_t> SetupStubImage(const fs::path& stub, const format::TVersionInfo& version,
                                    const std::optional<std::string>& icon, const char* executionLevel, TPackIo& io) {
    std::vector<uint8_t> iconFile;
    if (icon) {
        const fs::path iconPath = Utf8ToPath(*icon);
        std::ifstream in(iconPath, std::ios::binary);
        if (!in || !fs::is_regular_file(iconPath)) throw EPackFailure(*icon, "cannot read the icon (no such file)");
        iconFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) throw EPackFailure(*icon, "cannot read the icon");
        try {
            format::ReadIconFile(iconFile);
        } catch (const format::EResourceError& e) {
            throw EPackFailure(*icon, e.Message(), kExitUsage);
        }
    }
    std::vector<uint8_t> image;
    try {
        image = TArchiveWriter::ReadStub(stub);
    } catch (const Exception& e) {
        throw EPackFailure("", e.Message());
    }
    if (!format::IsPeProgram(image) || !format::HasResources(image)) {
        const std::string lacks = format::IsPeProgram(image) ? "the stub has no resources, so it cannot "
                                                             : "the stub is no PE program, so it cannot ";
        if (icon) throw EPackFailure(PathToUtf8(stub), lacks + "take an icon");
        if (executionLevel)
            throw EPackFailure(PathToUtf8(stub),
                               lacks + "carry the manifest of a setup that needs no administrator rights (--scope "
                                       "user or either)");
        if (format::IsPeProgram(image))
            io.Err << "ostrel-pack: warning: " << PathToUtf8(stub)
                   << ": the stub has no resources; the setup file gets no version information\n";
        return image;
    }
    try {
        return format::WithResources(image, &version, icon ? &iconFile : nullptr, executionLevel);
    } catch (const format::EResourceError& e) {
        throw EPackFailure(PathToUtf8(stub), e.Message() + "; no setup file can be built on it");
    }
}

int Pack(const TOptions& o, TPackIo& io, bool setup) {
    if (!o.Title) throw EUsage("the title is missing (-t TITLE)");
    const std::string& title = *o.Title;
    if (!o.Output || o.Output->empty())
        throw EUsage("the output is missing (-o " + std::string(setup ? "OUT.exe" : "OUT.arc") + ")");
    const std::string& out = *o.Output;
    // A setup file or an archive is binary and may span volumes: it never
    // goes to standard output, nor to a file named "-".
    if (out == "-")
        throw EUsage("cannot write to standard output: -o names the " + std::string(setup ? "setup file" : "archive") +
                     " to write");
    if (o.Paths.empty()) throw EUsage("no PATH to pack");
    if (o.Solid.value_or(false) && o.VolumeSize) throw EUsage("--solid makes one volume: it cannot go with --volume-size");
    if (o.Dictionary && !o.Solid.value_or(setup))
        throw EUsage("--dictionary sets the LZMA2 compression's: it goes with " +
                     std::string(setup ? "--compression lzma2" : "--solid"));
    // A tab or a line break in a title breaks every listing of it; a setup's
    // title also names a folder, so it must be a name Windows takes.
    const std::string problem = setup ? TitleProblem(title) : TitleTextProblem(title);
    if (!problem.empty()) throw EUsage(problem + ": " + Printable(title));
    // The product's description goes into the solid payload's header.
    // Solid setup files keep the payload's folders below the install folder
    // unless --flat; the older format installs every file into it.
    const bool keptFolders = setup && o.Solid.value_or(setup) && !o.Flat;
    format::TProductInfo product =
        setup ? CheckedProduct(title, o.Product, keptFolders) : format::TProductInfo();
    const format::TCatalogInfo catalog = setup ? o.Catalog : format::TCatalogInfo();
    // Any of it makes the setup file one that describes its product.
    const bool described = product != format::TProductInfo() || catalog != format::TCatalogInfo();
    if (described && !o.Solid.value_or(setup))
        throw EUsage("the product's description (--product-name, --publisher...) needs --compression lzma2: "
                     "setup files of the older format cannot carry it");
    // Languages are a described product's: one that is not described shows
    // the texts setup files always have.
    if (!described && (o.Languages.Chosen || !o.Languages.Texts.empty()))
        throw EUsage("languages and texts ([product] languages, [product.texts.CODE], --languages) are a described "
                     "product's: give its name (--product-name) or other keys of [product] too");
    if (o.Languages.Chosen)
        for (const auto& [code, texts] : o.Languages.Texts) {
            bool carried = code == std::string("en");
            for (const std::string& c : *o.Languages.Chosen) carried = carried || c == code;
            if (!carried)
                throw EUsage("[product.texts." + code + "] changes texts of a language the setup file does not carry "
                             "(languages names " + [&] {
                                 std::string list;
                                 for (const std::string& c : *o.Languages.Chosen) list += (list.empty() ? "" : ", ") + c;
                                 return list;
                             }() + ")");
        }
    // A solid payload stores its names and title in UTF-8, as its metadata;
    // the older format in the code page, which every earlier setup program
    // takes.
    const bool solid = o.Solid.value_or(setup);
    const TCodePage codePage = solid ? TCodePage::Utf8() : o.CodePage;
    // The setup's own entries (actions, licence, information) travel in the
    // solid payload after the file list; the older format has no room for
    // them. The pages' texts are read now, before anything is written.
    TBuildActions actions = setup ? o.Actions : TBuildActions();
    if (actions.Any() && !solid)
        throw EUsage(
            "the setup's actions, licence and information pages ([[component]], [[registry]]... and "
            "license_file, info_file) need --compression lzma2: setup files of the older format cannot "
            "carry them");
    ReadPages(actions);
    if (solid && o.CodePageGiven)
        io.Err << "ostrel-pack: warning: --codepage applies to the older format ("
               << (setup ? "--compression zlib" : "an archive without --solid")
               << "): a solid payload stores names as UTF-8\n";
    TArchiveWriter writer;
    if (!codePage.FromUtf8(title, writer.Title))
        throw EUsage(codePage.IsUtf8() ? "the title is not UTF-8 text: " + Printable(title)
                                       : "the title cannot be written in " + codePage.Description() + ": " + title);

    const fs::path outPath = Utf8ToPath(out);
    // The stub: found and read at once when --stub or --arch names it, else
    // (--arch auto) once the program is known, whose machine it follows.
    std::string arch = o.Arch;
    fs::path stub;
    std::vector<uint8_t> stubImage;
    auto readStub = [&] {
        stub = FindStub(o, arch, io);
        char mz[2] = {0, 0};
        std::ifstream(stub, std::ios::binary).read(mz, 2);
        if (mz[0] != 'M' || mz[1] != 'Z')
            throw EPackFailure("",
                               "the stub is not a Windows program (it does not begin with MZ): " + PathToUtf8(stub));
        if (o.Stub && !HasStubMarker(stub))
            io.Err << "ostrel-pack: warning: " << *o.Stub
                   << " carries no mark of an Ostrel setup stub: the setup file is built, but it will not install "
                      "unless the program is one\n";
        stubImage =
            SetupStubImage(stub, SetupVersionInfo(title, product, outPath), o.Icon, ExecutionLevel(product), io);
    };
    const bool stubNamed = o.Stub || arch != "auto";
    if (setup && stubNamed) readStub();

    // The files this run writes over or removes: the output and, for an
    // archive, every volume of its name already there. Each is known by its
    // identity, so a file of the payload is found whatever path names it.
    std::map<TFileIdentity, std::string> replaced;
    auto noteReplaced = [&](const std::string& path) {
        TFileIdentity id;
        if (IdentityOfPath(Utf8ToPath(path), id)) replaced.emplace(id, path);
    };
    noteReplaced(out);
    // Nor is the stub, which is read while the output is written.
    auto refuseReplacingTheStub = [&] {
        if (TFileIdentity id; IdentityOfPath(stub, id) && replaced.count(id))
            throw EPackFailure(out, "is the stub being read (" + PathToUtf8(stub) + "); nothing was written",
                               kExitUsage);
    };
    if (setup && stubNamed) refuseReplacingTheStub();
    if (!setup)
        for (int volume = 2; volume <= format::kMaxVolumes; ++volume) noteReplaced(format::VolumeFile(out, volume));

    TInputs inputs;
    try {
        inputs = CollectInputs(o.Paths, codePage, SourceDateEpoch());
    } catch (const Exception& e) {
        throw EPackFailure("", e.Message());
    }
    RefuseReplacingThePayload(inputs, replaced, io);
    if (setup && !keptFolders)
        CheckFlatNames(inputs);
    else
        CheckFolderNames(inputs);
    // What is not packed is always said, -q or not: no file is left out
    // without a word.
    for (const auto& s : inputs.Skipped) io.Err << "ostrel-pack: " << s << "\n";
    if (!inputs.Problems.empty()) {
        for (const auto& p : inputs.Problems) io.Err << "ostrel-pack: " << p << "\n";
        throw EPackFailure("", std::to_string(inputs.Problems.size()) +
                                   (inputs.Problems.size() == 1 ? " input" : " inputs") +
                                   " cannot be stored; nothing was written");
    }
    if (setup) {
        const size_t program = CheckProgramAndHelp(title, product, described, keptFolders, inputs);
        // With --stub, the stub's own header tells its architecture, and
        // the program's stands in where it does not.
        arch = StubArch(o.Arch, inputs.Items[program].Source);
        if (!stubNamed) {
            readStub();
            refuseReplacingTheStub();
        }
        WarnOf64BitPrograms(stub, arch, inputs);
        WarnOfLongShortcutTargets(title, product, inputs);
        ResolveComponentPayloads(actions, inputs.Names);
    }
    writer.SolidMetadata = format::ProductInfoText(product) + format::CatalogInfoText(catalog);
    std::vector<std::pair<std::string, std::string>> entries = SetupEntries(actions);
    // A described product speaks every language there is, or the ones it
    // chose; one that is not described shows the texts setup files always
    // have.
    if (setup && described)
        for (auto& entry : LanguageEntries(o.Languages)) entries.push_back(std::move(entry));
    if (!entries.empty()) writer.SolidFlags |= format::kSolidSetupEntries;
    // The flag goes only on a payload that has folders: one without installs
    // the same either way, with every setup program that reads the format.
    if (keptFolders && std::any_of(inputs.Names.begin(), inputs.Names.end(), [](const std::string& name) {
            return name.find('\\') != std::string::npos;
        }))
        writer.SolidFlags |= format::kSolidKeptFolders;
    // A solid payload's names are UTF-8, and its header always says so, all
    // ASCII or not: the flag is what makes the setup program handle every
    // name as UTF-8, the system's too (a Start menu, a /D= folder, its own
    // path in a script the system's code page lacks), where without it it
    // reads them in that code page, as the older format needs.
    const bool utf8Names = solid;
    if (utf8Names) writer.SolidFlags |= format::kSolidUtf8Names;
    // A user's install has the user's rights, which never reach Program
    // Files: the setup program puts it below the user's own programs.
    if (setup && product.Scope == "user" && product.Folder &&
        product.Folder->rfind(std::string(format::kProgramFilesPlaceholder) + "\\", 0) == 0)
        inputs.Warnings.push_back("--scope user: setup installs for the user below {localappdata}\\Programs\\" +
                                  product.Name.value_or(title) + ", not into --install-folder " + *product.Folder +
                                  ", which is below Program Files");
    // Setup compares versions only when both the installed product and this
    // one name theirs.
    if (setup && o.AllowDowngrade && !product.Version)
        inputs.Warnings.push_back(
            "--allow-downgrade: the product names no version (--product-version), so setup never finds it older "
            "than the one installed");
    for (const auto& w : inputs.Warnings) io.Err << "ostrel-pack: warning: " << w << "\n";
    // The vendor's signing command signs the uninstaller as it goes into
    // the payload and the setup file before it takes its place.
    std::optional<TSigner> signer;
    if (setup && !o.SignCommand.empty()) signer.emplace(o.SignCommand, Utf8ToPath(o.SignFolder), out, io.Stop);
    TUninstaller uninstaller;  // its temporary file goes when the run ends
    if (setup && !o.NoUninstaller)
        if (std::string w = uninstaller.AddTo(inputs, writer.Title, utf8Names,
                                              UninstallerCandidates(io.ProgramPath, UninstallerArch(stub, arch)),
                                              signer ? &*signer : nullptr,
                                              actions.Actions.Empty() ? std::string() : entries[0].second,
                                              ExecutionLevel(product));
            !w.empty())
            io.Err << "ostrel-pack: warning: " << w << "\n";
    if (io.Stop && io.Stop->load())
        throw EPackFailure("", "stopped; " + out + " was not written", kExitSignal + io.Stop->load());

    // The bar shows each file by the path the user gave, not its stored name.
    std::map<std::string, std::string> shown;
    for (size_t i = 0; i < inputs.Items.size(); ++i) shown.emplace(inputs.Items[i].Name, inputs.Paths[i]);
    int64_t fileBytes = 0;
    int32_t newest = 0;  // the setup's entries take the newest file's date, as the file list does
    for (const auto& item : inputs.Items) {
        fileBytes += item.Size;
        newest = std::max(newest, item.DateTime);
    }
    const size_t fileCount = inputs.Items.size();
    // The setup's entries come right after the file list, where the setup
    // program reads them before it restores anything.
    for (const auto& [name, data] : entries) {
        TArchiveItem item;
        item.Name = name;
        item.DateTime = newest;
        item.Size = static_cast<int64_t>(data.size());
        item.Data = std::make_shared<const std::string>(data);
        writer.Items.push_back(std::move(item));
    }
    writer.Items.insert(writer.Items.end(), std::make_move_iterator(inputs.Items.begin()),
                        std::make_move_iterator(inputs.Items.end()));
    writer.Jobs = o.Jobs > 0 ? o.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    writer.MaxSize = o.VolumeSize;
    // Setup files are solid unless --compression zlib; archives only with --solid.
    writer.Solid = solid;
    if (o.Dictionary) writer.Dictionary = o.Dictionary;
    writer.Stop = io.Stop;
    writer.OnChunkRead = io.OnChunkRead;
    TProgressBar bar(io.Err, io.Terminal && !o.Quiet);
    writer.OnProgress = [&](int64_t done, int64_t total, const std::string& name) {
        const auto it = shown.find(name);
        bar.Update(total > 0 ? static_cast<int>(done * 100 / total) : 100,
                   it == shown.end() ? std::string() : it->second);
    };
    std::vector<fs::path> written;
    try {
        if (setup) {
            writer.AfterStub =
                format::SetupOptionsBlock((o.AllowExistingFiles ? uint32_t{format::soAllowExistingFiles} : 0u) |
                                          (o.CloseApplications ? uint32_t{format::soCloseApplications} : 0u) |
                                          (o.AllowDowngrade ? uint32_t{format::soAllowDowngrade} : 0u));
            if (signer) {
                // Written and signed under a name of its own beside the
                // output, which it replaces only once signed.
                TUnsignedOutput unsignedOut(outPath);
                writer.WriteSetupFile(unsignedOut.Path(), stubImage);
                signer->Sign(unsignedOut.Path(), out);
                unsignedOut.MoveOver();
            } else {
                writer.WriteSetupFile(outPath, stubImage);
            }
            written.push_back(outPath);
        } else {
            written = writer.WriteArchive(outPath);
            RemoveStaleVolumes(out, written.size(), io);
        }
    } catch (const EPackFailure&) {
        bar.Finish();
        throw;
    } catch (const EArchiveWriteStopped& e) {
        bar.Finish();
        throw EPackFailure("", "stopped; " + out + " was not written", kExitSignal + e.Signal());
    } catch (const Exception& e) {
        bar.Finish();
        throw EPackFailure("", e.Message());
    }
    bar.Done();
    if (!o.Quiet) {
        // The files' bytes, as list's total line counts them.
        io.Out << out << ": " << Count(static_cast<int64_t>(fileCount), "file") << ", " << Count(fileBytes, "byte");
        if (written.size() > 1) io.Out << ", " << Count(static_cast<int64_t>(written.size()), "volume");
        if (signer) io.Out << ", signed";
        io.Out << "\n";
    }
    return kExitOk;
}

}  // namespace

// What build --help tells after its options: the keys of whom the setup is
// for and how it meets an earlier install, and the build file's tables,
// every key with an example of each.
const char* const kBuildFileActions =
    R"TEXT(Whom the setup installs for and how it meets an earlier install (the build file's keys, each
with its option):

  close_applications = true       # /S closes the programs that use the product's files
  allow_downgrade = true          # an older version may install over a newer one

  [product]
  id = "QuillWorks.Quillpad"      # the product across its versions (publisher.name by default)
  scope = "either"                # machine, user or either (as setup files always have by default)
  mutex = "QuillpadRunning"       # held by the product's program while it runs

The build file (--config FILE) also tells what the setup does beyond its files. Each record is
checked before anything is written; a mistake names the file and its line. Values may hold
{app} (the install folder), {publisher}, {name}, {version}, {programfiles}, {localappdata},
{startmenu} and {desktop}, expanded at install time. They need --compression lzma2.

  [product]
  license_file = "LICENSE.txt"    # UTF-8, after the welcome page, to accept (/S accepts)
  info_file = "README.txt"        # UTF-8, on a page before the folder page
  app_paths = true                # the program's App Paths key
  run_at_login = true             # a Run value that starts the program at login

  [[component]]                   # a check box on the options page, in this order
  id = "docs"                     # setup /S /COMPONENTS=docs,assoc (a minus before an id: without)
  name = "Documentation"
  description = "Manuals and examples"
  payload = ["docs"]              # files or folders as stored below the payload's root
  default = true                  # checked at start; fixed = true: always, greyed

  [[registry]]
  root = "HKLM"                   # HKCU, HKLM or HKCR (HKLM\Software\Classes)
  key = 'Software\{publisher}\{name}'
  name = "InstallDir"             # none: the key's default value
  type = "string"                 # string, expand, dword, qword (decimal or 0x...), multi
  value = "{app}"                 # multi: a list of texts, or texts joined by "|"
  component = "docs"              # written only when the component is chosen
  remove = "value"                # value (an earlier one comes back), key, keep

  [[file_type]]
  extension = ".qpd"
  prog_id = "Quillpad.Document"
  description = "Quillpad document"
  icon = '{app}\Quillpad.exe,1'
  command = '"{app}\Quillpad.exe" "%1"'

  [[url_protocol]]
  scheme = "quill"
  description = "Quillpad link"
  command = '"{app}\Quillpad.exe" "%1"'

  [[environment]]
  name = "PATH"
  value = '{app}\bin'             # one entry: added once, taken out exactly
  action = "append"               # append, prepend or set
  scope = "user"                  # user or machine

  [[shortcut]]
  name = "Quillpad (safe mode)"
  target = '{app}\Quillpad.exe'
  arguments = "/safe"
  icon = '{app}\Quillpad.exe,2'
  location = "group"              # group, desktop or startup

  [[run]]
  when = "install"                # install (after the files), remove (before they go),
                                  # finish (the last page's option, as the signed-in user)
  program = '{app}\bin\register.exe'   # inside {app} unless allow_outside = true
  arguments = "/quiet"
  hidden = true
  wait = true

Every record but [[component]] takes component = "ID". The man page ostrel-pack(1) and
docs/actions.md tell the rest.
)TEXT";

const TCommand kBuildCommand{
    "build",
    "ostrel-pack build -t TITLE -o OUT.exe [--arch auto|x86|x64] [--stub FILE] [--compression lzma2|zlib] "
    "[--dictionary SIZE] [-j N] [--codepage CP] [--no-uninstaller] [--allow-existing-files] "
    "[--close-applications] [--allow-downgrade] [--icon FILE.ico] "
    "[--product-name NAME] [--publisher NAME] [--product-version VERSION] [--url URL] [--program FILE] "
    "[--help-file FILE | --no-help-file] [--install-folder FOLDER] [--product-id ID] "
    "[--scope machine|user|either] [--mutex NAME] [--license NAME] [--description TEXT] "
    "[--license-file FILE] [--info-file FILE] [--flat] [--sign-command CMD] [--config FILE] [-q] PATH...",
    "Build a setup file: the setup stub, an archive of PATH..., and the trailer that locates it.\n"
    "The stub is the 64-bit one for a 64-bit program, else the 32-bit one, unless --arch says.\n"
    "The archive is compressed as one LZMA2 stream unless --compression zlib asks for the\n"
    "older format of independent zlib blocks, which every earlier setup stub reads.\n"
    "The uninstaller of the stub's architecture goes in as unist.exe unless PATH... holds one.\n"
    "The payload must hold TITLE.exe, the program the setup starts when it is done;\n"
    "A described product has a help shortcut when it names a help file or PATH... holds TITLE.hlp;\n"
    "a setup file that describes none misses TITLE.hlp with a warning.\n"
    "The product's name, publisher, version, program, help file and folder describe it to users\n"
    "(the title stands for all by default), in the setup program, the shortcuts, the uninstall entry\n"
    "and the setup file's version information; its licence and description are for package\n"
    "catalogs (ostrel-pack manifest); --icon gives the setup file the vendor's icon.\n"
    "--scope says whom setup installs for: machine (everyone; it asks for administrator rights),\n"
    "user (the user who runs it, with no rights asked) or either (the user chooses; /ALLUSERS and\n"
    "/CURRENTUSER with /S); user and either get a manifest that asks for no rights. --product-id\n"
    "is how setup finds the product installed: it installs into that folder again, upgrades an\n"
    "older version, and refuses a newer one unless --allow-downgrade. --mutex names a mutex the\n"
    "product's program holds while it runs; --close-applications lets setup /S close the programs\n"
    "that use the product's files instead of stopping.\n"
    "--sign-command runs the vendor's signing tool on the uninstaller before it goes in and on the\n"
    "setup file before it takes its place; its failure fails the build, and nothing is written.\n"
    "--config reads all of it and every other setting from a TOML build file, which the options\n"
    "given here override. Its tables add what the setup does beyond copying files: components,\n"
    "registry values, file types, URL protocols, environment variables, shortcuts and programs\n"
    "to run; --license-file and --info-file give it a licence page and an information page.",
    {&kTitleOption, &kSetupOutputOption, &kArchOption, &kStubOption, &kCompressionOption, &kDictionaryOption,
     &kJobsOption, &kCodePageOption, &kNoUninstallerOption, &kAllowExistingFilesOption, &kCloseApplicationsOption,
     &kAllowDowngradeOption, &kIconOption, &kProductNameOption, &kPublisherOption, &kProductVersionOption,
     &kUrlOption, &kProgramOption, &kHelpFileOption, &kNoHelpFileOption, &kInstallFolderOption, &kProductIdOption,
     &kScopeOption, &kMutexOption, &kLanguagesOption, &kLicenseOption, &kDescriptionOption, &kLicenseFileOption,
     &kInfoFileOption, &kFlatOption, &kSignCommandOption, &kConfigOption, &kQuietOption},
    "ostrel-pack build -t myapp -o myapp-setup.exe --icon myapp.ico payload",
    [](const TOptions& o, TPackIo& io) { return Pack(o, io, true); },
    true,
    kBuildFileActions,
};

const TCommand kCreateCommand{
    "create",
    "ostrel-pack create -t TITLE -o OUT.arc [--volume-size SIZE | --solid [--dictionary SIZE]] [-j N] "
    "[--codepage CP] [-q] PATH...",
    "Create an archive of PATH..., split into volumes OUT.002, OUT.003... when a volume size is given,\n"
    "or compressed as one LZMA2 stream with --solid.",
    {&kTitleOption, &kArchiveOutputOption, &kVolumeSizeOption, &kSolidOption, &kDictionaryOption, &kJobsOption,
     &kCodePageOption, &kQuietOption},
    "ostrel-pack create -t myapp -o myapp.arc --volume-size 1440k payload",
    [](const TOptions& o, TPackIo& io) { return Pack(o, io, false); },
    true,
};

}  // namespace ostrel::pack
