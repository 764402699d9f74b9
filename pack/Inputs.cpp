#include "Inputs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>

#include "SysUtils.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

// Characters Windows refuses in a file or folder name.
bool BadNameChar(unsigned char c) {
    return c < 0x20 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

int64_t UnixSeconds(fs::file_time_type t) {
    auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::floor<std::chrono::seconds>(sys).time_since_epoch().count();
}

// Decodes UTF-8 into code points; invalid bytes stand for themselves.
std::u32string CodePoints(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (n < 0 || i + static_cast<size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) {
            out += c;
            ++i;
            continue;
        }
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += static_cast<size_t>(n) + 1;
    }
    return out;
}

char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    // Latin Extended-A pairs its capitals and small letters, capital first.
    if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
    if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
    if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
    return c;
}

std::u32string Folded(const std::string& s) {
    std::u32string f = CodePoints(s);
    for (auto& c : f) c = FoldCase(c);
    return f;
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return Folded(a) == Folded(b);
}

std::string TitleProblem(const std::string& title) {
    if (title.empty()) return "the title is empty";
    for (char c : title)
        if (BadNameChar(static_cast<unsigned char>(c)))
            return "the title holds a character a Windows folder name cannot have (\\ / : * ? \" < > | or a control "
                   "character)";
    if (title.back() == '.' || title.back() == ' ') return "the title ends in a dot or a blank";
    return {};
}

std::optional<int64_t> SourceDateEpoch() {
    const char* v = std::getenv("SOURCE_DATE_EPOCH");
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    if (*end != '\0') throw Exception("SOURCE_DATE_EPOCH is not a number: " + std::string(v));
    return n;
}

TInputs CollectInputs(const std::vector<std::string>& arguments, const TCodePage& codePage,
                      std::optional<int64_t> sourceDateEpoch, const std::function<bool(const fs::path&)>& skip) {
    TInputs inputs;
    std::map<std::string, std::string> stored;  // stored name -> path, to find duplicates
    auto add = [&](const fs::path& file, const fs::path& relative) {
        if (skip && skip(file)) return;
        const std::string shown = PathToUtf8(file);
        std::string rel;
        for (const auto& part : relative) {
            const std::string p = PathToUtf8(part);
            for (char c : p)
                if (BadNameChar(static_cast<unsigned char>(c)))
                    throw Exception("the name of " + shown + " is not a valid Windows file name");
            if (!rel.empty()) rel += '\\';
            rel += p;
        }
        std::string name;
        if (!codePage.FromUtf8("c:\\" + rel, name))
            throw Exception("the name of " + shown + " cannot be written in code page " +
                            std::to_string(codePage.Number()));
        if (auto [it, fresh] = stored.emplace(name, shown); !fresh)
            throw Exception("two files would be stored under one name: " + it->second + " and " + shown);

        std::error_code ec;
        TArchiveItem item;
        item.Source = file;
        item.Name = name;
        item.Size = static_cast<int64_t>(fs::file_size(file, ec));
        if (ec) throw Exception("cannot read " + shown + ": " + ec.message());
        auto time = fs::last_write_time(file, ec);
        if (ec) throw Exception("cannot read " + shown + ": " + ec.message());
        int64_t seconds = UnixSeconds(time);
        if (sourceDateEpoch && seconds > *sourceDateEpoch) seconds = *sourceDateEpoch;
        bool clamped = false;
        item.DateTime = UnixToDosDateTime(seconds, &clamped);
        if (clamped) inputs.Warnings.push_back("the date of " + shown + " lies outside 1980-2107 and was clamped");
        inputs.Items.push_back(std::move(item));
        inputs.Paths.push_back(shown);
    };

    for (const auto& argument : arguments) {
        const fs::path root = Utf8ToPath(argument);
        std::error_code ec;
        auto status = fs::status(root, ec);
        if (fs::is_directory(status)) {
            std::vector<fs::path> files;
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file()) files.push_back(it->path());
            if (ec) throw Exception("cannot read the folder " + argument + ": " + ec.message());
            std::sort(files.begin(), files.end(),
                      [](const fs::path& a, const fs::path& b) { return a.generic_u8string() < b.generic_u8string(); });
            for (const auto& f : files) add(f, f.lexically_relative(root));
        } else if (fs::is_regular_file(status)) {
            add(root, root.filename());
        } else {
            throw Exception("no such file or folder: " + argument);
        }
    }
    return inputs;
}

void CheckFlatNames(const TInputs& inputs) {
    std::map<std::u32string, size_t> seen;
    for (size_t i = 0; i < inputs.Items.size(); ++i) {
        const std::string bare = PathToUtf8(inputs.Items[i].Source.filename());
        if (auto [it, fresh] = seen.emplace(Folded(bare), i); !fresh)
            throw Exception("two files have the same name, which a setup restores into one folder: " +
                            inputs.Paths[it->second] + " and " + inputs.Paths[i]);
    }
}

}  // namespace ostrel::pack
