// The resources of a Windows program as the packer writes them into a setup
// file: the resource section's tree read into memory, the version resource,
// the icon group and the manifest's execution level set in it, and the
// section written anew. Only the
// resource section changes (and a base relocation section after it moves
// along); the stub's code and data stay byte for byte. A stub whose resource
// section is followed by another section, a signed stub and one with bytes
// after its image are refused: none of them can be rewritten so. The
// readers serve the tests and anyone who looks at a built setup file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

namespace ostrel::format {

// A program or an icon file that cannot take or give resources; the message
// says why.
class EResourceError : public Exception {
public:
    using Exception::Exception;
};

// A resource's type, name or language level: a number, or a name when Name
// is not empty.
struct TResourceId {
    uint16_t Id = 0;
    std::u16string Name;
    bool operator==(const TResourceId&) const = default;
};

struct TResource {
    TResourceId Type, Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    std::vector<uint8_t> Data;
};

constexpr uint16_t kRtIcon = 3, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;
constexpr uint16_t kLangEnglishUs = 0x0409;

// What the version resource tells: the texts as UTF-8. Empty texts are left
// out; FileVersion defaults to ProductVersion. The fixed file and product
// versions are those texts' numbers ("1.2" is 1.2.0.0); without a version
// they are 0.0.0.0.
struct TVersionInfo {
    std::string ProductName, ProductVersion, Company, FileDescription, Copyright, OriginalFilename;
    std::string FileVersion;
};

// "a.b.c.d", one to four numbers of 0-65535; the missing ones are 0. An
// empty text is 0.0.0.0. Throws EResourceError on anything else.
std::array<uint16_t, 4> ParseVersionNumbers(const std::string& text);

// A VS_VERSIONINFO block: the fixed part and one string table in US English,
// Unicode (040904B0), with its translation.
std::vector<uint8_t> VersionResource(const TVersionInfo& info);

// One image of an icon, as a .ico file's entry describes it.
struct TIconImage {
    uint8_t Width = 0, Height = 0, Colors = 0;
    uint16_t Planes = 0, BitCount = 0;
    std::vector<uint8_t> Data;
};

// The images of a .ico file. Throws EResourceError("not an icon file (...)")
// when its header or an entry does not hold together.
std::vector<TIconImage> ReadIconFile(const std::vector<uint8_t>& file);

// The execution level an application manifest asks Windows for: the level
// attribute of its one requestedExecutionLevel element ("asInvoker",
// "highestAvailable", "requireAdministrator"). Throws EResourceError when the
// manifest has no such element, more than one, or no level in it.
std::string ManifestExecutionLevel(const std::vector<uint8_t>& manifest);

// The manifest with that attribute's value replaced by level; every other
// byte of it, its comments and the element's other attributes too, stays as
// it was. Throws as ManifestExecutionLevel does.
std::vector<uint8_t> WithExecutionLevel(const std::vector<uint8_t>& manifest, const std::string& level);

// The stub's image with the version resource and, when iconFile is given, the
// icon group replaced, and, when executionLevel is given, the application
// manifest's (RT_MANIFEST 1, in each of its languages) set to that level
// (any may be null; nothing else changes). Throws EResourceError naming what
// stands in the way, a stub without a manifest among it when a level is
// given. The image's checksum is cleared: the setup file's bytes follow it
// and are not known yet (the writer of the setup file computes it over the
// whole file).
std::vector<uint8_t> WithResources(const std::vector<uint8_t>& stubImage, const TVersionInfo* version,
                                   const std::vector<uint8_t>* iconFile, const char* executionLevel = nullptr);

// Whether the bytes begin with a PE program's headers (MZ, then PE), and
// whether that program names a resource directory.
bool IsPeProgram(const std::vector<uint8_t>& file);
bool HasResources(const std::vector<uint8_t>& file);

// The resources of a program (any bytes may follow its image). Throws
// EResourceError when the headers or the tree do not hold together.
std::vector<TResource> ReadResources(const std::vector<uint8_t>& file);

// A version resource read back: the fixed versions, the string table's key
// ("040904B0"), its texts as UTF-8, and the translations (language in the
// low half, code page in the high).
struct TVersionRead {
    std::array<uint16_t, 4> FileVersion{}, ProductVersion{};
    std::string Table;
    std::map<std::string, std::string> Strings;
    std::vector<uint32_t> Translations;
};
TVersionRead ParseVersionResource(const std::vector<uint8_t>& data);

// The data of the application manifest (RT_MANIFEST 1, its first language),
// or empty when the resources hold none.
std::vector<uint8_t> ApplicationManifest(const std::vector<TResource>& resources);

// The images of the first icon group, each found through its RT_ICON entry.
std::vector<TIconImage> FirstIconGroup(const std::vector<TResource>& resources);

// The PE checksum of a whole file, its own checksum field counted as zero.
uint32_t PeChecksum(const std::vector<uint8_t>& file);
// Where a PE program's checksum field is (-1 when the bytes hold no PE
// program's optional header).
int64_t PeChecksumAt(const std::vector<uint8_t>& file);

}  // namespace ostrel::format
