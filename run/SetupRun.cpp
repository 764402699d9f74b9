#include "run/SetupRun.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "archive/format/Actions.h"
#include "archive/format/FileList.h"
#include "archive/format/Format.h"
#include "archive/format/Metadata.h"
#include "archive/format/SetupOptions.h"
#include "archive/format/StoredName.h"
#include "archive/format/Trailer.h"
#include "archive/read/Errors.h"
#include "desktop/Desktop.h"
#include "desktop/InstallRoot.h"
#include "desktop/Shortcuts.h"
#include "desktop/UninstallEntry.h"
#include "platform/Host.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/WindowsNames.h"
#include "platform/win/SystemDlls.h"
#include "run/Folders.h"
#include "run/GuardedFolder.h"
#include "run/InUse.h"
#include "run/LogFile.h"
#include "run/SystemSteps.h"
#include "run/Trust.h"
#include "runtime/RunLog.h"
#include "runtime/Status.h"
#include "runtime/Texts.h"
#include "runtime/Watchdog.h"

namespace ostrel {

namespace {

// The engine's dialogs in an unattended run: none; the exit status tells.
TQuietHost QuietHost;

const char* const kNotValid = "this is not a valid Selfextracting archive";

// Whether the payload has the uninstaller (ostrel-pack build
// --no-uninstaller leaves it out): without it there is no entry and no
// shortcut to start it.
bool HasUninstaller(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (SameText(n, "unist.exe")) return true;
    return false;
}

}  // namespace

// What one install has done so far: the log, and what it made that did not
// stand there before, which a failed unattended run takes back.
struct TSetupRun::TInstallState {
    TChoices Choices;
    std::string Folder;  // the target with a final "\"
    TInstallLogWriter Log;
    bool LogOpen = false;
    std::vector<std::string> MadeFolders;  // in the order made
    std::vector<std::string> NewFiles;     // files and shortcuts that stood nowhere before
    bool Damaged = false;                  // the archive turned out damaged
    std::vector<bool> Chosen;              // the components installed
    TActionPlan Plan;                      // what the product's actions write
    TDoneSteps Done;                       // the registry and environment steps done
    TInstallLog Earlier;                   // the log of an earlier install into the folder
};

TSetupRun::TSetupRun() = default;
TSetupRun::~TSetupRun() = default;

bool TSetupRun::OpenFile(const std::string& exe) {
    FExe = Wide(exe);
    try {
        FFile = std::make_unique<TFileStream>(exe, fmOpenRead | fmShareDenyNone);
        // The trailer: the last four bytes, or the last four before the
        // certificate table when the file is signed. Its offset is taken
        // as it stands; what stands there says what is wrong.
        FOffset = format::TrailerOffset(*FFile, &FTrailerAt);
        // The payload's header, which says how its names are written; the
        // decoder is made here too, its data checked when the payload is
        // read, and a damaged payload is told then.
        try {
            FArchive = format::OpenArchiveAt(*FFile, FOffset, FTrailerAt, false);
        } catch (const EArchiveDamaged& e) {
            FProblem = e.Message();
            FProblemStatus = esDamaged;
        } catch (const format::ESolidNoMemory& e) {
            FProblem = e.Message();
            FProblemStatus = esFailed;
        }
        // An archive of the older format is read where the trailer points:
        // a file that cannot go there is no setup file.
        if (FProblem.empty() && !FArchive.IsSolid) FFile->Seek(FOffset, TSeekOrigin::soBeginning);
    } catch (...) {
        FFile.reset();
        FArchive = format::TOpenedArchive();
        return false;
    }
    FValid = true;
    return true;
}

unsigned TSetupRun::CodePage() const {
    return FArchive.IsSolid && (FArchive.Header.Flags & format::kSolidUtf8Names) ? CP_UTF8 : CP_ACP;
}

void TSetupRun::Fail(const std::string& item, const std::string& why) {
    runlog::Failed(item, why);
    if (FProblem.empty()) FProblem = why;
}

int TSetupRun::ReadPayload(TRunMode mode) {
    FMode = mode;
    const bool unattended = mode == TRunMode::rmUnattended;
    const std::string exe = Narrow(FExe);
    if (!FValid) {
        FProblem = kNotValid;
        runlog::Failed(exe, FProblem);
        return esDamaged;
    }
    if (unattended) FBackup.Host = &QuietHost;
    if (FProblem.empty() && FArchive.IsSolid) {
        // Checked whole before anything is written: a damaged download
        // installs nothing.
        if (unattended) watchdog::Step("checking the setup file");
        try {
            format::CheckSolidCrc(*FFile, FArchive.Header);
        } catch (const EArchiveDamaged& e) {
            FProblem = e.Message();
            FProblemStatus = esDamaged;
        }
    }
    if (!FProblem.empty()) {
        runlog::Failed(exe, FProblem);
        return FProblemStatus;
    }

    if (unattended) watchdog::Step("reading the archive");
    FBackup.RestoreMode = rmAll;
    FArchive.Stream->Seek(FArchive.Offset, TSeekOrigin::soBeginning);
    std::string title;
    FBackup.ReadContentsFromStream(FArchive.Stream, &FFileList, title);
    const bool unread = FBackup.ErrorCode() != 0;
    // Unattended, there is no one to see a damaged archive's message, and no
    // title means no folder to install into.
    std::string problem;
    if (unattended && (unread || title.empty())) problem = kNotValid;
    // The title names the program folder and the program group: one that is
    // not a plain folder name (a path, a drive, "..") would lead them out of
    // where they belong. The packer's rule, so no setup file it builds is
    // refused here. (An archive the wizard could not read has no title; its
    // error was shown, and the wizard opens without one.)
    const std::string titleProblem = TitleProblem(title);
    if (problem.empty() && !titleProblem.empty() && !(title.empty() && unread))
        problem = "This setup file cannot be installed: " + titleProblem + ".";
    // The vendor's options, in the block right before the archive.
    if (FOffset >= format::kSetupOptionsSize) {
        uint8_t block[format::kSetupOptionsSize];
        FFile->Seek(FOffset - format::kSetupOptionsSize, TSeekOrigin::soBeginning);
        if (FFile->Read(block, sizeof block) == format::kSetupOptionsSize) FOptions = format::ParseSetupOptions(block);
    }
    FProduct = DefaultProduct(title);
    // A setup file that describes its product: its name, publisher, program
    // and folder in place of the title's.
    if (problem.empty() && FArchive.IsSolid && !FArchive.Header.Metadata.empty()) {
        format::TProductInfo info;
        std::string why;
        if (!format::ParseProductInfo(FArchive.Header.Metadata, info, why)) {
            problem = "damaged setup file: its product's description is unreadable (" + why + ")";
        } else {
            for (auto* field :
                 {&info.Name, &info.Publisher, &info.Version, &info.Url, &info.Program, &info.Help, &info.Folder})
                if (*field) **field = TextFromUtf8(**field);
            FProduct = DescribedProduct(title, info, UserFolders().ProgramFiles);
        }
    }
    if (!problem.empty()) {
        FProblem = problem;
        runlog::Failed(exe, FProblem);
        return esDamaged;
    }
    // The payload's folders below the install folder, when it keeps them.
    FBackup.RestoreFullPath = FArchive.IsSolid && (FArchive.Header.Flags & format::kSolidKeptFolders);
    // Such names are paths: one that could lead anywhere but to a file
    // below the folder is refused before anything is written.
    if (FBackup.RestoreFullPath)
        for (const std::string& line : FFileList.Items()) {
            std::string name;
            int32_t dateTime = 0;
            int64_t size = 0;
            if (format::ParseFileListLine(line, name, dateTime, size) && !format::IsSetupEntry(name) &&
                format::IsCraftedPath(name)) {
                FProblem = "damaged setup file: a file's name is not a path below the install folder (" + name + ")";
                runlog::Failed(exe, FProblem);
                return esDamaged;
            }
        }
    // The setup's own entries, right after the file list: its actions and
    // the texts of its licence and information pages.
    if (FArchive.IsSolid && (FArchive.Header.Flags & format::kSolidSetupEntries)) {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string why;
        if (!FBackup.ReadSetupEntries(*FArchive.Stream, entries)) why = FBackup.Failure().Text;
        for (auto& [name, data] : entries) {
            if (name == format::kActionsEntry && !format::ParseActions(data, FActions, why)) break;
            if (name == format::kLicenseEntry) FLicense = TextFromUtf8(data);
            if (name == format::kInfoEntry) FInfo = TextFromUtf8(data);
            if (name.compare(0, sizeof kTextsEntryPrefix - 1, kTextsEntryPrefix) == 0)
                FTexts.emplace_back(name.substr(sizeof kTextsEntryPrefix - 1), std::move(data));
        }
        if (!why.empty()) {
            FProblem = "damaged setup file: " + why;
            runlog::Failed(exe, FProblem);
            return esDamaged;
        }
    }
    FProduct.HasUninstaller = HasUninstaller(PayloadNames());
    FVendorFolder = FProduct.Folder;
    // The scope: the vendor's, or for "either" everyone when setup has the
    // rights and the user else, until the user or the command line chooses.
    ChooseScope(FProduct.Scope == "user" || (FProduct.Scope == "either" && !RunsElevated()));
    // Unattended, an older version over a newer one is refused before
    // anything is written.
    if (FOptions & format::soAllowDowngrade) AllowDowngrade = true;
    if (FOptions & format::soCloseApplications) CloseApplications = true;
    return esDone;
}

void TSetupRun::ChooseScope(bool perUser) {
    FProduct.PerUser = perUser && !FProduct.Scope.empty();
    FProduct.AllUsers = !FProduct.PerUser && !FProduct.Scope.empty();
    // One user's install goes below the user's own programs, unless the
    // vendor named a folder that is not the machine's.
    FProduct.Folder = FVendorFolder;
    const std::string machine = UserFolders().ProgramFiles;
    if (FProduct.PerUser && (FVendorFolder.empty() || SameOrBelow(FVendorFolder, machine) ||
                             SameOrBelow(FVendorFolder, kInstallRoot)))
        FProduct.Folder = IncludeTrailingBackslash(UserFolders().LocalAppData) + "Programs\\" + FProduct.Name;
    // An earlier install of the product, as its entry of this scope records
    // it: its folder is where a described product goes again (an upgrade, a
    // repair).
    FInstalledVersion.clear();
    const std::string location = UninstallEntryLocation(FProduct.Title, FProduct.PerUser);
    const std::string id = UninstallEntryValue(FProduct.Title, "OstrelProductId", FProduct.PerUser);
    if (!location.empty() && (id.empty() || id == FProduct.Id)) {
        FInstalledVersion = UninstallEntryValue(FProduct.Title, "DisplayVersion", FProduct.PerUser);
        if (FProduct.Described && DirectoryExists(location)) FProduct.Folder = FolderWithoutBackslash(location);
    }
}

int TSetupRun::StartElevatedCopy(const std::string& arguments) { return ostrel::StartElevatedCopy("setup", arguments); }

bool TSetupRun::Downgrade() const {
    return !FProduct.Version.empty() && !FInstalledVersion.empty() &&
           CompareVersions(FProduct.Version, FInstalledVersion) < 0;
}

std::vector<std::string> TSetupRun::Languages() const {
    std::vector<std::string> codes;
    for (const auto& t : FTexts) codes.push_back(t.first);
    return codes;
}

std::string TSetupRun::TakeLanguage(const std::string& asked) {
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = L"";
    if (!LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), user, LOCALE_NAME_MAX_LENGTH, 0))
        user[0] = 0;
    const std::string code = ChooseLanguage(Languages(), asked, Narrow(user));
    for (const auto& t : FTexts)
        if (t.first == code && UseTexts(t.second.data(), t.second.size())) FLanguage = code;
    // The engine's question for the next disk of a split archive, too.
    if (!FLanguage.empty()) FBackup.InsertDiskText = Tx(tx::insert_disk);
    return FLanguage;
}

std::vector<std::string> TSetupRun::PayloadNames() const {
    std::vector<std::string> names;
    for (const std::string& line : FFileList.Items()) {
        std::string name;
        int32_t dateTime = 0;
        int64_t size = 0;
        if (format::ParseFileListLine(line, name, dateTime, size) && !format::IsSetupEntry(name))
            names.push_back(FBackup.RestoreFullPath ? format::NameBelowDrive(name) : ExtractFileName(name));
    }
    return names;
}

TTargetCheck TSetupRun::CheckTarget(const std::string& target) const {
    TTargetCheck check;
    check.Forbidden = ForbiddenTarget(target);
    // One user's install goes only where that user may write.
    if (check.Forbidden.empty() && FProduct.PerUser && !CanWriteIn(target))
        check.Forbidden = "you may not write there (setup installs for you alone, without administrator rights)";
    if (!check.Forbidden.empty()) return check;
    check.Own = LogVouched(target, FProduct.Title, FProduct.PerUser);
    const TTargetSurvey survey = SurveyTarget(target, FProduct.Title, check.Own);
    if (!survey.OtherProducts.empty()) check.OtherProduct = survey.OtherProducts[0];
    check.Foreign = survey.Foreign;
    for (const std::string& name : PayloadNames())
        for (const std::string& f : survey.Foreign)
            if (SameText(f, name)) check.Replaced.push_back(f);
    // A folder that stood before, outside Program Files, that users may
    // change: run with administrator rights, setup would leave there an
    // uninstaller that its entry starts with those rights.
    check.UsersCanWrite =
        DirectoryExists(target) && RunsElevated() && !BelowProgramFiles(target) && UsersCanWritePath(target);
    return check;
}

std::vector<TProgramInUse> TSetupRun::ProgramsUsing(const std::string& target) const {
    if (!DirectoryExists(target)) return MutexHeld(FProduct.Mutex) ? std::vector<TProgramInUse>{{0, FProduct.Name}}
                                                                 : std::vector<TProgramInUse>{};
    std::vector<std::string> files;
    const std::string folder = IncludeTrailingBackslash(target);
    for (const std::string& name : PayloadNames())
        if (FileExists(folder + name)) files.push_back(folder + name);
    std::vector<TProgramInUse> programs = ProgramsInUse(target, files);
    // The product's own mutex tells of a program of it that no look found.
    if (programs.empty() && MutexHeld(FProduct.Mutex)) programs.push_back({0, FProduct.Name});
    return programs;
}

int TSetupRun::InstallUnattended(const std::string& folder, const std::string* components) {
    const std::string target = folder.empty() ? FProduct.Folder : FolderWithoutBackslash(folder);
    TChoices choices;
    choices.Components = DefaultComponents(FActions);
    if (components) {
        const std::string why = ChooseComponents(FActions, *components, choices.Components);
        if (!why.empty()) {
            Fail("the command line", why);
            return esUsage;
        }
    }
    // A drive's root or the Windows folder never; another product's folder
    // or a folder of the user's files only when the vendor allows it; a
    // folder users may change never.
    watchdog::Step("making the folder", target.c_str());
    const TTargetCheck check = CheckTarget(target);
    std::string why;
    if (!check.Forbidden.empty())
        why = "setup does not install here: " + check.Forbidden;
    else if (!check.OtherProduct.empty())
        why = "it holds another program (" + check.OtherProduct + ")";
    // In the product's own folder, what its program wrote there (settings,
    // logs) is no reason to refuse it; only a file the payload would replace.
    else if (!(check.Own ? check.Replaced : check.Foreign).empty() && !(FOptions & format::soAllowExistingFiles))
        why = "it holds files that setup did not install (" + (check.Own ? check.Replaced : check.Foreign)[0] + ")";
    else if (check.UsersCanWrite)
        why = "users who are not administrators may change it, and so the program setup installs";
    if (!why.empty()) {
        Fail(target, why);
        return esFolderRefused;
    }
    if (Downgrade() && !AllowDowngrade) {
        Fail(target, "a newer version of " + FProduct.Name + " is installed (" + FInstalledVersion + ")");
        return esNewerInstalled;
    }
    // Programs that use the files it would replace: closed when allowed,
    // else the run stops before it writes anything.
    std::vector<TProgramInUse> programs = ProgramsUsing(target);
    if (!programs.empty() && CloseApplications) {
        watchdog::Step("closing the programs that use the product's files");
        programs = ClosePrograms(programs, 10000);
        if (!programs.empty() && EndPrograms(programs)) programs.clear();
    }
    if (!programs.empty()) {
        Fail(target, "programs use its files:" + ProgramNames(programs));
        return esFilesInUse;
    }
    choices.Target = target;
    choices.StartMenu = choices.Desktop = true;
    choices.Run = false;
    return Install(choices, TRunMode::rmUnattended);
}

int TSetupRun::Install(const TChoices& choices, TRunMode mode) {
    FMode = mode;
    FRefusal.clear();
    const bool unattended = mode == TRunMode::rmUnattended;
    TInstallState s;
    s.Choices = choices;
    s.Folder = IncludeTrailingBackslash(choices.Target);
    s.Chosen = choices.Components.empty() ? DefaultComponents(FActions) : choices.Components;
    s.Plan = PlanActions(FActions, s.Chosen, PlaceholderValues(FProduct, choices.Target, UserFolders()), FProduct);
    bool all = true;
    for (const TStepKind step : PlanInstall(FProduct, choices, s.Plan)) {
        bool done = true;
        switch (step) {
            case TStepKind::skFolder:
                // Without the folder and its log nothing can be recorded:
                // the run ends here in the wizard too.
                if (!MakeTarget(s)) return esFailed;
                break;
            case TStepKind::skFiles:
                if (unattended) watchdog::Step("restoring files");
                done = RestoreFiles(s);
                break;
            case TStepKind::skRegistry:
                if (unattended) watchdog::Step("writing the registry");
                done = WriteRegistry(s);
                break;
            case TStepKind::skEnvironment:
                if (unattended) watchdog::Step("changing the environment");
                done = ChangeEnvironment(s);
                break;
            case TStepKind::skShortcuts:
                if (unattended) watchdog::Step("creating the shortcuts");
                done = CreateShortcuts(s);
                break;
            case TStepKind::skPrograms:
                if (unattended) watchdog::Step("running the product's programs");
                done = RunPrograms(s);
                break;
            case TStepKind::skLaunch:
                Launch(s);
                break;
            case TStepKind::skEntry:
                if (unattended) watchdog::Step("writing the uninstall entry");
                done = WriteEntry(s);
                break;
        }
        all = all && done;
        if (!done && unattended) {
            TakeBack(s);
            return s.Damaged ? esDamaged : esFailed;
        }
    }
    if (!all) return esFailed;
    RemoveObsolete(s);
    // Files that replace ones still in use take their place at the restart.
    if (FBackup.AtRestart() > 0) {
        runlog::Write("files in use are replaced at the next restart", IntToStr(FBackup.AtRestart()));
        return esRestartNeeded;
    }
    return esDone;
}

bool TSetupRun::MakeTarget(TInstallState& s) {
    const std::string& target = s.Choices.Target;
    // A path longer than Windows takes fails part-way there (some systems
    // take it): the longest this run would write, the restore's temporary
    // files and the log among them, is looked at before anything is.
    size_t longest = InstallLogName(FProduct.Title).size();
    for (const std::string& name : PayloadNames()) longest = std::max(longest, name.size());
    constexpr size_t kTempName = 17;  // "~ostrel000000.tmp"
    if (s.Folder.size() + std::max(longest, kTempName) >= MAX_PATH) {
        Fail(target, "the path is too long for the files of " + FProduct.Name);
        FRefusal = Tx(tx::path_too_long, FProduct.Name, target);
        return false;
    }
    if (!MakeFolders(target, s.MadeFolders)) {
        Fail(target, "cannot write into the folder: " + LastOSErrorText());
        RemoveEmptyFolders(s.MadeFolders);
        FRefusal = Tx(tx::cannot_write_into, target);
        return false;
    }
    // The log is this run's own, made new; an earlier install's is taken
    // over only when the product's entry says it was installed here, and
    // what it names is what an upgrade may take back.
    const bool vouched = LogVouched(target, FProduct.Title, FProduct.PerUser);
    if (vouched) ReadInstallLog(s.Folder + InstallLogName(FProduct.Title), s.Earlier);
    if (!s.Log.Open(s.Folder, FProduct.Title, vouched)) {
        Fail(s.Log.Path(), "cannot write the install log: " + s.Log.Why());
        RemoveEmptyFolders(s.MadeFolders);
        FRefusal = Tx(tx::cannot_write_log, target, s.Log.Why());
        return false;
    }
    s.LogOpen = true;
    // A product that names its scope records the one it was installed in.
    if (!FProduct.Scope.empty()) s.Log.Add(TLogKind::lkScope, FProduct.PerUser ? "user" : "machine");
    // The uninstaller speaks the language the wizard spoke: its texts.
    if (!FLanguage.empty()) {
        s.Log.Add(TLogKind::lkLanguage, FLanguage + " " + std::string(kTextsHead.Text + 15, 8));
        for (unsigned id = 0; id < tx::count; ++id)
            if (kTextPrograms[id] != 'S') s.Log.Add(TLogKind::lkText, FLanguage, {IntToStr(id), Tx(TText(id))});
    }
    const bool shown = s.Choices.ShownFolders && SamePath(target, FProduct.Folder);
    if (shown)
        for (const std::string& f : *s.Choices.ShownFolders) s.Log.Add(TLogKind::lkFolder, f);
    // A folder this run (or the wizard for it) made outside Program Files
    // gets the permissions Program Files has: users can then neither change
    // the program nor the uninstaller that the entry starts with
    // administrator rights.
    const std::string& outermost = shown && !s.Choices.ShownFolders->empty() ? s.Choices.ShownFolders->front()
                                   : !s.MadeFolders.empty()                  ? s.MadeFolders.front()
                                                                             : std::string();
    if (!outermost.empty() && RunsElevated() && !BelowProgramFiles(outermost)) {
        if (ProtectFolder(outermost))
            runlog::Write("folder protected", outermost);
        else
            runlog::Failed(outermost, "its permissions cannot be set: " + LastOSErrorText());
    }
    for (const std::string& f : s.MadeFolders) {
        s.Log.Add(TLogKind::lkFolder, f);
        runlog::Write("folder made", f);
    }
    return true;
}

bool TSetupRun::RestoreFiles(TInstallState& s) {
    const std::string& folder = s.Folder;
    // Each file is written down before it is written, so that a run cut
    // short still leaves it named; the ones that stood nowhere before are
    // the ones a failed run takes back.
    bool logged = true;
    std::string known;  // the last file's folder, which stands by now
    FBackup.OnRestoreFile = [&](TObject*, std::string& name, int32_t, bool& doRestore) {
        // A file of a component not chosen is passed over.
        if (doRestore && !FileChosen(FActions, s.Chosen, format::NameBelowDrive(FBackup.StoredName())))
            doRestore = false;
        if (!doRestore) return;
        const bool inside = name.size() > folder.size() && SameText(name.substr(0, folder.size()), folder);
        // The folders the restore is about to make for the file, outermost
        // first: they are the product's, to be taken back.
        if (inside && ExtractFileDir(name) != known) {
            known = ExtractFileDir(name);
            std::vector<std::string> missing;
            // Up to the folder; a name with no parent ends the walk.
            for (std::string f = known; f.size() > folder.size() && !DirectoryExists(f);) {
                missing.push_back(f);
                const std::string parent = ExtractFileDir(f);
                if (parent.size() >= f.size()) break;
                f = parent;
            }
            for (auto it = missing.rbegin(); it != missing.rend() && logged; ++it) {
                logged = s.Log.Add(TLogKind::lkFolder, *it);
                s.MadeFolders.push_back(*it);
            }
        }
        if (!logged || !s.Log.Add(TLogKind::lkFile, inside ? name.substr(folder.size()) : ExtractFileName(name))) {
            Fail(s.Log.Path(), "cannot write the install log: " + LastOSErrorText());
            logged = doRestore = false;
            FBackup.Stop();
            return;
        }
        if (!FBackup.TargetFacts().Exists) s.NewFiles.push_back(name);
        runlog::Write("file", name);
    };
    // Unattended, the watchdog sees each file as progress; the wizard shows it.
    if (FMode == TRunMode::rmUnattended)
        FBackup.OnProgress = [](TObject*, std::string name, TPercentage, bool&) {
            watchdog::Step("restoring files", name.c_str());
        };
    else
        FBackup.OnProgress = OnProgress;
    FArchive.Stream->Seek(FArchive.Offset, TSeekOrigin::soBeginning);
    // A file still in use is replaced at the next restart, which needs
    // administrator rights.
    FBackup.ReplaceInUseAtRestart = RunsElevated();
    // A solid payload is decoded on a thread of its own while the files are
    // written.
    if (FArchive.Solid) FArchive.Solid->DecodeAhead();
    const bool restored = FBackup.RestoreFromStream(FArchive.Stream, s.Choices.Target) && logged;
    FBackup.OnRestoreFile = nullptr;
    if (!restored && logged) {
        const TRestoreFailure& f = FBackup.Failure();
        Fail(f.Path.empty() ? s.Choices.Target : f.Path,
             !f.Text.empty() ? f.Text : BackupErrorMessage(FBackup.ErrorCode()));
        s.Damaged = f.Kind == TRestoreFailure::rfDamaged;
    }
    return restored;
}

// Shortcuts, the launch and the uninstall entry name the folder the files
// were restored into, so a user's other folder is honoured. In the wizard a
// failure goes on to the default error display.
bool TSetupRun::CreateShortcuts(TInstallState& s) {
    TIconOptions o;
    o.Destination = s.Choices.Target;
    o.StartMenu = s.Choices.StartMenu;
    o.Desktop = s.Choices.Desktop;
    o.AllUsers = FProduct.AllUsers;
    o.OnFolder = [&](const std::string& f) {
        s.Log.Add(TLogKind::lkFolder, f);
        s.MadeFolders.push_back(f);
        runlog::Write("folder", f);
    };
    for (const TShortcutWrite& w : s.Plan.Shortcuts)
        o.More.push_back({static_cast<TShortcutPlace>(w.Location),
                          {w.Name + ".lnk", w.Target, w.WorkingDir, w.Arguments, w.Icon, w.IconIndex}});
    o.OnShortcut = [&](const std::string& f) {
        s.Log.Add(TLogKind::lkShortcut, f);
        if (!FileExists(f)) s.NewFiles.push_back(f);
        runlog::Write("shortcut", f);
    };
    try {
        if (ostrel::CreateShortcuts(FProduct, o)) return true;
        Fail("the shortcuts", "not all of them could be made");
        return false;
    } catch (const std::exception& e) {
        Fail("the shortcuts", e.what());
        if (FMode == TRunMode::rmWizard) throw;
        return false;
    }
}

void TSetupRun::Launch(TInstallState& s) {
    // A described product's program (or the one its actions name) starts as
    // the user who is signed in, not with the rights setup has.
    if (FProduct.Described || !FActions.Empty())
        StartAsUser(s.Plan.Finish, Owner);
    else
        LaunchProgram(FProduct, s.Choices.Target, static_cast<HWND>(Owner));
}

bool TSetupRun::WriteRegistry(TInstallState& s) {
    std::string why;
    for (const TRegistryWrite& w : s.Plan.Registry)
        if (!WriteRegistryValue(w, s.Log, s.Done, why)) {
            Fail(RootText(w.Machine) + std::string("\\") + w.Key, why);
            return false;
        }
    if (s.Plan.Associations) AnnounceAssociations();
    return true;
}

bool TSetupRun::ChangeEnvironment(TInstallState& s) {
    std::string why;
    bool done = true;
    for (const TEnvironmentWrite& e : s.Plan.Environment)
        if (done && !ostrel::ChangeEnvironment(e, s.Log, s.Done, why)) {
            Fail(e.Name, why);
            done = false;
        }
    AnnounceEnvironment();
    return done;
}

bool TSetupRun::RunPrograms(TInstallState& s) {
    THost& host = FBackup.Host ? *FBackup.Host : DefaultHost();
    for (const TProgramRun& run : s.Plan.AtInstall) {
        std::string why;
        if (!RunProgram(run, [&host] { host.ProcessMessages(); }, why)) {
            Fail(run.Program, why);
            return false;
        }
    }
    return true;
}

bool TSetupRun::WriteEntry(TInstallState& s) {
    const std::string entry = UninstallEntryName(FProduct.Title);
    const int64_t kilobytes = (FBackup.Processed() + 1023) / 1024;
    s.Log.Add(TLogKind::lkEntry, entry);
    try {
        WriteUninstallEntry(FProduct, s.Choices.Target, static_cast<uint32_t>(kilobytes));
        runlog::Write("entry written", entry);
        return true;
    } catch (const std::exception& e) {
        Fail("the entry " + entry, e.what());
        if (FMode == TRunMode::rmWizard) throw;
        return false;
    }
}

void TSetupRun::RemoveObsolete(TInstallState& s) {
    // A product that does not describe itself keeps what an earlier setup
    // put there, as setup files always have; its uninstaller removes it.
    if (s.Earlier.Steps.empty() || !FProduct.Described) return;
    const std::vector<TLogStep>& now = s.Log.Written();
    TGuardedFolder folder(s.Folder);
    for (auto it = s.Earlier.Steps.rbegin(); it != s.Earlier.Steps.rend(); ++it) {
        bool again = false;
        for (const TLogStep& step : now) again = again || SameLogStep(step, *it);
        if (again) continue;
        std::string why;
        switch (it->Kind) {
            case TLogKind::lkFile:
                if (folder.RemoveFile(it->Value, why) == TRemoved::rdRemoved)
                    runlog::Write("removed (the new version has it no more)", it->Value);
                break;
            case TLogKind::lkShortcut:
                if (DeleteFileW(Wide(it->Value).c_str())) runlog::Write("removed (the new version has it no more)", it->Value);
                break;
            case TLogKind::lkFolder:
                RemoveDirectoryW(Wide(it->Value).c_str());
                break;
            case TLogKind::lkRegKey:
            case TLogKind::lkRegValue:
            case TLogKind::lkEnvironment:
                if (UndoSystemStep(*it).empty()) runlog::Write("taken back (the new version has it no more)", it->Field(0));
                break;
            default:
                break;
        }
    }
}

// Takes back what this run made, the last first: the files and shortcuts
// that stood nowhere before, this run's lines of the log (the log itself
// when this run made it), and the folders it made, each when empty.
void TSetupRun::TakeBack(TInstallState& s) {
    for (auto it = s.Done.rbegin(); it != s.Done.rend(); ++it) UndoSystemStep(*it);
    if (!s.Plan.Environment.empty()) AnnounceEnvironment();
    if (s.Plan.Associations) AnnounceAssociations();
    for (auto it = s.NewFiles.rbegin(); it != s.NewFiles.rend(); ++it) {
        const std::wstring wide = Wide(*it);
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(wide.c_str())) runlog::Write("taken back", *it);
    }
    if (s.LogOpen) s.Log.Undo();
    RemoveEmptyFolders(s.MadeFolders);
}

}  // namespace ostrel
