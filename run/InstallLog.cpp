#include "run/InstallLog.h"

#include <cstring>

namespace ostrel {

namespace {

const char* const kKindNames[] = {"title", "folder", "file", "shortcut", "entry"};

// The version a first line names; 0 when it is no log's first line: the
// first line's text up to its number, and a number without leading zeros.
int LogVersion(const std::string& line) {
    const size_t digits = std::strlen(kInstallLogFirstLine) - 1;
    if (line.size() <= digits || line.size() > digits + 4 ||
        line.compare(0, digits, kInstallLogFirstLine, digits) != 0 || line[digits] == '0')
        return 0;
    int version = 0;
    for (size_t i = digits; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        version = version * 10 + (line[i] - '0');
    }
    return version;
}

}  // namespace

std::vector<std::string> TInstallLog::Values(TLogKind kind) const {
    std::vector<std::string> values;
    for (const TLogStep& s : Steps)
        if (s.Kind == kind) values.push_back(s.Value);
    return values;
}

std::string InstallLogName(const std::string& title) {
    return title + ".install.log";
}

std::string InstallLogLine(TLogKind kind, const std::string& value) {
    const std::string clean = value.substr(0, value.find_first_of("\t\r\n"));
    return std::string(kKindNames[static_cast<int>(kind)]) + "\t" + clean + "\r\n";
}

std::string InstallLogStart(const std::string& title) {
    return std::string(kInstallLogFirstLine) + "\r\n" + InstallLogLine(TLogKind::lkTitle, title);
}

bool ParseInstallLog(const std::string& text, TInstallLog& log) {
    log.Title.clear();
    log.Steps.clear();
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            const int version = LogVersion(line);
            if (version < 1 || version > kInstallLogVersion) return false;
            first = false;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 == line.size()) continue;
        const std::string kind = line.substr(0, tab);
        const size_t valueEnd = line.find('\t', tab + 1);
        const std::string value =
            line.substr(tab + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - tab - 1);
        if (value.empty()) continue;
        size_t k = 0;
        while (k < std::size(kKindNames) && kind != kKindNames[k]) ++k;
        if (k == std::size(kKindNames)) continue;
        const TLogStep step{static_cast<TLogKind>(k), value};
        if (step.Kind == TLogKind::lkTitle) {
            if (log.Title.empty()) log.Title = value;
        } else {
            bool seen = false;
            for (const TLogStep& s : log.Steps) seen = seen || (s.Kind == step.Kind && s.Value == step.Value);
            if (!seen) log.Steps.push_back(step);
        }
    }
    return !first && !log.Title.empty();
}

}  // namespace ostrel
