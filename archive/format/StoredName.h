// The names an archive stores for its files: full paths with a drive, as
// "c:\dir\file.txt", in the archive's code page or UTF-8. The packer makes
// every name with the drive "c:\" (NameWithDrive); whoever restores or
// shows a file below a folder of its own takes the part below the drive
// (NameBelowDrive). A name without a drive, which no packer of this
// project writes, stands as it is, and the engine's LeavesTargetDir judges
// it like any other.
#pragma once

#include <string>

namespace ostrel::format {

// The drive the packer stores every name with.
inline constexpr char kStoredDrive[] = "c:\\";

// The stored name of a file whose path below the drive is relative
// (backslashes between its folders).
inline std::string NameWithDrive(const std::string& relative) {
    return kStoredDrive + relative;
}

// A stored name without its drive: without its first three characters when
// they are a drive letter (either case), ':' and '\'; otherwise the name as
// it stands.
inline std::string NameBelowDrive(const std::string& name) {
    const char drive = static_cast<char>(name.empty() ? 0 : name[0] | 0x20);
    if (name.size() >= 3 && drive >= 'a' && drive <= 'z' && name[1] == ':' && name[2] == '\\') return name.substr(3);
    return name;
}

// Whether a stored name, restored below a folder with its path, could name
// something else than a file there: a share or device path ("\\server\...",
// "\\?\..."), a drive other than the stored one, a drive without its "\"
// ("c:x.txt"), or a ':' further on (a stream, "readme.txt:hidden"). No
// packer of this project writes such a name; a setup file that holds one
// is damaged.
inline bool IsCraftedPath(const std::string& name) {
    if (name.size() >= 2 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/')) return true;
    if (name.size() >= 2 && name[1] == ':') {
        if ((name[0] | 0x20) != kStoredDrive[0] || name.size() < 3 || name[2] != '\\') return true;
    }
    return name.find(':', 2) != std::string::npos;
}

}  // namespace ostrel::format
