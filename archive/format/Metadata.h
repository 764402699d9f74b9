// The product a solid setup file installs, as the vendor describes it: the
// container's metadata section (archive/format/SolidHeader.h), UTF-8 text of one
// "key=value" a line, each line ended by a line feed. A key that a reader
// does not know is passed over, so later writers can add keys; a key given
// twice, a line without "=", and a value with a control character are
// damage. A setup file without the section (or of the older format) has
// none of the keys, and the setup program behaves as it always has.
//
//   name=      the product's name as users see it (default: the title)
//   publisher= its publisher (default: the setup system's own)
//   version=   its version (none by default)
//   url=       a help or web address (none by default)
//   program=   the program setup starts and the shortcuts open, relative to
//              the install folder (default: TITLE.exe)
//   help=      the help file the help shortcut opens (default: TITLE.hlp);
//              given empty, there is no help file and no help shortcut
//   folder=    the install folder: a full path, or one that begins with
//              "{programfiles}\", which the setup program replaces with the
//              system's Program Files folder (default: the setup system's
//              own folder and the title)
//   id=        the product's identity across its versions, which its
//              uninstall entry keeps (default: publisher and name)
//   scope=     machine, user or either: for everyone (administrator
//              rights, Program Files, HKLM), for the user who installs
//              (none of those), or as the user chooses (default: as setup
//              files always have, for everyone with the user's shortcuts)
//   mutex=     a named mutex the product's program holds while it runs
//
// Then what package catalogs (winget's manifests) ask of a product beyond
// what the setup program shows, which it passes over (TCatalogInfo):
//
//   license=      the name of the product's licence ("MIT", "Proprietary")
//   description=  one sentence of what the product is
#pragma once

#include <optional>
#include <string>

namespace ostrel::format {

struct TProductInfo {
    std::optional<std::string> Name;
    std::optional<std::string> Publisher;
    std::optional<std::string> Version;
    std::optional<std::string> Url;
    std::optional<std::string> Program;
    std::optional<std::string> Help;  // present and empty: no help file
    std::optional<std::string> Folder;
    std::optional<std::string> Id;
    std::optional<std::string> Scope;
    std::optional<std::string> Mutex;

    bool operator==(const TProductInfo&) const = default;
};

// The publisher of a product that names none.
inline constexpr const char kDefaultPublisher[] = "Ostrel Computers Ltd";

// The placeholder that begins a folder below the system's Program Files.
inline constexpr const char kProgramFilesPlaceholder[] = "{programfiles}";

// The section's text: the keys given, in a fixed order.
std::string ProductInfoText(const TProductInfo& info);

// Reads a section's text; false when it is damaged (error says how).
bool ParseProductInfo(const std::string& text, TProductInfo& info, std::string& error);

// The keys for package catalogs, read by the packer only (CatalogInfo.cpp).
struct TCatalogInfo {
    std::optional<std::string> License;
    std::optional<std::string> Description;

    bool operator==(const TCatalogInfo&) const = default;
};

// Their lines, to follow ProductInfoText's in the section.
std::string CatalogInfoText(const TCatalogInfo& info);

// Reads them from a section's text that ParseProductInfo takes; false when
// one of them is given twice.
bool ParseCatalogInfo(const std::string& text, TCatalogInfo& info, std::string& error);

// Why a value cannot be stored (a control character), or empty.
std::string ProductValueProblem(const std::string& value);

}  // namespace ostrel::format
