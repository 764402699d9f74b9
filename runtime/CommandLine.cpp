#include "runtime/CommandLine.h"

namespace ostrel {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[i]) != Upper(prefix[i])) return false;
    return true;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// One word from `at`: up to a blank outside quotes; the quotes group and
// are dropped.
struct TWord {
    std::string Text;
    size_t End = 0;
    bool Quoted = false;
    bool Closed = true;
};

TWord ReadWord(const std::string& line, size_t at) {
    TWord w;
    bool inside = false;
    for (; at < line.size() && (inside || !IsBlank(line[at])); ++at) {
        if (line[at] == '"') {
            inside = !inside;
            w.Quoted = true;
        } else {
            w.Text += line[at];
        }
    }
    w.End = at;
    w.Closed = !inside;
    return w;
}

// Where a value without quotes that starts at `from` ends: at the first
// blank that a "/" follows, else at the end of the line.
size_t ValueEnd(const std::string& line, size_t from) {
    for (size_t i = from; i < line.size(); ++i) {
        if (!IsBlank(line[i])) continue;
        size_t next = i;
        while (next < line.size() && IsBlank(line[next])) ++next;
        if (next < line.size() && line[next] == '/') return i;
        i = next - 1;
    }
    return line.size();
}

}  // namespace

std::string ArgumentsOf(const std::string& line) {
    size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    return line.substr(i);
}

TCommandLine ParseCommandLine(const std::string& arguments) {
    TCommandLine r;
    auto fail = [&](const std::string& text) {
        if (r.Error.empty()) r.Error = text;
    };
    struct TValueSwitch {
        const char* Name;
        bool* Has;
        std::string* Value;
    } const valued[] = {
        {"/D=", &r.HasFolder, &r.Folder},
        {"/T=", &r.HasProduct, &r.Product},
        {"/LOG=", &r.HasLog, &r.Log},
        {"/COMPONENTS=", &r.HasComponents, &r.Components},
        {"/LANG=", &r.HasLanguage, &r.Language},
    };
    const char* const emptyValue[] = {"/D= names no folder", "/T= names no title", "/LOG= names no file",
                                      "/COMPONENTS= names no component", "/LANG= names no language"};
    size_t i = 0;
    while (i < arguments.size()) {
        if (IsBlank(arguments[i])) {
            ++i;
            continue;
        }
        const TWord word = ReadWord(arguments, i);
        const std::string raw = arguments.substr(i, word.End - i);
        if (!word.Closed) fail("a quote is not closed: " + raw);
        int which = -1;
        for (int v = 0; v < 5; ++v)
            if (StartsWithNoCase(word.Text, valued[v].Name)) which = v;
        if (which >= 0) {
            const TValueSwitch& v = valued[which];
            const size_t name = std::string(v.Name).size();
            std::string value;
            if (word.Quoted) {
                value = word.Text.substr(name);
                i = word.End;
            } else {
                const size_t end = ValueEnd(arguments, i + name);
                value = arguments.substr(i + name, end - i - name);
                i = end;
            }
            while (!value.empty() && IsBlank(value.back())) value.pop_back();
            if (*v.Has) fail(std::string(v.Name) + " given twice");
            *v.Has = true;
            *v.Value = value;
            if (value.empty()) fail(emptyValue[which]);
            continue;
        }
        i = word.End;
        // The switches that stand alone, but for /S and /?.
        const struct {
            const char* Name;
            bool* Set;
        } flags[] = {{"/CLOSEAPPLICATIONS", &r.CloseApplications},
                     {"/ALLOWDOWNGRADE", &r.AllowDowngrade},
                     {"/ALLUSERS", &r.AllUsers},
                     {"/CURRENTUSER", &r.CurrentUser}};
        bool flag = false;
        for (const auto& f : flags) {
            if (!SameNoCase(word.Text, f.Name)) continue;
            if (*f.Set) fail(std::string(f.Name) + " given twice");
            *f.Set = flag = true;
        }
        if (flag) continue;
        if (SameNoCase(word.Text, "/S")) {
            if (r.Silent) fail("/S given twice");
            r.Silent = true;
        } else if (word.Text == "/?") {
            r.Help = true;
        } else if (StartsWithNoCase(word.Text, "/HANDOVER=") && word.Text.size() > 10 && r.Handover.empty()) {
            r.Handover = word.Text.substr(10);
        } else {
            fail("unknown option " + raw);
        }
    }
    if (r.AllUsers && r.CurrentUser) fail("/ALLUSERS and /CURRENTUSER are given both");
    // /S inside a value (a quote not closed, say) still means that nobody
    // is there to answer.
    if (!r.Silent) {
        for (size_t at = 0; at < arguments.size();) {
            size_t end = at;
            std::string token;
            while (end < arguments.size() && !IsBlank(arguments[end])) {
                if (arguments[end] != '"') token += arguments[end];
                ++end;
            }
            if (SameNoCase(token, "/S")) {
                r.Silent = true;
                fail("/S stands inside another option's value");
            }
            at = end + 1;
        }
    }
    return r;
}

bool IsFullFolderPath(const std::string& folder) {
    bool drive = folder.size() >= 3 && ((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':' &&
                 folder[2] == '\\';
    bool share = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\' && folder[2] != '\\';
    if (!drive && !share) return false;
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
