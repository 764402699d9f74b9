// winget's manifests (Winget.h): the schemas' rules for the values the
// options and the setup file give, and the three YAML texts, each value a
// quoted string, so that no version or name is read as a number or a flag.
#include "pack/Winget.h"

#include <cstdio>

#include "pack/Unicode.h"
#include "runtime/Status.h"

namespace ostrel::pack {

namespace {

constexpr const char* kManifestVersion = "1.10.0";

// The characters of a UTF-8 text (the schemas count characters, not bytes).
std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    char32_t c = 0;
    for (size_t at = 0; at < text.size();) {
        NextCodePoint(text, at, c);
        out += c;
    }
    return out;
}

// What the schemas' patterns leave out of identifiers and versions: the
// characters Windows refuses in names, and the control characters.
bool Refused(char32_t c) {
    return (c >= 0x01 && c <= 0x1F) || std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}

// \s as the validators read it, Unicode's blanks with it.
bool Blank(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Each line of a manifest: the key, and its value as it stands in YAML.
struct TLine {
    std::string Key, Value;
};

std::string Header(const std::string& type, const std::string& source) {
    return "# " +
           std::string(type == "defaultLocale" ? "Default locale"
                       : type == "installer"   ? "Installer"
                                               : "Version") +
           " manifest of " + source +
           ", written by ostrel-pack manifest --winget\n"
           "# yaml-language-server: $schema=https://aka.ms/winget-manifest." +
           (type == "defaultLocale" ? std::string("defaultlocale") : type) + "." + kManifestVersion +
           ".schema.json\n\n";
}

std::string Lines(const std::vector<TLine>& lines, const std::string& indent = "") {
    std::string text;
    for (const auto& [key, value] : lines) text += indent + key + ":" + (value.empty() ? "" : " " + value) + "\n";
    return text;
}

}  // namespace

std::vector<TInstallScope> InstallScopesOf(const format::TProductInfo& product) {
    const std::string scope = product.Scope.value_or("machine");
    // For the user: the user's folders and HKEY_CURRENT_USER, with no rights
    // asked. None of winget's three requirements fits a program that needs
    // no rights and keeps what it is given: elevationProhibited would have
    // winget refuse it from an elevated prompt, where it installs for that
    // same user as well.
    if (scope == "user") return {{"user", nullptr, nullptr}};
    // Either: an entry per scope, told apart by the switch that chooses it
    // with /S; for everyone the setup program, started with the user's
    // rights, raises its own.
    if (scope == "either") return {{"machine", "elevatesSelf", "/ALLUSERS"}, {"user", nullptr, "/CURRENTUSER"}};
    // The setup program writes below Program Files and HKEY_LOCAL_MACHINE,
    // and its manifest makes Windows ask for the rights before it starts.
    return {{"machine", "elevationRequired", nullptr}};
}

const std::vector<TReturnCode>& SetupReturnCodes() {
    // winget knows the meaning of these statuses by the response; the ones
    // it has no word for are failures of the setup file or of its run.
    static const std::vector<TReturnCode> codes = {
        {esFailed, "contactSupport"},
        {esUsage, "invalidParameter"},
        {esFilesInUse, "packageInUse"},
        {esFolderRefused, "invalidParameter"},
        {esDamaged, "contactSupport"},
        {esCancelled, "cancelledByUser"},
        {esAnotherSetup, "installInProgress"},
        {esNewerInstalled, "downgrade"},
        {esRestartNeeded, "rebootRequiredToFinish"},
    };
    return codes;
}

const std::vector<TSwitch>& SetupSwitches() {
    // /S shows no window at all: it serves winget's silent modes both. /D=
    // takes a folder with blanks unquoted, up to the next switch; so does
    // /LOG=. The setup program has no switch of its own for an upgrade: it
    // installs over the product as it stands, so Upgrade is not given.
    static const std::vector<TSwitch> switches = {
        {"Silent", "/S"},
        {"SilentWithProgress", "/S"},
        {"InstallLocation", "/D=<INSTALLPATH>"},
        {"Log", "/LOG=<LOGPATH>"},
    };
    return switches;
}

std::string PackageIdProblem(const std::string& id) {
    if (!IsUtf8(id)) return "is not UTF-8 text";
    const std::u32string c = CodePoints(id);
    if (c.size() > 128) return "is longer than 128 characters";
    size_t parts = 0, length = 0;
    for (size_t i = 0; i <= c.size(); ++i) {
        if (i == c.size() || c[i] == '.') {
            if (length == 0 || length > 32)
                return "must be parts of 1 to 32 characters joined by dots (Publisher.Name)";
            ++parts;
            length = 0;
            continue;
        }
        if (Refused(c[i]) || Blank(c[i])) return "holds a blank or one of \\ / : * ? \" < > |";
        ++length;
    }
    if (parts < 2 || parts > 8) return "must have two to eight parts joined by dots (Publisher.Name)";
    return std::string();
}

std::string PackageVersionProblem(const std::string& version) {
    if (!IsUtf8(version)) return "is not UTF-8 text";
    const std::u32string c = CodePoints(version);
    if (c.empty()) return "is empty";
    if (c.size() > 128) return "is longer than 128 characters";
    for (char32_t ch : c)
        if (Refused(ch)) return "holds one of \\ / : * ? \" < > |";
    return std::string();
}

std::string UrlProblem(const std::string& url) {
    std::string scheme;
    for (char ch : url.substr(0, url.find("://"))) scheme += static_cast<char>(ch | 0x20);
    if ((scheme != "http" && scheme != "https") || url.size() <= scheme.size() + 3)
        return "is not an http:// or https:// address";
    if (CodePoints(url).size() > 2048) return "is longer than 2048 characters";
    for (char32_t ch : CodePoints(url))
        if (ch == '\n' || ch == '\r' || ch == 0x85 || ch == 0x2028 || ch == 0x2029) return "holds a line break";
    return std::string();
}

std::string LengthProblem(const std::string& text, size_t min, size_t max) {
    const size_t n = CodePoints(text).size();
    if (n < min) return "is shorter than " + std::to_string(min) + " characters";
    if (n > max) return "is longer than " + std::to_string(max) + " characters";
    return std::string();
}

std::string YamlString(const std::string& text) {
    std::string out = "\"";
    char32_t c = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const bool sound = NextCodePoint(text, at, c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (!sound || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
                   c == 0xFEFF) {
            // What YAML takes as a line break or no printable character,
            // written as an escape.
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04X", sound ? static_cast<unsigned>(c) : 0xFFFDu);
            out += escape;
        } else {
            out.append(text, start, at - start);
        }
    }
    return out + "\"";
}

std::vector<TManifestFile> WingetManifests(const TWingetPackage& p, const std::string& source) {
    const std::string id = YamlString(p.Id), version = YamlString(p.Version), locale = YamlString(p.Locale);
    const std::vector<TLine> versionLines = {
        {"PackageIdentifier", id},   {"PackageVersion", version},           {"DefaultLocale", locale},
        {"ManifestType", "version"}, {"ManifestVersion", kManifestVersion},
    };

    // One scope is the whole manifest's; several are their installer
    // entries', each of which winget starts from the root's values (its
    // switches too, one by one) and completes with its own.
    const bool oneScope = p.Scopes.size() == 1;
    std::vector<TLine> head = {{"PackageIdentifier", id}, {"PackageVersion", version}, {"InstallerType", "exe"}};
    if (oneScope) head.push_back({"Scope", p.Scopes[0].Scope});
    head.push_back({"InstallModes", ""});
    std::string installer = Lines(head);
    installer += "- interactive\n- silent\n- silentWithProgress\nInstallerSwitches:\n";
    for (const TSwitch& s : SetupSwitches())
        installer += "  " + std::string(s.Name) + ": " + YamlString(s.Value) + "\n";
    installer += "ExpectedReturnCodes:\n";
    for (const TReturnCode& r : SetupReturnCodes())
        installer += "- InstallerReturnCode: " + std::to_string(r.Status) + "\n  ReturnResponse: " + r.Response + "\n";
    installer += Lines({
        {"UpgradeBehavior", "install"},
        {"ProductCode", YamlString(p.ProductCode)},
        {"AppsAndFeaturesEntries", ""},
    });
    installer += "- DisplayName: " + YamlString(p.DisplayName) + "\n";
    installer += Lines(
        {
            {"Publisher", YamlString(p.Publisher)},
            {"DisplayVersion", YamlString(p.DisplayVersion)},
            {"ProductCode", YamlString(p.ProductCode)},
            {"InstallerType", "exe"},
        },
        "  ");
    if (oneScope && p.Scopes[0].Elevation) installer += Lines({{"ElevationRequirement", p.Scopes[0].Elevation}});
    installer += "Installers:\n";
    for (const TInstallScope& scope : p.Scopes) {
        installer += "- Architecture: " + p.Architecture + "\n";
        if (!oneScope) installer += Lines({{"Scope", scope.Scope}}, "  ");
        installer +=
            Lines({{"InstallerUrl", YamlString(p.InstallerUrl)}, {"InstallerSha256", YamlString(p.Sha256)}}, "  ");
        if (scope.Custom) installer += "  InstallerSwitches:\n    Custom: " + YamlString(scope.Custom) + "\n";
        if (!oneScope && scope.Elevation) installer += Lines({{"ElevationRequirement", scope.Elevation}}, "  ");
    }
    installer += Lines({{"ManifestType", "installer"}, {"ManifestVersion", kManifestVersion}});

    std::vector<TLine> localeLines = {
        {"PackageIdentifier", id},           {"PackageVersion", version},
        {"PackageLocale", locale},           {"Publisher", YamlString(p.Publisher)},
        {"PackageName", YamlString(p.Name)},
    };
    if (!p.PackageUrl.empty()) localeLines.push_back({"PackageUrl", YamlString(p.PackageUrl)});
    localeLines.push_back({"License", YamlString(p.License)});
    localeLines.push_back({"ShortDescription", YamlString(p.ShortDescription)});
    localeLines.push_back({"ManifestType", "defaultLocale"});
    localeLines.push_back({"ManifestVersion", kManifestVersion});

    return {
        {p.Id + ".yaml", Header("version", source) + Lines(versionLines)},
        {p.Id + ".installer.yaml", Header("installer", source) + installer},
        {p.Id + ".locale." + p.Locale + ".yaml", Header("defaultLocale", source) + Lines(localeLines)},
    };
}

}  // namespace ostrel::pack
