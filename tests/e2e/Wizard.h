// What the end-to-end tests share: one run of a setup file, and the wizard's
// window with the controls a user looks at.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/Driver.h"

namespace ostrel::e2e {

inline const std::string kWizard = "Ostrel Computers Ltd Setup system";
inline const std::string kAppTitle = "Ostrel Computers Ltd Setup System";
inline const std::string kRoot = "c:\\program files\\ostrel\\";
inline const char* const kOwnClass = "OstrelControl";

inline bool SameText(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

inline std::vector<HWND> DirectChildren(HWND parent) {
    std::vector<HWND> r;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) r.push_back(w);
    return r;
}

// One run of a setup file (or of the uninstaller): started with a current
// folder and the arguments given, ended (if still running) when the test is
// over.
class TSetupRun {
public:
    TSetupRun(const std::string& setupFile, const std::string& folder, const std::string& arguments = "") {
        FStarted = StartProgram("\"" + setupFile + "\"" + (arguments.empty() ? "" : " " + arguments), folder, FPi);
    }
    ~TSetupRun() {
        if (!FStarted) return;
        if (WaitForExit(FPi, 0) < 0) TerminateProcess(FPi.hProcess, 99);
        WaitForExit(FPi, 10000);
        CloseHandle(FPi.hThread);
        CloseHandle(FPi.hProcess);
    }
    bool Started() const { return FStarted; }
    TDriver Driver() const { return TDriver(FPi.dwProcessId); }
    DWORD ProcessId() const { return FPi.dwProcessId; }
    long Exit(int timeoutMs = 15000) const { return WaitForExit(FPi, timeoutMs); }

private:
    PROCESS_INFORMATION FPi{};
    bool FStarted = false;
};

// The wizard's window and the controls a user looks at.
struct TWizard {
    HWND Form = nullptr;
    HWND Next = nullptr, Back = nullptr, Cancel = nullptr, About = nullptr;

    // caption: the window's, "PRODUCT Setup" for a setup file that
    // describes its product.
    bool Find(const TDriver& driver, const std::string& caption = kWizard) {
        Form = driver.WaitForWindow(caption);
        if (!Form) return false;
        Next = TDriver::FindChild(Form, "&Next  >", "Button");
        Back = TDriver::FindChild(Form, "<  &Back", "Button");
        Cancel = TDriver::FindChild(Form, "&Cancel", "Button");
        About = TDriver::FindChild(Form, "&About", "Button");
        return Next && Back && Cancel && About;
    }
    HWND Page(const std::string& name) const { return TDriver::FindChild(Form, name, kOwnClass); }
    // The name of the one visible page (a described product's licence "L"
    // and information "I" and the scope page "S" among them).
    std::string SelectedPage() const {
        std::string shown;
        for (const char* name : {"0", "L", "I", "S", "1", "2", "3"}) {
            HWND p = Page(name);
            if (p && TDriver::Visible(p)) shown += name;
        }
        return shown;
    }
    bool WaitForPage(const std::string& name) const {
        return WaitUntil([&] { return SelectedPage() == name; });
    }
    // The frame of page "1" and what it holds: Label6, the list, the drive box.
    HWND FolderPanel() const {
        HWND p = Page("1");
        return p ? GetWindow(p, GW_CHILD) : nullptr;
    }
    HWND Label6() const { return FolderChild(kOwnClass); }
    HWND List() const { return FolderChild("ListBox"); }
    HWND Drives() const { return FolderChild("ComboBox"); }
    HWND FolderChild(const char* className) const {
        HWND panel = FolderPanel();
        if (!panel) return nullptr;
        for (HWND w : DirectChildren(panel))
            if (TDriver::ClassOf(w) == className) return w;
        return nullptr;
    }
    // The captions of page "0"'s labels, in their order.
    std::vector<std::string> WelcomeTexts() const {
        std::vector<std::string> r;
        if (HWND p = Page("0"))
            for (HWND w : DirectChildren(p)) r.push_back(TDriver::Text(w));
        return r;
    }
    // Presses a button and waits until the program has handled the press.
    void Press(HWND button) const {
        TDriver::Click(button);
        TDriver::Settle(Form);
    }
};

}  // namespace ostrel::e2e
