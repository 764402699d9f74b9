/*
 * Turns command-line arguments into the list of items to pack, and finds names that would collide
 * on Windows. CollectInputs hands the arguments in turn to one TCollector: a folder is walked into
 * a list of files, the list is sorted, and each file passes name, code-page and read checks before
 * it becomes an item. Failures are noted as text in Problems and the work goes on, so one run can
 * report several. Items, Paths and Names share one index, on which CheckFolderNames and
 * CheckFlatNames rely; both run on the collected list and compare folded names.
 */
#include "pack/Inputs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "archive/format/StoredName.h"
#include "pack/Unicode.h"
#include "platform/DosTime.h"
#include "platform/SysUtils.h"
#include "platform/WindowsNames.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// The file clock's epoch differs between standard libraries, so the time goes through the system
// clock, which counts from 1970.
int64_t UnixSeconds(fs::file_time_type t) {
    auto sys = std::chrono::file_clock::to_sys(t);
    // Floor, not a plain cast: half a second before 1970 becomes -1, where a cast would round it
    // up to 0.
    return std::chrono::floor<std::chrono::seconds>(sys).time_since_epoch().count();
}

// The name's characters, each as its capital: names equal ignoring case
// have equal keys. A byte that is not UTF-8 stands for itself, as a lone
// surrogate no character can be, so that it equals no letter.
std::u32string Folded(const std::string& s) {
    std::u32string f;
    char32_t c;
    // NextCodePoint moves the position itself, so the loop has no step of its own. A stray byte
    // 0xE9 becomes 0xDCE9, which no valid character yields. Capitals are taken one for one, so "ß"
    // does not turn into "SS".
    for (size_t at = 0; at < s.size();) f += NextCodePoint(s, at, c) ? SimpleUppercase(c) : 0xDC00 + c;
    return f;
}

// The system's reason for a failure, without the full stop Windows ends it
// with.
std::string Reason(const std::error_code& ec) {
    // The text ends up inside parentheses in a longer message, so a closing ".\r\n" would break
    // the line there.
    std::string m = ec.message();
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == '.')) m.pop_back();
    return m;
}

// What a directory entry is when it is neither a regular file nor a folder.
const char* Kind(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        default:
            return "not a regular file or a folder";
    }
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return Folded(a) == Folded(b);
}

// The checks run from the most specific reason to the least, and the first that applies is
// returned. An empty name passes the character and ending checks, so callers deal with it
// themselves.
std::string NameProblem(const std::string& name) {
    for (char c : name)
        if (IsBadNameChar(static_cast<unsigned char>(c)))
            return "a name Windows refuses (it holds one of \\ / : * ? \" < > | or a control character)";
    if (IsReservedDeviceName(name)) {
        // Only the part before the first dot names the device: for "con .txt" the message shows
        // "con", with the blank before the dot cut off.
        std::string device = name.substr(0, name.find('.'));
        while (device.back() == ' ') device.pop_back();
        return "a name Windows reserves for a device (" + device + ")";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "a name ending in a dot or a blank, which Windows drops";
    return {};
}

std::string TitleTextProblem(const std::string& title) {
    // The cast matters where char is signed: without it the bytes of a non-ASCII UTF-8 letter
    // would be negative and count as control characters.
    for (char c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "the title holds a tab, a line break or another control character";
    return {};
}

std::u32string FoldedName(const std::string& name) {
    return Folded(name);
}

int32_t UtcDosDateTime(int64_t unixSeconds, bool* clamped) {
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    int64_t days = unixSeconds / 86400;
    // Division in C++ rounds toward zero, so a time before 1970 leaves a negative rest. For -1
    // that is day 0 and rest -1, which the step below turns into day -1 and 86399, or 23:59:59 on
    // 1969-12-31.
    int64_t rest = unixSeconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days are counted from 0000-03-01 instead. With the year starting in March, the leap day
    // comes last and does not shift the months before it.
    const int64_t z = days + 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats. The subtraction makes
    // the division round down for negative days too.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The year within the era, 0 to 399: the leap days passed so far are taken out before dividing
    // by 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0; five of them in a row from March span 153 days. For
    // 1970-01-01 the day of the year is 306, so this gives 10, the day comes out as 1 and the
    // month as 10 - 9 = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    std::tm t{};
    // Keeps the year within what an int can hold before the cast; both bounds lie well outside
    // 1980-2107, so PackDosDateTime still sees that the date is out of range.
    t.tm_year = static_cast<int>(std::clamp<int64_t>(year, 1000, 9000) - 1900);
    t.tm_mon = static_cast<int>(month - 1);
    t.tm_mday = static_cast<int>(day);
    t.tm_hour = static_cast<int>(rest / 3600);
    t.tm_min = static_cast<int>(rest / 60 % 60);
    t.tm_sec = static_cast<int>(rest % 60);
    return PackDosDateTime(t, clamped);
}

std::optional<int64_t> SourceDateEpoch() {
    const char* v = std::getenv("SOURCE_DATE_EPOCH");
    // A variable that is set but empty counts as unset.
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    // The whole value must be used up: "12x" stops at the "x" and is refused rather than read as
    // 12.
    if (*end != '\0') throw Exception("SOURCE_DATE_EPOCH is not a number: " + std::string(v));
    return n;
}

namespace {

// Walks one argument; files found are collected, then sorted, then added.
class TCollector {
public:
    TCollector(TInputs& inputs, const TCodePage& codePage, std::optional<int64_t> sourceDateEpoch)
        : FInputs(inputs), FCodePage(codePage), FEpoch(sourceDateEpoch) {}

    // The notes are sorted per argument and then appended, so those of the first argument stay
    // ahead of those of the second. Both lists are emptied at the end because the same collector
    // takes the next argument.
    void Argument(const std::string& argument) {
        Gather(argument);
        // Notes in the order of their paths, whatever order the system lists
        // a folder in.
        std::stable_sort(FSkipped.begin(), FSkipped.end());
        std::stable_sort(FProblems.begin(), FProblems.end());
        for (auto& n : FSkipped) FInputs.Skipped.push_back(std::move(n.second));
        for (auto& n : FProblems) FInputs.Problems.push_back(std::move(n.second));
        FSkipped.clear();
        FProblems.clear();
    }

private:
    void Gather(const std::string& argument) {
        const fs::path root = Utf8ToPath(argument);
        std::error_code ec;
        // This follows links, so an argument that is itself a link to a folder is walked, unlike
        // such a link found inside a folder.
        const auto status = fs::status(root, ec);
        // The folder's own name is not checked, since it is not stored; this lets "." or ".." be
        // given although they end in a dot.
        if (fs::is_directory(status)) {
            std::vector<std::pair<fs::path, fs::path>> files;
            Walk(root, fs::path(), files);
            // Compares the UTF-8 bytes with "/" as the separator on every system, so the order
            // does not depend on the platform or the directory listing. Thus "a-b" comes before
            // "a/b", as "-" is the smaller byte.
            std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
                return a.first.generic_u8string() < b.first.generic_u8string();
            });
            for (const auto& [file, relative] : files) Add(file, relative);
            return;
        }
        const std::string name = PathToUtf8(root.filename());
        // Used below only when the path is not a regular file; a regular one has its name checked
        // in Add.
        const std::string problem = NameProblem(name);
        if (fs::is_regular_file(status))
            Add(root, root.filename());
        else if (!problem.empty() && !name.empty())
            Note(FProblems, root, problem);  // Windows may not even see such a file: say why
        else if (ec && ec != std::errc::no_such_file_or_directory)
            Note(FProblems, root, "cannot read (" + Reason(ec) + ")");
        else if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
            Note(FProblems, root, "no such file or folder");
        else
            Note(FProblems, root, "cannot be packed (" + std::string(Kind(status.type())) + ")");
    }

    // The path is stored twice: alone as the sort key, and again at the head of the message that
    // is kept.
    void Note(std::vector<std::pair<std::string, std::string>>& notes, const fs::path& path, const std::string& why) {
        const std::string shown = PathToUtf8(path);
        notes.emplace_back(shown, shown + ": " + why);
    }

    // Collects files under dir, with relative as the path from the argument down to dir. Links to
    // folders are not entered, so a link pointing back up the tree cannot make the recursion
    // endless.
    void Walk(const fs::path& dir, const fs::path& relative, std::vector<std::pair<fs::path, fs::path>>& files) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        if (ec) return Note(FProblems, dir, "cannot read the folder (" + Reason(ec) + ")");
        bool empty = true;
        for (; !ec && it != end; it.increment(ec)) {
            // Set before the entry is judged: a folder holding just a FIFO gets the note about the
            // FIFO, not one about being empty.
            empty = false;
            const fs::path path = it->path();
            const fs::path rel = relative / path.filename();
            // The name first: Windows may not even tell what such an entry is.
            if (std::string problem = NameProblem(PathToUtf8(path.filename())); !problem.empty()) {
                // A folder with such a name is not entered, so it gives one message instead of one
                // for each file below it.
                Note(FProblems, path, problem);
                continue;
            }
            std::error_code e;
            // Looks at the entry itself without following a link, so that links can be told apart
            // from what they point to.
            const fs::file_status own = it->symlink_status(e);
            if (e) {
                Note(FProblems, path, "cannot read (" + Reason(e) + ")");
                continue;
            }
            if (fs::is_symlink(own)) {
                // A missing target also sets the error code, so that case is let through the error
                // test and noted as a link to nothing.
                const fs::file_status target = fs::status(path, e);
                if (e == std::errc::too_many_symbolic_link_levels)
                    Note(FSkipped, path, "skipped: a loop of links");
                else if (e && e != std::errc::no_such_file_or_directory)
                    Note(FProblems, path, "cannot read (" + Reason(e) + ")");
                else if (!fs::exists(target))
                    Note(FSkipped, path, "skipped: a link to nothing");
                else if (fs::is_directory(target))
                    Note(FSkipped, path, "skipped: a link to a folder (links to folders are not followed)");
                else if (fs::is_regular_file(target))
                    files.emplace_back(path, rel);
                else
                    Note(FSkipped, path, "skipped: a link to " + std::string(Kind(target.type())));
            } else if (fs::is_directory(own)) {
                Walk(path, rel, files);
            } else if (fs::is_regular_file(own)) {
                files.emplace_back(path, rel);
            } else {
                Note(FSkipped, path, "skipped: " + std::string(Kind(own.type())));
            }
        }
        // A failed step also ends the loop, so the error is looked at again here; otherwise a
        // folder read halfway would pass as complete.
        if (ec) return Note(FProblems, dir, "cannot read the folder (" + Reason(ec) + ")");
        if (empty) Note(FSkipped, dir, "skipped: an empty folder (an archive holds files only)");
    }

    void Add(const fs::path& file, const fs::path& relative) {
        const std::string shown = PathToUtf8(file);
        // For a file given as an argument this is the check that refuses a bad name; files from
        // Walk have passed it already.
        if (std::string problem = NameProblem(PathToUtf8(file.filename())); !problem.empty())
            return Note(FProblems, file, problem);
        std::string rel;
        // Joins the components with a backslash whatever the host uses: "sub/a.txt" is stored as
        // "sub\a.txt".
        for (const auto& part : relative) {
            if (!rel.empty()) rel += '\\';
            rel += PathToUtf8(part);
        }
        std::string name;
        if (!FCodePage.FromUtf8(format::NameWithDrive(rel), name))
            return Note(FProblems, file,
                        FCodePage.IsUtf8() ? "the name is not UTF-8 text, in which a solid payload stores names"
                                           : "the name cannot be written in " + FCodePage.Description());
        TArchiveItem item;
        std::string reason;
        if (!StampOfPath(file, item.Stamp, &reason)) return Note(FProblems, file, "cannot read (" + reason + ")");
        std::error_code ec;
        const auto time = fs::last_write_time(file, ec);
        if (ec) return Note(FProblems, file, "cannot read (" + Reason(ec) + ")");
        item.Source = file;
        item.Name = name;
        // The size comes from the stamp rather than a second query, so the two cannot disagree if
        // the file grows meanwhile.
        item.Size = item.Stamp.Size;
        // With an epoch of 1700000000, a file written at 1700000500 gets the epoch, while an older
        // file keeps its own time.
        int64_t seconds = UnixSeconds(time);
        bool clamped = false;
        if (FEpoch) {
            // A reproducible build: the same date-times whatever the
            // builder's time zone.
            item.DateTime = UtcDosDateTime(std::min(seconds, *FEpoch), &clamped);
        } else {
            item.DateTime = UnixToDosDateTime(seconds, &clamped);
        }
        if (clamped) FInputs.Warnings.push_back("the date of " + shown + " lies outside 1980-2107 and was clamped");
        // The three lists are extended together, after the last early return, so that index i
        // means the same file in each.
        FInputs.Items.push_back(std::move(item));
        FInputs.Paths.push_back(shown);
        FInputs.Names.push_back(rel);
    }

    // Both references must outlive the collector; results go straight into the caller's object.
    TInputs& FInputs;
    const TCodePage& FCodePage;
    std::optional<int64_t> FEpoch;
    // Notes of the argument in hand, sorted by path before they are kept.
    std::vector<std::pair<std::string, std::string>> FSkipped, FProblems;
};

}  // namespace

// Items follow the order of the arguments and are sorted only within each. A file named by two
// arguments is added twice; finding that is left to the checks below.
TInputs CollectInputs(const std::vector<std::string>& arguments, const TCodePage& codePage,
                      std::optional<int64_t> sourceDateEpoch) {
    TInputs inputs;
    TCollector collector(inputs, codePage, sourceDateEpoch);
    for (const auto& argument : arguments) collector.Argument(argument);
    return inputs;
}

// Tests each leading part of a stored name, not just the whole. After "Docs\a.txt", the name
// "docs\b.txt" already clashes at "docs", since Windows would merge the two folders.
void CheckFolderNames(TInputs& inputs) {
    struct TSeen {
        std::string Exact;  // the stored spelling
        std::string Shown;  // the path it came from
        bool Folder;
    };
    // The first holder of each folded prefix. The key includes the parent folders, so equal names
    // in different folders do not meet.
    std::map<std::u32string, TSeen> seen;
    std::set<std::string> reported;
    for (size_t i = 0; i < inputs.Items.size(); ++i) {
        const std::string& name = inputs.Names[i];
        std::vector<size_t> ends;  // where each component of the name ends
        // For "a\b\c.txt" the ends are 1, 3 and 9, giving the prefixes "a", "a\b" and the full
        // name; all but the last are folders.
        for (size_t p = name.find('\\'); p != std::string::npos; p = name.find('\\', p + 1)) ends.push_back(p);
        ends.push_back(name.size());
        for (size_t k = 0; k < ends.size(); ++k) {
            const bool folder = k + 1 < ends.size();
            const std::string prefix = name.substr(0, ends[k]);
            fs::path shownPath = Utf8ToPath(inputs.Paths[i]);
            // Climbs one level for each component after this one, so the message shows the folder
            // that clashes and not the file inside it.
            for (size_t up = k + 1; up < ends.size(); ++up) shownPath = shownPath.parent_path();
            const std::string shown = PathToUtf8(shownPath);
            // An existing entry is left as it was, so later clashes are reported against the first
            // path seen.
            auto [it, fresh] = seen.emplace(Folded(prefix), TSeen{prefix, shown, folder});
            if (fresh) continue;
            const TSeen& other = it->second;
            if (folder && other.Folder && other.Exact == prefix) continue;  // one folder, from two arguments
            // One message per spelling, however many files lie under a clashing folder. The added
            // backslash keeps a folder and a file of the same spelling apart.
            if (reported.insert(prefix + (folder ? "\\" : "")).second) {
                if (other.Exact == prefix && !folder && !other.Folder)
                    inputs.Problems.push_back(shown + ": stored under the same name as " + other.Shown + " (" +
                                              format::NameWithDrive(prefix) + ")");
                else if (folder != other.Folder)
                    inputs.Problems.push_back(
                        shown + ": a " + (folder ? "folder" : "file") + " of the same name, ignoring case, as the " +
                        (other.Folder ? "folder " : "file ") + other.Shown + " in one folder of the archive");
                else
                    inputs.Problems.push_back(shown + ": the same name, ignoring case, as " + other.Shown +
                                              " in one folder of the archive");
            }
            // Once a part clashes, the deeper parts are neither compared nor recorded, as they
            // would clash only because of their parent.
            break;
        }
    }
}

// Compares bare file names alone, so "a\readme.txt" and "b\README.TXT" clash here though
// CheckFolderNames accepts them. Of three equal names, the second and third are each reported
// against the first.
void CheckFlatNames(TInputs& inputs) {
    std::map<std::u32string, size_t> seen;
    for (size_t i = 0; i < inputs.Items.size(); ++i) {
        const std::string bare = PathToUtf8(inputs.Items[i].Source.filename());
        if (auto [it, fresh] = seen.emplace(Folded(bare), i); !fresh)
            inputs.Problems.push_back(inputs.Paths[i] + ": the same name, ignoring case, as " +
                                      inputs.Paths[it->second] + " (a setup restores all files into one folder)");
    }
}

}  // namespace ostrel::pack
