#include "tests/support/UnixSide.h"

#include <windows.h>

namespace ostrel::test {

namespace {

// Whether a name is in its folder's listing.
bool Listed(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Quoted for the shell (the tests' paths hold no quote).
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Runs a shell script on the Unix side and waits, bounded, for its end:
// Wine hands back no handle that waits for a Unix program, so the script
// leaves a mark of how it went (Wine hides a link that leads nowhere from
// every look, so nothing else would tell).
bool RunShell(const std::string& script) {
    static unsigned counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string mark = std::string(temp) + "ostrel-unix-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    const std::string ok = mark + ".ok", bad = mark + ".failed";
    const std::string line = "sh -c \"(" + script + ") && touch " + Quoted(UnixPathOf(ok)) + " || touch " +
                             Quoted(UnixPathOf(bad)) + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string text = line;
    if (!CreateProcessA("Z:\\bin\\sh", text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int waited = 0; waited < 10000; waited += 20) {
        if (Listed(ok)) {
            DeleteFileA(ok.c_str());
            return true;
        }
        if (Listed(bad)) {
            DeleteFileA(bad.c_str());
            return false;
        }
        Sleep(20);
    }
    return false;
}

}  // namespace

std::string UnixPathOf(const std::string& path) {
    using TUnixName = char*(CDECL*)(const wchar_t*);
    auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return std::string();
    const std::wstring wide(path.begin(), path.end());
    char* name = unixName(wide.c_str());
    if (!name) return std::string();
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool MakeUnixLink(const std::string& target, const std::string& link) {
    const std::string from = UnixPathOf(target), to = UnixPathOf(link);
    return !from.empty() && !to.empty() && RunShell("ln -s " + Quoted(from) + " " + Quoted(to));
}

bool RemoveUnixLink(const std::string& link) {
    const std::string path = UnixPathOf(link);
    return !path.empty() && RunShell("test -L " + Quoted(path) + " && rm -f " + Quoted(path));
}

bool RemoveUnixLinksBelow(const std::string& folder) {
    const std::string path = UnixPathOf(folder);
    return !path.empty() && RunShell("find " + Quoted(path) + " -type l -delete");
}

namespace {

// The prefix's folder of drive letters, from where its C: lies.
std::string Devices() {
    std::string c = UnixPathOf("c:\\");
    while (!c.empty() && c.back() == '/') c.pop_back();
    const size_t cut = c.find_last_of('/');
    return cut == std::string::npos ? std::string() : c.substr(0, cut);
}

}  // namespace

bool MakeDriveLetter(char letter, const std::string& folder) {
    const std::string devices = Devices(), target = UnixPathOf(folder);
    return !devices.empty() && !target.empty() &&
           RunShell("ln -s " + Quoted(target) + " " + Quoted(devices + "/" + letter + ":"));
}

bool RemoveDriveLetter(char letter) {
    const std::string devices = Devices();
    return !devices.empty() && RunShell("rm -f " + Quoted(devices + "/" + letter + ":"));
}

bool SetOthersMayWrite(const std::string& path, bool may) {
    const std::string unixPath = UnixPathOf(path);
    return !unixPath.empty() && RunShell(std::string("chmod ") + (may ? "o+w " : "o-w ") + Quoted(unixPath));
}

}  // namespace ostrel::test
