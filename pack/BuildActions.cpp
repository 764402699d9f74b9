// The checks of a build's actions that need the payload or the disk
// (BuildActions.h): components' paths held against the payload's files,
// the pages' texts read; and the setup's own entries made of them.
#include "pack/BuildActions.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/format/Metadata.h"
#include "archive/read/Backup.h"
#include "pack/Inputs.h"
#include "pack/Options.h"
#include "platform/FilePaths.h"

namespace fs = std::filesystem;

namespace ostrel::pack {

namespace {

std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = path.find('\\', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The payload's spelling of path when it names the file stored or a folder
// above it, matched part by part ignoring case; empty when it does not.
std::string SpeltAsStored(const std::vector<std::string>& path, const std::vector<std::string>& stored) {
    if (path.size() > stored.size()) return std::string();
    std::string spelt;
    for (size_t i = 0; i < path.size(); ++i) {
        if (!SameNameIgnoringCase(path[i], stored[i])) return std::string();
        spelt += (i ? "\\" : "") + stored[i];
    }
    return spelt;
}

}  // namespace

void ResolveComponentPayloads(TBuildActions& actions, const std::vector<std::string>& storedNames) {
    std::vector<std::vector<std::string>> stored;
    for (const std::string& name : storedNames) stored.push_back(Parts(name));
    auto& components = actions.Actions.Components;
    for (size_t c = 0; c < components.size(); ++c)
        for (size_t p = 0; p < components[c].Payload.size(); ++p) {
            std::string& path = components[c].Payload[p];
            const std::vector<std::string> parts = Parts(path);
            std::string spelt;
            for (size_t i = 0; i < stored.size() && spelt.empty(); ++i) spelt = SpeltAsStored(parts, stored[i]);
            if (spelt.empty())
                throw EUsage(actions.PayloadWhere[c][p] + ": payload of [[component]] " + components[c].Id + " names " +
                             path + ", which is no file or folder of the payload (paths are as stored below its root)");
            path = spelt;
        }
    // A file goes with one component: the first that holds it would decide
    // it, whatever the other says.
    for (size_t i = 0; i < storedNames.size(); ++i) {
        size_t first = components.size();
        for (size_t c = 0; c < components.size(); ++c) {
            if (!format::ComponentHolds(components[c], storedNames[i])) continue;
            if (first == components.size()) {
                first = c;
                continue;
            }
            throw EUsage(actions.ComponentWhere[c] + ": " + storedNames[i] + " is in two components, " +
                         components[first].Id + " and " + components[c].Id + "; a file goes with one");
        }
    }
}

namespace {

std::string ReadPageText(const TPageFile& page) {
    const fs::path path = Utf8ToPath(page.Path);
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw EUsage(page.Where + ": " + page.Path + " is a folder, not a text file");
    std::ifstream in(path, std::ios::binary);
    if (!in || !fs::is_regular_file(path, ec))
        throw EUsage(page.Where + ": cannot read " + page.Path + " (" +
                     (fs::exists(path, ec) ? "not a regular file or not readable" : "no such file") + ")");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EUsage(page.Where + ": cannot read " + page.Path);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // The setup program shows a page only for a text it has.
    if (text.empty()) throw EUsage(page.Where + ": " + page.Path + " is empty");
    if (static_cast<int64_t>(text.size()) > TBackupFile::kMaxSetupEntry)
        throw EUsage(page.Where + ": " + page.Path + " is larger than the setup program shows (" +
                     std::to_string(TBackupFile::kMaxSetupEntry >> 20) + " MiB)");
    if (const std::string problem = PageTextProblem(text); !problem.empty())
        throw EUsage(page.Where + ": " + page.Path + " " + problem);
    return text;
}

}  // namespace

std::string PageTextProblem(const std::string& text) {
    // UTF-8 line by line; tabs, line breaks and form feeds (between the
    // sections of many a licence) are a text's own.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\t\r\n\f", at);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(at, end - at);
        if (piece.find('\0') != std::string::npos) return "is no text (it holds a NUL byte)";
        if (const std::string problem = format::ProductValueProblem(piece); !problem.empty())
            return problem.find("UTF-8") != std::string::npos
                       ? "is not UTF-8 text"
                       : "holds a control character other than a tab, a line break or a form feed";
        at = end + 1;
    }
    return std::string();
}

void ReadPages(TBuildActions& actions) {
    for (auto* page : {&actions.License, &actions.Info})
        if (*page) (*page)->Text = ReadPageText(**page);
}

std::vector<std::pair<std::string, std::string>> SetupEntries(const TBuildActions& actions) {
    std::vector<std::pair<std::string, std::string>> entries;
    if (!actions.Actions.Empty()) entries.emplace_back(format::kActionsEntry, format::ActionsText(actions.Actions));
    if (actions.License) entries.emplace_back(format::kLicenseEntry, actions.License->Text);
    if (actions.Info) entries.emplace_back(format::kInfoEntry, actions.Info->Text);
    return entries;
}

}  // namespace ostrel::pack
