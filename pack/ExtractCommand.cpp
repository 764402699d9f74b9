// extract: the files of a setup file or an archive restored into a folder by
// the engine the setup program restores with, under one of its overwrite
// rules, with the names converted from the archive's code page (or taken as
// UTF-8, when its header says they are); a later volume that is missing is
// asked for on the terminal.
#include <algorithm>
#include <filesystem>
#include <map>

#include "archive/format/Actions.h"
#include "archive/read/Backup.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"
#include "pack/Commands.h"
#include "pack/Inputs.h"
#include "pack/Source.h"
#include "pack/Terminal.h"
#include "pack/Text.h"

#ifdef _WIN32
#include "platform/WideText.h"
#endif

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// The file list's entries, to tell an archive that ends early; none when
// the archive has no list or it cannot be read (the restore then says what
// is wrong).
std::vector<TListed> ListedFiles(const TSource& source) {
    try {
        format::TScanOptions options;
        options.ListOnly = true;
        // The setup's own entries are never restored, so never counted.
        std::vector<TListed> files;
        for (TListed& e : ParseList(Scan(source, options).ListLines))
            if (!format::IsSetupEntry(e.Name)) files.push_back(std::move(e));
        return files;
    } catch (const std::exception&) {
        return {};
    }
}

// The stored names of the file entries, as far as the volumes that are
// there hold them; none when they cannot be read.
std::vector<std::string> StoredNames(const TSource& source) {
    std::vector<std::string> names;
    try {
        format::TScanOptions options;
        options.Decode = false;
        options.StopAtMissingVolume = true;
        for (const auto& e : Scan(source, options).Entries)
            if (!format::IsSetupEntry(e.Name)) names.push_back(e.Name);
    } catch (const std::exception&) {
    }
    return names;
}

// Without --full-path every file lands in DIR itself: two entries of the
// same last name would overwrite each other. Empty when none do, else what
// to say.
std::string NameCollision(const std::vector<std::string>& stored, const TCodePage& codePage, const std::string& dir) {
    std::map<std::u32string, std::string> lastNames;  // the key and the first entry of that name
    for (const std::string& name : stored) {
        const std::string last = name.substr(name.rfind('\\') + 1);
        const std::string utf8 = codePage.ToUtf8(last);
#ifdef _WIN32
        const std::u32string key = FoldedName(utf8);  // Windows matches names ignoring case
#else
        const std::u32string key(utf8.begin(), utf8.end());
#endif
        auto [it, fresh] = lastNames.emplace(key, name);
        if (!fresh)
            return codePage.ToUtf8(it->second) + " and " + codePage.ToUtf8(name) + " would both be restored as " +
                   PathToUtf8(Utf8ToPath(dir) / Utf8ToPath(ShownName(last, codePage))) +
                   "; nothing was written (--full-path keeps their folders)";
    }
    return std::string();
}

// What a restore that failed says: the file or folder at fault and the
// system's reason; or what is wrong with the archive, and the file it cost.
EPackFailure RestoreFailure(const TBackupFile& backup, const TSource& source, const std::string& engineError) {
    const TRestoreFailure& f = backup.Failure();
    const std::string where = NativePath(f.Path);
    const std::string lost = where.empty() ? "" : " (" + where + " not restored)";
    switch (f.Kind) {
        case TRestoreFailure::rfCannotWrite:
            return EPackFailure(where, f.Text);
        case TRestoreFailure::rfDamaged:
            return EPackFailure(source.File, f.Text + lost);
        case TRestoreFailure::rfNoVolume:
            return EPackFailure(source.File, "missing volume " + VolumeDigits(f.Volume) +
                                                 (source.Setup() ? " (a setup file holds one volume)" : "") + lost);
        default:
            return EPackFailure(source.File, engineError.empty() ? "extraction stopped" : engineError);
    }
}

int Extract(const TOptions& o, TPackIo& io) {
    if (o.Paths.size() != 1) throw EUsage("extract takes one FILE");
    if (!o.Dir || o.Dir->empty()) throw EUsage("the target folder is missing (-d DIR)");
    const std::string& file = o.Paths[0];
    const std::string& dir = *o.Dir;
    TProgressBar bar(io.Err, io.Terminal && !o.Quiet);

    TSource source = OpenSource(file);
    const TCodePage codePage = NamesCodePage(source, o.CodePage);
#ifdef _WIN32
    // The engine takes names in the process's text code page: UTF-8 for a
    // payload whose names are, so that they reach the system whole; else the
    // system's, as every archive of the older format was restored. The
    // file's path is taken again in the code page set, which holds for this
    // run only (the tests run many in one process).
    struct TTextCodePage {
        unsigned Before = TextCodePage();
        ~TTextCodePage() { SetTextCodePage(Before); }
    } restoreTextCodePage;
    SetTextCodePage(source.Utf8Names ? 65001u : 0u);  // CP_UTF8, CP_ACP
    source.Path = EnginePath(file);
#endif
    // The target folder first: one that cannot be made is a failure even
    // when no file would be written into it.
    {
        std::error_code ec;
        const fs::path folder = Utf8ToPath(dir);
        fs::create_directories(folder, ec);
        if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) throw EPackFailure(dir, "cannot create the folder (" + ec.message() + ")");
    }
    const std::string target = EnginePath(dir);
    const std::string prefix = target.back() == '\\' ? target : target + "\\";

    const std::vector<TListed> listed = ListedFiles(source);
    // Two names that would land on one file are said before anything is
    // written when the file list names them; else when the second comes.
    if (!o.FullPath) {
        std::vector<std::string> stored;
        for (const auto& e : listed) stored.push_back(e.Name);
        if (stored.empty()) stored = StoredNames(source);
        const std::string collision = NameCollision(stored, codePage, dir);
        if (!collision.empty()) throw EPackFailure(file, collision);
    }

    size_t met = 0;      // file entries the restore came to
    size_t skipped = 0;  // of those, the ones the mode left as they were
    std::string shown;   // the file in hand, as the user knows it
    auto stopped = [&] { return io.Stop ? io.Stop->load() : 0; };

    THost quietHost;  // every dialog goes through the handlers below
    TBackupFile backup;
    backup.Host = &quietHost;
    backup.RestoreMode = o.Mode;
    backup.RestoreFullPath = o.FullPath;
    std::string engineError;
    backup.OnError = [&](TObject*, int32_t, std::string message) { engineError = message; };
    // The engine names the file by its target path, in the archive's code
    // page: the bar shows the name OnRestoreFile noted, in UTF-8. A signal
    // stops the restore after the block in hand, and the file it was
    // writing goes.
    backup.OnProgress = [&](TObject*, std::string, TPercentage percent, bool& Continue) {
        if (stopped()) Continue = false;
        bar.Update(percent, shown);
    };
    backup.OnNeedDisk = [&](TObject*, uint16_t disk, bool& Continue) {
        // A setup file holds one volume: there is nothing to ask for.
        if (source.Setup()) {
            Continue = false;
            return;
        }
        // The same name the engine looks for next.
        const std::string next = format::VolumeFile(source.Path, disk);
        while (!FileExists(next)) {
            std::string answer;
            bar.Finish();
            if (!io.Terminal ||
                !AskLine("volume " + VolumeDigits(disk) + " not found (" + next + "): [r]etry or [c]ancel? ", answer) ||
                (!answer.empty() && (answer[0] == 'c' || answer[0] == 'C'))) {
                Continue = false;
                return;
            }
        }
    };
    // Stored names are in the archive's code page or UTF-8; this system names
    // files in UTF-8 (POSIX) or the engine's code page (Windows: UTF-8 for
    // names in UTF-8, as set above, else the system's ANSI code page). Names
    // that leave the folder are left to the engine to refuse.
#ifdef _WIN32
    const bool convert = codePage.Number() != EngineCodePage();
#else
    const bool convert = true;
#endif
    auto localName = [&](std::string& name, int32_t stored, bool& doRestore) {
        if (!convert || name.compare(0, prefix.size(), prefix) != 0) return;
        const std::string rel = name.substr(prefix.size());
        if (LeavesTargetDir(rel)) return;
        if (std::all_of(rel.begin(), rel.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
        name = prefix + EnginePath(codePage.ToUtf8(rel));
        // The engine decided on the name before conversion: decide again on
        // the file that will really be written, by the same rules.
        const bool exists = FileExists(name);
        const int32_t age = exists ? FileAge(name) : 0;
        doRestore = RestoreModeAllows(o.Mode, exists, age, stored);
    };
    backup.OnRestoreFile = [&](TObject*, std::string& name, int32_t stored, bool& doRestore) {
        ++met;
        shown = name.compare(0, prefix.size(), prefix) == 0 ? codePage.ToUtf8(name.substr(prefix.size())) : name;
        localName(name, stored, doRestore);
        if (!doRestore) ++skipped;
    };

    bool ok = false;
    try {
        if (source.Setup() || source.Solid) {
            TFileStream stream(source.Path, fmOpenRead | fmShareDenyNone);
            // A solid payload is checked whole before anything is written.
            format::TOpenedArchive opened = format::OpenLocated(stream, source.Where, true);
            opened.Stream->SetPosition(opened.Offset);
            ok = backup.RestoreArchive(*opened.Stream, std::string(), target);
        } else {
            ok = backup.Restore(source.Path, target);
        }
    } catch (const std::exception&) {
        ok = false;  // the failure the engine keeps says what it was
    }
    // 100 % only for a restore that is whole.
    if (ok && !stopped() && met >= listed.size())
        bar.Done();
    else
        bar.Finish();
    if (const int signal = stopped()) throw EPackFailure(file, "interrupted", kExitSignal + signal);
    if (ok && met < listed.size()) throw EPackFailure(file, MissingFiles(listed, met, codePage));
    if (!ok) throw RestoreFailure(backup, source, engineError);
    if (!o.Quiet)
        io.Out << file << ": " << Count(backup.RestoredCount(), "file") << " restored into " << dir << ", " << skipped
               << " skipped\n";
    return kExitOk;
}

}  // namespace

const TCommand kExtractCommand{
    "extract",
    "ostrel-pack extract FILE -d DIR [--mode all|no-overwrite|newer|existing|existing-newer] [--full-path] "
    "[--codepage CP] [-q]",
    "Restore the files of a setup file or an archive into DIR.",
    {&kDirOption, &kModeOption, &kFullPathOption, &kCodePageOption, &kQuietOption},
    "ostrel-pack extract myapp-setup.exe -d out --mode newer",
    Extract,
    true,
};

}  // namespace ostrel::pack
