// Drives a running program's windows from outside, as a user would: finds
// windows by caption, presses buttons, reads texts and states, and answers
// message boxes. Every wait is bounded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ostrel::e2e {

class TDriver {
public:
    explicit TDriver(DWORD processId) : FProcessId(processId) {}

    // A visible top-level window of the process with this caption, or null
    // after timeoutMs.
    HWND WaitForWindow(const std::string& caption, int timeoutMs = 15000) const;
    // Waits until no top-level window of the process has this caption.
    bool WaitForWindowGone(const std::string& caption, int timeoutMs = 15000) const;
    // Top-level windows of the process, visible ones only.
    std::vector<HWND> TopWindows() const;

    // The first descendant with this text (and class, when given).
    static HWND FindChild(HWND parent, const std::string& text, const std::string& className = "");
    // Every descendant, in the order EnumChildWindows gives.
    static std::vector<HWND> Children(HWND parent);
    static std::string Text(HWND window);
    static std::string ClassOf(HWND window);
    static bool Visible(HWND window) { return IsWindowVisible(window) != 0; }
    static bool Enabled(HWND window) { return IsWindowEnabled(window) != 0; }
    // Presses a button through its own message, without waiting for what
    // the press starts (a modal box, a long run).
    static void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }
    // Asks the window to close, as its close box does.
    static void CloseBox(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }
    // A key press (down and up) sent to a control through its program's
    // message queue, where the program's key handling sees it first.
    static void PressKey(HWND control, WORD key);
    // Waits until every message the program has before now was handled.
    static bool Settle(HWND window, int timeoutMs = 15000);
    // Saves what the screen shows of a window's client area as a 24-bit BMP
    // file.
    static bool SaveScreenshot(HWND window, const std::string& path);

    // Waits for a message box with this caption, reads its text, presses
    // the button whose text is given; false when none came.
    bool AnswerMessageBox(const std::string& caption, const std::string& button, std::string* text = nullptr,
                          int timeoutMs = 15000) const;

private:
    DWORD FProcessId;
};

// Polls a condition every 50 ms until it holds or timeoutMs have passed.
template <class F>
bool WaitUntil(F&& condition, int timeoutMs = 15000) {
    for (int waited = 0;; waited += 50) {
        if (condition()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(50);
    }
}

// Starts a program; returns its process information (handles to close).
bool StartProgram(const std::string& commandLine, const std::string& folder, PROCESS_INFORMATION& pi);
// Waits for the process to end; its exit code, or -1 after timeoutMs.
long WaitForExit(const PROCESS_INFORMATION& pi, int timeoutMs = 30000);

}  // namespace ostrel::e2e
