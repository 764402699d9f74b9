/*
 * Finds another process's windows by enumeration and works them with messages, so nothing here
 * runs inside that program. Top-level windows are filtered by process id and visibility, then
 * matched by caption; controls are looked up among a window's descendants. Reading text and
 * settling use sends with a timeout, while clicks and keys are posted and return at once, so a
 * caller that needs their effect must wait for it afterwards. Screenshots are copied from the
 * screen itself, and the last two functions start a process and wait for its end.
 */
#include "tests/e2e/Driver.h"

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
    // TRUE keeps the enumeration going; FALSE would stop it at this window.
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
        // Skipping one mark and keeping the next character turns "&&" into a single "&", as
        // Windows shows it: "Save && Close" becomes "Save & Close". A lone "&" at the very end
        // stays.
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
    // The search comes before the time check, so a timeout of 0 still looks once, and 100 looks
    // three times, at 0, 50 and 100. Only the sleeps are counted, not the time spent reading
    // captions.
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
        // The class is tested first, since it is read without sending the window a message.
        if (!className.empty() && ClassOf(w) != className) continue;
        if (Text(w) == text || Plain(Text(w)) == Plain(text)) return w;
    }
    return nullptr;
}

std::string TDriver::Text(HWND window) {
    char buf[1024];
    // WM_GETTEXT with a timeout: a hung program must not hang the driver.
    DWORD_PTR n = 0;
    // A window that does not answer reads as empty text. On success n is the length without the
    // terminator; longer text is cut to the buffer.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &n))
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
    // The text is read before the click, because the box and its controls go away afterwards. If
    // several labels have text, the last one enumerated is kept. It is filled in even when the
    // button is then not found and the result is false.
    if (text) {
        text->clear();
        for (HWND c : Children(box))
            if (ClassOf(c) == "Static" && !Text(c).empty()) *text = Text(c);
    }
    HWND b = FindChild(box, button, "Button");
    if (!b) return false;
    Click(b);
    // True means the click was posted, not that the box has closed; WaitForWindowGone can wait for
    // that.
    return true;
}

void TDriver::PressKey(HWND control, WORD key) {
    PostMessageA(control, WM_KEYDOWN, key, 1);
    // The low word is a repeat count of 1. The two top bits mark a key that was down and is now
    // being released, as a real key-up carries.
    PostMessageA(control, WM_KEYUP, key, 1 | 0xC0000000u);
}

bool TDriver::Settle(HWND window, int timeoutMs) {
    // A sent message is handled after the posted ones before it only once the
    // program has taken them from its queue: a null message, twice, with the
    // posted messages handled between them.
    DWORD_PTR r;
    for (int i = 0; i < 2; ++i) {
        // The timeout applies to each of the two sends, so the whole call can take twice as long,
        // plus the sleeps.
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeoutMs), &r)) return false;
        Sleep(100);
    }
    return true;
}

bool TDriver::SaveScreenshot(HWND window, const std::string& path) {
    // The client area: without a window manager the X server draws no frame.
    RECT r;
    if (!GetClientRect(window, &r)) return false;
    // The copy below reads from the screen's device context, so the client rectangle's two corners
    // must be in screen coordinates. Whatever covers the window there is in the picture too.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    // A positive height makes the rows run bottom-up, the order a BMP file uses, so the bits can
    // be written out unchanged.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        ok = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != 0;
        // The bitmap is taken out of the context first, because one that is still selected cannot
        // be deleted.
        SelectObject(mem, old);
    }
    if (ok) {
        // BMP rows are padded to a multiple of 4 bytes: 101 pixels need 303 bytes, and (303 + 3) &
        // ~3 gives 304.
        DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
        BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader + size), 0, 0,
                            static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader)};
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n;
        // The chain stops at the first failure, and the file made so far stays on disk.
        ok = f != INVALID_HANDLE_VALUE && WriteFile(f, &fh, sizeof fh, &n, nullptr) &&
             WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &n, nullptr) && WriteFile(f, bits, size, &n, nullptr);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    if (dib) DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool StartProgram(const std::string& commandLine, const std::string& folder, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // CreateProcessA takes a writable command line, hence the copy. With no application name
    // given, the program is the line's first word, so a path with spaces needs quotes.
    std::string cmd = commandLine;
    return CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
}

long WaitForExit(const PROCESS_INFORMATION& pi, int timeoutMs) {
    // A timeout of 0 only checks whether the process has ended. The handles stay open for the
    // caller to close.
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<long>(code);
}

}  // namespace ostrel::e2e
