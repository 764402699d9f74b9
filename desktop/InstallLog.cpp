/*
 * Builds and parses the install log as text in memory, without any file access. The writing and
 * the reading side meet only in the first line, the kind words and the tab between kind and value,
 * so a change to one side needs the same change in the other. The parser goes line by line, passes
 * over what it cannot use and gathers the rest by kind.
 */
#include "desktop/InstallLog.h"

#include <algorithm>

namespace ostrel {

namespace {

// Indexed by TLogKind, so the order must match the enum; ParseInstallLog compares with the same
// words.
const char* const kKindNames[] = {"title", "folder", "file", "shortcut", "entry"};

// Compares exactly, case included, and keeps the order of first appearance.
void AddOnce(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

std::string InstallLogName(const std::string& title) {
    return title + ".install.log";
}

std::string InstallLogLine(TLogKind kind, const std::string& value) {
    // With none of these characters present the search gives npos and the value stays whole.
    const std::string clean = value.substr(0, value.find_first_of("\t\r\n"));
    return std::string(kKindNames[static_cast<int>(kind)]) + "\t" + clean + "\r\n";
}

std::string InstallLogStart(const std::string& title) {
    return std::string(kInstallLogFirstLine) + "\r\n" + InstallLogLine(TLogKind::lkTitle, title);
}

bool ParseInstallLog(const std::string& text, TInstallLog& log) {
    log = TInstallLog();
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            if (line != kInstallLogFirstLine) return false;
            first = false;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 == line.size()) continue;
        const std::string kind = line.substr(0, tab), value = line.substr(tab + 1);
        // Only the first title counts; a later one matches no branch and is dropped.
        if (kind == "title" && log.Title.empty())
            log.Title = value;
        else if (kind == "folder")
            AddOnce(log.Folders, value);
        else if (kind == "file")
            AddOnce(log.Files, value);
        else if (kind == "shortcut")
            AddOnce(log.Shortcuts, value);
        else if (kind == "entry")
            AddOnce(log.Entries, value);
    }
    // Empty text never clears the flag and so fails. When the title is missing, the log may
    // already hold other entries.
    return !first && !log.Title.empty();
}

}  // namespace ostrel
