// The packer's options: one table of every option, each with its short and
// long name, its value's placeholder and one line of meaning, and the parse
// that turns a command's arguments into typed values once. A value that
// cannot be taken is a usage error (EUsage) naming the option.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/format/Metadata.h"
#include "archive/read/Backup.h"
#include "pack/BuildActions.h"
#include "pack/Languages.h"
#include "pack/CodePage.h"
#include "platform/SysUtils.h"

namespace ostrel::pack {

// Wrong usage: exit status 2, with the command's usage line.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// The stub `build` takes when --arch names none: "auto", the program's
// machine (x64 for a 64-bit program, x86 otherwise).
inline const char* const kDefaultArch = "auto";

// Every option's value, as the command line gave it or by default.
struct TOptions {
    std::optional<std::string> Title;   // -t
    std::optional<std::string> Output;  // -o
    std::string Arch = kDefaultArch;    // --arch: "auto", "x86" or "x64"
    std::optional<std::string> Stub;    // --stub
    int Jobs = 0;                       // -j; 0: one for each core
    TCodePage CodePage;                 // --codepage; 1252 unless given
    bool CodePageGiven = false;         // --codepage, here or in a build file
    bool NoUninstaller = false;         // --no-uninstaller
    bool AllowExistingFiles = false;    // --allow-existing-files
    bool CloseApplications = false;     // --close-applications
    bool AllowDowngrade = false;        // --allow-downgrade
    bool Flat = false;                  // --flat
    std::optional<std::string> Icon;    // --icon
    bool Quiet = false;                 // -q
    int32_t VolumeSize = 0;             // --volume-size; 0: one volume
    bool Json = false;                  // --json
    std::optional<std::string> Dir;     // -d
    TRestoreMode Mode = rmAll;          // --mode
    bool FullPath = false;              // --full-path
    std::optional<bool> Solid;          // --compression (build), --solid (create)
    uint32_t Dictionary = 0;            // --dictionary; 0: the writer's default
    std::vector<std::string> Paths;     // the arguments that are no option
    // The product a setup file installs (archive/format/Metadata.h): --product-name,
    // --publisher, --product-version, --url, --program, --help-file (or
    // --no-help-file, which stores it empty), --install-folder, --product-id,
    // --scope and --mutex.
    format::TProductInfo Product;
    // What package catalogs ask of it: --license, --description (build) or
    // --short-description (manifest).
    format::TCatalogInfo Catalog;
    std::optional<std::string> Config;  // --config: a build file
    // --sign-command: the signing command's words (pack/SignCommand.h), and
    // the folder it runs in (a build file's; empty: the current one).
    std::vector<std::string> SignCommand;
    std::string SignFolder;
    // manifest: --winget, --id, --installer-url.
    bool Winget = false;
    std::optional<std::string> PackageId;
    std::optional<std::string> InstallerUrl;
    // What the setup does beyond its files, and the texts of its licence
    // and information pages: the build file's tables, --license-file and
    // --info-file (pack/BuildActions.h).
    TBuildActions Actions;
    // The languages a setup file carries, and the vendor's texts:
    // --languages and [product] languages, [product.texts.CODE]
    // (pack/Languages.h).
    TBuildLanguages Languages;
};

// One option: its letter (0 for none), long name and value's placeholder
// (none for a flag), its help line, and what takes its value.
struct TOption {
    char Short;
    const char* Long;
    const char* Value;
    const char* Help;
    // Stores the value (the empty text for a flag); raises EUsage when it
    // cannot be taken.
    void (*Take)(TOptions& options, const std::string& value);
};

// The options, each defined once; a command lists the ones it takes.
extern const TOption kTitleOption, kArchOption, kStubOption, kJobsOption, kCodePageOption, kNoUninstallerOption,
    kAllowExistingFilesOption, kIconOption, kQuietOption, kVolumeSizeOption, kJsonOption, kDirOption, kModeOption,
    kFullPathOption, kCompressionOption, kSolidOption, kDictionaryOption, kProductNameOption, kPublisherOption,
    kProductVersionOption, kUrlOption, kProgramOption, kHelpFileOption, kNoHelpFileOption, kInstallFolderOption,
    kConfigOption, kFlatOption, kSignCommandOption, kLicenseOption, kDescriptionOption, kManifestLicenseOption,
    kShortDescriptionOption, kWingetOption, kPackageIdOption, kInstallerUrlOption, kLicenseFileOption, kInfoFileOption,
    kProductIdOption, kScopeOption, kMutexOption, kCloseApplicationsOption, kAllowDowngradeOption, kLanguagesOption;
// -o: the placeholder says what the command writes.
extern const TOption kSetupOutputOption, kArchiveOutputOption, kManifestOutputOption;

// Options come as "-t VALUE", "-tVALUE", "--title VALUE" or "--title=VALUE",
// flags as "-q" or "--quiet"; "--" ends the options, and "-" alone is a
// positional argument. args[0] is the command's name. An option the command
// does not take, a missing value and an option given twice are EUsage.
// Options given in start (a build file's) are replaced by the same options on
// the command line, and not counted as given twice.
TOptions ParseOptions(const std::vector<const TOption*>& taken, const std::vector<std::string>& args,
                      const TOptions& start = TOptions());

// The option of a long name among the taken ones, or null.
const TOption* FindOption(const std::vector<const TOption*>& taken, const std::string& longName);

// Whether the arguments ask for the command's help: -h or --help as an
// option, not as the value of one and not after "--".
bool AsksForHelp(const std::vector<const TOption*>& taken, const std::vector<std::string>& args);

}  // namespace ostrel::pack
