// How the packer writes things in its messages and listings: counts with
// their nouns in agreement, texts kept on one line, JSON strings, stored
// date-times, and stored names as the user knows them.
#pragma once

#include <cstdint>
#include <string>

#include "pack/CodePage.h"

namespace ostrel::pack {

// "1 file", "2 files": a count and its noun in agreement.
std::string Count(int64_t n, const std::string& noun);
// A text for a message, its control characters written out ("\t", "\n",
// "\x01"), so that it stays on one line.
std::string Printable(const std::string& text);
// A UTF-8 text as a JSON string, quotes included.
std::string JsonString(const std::string& utf8);
// A stored MS-DOS date-time as "YYYY-MM-DD hh:mm:ss".
std::string FormatDosDateTime(int32_t dos);
// The same in ISO-8601 with no zone ("YYYY-MM-DDThh:mm:ss").
std::string IsoDateTime(int32_t dos);
// A stored name as the user knows it: without "c:\", in UTF-8.
std::string ShownName(const std::string& stored, const TCodePage& codePage);
// A volume's number as its three digits ("002").
std::string VolumeDigits(int volume);

}  // namespace ostrel::pack
