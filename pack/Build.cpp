// build and create: the files named on the command line packed into a setup
// file (the stub, the archive, the trailer; with the uninstaller) or into an
// archive, split into volumes on request. The output is written under a
// temporary name and takes its place only when all went well.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "archive/PeResources.h"
#include "archive/SetupOptions.h"
#include "archive/Writer.h"
#include "pack/Commands.h"
#include "pack/Companions.h"
#include "pack/Inputs.h"
#include "pack/Terminal.h"
#include "pack/Text.h"
#include "pack/Uninstaller.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// The stub build takes: --stub, else the first one found for --arch.
fs::path FindStub(const TOptions& o, const TPackIo& io) {
    if (o.Stub) {
        const fs::path stub = Utf8ToPath(*o.Stub);
        if (!fs::is_regular_file(stub)) throw EPackFailure("", "no such stub: " + *o.Stub);
        return stub;
    }
    const std::vector<std::string> candidates = StubCandidates(io.ProgramPath, o.Arch);
    const std::string found = FirstExisting(candidates);
    if (found.empty()) {
        std::string tried;
        for (const auto& candidate : candidates) tried += "\n  " + candidate;
        throw EPackFailure(
            "", "the " + o.Arch + " setup stub was not found; give one with --stub FILE. Looked in:" + tried);
    }
    return Utf8ToPath(found);
}

// The setup program starts TITLE.exe once it has installed, and makes a help
// shortcut to TITLE.hlp; Windows matches names ignoring case.
void CheckProgramAndHelp(const std::string& title, TInputs& inputs) {
    bool program = false, help = false;
    const std::u32string exe = FoldedName(title + ".exe"), hlp = FoldedName(title + ".hlp");
    for (const auto& name : inputs.Names) {
        const size_t slash = name.rfind('\\');
        const std::u32string last = FoldedName(slash == std::string::npos ? name : name.substr(slash + 1));
        program = program || last == exe;
        help = help || last == hlp;
    }
    if (!program)
        throw EPackFailure("", "the payload holds no " + title +
                                   ".exe, the program the setup starts when it has installed; nothing was written");
    if (!help)
        inputs.Warnings.push_back("the payload holds no " + title +
                                  ".hlp: the setup's help shortcut would point at nothing");
}

// What the setup file's version resource tells, as Explorer's properties and
// the system's download checks show it: the product and the publisher.
format::TVersionInfo SetupVersionInfo(const std::string& title, const fs::path& out) {
    format::TVersionInfo v;
    v.ProductName = title;
    v.Company = "Ostrel Computers Ltd";
    v.FileDescription = title + " Setup";
    v.OriginalFilename = PathToUtf8(out.filename());
    return v;
}

// The stub's bytes as the setup file carries them: with the version resource
// and, given --icon, the vendor's icon. A stub that is no PE program (a test
// stand-in) has no resources to change and goes in as it is, as does a PE
// stub without resources, with a warning. A bad icon is a usage error
// (exit 2); a stub that cannot take resources (signed, its resources not
// last, bytes after its image) is named.
std::vector<uint8_t> SetupStubImage(const fs::path& stub, const format::TVersionInfo& version,
                                    const std::optional<std::string>& icon, TPackIo& io) {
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
        if (icon)
            throw EPackFailure(PathToUtf8(stub), format::IsPeProgram(image)
                                                     ? "the stub has no resources, so it cannot take an icon"
                                                     : "the stub is no PE program, so it cannot take an icon");
        if (format::IsPeProgram(image))
            io.Err << "ostrel-pack: warning: " << PathToUtf8(stub)
                   << ": the stub has no resources; the setup file gets no version information\n";
        return image;
    }
    try {
        return format::WithResources(image, &version, icon ? &iconFile : nullptr);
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
    TArchiveWriter writer;
    if (!o.CodePage.FromUtf8(title, writer.Title))
        throw EUsage("the title cannot be written in code page " + std::to_string(o.CodePage.Number()) + ": " + title);

    const fs::path outPath = Utf8ToPath(out);
    fs::path stub;
    std::vector<uint8_t> stubImage;
    if (setup) {
        stub = FindStub(o, io);
        char mz[2] = {0, 0};
        std::ifstream(stub, std::ios::binary).read(mz, 2);
        if (mz[0] != 'M' || mz[1] != 'Z')
            throw EPackFailure("",
                               "the stub is not a Windows program (it does not begin with MZ): " + PathToUtf8(stub));
        stubImage = SetupStubImage(stub, SetupVersionInfo(title, outPath), o.Icon, io);
    }

    // The output, an earlier one and its volumes are never packed into it.
    std::error_code ec;
    const fs::path outDir = fs::weakly_canonical(outPath, ec).parent_path();
    const std::string outStem = PathToUtf8(outPath.stem());
    auto skip = [&](const fs::path& file) -> std::string {
        std::error_code e;
        if (fs::exists(outPath, e) && fs::equivalent(file, outPath, e)) return "the output being written";
        if (setup) return {};
        const std::string name = PathToUtf8(file.filename());
        if (name.size() != outStem.size() + 4 || name.compare(0, outStem.size(), outStem) != 0 ||
            name[outStem.size()] != '.' ||
            name.find_first_not_of("0123456789", outStem.size() + 1) != std::string::npos)
            return {};
        return fs::weakly_canonical(file, e).parent_path() == outDir ? "a volume of the output" : "";
    };
    for (const auto& path : o.Paths) {
        std::error_code e;
        if (fs::is_regular_file(Utf8ToPath(path), e) && fs::exists(outPath, e) &&
            fs::equivalent(Utf8ToPath(path), outPath, e))
            throw EPackFailure("", "the output would replace the input " + path);
    }

    TInputs inputs;
    try {
        inputs = CollectInputs(o.Paths, o.CodePage, SourceDateEpoch(), skip);
    } catch (const Exception& e) {
        throw EPackFailure("", e.Message());
    }
    if (setup)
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
    if (setup) CheckProgramAndHelp(title, inputs);
    for (const auto& w : inputs.Warnings) io.Err << "ostrel-pack: warning: " << w << "\n";
    TUninstaller uninstaller;  // its temporary file goes when the run ends
    if (setup && !o.NoUninstaller)
        if (std::string w = uninstaller.AddTo(inputs, writer.Title,
                                              UninstallerCandidates(io.ProgramPath, UninstallerArch(stub, o.Arch)));
            !w.empty())
            io.Err << "ostrel-pack: warning: " << w << "\n";
    if (io.Stop && io.Stop->load())
        throw EPackFailure("", "stopped; " + out + " was not written", kExitSignal + io.Stop->load());

    // The bar shows each file by the path the user gave, not its stored name.
    std::map<std::string, std::string> shown;
    for (size_t i = 0; i < inputs.Items.size(); ++i) shown.emplace(inputs.Items[i].Name, inputs.Paths[i]);
    int64_t fileBytes = 0;
    for (const auto& item : inputs.Items) fileBytes += item.Size;
    writer.Items = std::move(inputs.Items);
    writer.Jobs = o.Jobs > 0 ? o.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    writer.MaxSize = o.VolumeSize;
    // Setup files are solid unless --compression zlib; archives only with --solid.
    writer.Solid = o.Solid.value_or(setup);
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
            writer.AfterStub = format::SetupOptionsBlock(o.AllowExistingFiles ? format::soAllowExistingFiles : 0);
            writer.WriteSetupFile(outPath, stubImage);
            written.push_back(outPath);
        } else {
            written = writer.WriteArchive(outPath);
        }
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
        io.Out << out << ": " << Count(static_cast<int64_t>(writer.Items.size()), "file") << ", "
               << Count(fileBytes, "byte");
        if (written.size() > 1) io.Out << ", " << Count(static_cast<int64_t>(written.size()), "volume");
        io.Out << "\n";
    }
    return kExitOk;
}

}  // namespace

const TCommand kBuildCommand{
    "build",
    "ostrel-pack build -t TITLE -o OUT.exe [--arch x86|x64] [--stub FILE] [--compression lzma2|zlib] "
    "[--dictionary SIZE] [-j N] [--codepage CP] [--no-uninstaller] [--allow-existing-files] [--icon FILE.ico] [-q] "
    "PATH...",
    "Build a setup file: the setup stub, an archive of PATH..., and the trailer that locates it.\n"
    "The archive is compressed as one LZMA2 stream unless --compression zlib asks for the\n"
    "older format of independent zlib blocks, which every earlier setup stub reads.\n"
    "The uninstaller of the stub's architecture goes in as unist.exe unless PATH... holds one.\n"
    "The payload must hold TITLE.exe, the program the setup starts when it is done;\n"
    "TITLE.hlp, the help file its shortcut opens, is missed with a warning.\n"
    "The setup file's version information names TITLE as its product; --icon gives it the vendor's icon.",
    {&kTitleOption, &kSetupOutputOption, &kArchOption, &kStubOption, &kCompressionOption, &kDictionaryOption,
     &kJobsOption, &kCodePageOption, &kNoUninstallerOption, &kAllowExistingFilesOption, &kIconOption, &kQuietOption},
    "ostrel-pack build -t myapp -o myapp-setup.exe --icon myapp.ico payload",
    [](const TOptions& o, TPackIo& io) { return Pack(o, io, true); },
    true,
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
