// The archive format in one place, shared by the reader and the writer.
//
// An archive: title length, title, total size, file count, entries, a zero
// end marker. An entry: name length, name, then for a content entry its
// MS-DOS date-time and a block stream (magic "EC2\0", blocks, a zero length).
// A block: a signed length L, then |L| payload bytes, a whole zlib stream
// when L > 0, the data itself when L < 0. Integers are 32-bit little-endian.
// A volume ends with a "NEXT:DISK" entry naming the next volume's number; a
// setup file is the program image, one archive and a 4-byte trailer holding
// the archive's offset (archive/format/Trailer.h). The integers' byte order
// is archive/format/ByteOrder.h's; the other layouts are beside this file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "archive/format/ByteOrder.h"
#include "platform/SysUtils.h"

namespace ostrel::format {

constexpr int32_t kBlockSize = 16384;  // largest payload and largest output
constexpr char kMagic[4] = {'E', 'C', '2', '\0'};
constexpr const char* kFileListName = "FILE:LIST";
constexpr const char* kNextDiskPrefix = "NEXT:DISK";
constexpr size_t kNextDiskPrefixLength = 9;
constexpr const char* kStreamName = ":STREAM";
// The list of installed files an uninstaller carries (an archive of this
// format after unist.exe: the title and the files' bare names) is in the
// system's code page, as setup files of this format store their names,
// unless its title begins with the UTF-8 byte-order mark: then the title
// after the mark and the names are UTF-8, as a solid payload's with the
// UTF-8 flag are (archive/format/SolidHeader.h).
constexpr const char* kUtf8ListMark = "\xEF\xBB\xBF";
constexpr size_t kUtf8ListMarkLength = 3;
// Every length, size and total is a signed 32-bit integer: a file, or all
// files together, must stay below 2 GiB.
constexpr int64_t kMaxDataSize = 0x7FFFFFFF;
// The last volume number that three digits can name.
constexpr int kMaxVolumes = 999;
// The smallest field sizes of the writer's layout.
constexpr int32_t kEndOfBlocksSize = 4;
constexpr int32_t kMagicSize = 4;
// A volume-switch entry: its name length and "NEXT:DISK" with three digits.
constexpr int32_t kNextDiskEntrySize = 4 + 9 + 3;

inline bool HasUtf8ListMark(const std::string& title) {
    return title.compare(0, kUtf8ListMarkLength, kUtf8ListMark) == 0;
}

inline bool IsNextDiskName(const std::string& name) {
    return name.compare(0, kNextDiskPrefixLength, kNextDiskPrefix) == 0;
}

// "NEXT:DISK" and the volume number as three digits.
inline std::string NextDiskName(int volume) {
    char digits[4];
    digits[0] = static_cast<char>('0' + volume / 100 % 10);
    digits[1] = static_cast<char>('0' + volume / 10 % 10);
    digits[2] = static_cast<char>('0' + volume % 10);
    digits[3] = '\0';
    return std::string(kNextDiskPrefix) + digits;
}

// The volume number a volume-switch entry names: "NEXT:DISK" and exactly
// three digits; -1 for any other name.
inline int VolumeNumber(const std::string& name) {
    if (name.size() != kNextDiskPrefixLength + 3 || !IsNextDiskName(name)) return -1;
    int volume = 0;
    for (size_t i = kNextDiskPrefixLength; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        volume = volume * 10 + (name[i] - '0');
    }
    return volume;
}

// The file of volume `volume` of the archive whose first volume is `path`:
// its extension replaced by "." and the volume number's three digits. The
// one place that names volumes, for the writer, the engine and the packer's
// disk prompt alike.
inline std::string VolumeFileName(const std::string& path, int volume) {
    std::string ext = NextDiskName(volume);
    ext[kNextDiskPrefixLength - 1] = '.';  // "NEXT:DISK002" -> ".002"
    return ChangeFileExt(path, ext.substr(kNextDiskPrefixLength - 1));
}

}  // namespace ostrel::format
