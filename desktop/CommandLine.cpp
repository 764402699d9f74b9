#include "desktop/CommandLine.h"

namespace ostrel {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string ArgumentsOf(const std::string& line) {
    size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        // A quote that is not closed makes the whole line the name, so no arguments are left.
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    return line.substr(i);
}

TCommandLine ParseCommandLine(const std::string& arguments) {
    TCommandLine r;
    size_t i = 0;
    auto fail = [&](const std::string& text) {
        if (r.Error.empty()) r.Error = text;
    };
    while (i < arguments.size()) {
        if (IsBlank(arguments[i])) {
            ++i;
            continue;
        }
        if (arguments.compare(i, 3, "/D=") == 0 || arguments.compare(i, 3, "/T=") == 0) {
            size_t end = arguments.size();
            while (end > i + 3 && IsBlank(arguments[end - 1])) --end;
            const std::string value = arguments.substr(i + 3, end - i - 3);
            if (arguments[i + 1] == 'D') {
                r.HasFolder = true;
                r.Folder = value;
                if (value.empty()) fail("/D= names no folder");
            } else {
                r.HasProduct = true;
                r.Product = value;
                if (value.empty()) fail("/T= names no title");
            }
            break;
        }
        size_t end = i;
        while (end < arguments.size() && !IsBlank(arguments[end])) ++end;
        const std::string word = arguments.substr(i, end - i);
        i = end;
        if (word == "/S") {
            if (r.Silent) fail("/S given twice");
            r.Silent = true;
        } else if (word == "/?") {
            r.Help = true;
        } else if (word.compare(0, 10, "/HANDOVER=") == 0 && word.size() > 10 && r.Handover.empty()) {
            r.Handover = word.substr(10);
        } else {
            fail("unknown option " + word);
        }
    }
    return r;
}

bool IsFullFolderPath(const std::string& folder) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so C and c both pass.
    bool drive = folder.size() >= 3 && ((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':' &&
                 folder[2] == '\\';
    bool share = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\' && folder[2] != '\\';
    if (!drive && !share) return false;
    // Starts past the drive or the two leading backslashes, because the drive's own colon would be
    // refused.
    for (size_t i = share ? 2 : 3; i < folder.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folder[i]);
        if (c < 32 || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    }
    // No "." or ".." component: the folder is meant as written.
    size_t start = share ? 2 : 3;
    while (start <= folder.size()) {
        size_t end = folder.find('\\', start);
        if (end == std::string::npos) end = folder.size();
        const std::string part = folder.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (part.empty() && end != folder.size()) return false;  // "\\" inside the path
        start = end + 1;
    }
    return true;
}

}  // namespace ostrel
