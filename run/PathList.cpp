/*
 * Adds an entry to a list separated by ";" or takes one out, working on the text itself so that
 * the other entries keep their spelling and order. Both edits look for the entry with the same
 * search, so one that was added is found again even if its case or final "\" has changed since.
 */
#include "run/PathList.h"

#include <cctype>

namespace ostrel {

namespace {

bool SameEntry(const std::string& list, size_t at, size_t end, const std::string& entry) {
    while (end > at && (list[end - 1] == '\\' || list[end - 1] == ' ')) --end;
    size_t n = entry.size();
    while (n > 0 && (entry[n - 1] == '\\' || entry[n - 1] == ' ')) --n;
    size_t first = at;
    while (first < end && list[first] == ' ') ++first;
    // An empty entry, as between two ";" in a row, matches nothing.
    if (end - first != n || n == 0) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(list[first + i])) !=
            std::tolower(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

// Where the first entry the same as entry begins and ends; npos when none.
size_t Find(const std::string& list, const std::string& entry, size_t& end) {
    for (size_t at = 0; at <= list.size();) {
        size_t semi = list.find(';', at);
        if (semi == std::string::npos) semi = list.size();
        if (SameEntry(list, at, semi, entry)) {
            end = semi;
            return at;
        }
        at = semi + 1;
    }
    return std::string::npos;
}

}  // namespace

std::string WithEntry(const std::string& list, const std::string& entry, bool prepend, bool& added) {
    size_t end = 0;
    added = Find(list, entry, end) == std::string::npos;
    if (!added) return list;
    // An empty list gets no separator, and one that already ends with ";" gets no second: "C:\A;"
    // and "C:\B" give "C:\A;C:\B".
    if (list.empty()) return entry;
    if (prepend) return entry + (list.front() == ';' ? "" : ";") + list;
    return list + (list.back() == ';' ? "" : ";") + entry;
}

std::string WithoutEntry(const std::string& list, const std::string& entry, bool& removed) {
    size_t end = 0;
    const size_t at = Find(list, entry, end);
    removed = at != std::string::npos;
    if (!removed) return list;
    // The entry and the separator after it; for the last entry, the one
    // before it.
    if (end < list.size()) return list.substr(0, at) + list.substr(end + 1);
    // Taking B from "A;B" finds it at 2 and keeps one character, "A"; a sole entry leaves an empty
    // list.
    return list.substr(0, at == 0 ? 0 : at - 1);
}

}  // namespace ostrel
