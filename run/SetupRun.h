// The setup run: the program's own file opened once, the payload located
// once through its trailer, the product it installs and its file list read
// once; then, given the choices (the wizard's at "Finish", the command
// line's with /S), the install as the ordered steps of run/Steps.h, each
// written to the install log before it is done. The wizard only asks; this
// installs. Results are exit statuses (runtime/Status.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/format/Actions.h"
#include "archive/read/Backup.h"
#include "archive/read/Solid.h"
#include "desktop/Product.h"
#include "platform/Classes.h"
#include "run/InUse.h"
#include "run/Steps.h"

namespace ostrel {

class TInstallLogWriter;

// What stands against installing into a folder: the wizard asks about what
// it may, /S refuses.
struct TTargetCheck {
    std::string Forbidden;               // why never (ForbiddenTarget)
    std::string OtherProduct;            // another product installed there
    std::vector<std::string> Foreign;    // what it holds that no install of this product put there
    std::vector<std::string> Replaced;   // of those, what the payload would replace
    bool Own = false;                    // the product's entry names the folder: a repair or an upgrade
    bool UsersCanWrite = false;          // it stood before, and users may change it (run elevated)
};

enum class TRunMode : uint8_t {
    // The wizard's: the engine shows its own error box, a failed restore
    // still gets its shortcuts, launch and entry, and a shortcut or entry
    // that cannot be made raises to the wizard's error display.
    rmWizard,
    // /S: nothing is shown, and the first step that fails ends the run,
    // which takes back what it did.
    rmUnattended,
};

class TSetupRun {
public:
    TSetupRun();
    ~TSetupRun();
    TSetupRun(const TSetupRun&) = delete;
    TSetupRun& operator=(const TSetupRun&) = delete;

    // Opens the program's own file, reads its trailer and, for a solid
    // payload, its header: enough to know the names' code page. False when
    // the file cannot be opened or its trailer read (not a setup file). A
    // payload that cannot be opened is told by ReadPayload.
    bool OpenFile(const std::string& exe);
    // CP_UTF8 when the payload's header says its names are UTF-8, else the
    // system's code page (CP_ACP), in which the older format stores them.
    unsigned CodePage() const;
    // Whether OpenFile found the file and read its trailer.
    bool TrailerRead() const { return FValid; }

    // Reads the payload: a solid one is checked whole first (a damaged
    // download installs nothing), then its title and file list, the vendor's
    // options and the product. esDone, or esDamaged with Problem() saying
    // why. In the wizard the engine shows its own box for an archive it
    // cannot read, and the wizard then opens without a title (esDone).
    int ReadPayload(TRunMode mode);
    const std::string& Problem() const { return FProblem; }
    const TProduct& Product() const { return FProduct; }
    // The vendor's options (archive/format/SetupOptions.h).
    uint32_t Options() const { return FOptions; }
    // The names the payload's files take below the install folder.
    std::vector<std::string> PayloadNames() const;
    // What a described product does beyond its files (archive/format/
    // Actions.h), and the texts of its licence and information pages
    // (empty: no such page).
    const format::TActions& Actions() const { return FActions; }
    const std::string& License() const { return FLicense; }
    const std::string& Info() const { return FInfo; }
    // The languages the payload carries texts for ("de", "pt-BR"), in its
    // order; none for a setup file that is not described.
    std::vector<std::string> Languages() const;
    // Takes the texts of the language asked for (/LANG=, empty: none), else
    // of the user's, else English (runtime/Texts.h); the code taken, empty
    // for English.
    std::string TakeLanguage(const std::string& asked);
    const std::string& Language() const { return FLanguage; }

    // Installs: the steps planned from the product and the choices, in
    // order. esDone; esFailed when a step failed (unattended, what the run
    // did is taken back); esDamaged when the archive turned out damaged
    // (unattended). Problem() says what failed first. In the wizard, a
    // shortcut or entry that cannot be made raises.
    int Install(const TChoices& choices, TRunMode mode);
    // What stands against installing into target.
    TTargetCheck CheckTarget(const std::string& target) const;
    // The programs that use the files of target that the install replaces
    // (run/InUse.h).
    std::vector<TProgramInUse> ProgramsUsing(const std::string& target) const;
    // Unattended, programs that use the product's files are closed (asked,
    // then ended) rather than the run stopped (/CLOSEAPPLICATIONS).
    bool CloseApplications = false;
    // An older version of the product installs over a newer one
    // (/ALLOWDOWNGRADE).
    bool AllowDowngrade = false;
    // The version of the product its entry says is installed (empty: none,
    // or none known); and whether this setup file's is older.
    const std::string& InstalledVersion() const { return FInstalledVersion; }
    bool Downgrade() const;
    // For a product whose scope is "either": install for this user alone, or
    // for everyone; the default folder and the earlier install follow.
    void ChooseScope(bool perUser);
    // Starts this program again with administrator rights and these
    // arguments, waits for it, and returns its exit status; esCancelled
    // when the user refused the rights, esFailed when it could not start.
    static int StartElevatedCopy(const std::string& arguments);
    // Why the last install could not begin (the folder or its log cannot be
    // made, its path is too long), as the wizard tells it; empty when it began.
    const std::string& Refusal() const { return FRefusal; }
    // The unattended install into folder (empty: the product's folder), with
    // both shortcuts and no launch, and the components the defaults or
    // /COMPONENTS= (components, when given) choose; a list that names no
    // component of the product is refused (esUsage) and a folder it must not
    // install into (esFolderRefused), both before anything is written.
    int InstallUnattended(const std::string& folder, const std::string* components = nullptr);

    // Told of the file being restored and the percentage, as the engine
    // goes; a final call with 100 and no file.
    TProgressEvent OnProgress;
    // The owner of any window the shell shows (a launch's message).
    void* Owner = nullptr;

private:
    struct TInstallState;
    bool MakeTarget(TInstallState& s);
    bool RestoreFiles(TInstallState& s);
    bool CreateShortcuts(TInstallState& s);
    void Launch(TInstallState& s);
    bool WriteRegistry(TInstallState& s);
    bool ChangeEnvironment(TInstallState& s);
    bool RunPrograms(TInstallState& s);
    // After an upgrade of a described product: what the earlier install did
    // that this one did not (a file, a value, a shortcut the new version no
    // longer has), taken back, so that the folder and the registry are those
    // of a fresh install.
    void RemoveObsolete(TInstallState& s);
    bool WriteEntry(TInstallState& s);
    void TakeBack(TInstallState& s);
    // Notes the first failure of the run: in the run log, and in Problem().
    void Fail(const std::string& item, const std::string& why);

    std::wstring FExe;  // the program file, whatever the code page
    std::unique_ptr<TFileStream> FFile;
    int32_t FOffset = 0;     // where the trailer says the payload begins
    int64_t FTrailerAt = 0;  // where the trailer stands: the payload ends there
    format::TOpenedArchive FArchive;
    bool FValid = false;     // the file and its trailer were read
    std::string FProblem;    // why the payload cannot be installed, or the first failure
    int FProblemStatus = 0;  // the status that problem gives (esDamaged, esFailed)
    std::string FRefusal;
    TBackupFile FBackup;
    TStringList FFileList;
    TProduct FProduct;
    format::TActions FActions;
    std::string FInstalledVersion;
    std::string FVendorFolder;  // the folder the product names for everyone
    std::string FLicense, FInfo;
    std::vector<std::pair<std::string, std::string>> FTexts;  // per language code, the entry's data
    std::string FLanguage;
    uint32_t FOptions = 0;
    TRunMode FMode = TRunMode::rmWizard;
};

}  // namespace ostrel
