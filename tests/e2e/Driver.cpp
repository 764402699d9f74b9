#include "Driver.h"

namespace ostrel::e2e {

namespace {

struct TopSearch {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<TopSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && IsWindowVisible(w)) s->found.push_back(w);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND w, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

// Strips the "&" marks of accelerators so "&Next  >" matches "Next  >".
std::string Plain(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) ++i;
        r += s[i];
    }
    return r;
}

}  // namespace

std::vector<HWND> TDriver::TopWindows() const {
    TopSearch s{FProcessId, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND TDriver::WaitForWindow(const std::string& caption, int timeoutMs) const {
    for (int waited = 0;; waited += 50) {
        for (HWND w : TopWindows())
            if (Text(w) == caption) return w;
        if (waited >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

bool TDriver::WaitForWindowGone(const std::string& caption, int timeoutMs) const {
    for (int waited = 0;; waited += 50) {
        bool present = false;
        for (HWND w : TopWindows())
            if (Text(w) == caption) present = true;
        if (!present) return true;
        if (waited >= timeoutMs) return false;
        Sleep(50);
    }
}

std::vector<HWND> TDriver::Children(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND TDriver::FindChild(HWND parent, const std::string& text, const std::string& className) {
    for (HWND w : Children(parent)) {
        if (!className.empty() && ClassOf(w) != className) continue;
        if (Text(w) == text || Plain(Text(w)) == Plain(text)) return w;
    }
    return nullptr;
}

std::string TDriver::Text(HWND window) {
    char buf[1024];
    // WM_GETTEXT with a timeout: a hung program must not hang the driver.
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000,
                             &n))
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string TDriver::ClassOf(HWND window) {
    char buf[256];
    int n = GetClassNameA(window, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

bool TDriver::AnswerMessageBox(const std::string& caption, const std::string& button, std::string* text,
                               int timeoutMs) const {
    HWND box = WaitForWindow(caption, timeoutMs);
    if (!box) return false;
    if (text) {
        text->clear();
        for (HWND c : Children(box))
            if (ClassOf(c) == "Static" && !Text(c).empty()) *text = Text(c);
    }
    HWND b = FindChild(box, button, "Button");
    if (!b) return false;
    Click(b);
    return true;
}

bool StartProgram(const std::string& commandLine, const std::string& folder, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = commandLine;
    return CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
}

long WaitForExit(const PROCESS_INFORMATION& pi, int timeoutMs) {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<long>(code);
}

}  // namespace ostrel::e2e
