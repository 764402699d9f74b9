// The setup program's entry: DLL loading hardened first, then COM for the
// shell-link objects, the application, the wizard (which reads the archive
// appended to this file) and the hidden About box, and the message loop.
// With /S it installs without a window instead (see Options below).
#include <windows.h>

#include "about/AboutFrm.h"
#include "app/MainForm.h"
#include "desktop/CommandLine.h"
#include "platform/win/SystemDlls.h"
#include "runtime/Hardening.h"
#include "runtime/Watchdog.h"

using namespace ostrel;

namespace {

const char* const kOptions =
    "setup.exe [/S [/D=FOLDER]]\n\n"
    "/S\tinstall without a window: into the default folder, with both\n"
    "\tshortcuts, without starting the program. Exit status 0 done,\n"
    "\t1 a file or a step failed, 2 a damaged setup file, bad arguments\n"
    "\tor a folder it must not install into\n"
    "/D=FOLDER\tinstall into FOLDER (with /S; the last argument, a full\n"
    "\tpath, blanks allowed, no quotes)\n"
    "/?\tshow these options";

// The arguments' verdict: -1 to run the wizard or the unattended install,
// else the exit status (after a message, unless /S).
int CheckArguments(const TCommandLine& args) {
    std::string error = args.Error;
    if (error.empty() && !args.Handover.empty()) error = "unknown option /HANDOVER=" + args.Handover;
    if (error.empty() && args.HasProduct) error = "unknown option /T=" + args.Product;
    if (error.empty() && args.HasFolder && !args.Silent) error = "/D= is taken with /S only";
    if (error.empty() && args.HasFolder && !IsFullFolderPath(args.Folder))
        error = "/D= needs a full path (c:\\... or \\\\server\\share\\...): " + args.Folder;
    if (error.empty() && args.Help && args.Silent) error = "/? is not taken with /S";
    if (!error.empty()) {
        if (!args.Silent) MessageBoxA(nullptr, (error + "\n\n" + kOptions).c_str(), "Setup", MB_OK | MB_ICONERROR);
        return 2;
    }
    if (args.Help) {
        MessageBoxA(nullptr, kOptions, "Setup", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return -1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HardenDllSearch();
    const TCommandLine args = ParseCommandLine(ArgumentsOf(GetCommandLineA()));
    // Nobody watches an unattended run: stuck, it ends by itself; and
    // every run ends soon once its work is done.
    watchdog::Start("setup", args.Silent);
    if (int status = CheckArguments(args); status >= 0) {
        watchdog::Leaving(status);
        return status;
    }
    sys::CoInitialize(nullptr);
    Application.Initialize();
    Application.Title = "Ostrel Computers Ltd Setup System";
    if (args.Silent) {
        Unattended = true;
        watchdog::Step("reading the archive");
        Form1 = Application.CreateForm<TForm1>();
        const int status = Form1->RunUnattended(args.Folder);
        watchdog::Leaving(status);
        sys::CoUninitialize();
        return status;
    }
    Form1 = Application.CreateForm<TForm1>();
    AboutForm = Application.CreateForm<TAboutForm>();
    Application.Run();
    watchdog::Leaving(0);
    sys::CoUninitialize();
    return 0;
}
