// Walks a setup file through to the end as a user who takes every default
// would: saves a picture of each page, presses Next three times and then
// Finish, answers any message box with OK, and waits for setup to end. The
// demo (scripts/demo.sh) runs it when there is no display for a person.
// usage: demo_walk SETUP-FILE OUT-FOLDER [CAPTION]; CAPTION is the wizard's
// ("PRODUCT Setup" for a setup file that describes its product; the setup
// system's own by default). Exits with the setup's status.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/Driver.h"

using namespace ostrel::e2e;

namespace {

const char* const kWizard = "Ostrel Computers Ltd Setup system";

int Fail(const char* what) {
    std::fprintf(stderr, "demo_walk: %s\n", what);
    return 1;
}

// Owns the handles of the started setup; ends it if the walk gives up.
struct TSetupProcess {
    PROCESS_INFORMATION Info{};
    bool Ended = false;
    ~TSetupProcess() {
        if (!Info.hProcess) return;
        if (!Ended && WaitForSingleObject(Info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(Info.hProcess, 1);
        CloseHandle(Info.hThread);
        CloseHandle(Info.hProcess);
    }
};

// Presses OK on every top-level window of setup other than the wizard (its
// message boxes), saying what each one said; how many were answered.
int AnswerBoxes(const TDriver& d, HWND form) {
    int answered = 0;
    for (HWND w : d.TopWindows()) {
        if (w == form) continue;
        HWND ok = TDriver::FindChild(w, "OK", "Button");
        if (!ok) continue;
        std::string text;
        for (HWND c : TDriver::Children(w))
            if (TDriver::ClassOf(c) == "Static" && !TDriver::Text(c).empty()) text = TDriver::Text(c);
        std::printf("message box \"%s\": %s (answered OK)\n", TDriver::Text(w).c_str(), text.c_str());
        std::fflush(stdout);
        TDriver::Click(ok);
        ++answered;
    }
    return answered;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return Fail("usage: demo_walk SETUP-FILE OUT-FOLDER [CAPTION]");
    const std::string setup = argv[1], out = argv[2], caption = argc == 4 ? argv[3] : kWizard;
    std::string folder = setup.substr(0, setup.find_last_of("\\/") + 1);
    TSetupProcess p;
    if (!StartProgram("\"" + setup + "\"", folder, p.Info)) return Fail("cannot start the setup file");
    TDriver d(p.Info.dwProcessId);

    // Wine's first start in a fresh prefix is slow.
    HWND form = d.WaitForWindow(caption, 60000);
    HWND next = form ? TDriver::FindChild(form, "&Next  >", "Button") : nullptr;
    if (!next) return Fail("the wizard did not open");
    SetForegroundWindow(form);

    int status = 0;
    auto shot = [&](const char* name) {
        TDriver::Settle(form);
        AnswerBoxes(d, form);
        RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(700);  // let the X server show what was painted
        std::string path = out + "\\" + name + ".bmp";
        if (TDriver::SaveScreenshot(form, path))
            std::printf("page shown: %s\n", name);
        else
            status = Fail(name);
        std::fflush(stdout);
    };
    shot("page0");
    for (const char* name : {"page1", "page2", "page3"}) {
        TDriver::Click(next);
        shot(name);
    }
    if (TDriver::Text(next) != "Finish") return Fail("the last page does not offer Finish");
    std::printf("pressing Finish\n");
    std::fflush(stdout);
    TDriver::Click(next);

    // The run restores, makes shortcuts, starts the program and ends; any
    // box it shows on the way gets OK, so nothing waits for a person.
    bool ended = WaitUntil(
        [&] {
            if (WaitForSingleObject(p.Info.hProcess, 0) == WAIT_OBJECT_0) return true;
            AnswerBoxes(d, form);
            return false;
        },
        120000);
    if (!ended) return Fail("setup did not end after Finish");
    p.Ended = true;
    long code = WaitForExit(p.Info, 0);
    std::printf("setup ended with status %ld\n", code);
    return status != 0 ? status : static_cast<int>(code);
}
