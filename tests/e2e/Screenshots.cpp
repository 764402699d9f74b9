// Walks a setup file through its pages and saves a picture of each, and of
// the About box before and after its hidden panel is revealed, for a person
// to look at (tests/e2e/screenshots.sh runs it at 96 and 144 dpi). Then the
// same for a described product with every page, in English, German,
// Japanese and Arabic (CODE-PAGE.bmp), each page checked as it is shown: a
// text cut off, overlapping another or left in English fails the run.
// usage: wizard_shots OUT-FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/Driver.h"
#include "tests/e2e/PageTexts.h"
#include "tests/e2e/SetupFile.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::e2e;

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "wizard_shots: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: wizard_shots OUT-FOLDER");
    std::string out = argv[1];
    test::TempDir dir;
    std::string setup = dir / "setup.exe";
    WriteSetupFile(setup, SmallArchive("Ostrel Demo"));
    PROCESS_INFORMATION pi{};
    if (!StartProgram("\"" + setup + "\"", dir.Path(), pi)) return Fail("cannot start the setup file");
    TDriver d(pi.dwProcessId);
    int status = 0;
    auto shot = [&](HWND w, const char* name) {
        TDriver::Settle(w);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(700);  // let the X server show what was painted
        if (!TDriver::SaveScreenshot(w, out + "\\" + name + ".bmp")) status = Fail(name);
    };
    HWND form = d.WaitForWindow("Ostrel Computers Ltd Setup system");
    HWND next = form ? TDriver::FindChild(form, "&Next  >", "Button") : nullptr;
    HWND about = form ? TDriver::FindChild(form, "&About", "Button") : nullptr;
    if (!next || !about) {
        TerminateProcess(pi.hProcess, 1);
        return Fail("no wizard");
    }
    SetForegroundWindow(form);
    shot(form, "page0");
    for (const char* name : {"page1", "page2", "page3"}) {
        TDriver::Click(next);
        shot(form, name);
    }
    TDriver::Click(about);
    if (HWND box = d.WaitForWindow("About")) {
        shot(box, "about");
        HWND close = TDriver::FindChild(box, "Close", "Button");
        HWND hidden = TDriver::FindChild(box, "", "Button");
        if (close && hidden) {
            TDriver::PressKey(close, VK_CONTROL);
            TDriver::Click(hidden);
            shot(box, "about-hello");
        }
        TDriver::CloseBox(box);
    } else {
        status = Fail("no About box");
    }
    TDriver::CloseBox(form);
    if (WaitForExit(pi, 15000) < 0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // The languages' gallery.
    const std::string described = dir / "pages.exe";
    if (!PackPagesProduct(dir.Path(), "C:\\Program Files\\Polyglot", described)) return Fail("cannot pack the product");
    for (const char* code : {"en", "de", "ja", "ar"}) {
        if (!StartProgram("\"" + described + "\" /LANG=" + code, dir.Path(), pi)) return Fail("cannot start it");
        const std::string failed = WalkEveryPage(pi.dwProcessId, code, [&](HWND w, const std::string& page) {
            shot(w, (std::string(code) + "-" + page).c_str());
            // The About box's English is laid out for Windows' own font, wider
            // here: its head, and at 144 dpi its last line.
            std::vector<std::string> own = {"Polyglot", "Documentation", "C:\\Program Files\\Polyglot"};
            if (code == std::string("en")) own.insert(own.end(), std::begin(kAboutEnglish), std::end(kAboutEnglish));
            for (const std::string& p : PageProblems(w, code, own))
                status = Fail((std::string(code) + " " + page + ": " + p).c_str());
        });
        if (!failed.empty()) status = Fail((std::string(code) + ": " + failed).c_str());
        if (WaitForExit(pi, 15000) < 0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return status;
}
