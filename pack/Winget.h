// winget's multi-file manifests, version 1.10.0, of one setup file: the
// version manifest, the installer manifest and the default locale's
// (schemas: ../shared/winget-schema/ of the project's shared folder). What
// they say of the installer is what the setup program does: its switches
// (runtime/CommandLine.h), its exit statuses (runtime/Status.h), the
// uninstall entry it writes (desktop/UninstallEntry.h), whom it installs for
// and with which rights (app/res/setup.manifest). The values are checked
// here against the schemas' rules, so that no manifest is written that a
// catalog would refuse.
#pragma once

#include <string>
#include <vector>

#include "archive/format/Metadata.h"

namespace ostrel::pack {

// Whom an installer entry installs for, the rights it needs as winget names
// them, and the switch that chooses that scope. A setup file installs for
// the whole machine and asks for administrator rights when it starts (its
// manifest's requireAdministrator) unless its product's scope says user
// (its manifest asInvoker: it needs no rights, and runs with whatever
// rights it is given, which winget says by no ElevationRequirement at all)
// or either (asInvoker too: for everyone it raises its own rights).
struct TInstallScope {
    const char* Scope;      // "machine" or "user"
    const char* Elevation;  // "elevationRequired", "elevatesSelf", or null for none
    const char* Custom;     // the switch that chooses this scope, or null when there is no choice
};
// The installer entries of a product: one for a machine's product (and one
// that names no scope) or a user's, one for each scope for either.
std::vector<TInstallScope> InstallScopesOf(const format::TProductInfo& product);

// An exit status of the setup program and the response winget gives it.
struct TReturnCode {
    int Status;
    const char* Response;
};
// Every status the setup program ends with but 0, in the table's order.
const std::vector<TReturnCode>& SetupReturnCodes();

// The setup program's switches for winget's InstallerSwitches: the name,
// and the switch with winget's token where it takes a value.
struct TSwitch {
    const char* Name;
    const char* Value;
};
const std::vector<TSwitch>& SetupSwitches();

struct TWingetPackage {
    std::string Id;       // Publisher.Name
    std::string Version;  // the product's version
    std::string Locale = "en-US";
    // The default locale's: the publisher and the name as users see them,
    // the licence, one sentence, and the product's address (empty: none).
    std::string Publisher, Name, License, ShortDescription, PackageUrl;
    // The installer: where it is downloaded from, its SHA-256 (64 hex
    // digits), its stub's architecture ("x86" or "x64"), whom it installs
    // for (an installer entry for each scope it offers).
    std::string InstallerUrl, Sha256, Architecture;
    std::vector<TInstallScope> Scopes{{"machine", "elevationRequired", nullptr}};
    // The uninstall entry it writes: its key below the uninstall key, and
    // its DisplayName, Publisher (Publisher above) and DisplayVersion.
    std::string ProductCode, DisplayName, DisplayVersion;
};

// Why the schemas refuse a value, or empty: an identifier of two to eight
// parts of 1-32 characters joined by dots, with no blank and none of
// \ / : * ? " < > | or a control character; a version of at most 128
// characters with none of those but blanks and dots; an http:// or https://
// address of at most 2048; a text of min to max characters.
std::string PackageIdProblem(const std::string& id);
std::string PackageVersionProblem(const std::string& version);
std::string UrlProblem(const std::string& url);
std::string LengthProblem(const std::string& text, size_t min, size_t max);

struct TManifestFile {
    std::string Name;  // ID.yaml, ID.installer.yaml, ID.locale.LOCALE.yaml
    std::string Text;  // YAML, UTF-8
};

// The three manifests, every text a quoted YAML string; source names the
// setup file in their first comment.
std::vector<TManifestFile> WingetManifests(const TWingetPackage& package, const std::string& source);

// A text as a double-quoted YAML scalar.
std::string YamlString(const std::string& text);

}  // namespace ostrel::pack
