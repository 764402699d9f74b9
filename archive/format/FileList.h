// The lines of an archive's file list: the stored name, TAB, the date-time
// as a signed decimal, "=", the size, CR LF. Written by the writer, read by
// whoever lists what an archive holds.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

namespace ostrel::format {

// One line of the file list: the stored name, TAB, the date-time as a signed
// decimal, "=", the size, CR LF.
inline std::string FileListLine(const std::string& name, int32_t dateTime, int64_t size) {
    return name + "\t" + std::to_string(dateTime) + "=" + std::to_string(size) + "\r\n";
}

// Splits a file-list line (without its line break) into its three fields;
// false when it is not in that form.
inline bool ParseFileListLine(const std::string& line, std::string& name, int32_t& dateTime, int64_t& size) {
    size_t tab = line.rfind('\t');
    if (tab == std::string::npos) return false;
    size_t eq = line.find('=', tab);
    if (eq == std::string::npos) return false;
    try {
        size_t used = 0;
        std::string dt = line.substr(tab + 1, eq - tab - 1);
        long long d = std::stoll(dt, &used);
        if (used != dt.size() || d < INT32_MIN || d > INT32_MAX) return false;
        std::string sz = line.substr(eq + 1);
        long long n = std::stoll(sz, &used);
        if (used != sz.size() || n < 0) return false;
        name = line.substr(0, tab);
        dateTime = static_cast<int32_t>(d);
        size = n;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace ostrel::format
