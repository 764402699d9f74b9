/*
 * Turns install steps into lines of text and such text back into steps. Writing cuts each field at
 * a tab or line break, and reading relies on that to split lines at "\n" and fields at tabs. The
 * parser checks the first line's version before it takes anything else, then drops a step that
 * SameLogStep finds already in the list. No file is opened and no code page converted here.
 */
#include "run/InstallLog.h"

#include <cstring>

namespace ostrel {

namespace {

// Indexed by TLogKind's number when a line is written, and searched for that number when one is
// read: the names must stand in the enum's order, and a new kind needs its name at the same place.
const char* const kKindNames[] = {"title", "folder", "file",  "shortcut", "entry",   "regkey",
                                  "regvalue", "env", "scope", "language", "text"};

// How many fields after the value tell one step of a kind from another:
// the key of a key made; the key and the name of a value written; the
// variable and the entry of an environment change.
size_t IdentityFields(TLogKind kind) {
    // What stood before a change lies past these counts: it is field 3 of a registry value and of
    // an environment change, so a repeated line that differs only there is still the same step.
    switch (kind) {
        case TLogKind::lkRegKey:
        case TLogKind::lkText:
            return 1;
        case TLogKind::lkRegValue:
        case TLogKind::lkEnvironment:
            return 3;
        default:
            return 0;
    }
}

std::string Clean(const std::string& field) {
    return field.substr(0, field.find_first_of("\t\r\n"));
}

// The version a first line names; 0 when it is no log's first line: the
// first line's text up to its number, and a number without leading zeros.
int LogVersion(const std::string& line) {
    // The prefix is 19 characters long and at most four digits may follow, so the sum below cannot
    // overflow. "ostrel install log 12" gives 12, which the parser refuses as newer than it reads.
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

bool SameLogStep(const TLogStep& a, const TLogStep& b) {
    if (a.Kind != b.Kind || a.Value != b.Value) return false;
    for (size_t i = 0; i < IdentityFields(a.Kind); ++i)
        if (a.Field(i) != b.Field(i)) return false;
    return true;
}

const std::string& TLogStep::Field(size_t i) const {
    // Static, because a reference to it is returned and must outlive the call.
    static const std::string kNone;
    return i < More.size() ? More[i] : kNone;
}

std::vector<std::string> TInstallLog::Values(TLogKind kind) const {
    std::vector<std::string> values;
    for (const TLogStep& s : Steps)
        if (s.Kind == kind) values.push_back(s.Value);
    return values;
}

std::string InstallLogName(const std::string& title) {
    return title + ".install.log";
}

std::string InstallLogLine(TLogKind kind, const std::string& value, const std::vector<std::string>& more) {
    std::string line = std::string(kKindNames[static_cast<int>(kind)]) + "\t" + Clean(value);
    for (const std::string& field : more) line += "\t" + Clean(field);
    return line + "\r\n";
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
        size_t k = 0;
        while (k < std::size(kKindNames) && kind != kKindNames[k]) ++k;
        if (k == std::size(kKindNames)) continue;
        TLogStep step{static_cast<TLogKind>(k), std::string(), {}};
        // An empty field is kept, since fields are known by their place: the empty name of a key's
        // default value must not shift those after it.
        for (size_t from = tab + 1, next;; from = next + 1) {
            next = line.find('\t', from);
            std::string field = line.substr(from, next == std::string::npos ? std::string::npos : next - from);
            if (from == tab + 1)
                step.Value = std::move(field);
            else
                step.More.push_back(std::move(field));
            if (next == std::string::npos) break;
        }
        if (step.Value.empty()) continue;
        if (step.Kind == TLogKind::lkTitle) {
            if (log.Title.empty()) log.Title = step.Value;
        } else {
            bool seen = false;
            for (const TLogStep& s : log.Steps) seen = seen || SameLogStep(s, step);
            if (!seen) log.Steps.push_back(std::move(step));
        }
    }
    // An empty text never clears first, so it fails here as a log without a title does.
    return !first && !log.Title.empty();
}

}  // namespace ostrel
