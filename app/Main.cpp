// The setup program's entry: DLL loading hardened first, then COM for the
// shell-link objects, the application, the wizard (which reads the archive
// appended to this file) and the hidden About box, and the message loop.
// With /S it installs without a window instead (see Options below).
#include <windows.h>

#include "about/AboutFrm.h"
#include "app/MainForm.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"
#include "desktop/CommandLine.h"
#include "desktop/RunLog.h"
#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"
#include "runtime/Hardening.h"
#include "runtime/Watchdog.h"

using namespace ostrel;

namespace {

const char* const kOptions =
    "setup.exe [/S [/D=FOLDER]] [/LOG=FILE]\n\n"
    "/S\tinstall without a window: into the default folder, with both\n"
    "\tshortcuts, without starting the program; nothing waits for an\n"
    "\tanswer. Exit status 0 done, 1 a file or a step failed, 2 a\n"
    "\tdamaged setup file, bad arguments or a folder it must not\n"
    "\tinstall into\n"
    "/D=FOLDER\tinstall into FOLDER (with /S; a full path, blanks\n"
    "\tallowed, in quotes or not)\n"
    "/LOG=FILE\tadd what is done and every failure to FILE\n"
    "/?\tshow these options\n\n"
    "The switches may come in any order and any case.";

// The arguments' verdict: -1 to run the wizard or the unattended install,
// else the exit status (after a message, unless /S). The log, when asked
// for, is opened first, so that it tells a refusal too; a log that cannot
// be written is a refusal itself, before anything is done.
int CheckArguments(const TCommandLine& args) {
    std::string error;
    if (args.HasLog && !args.Log.empty() &&
        !runlog::Open(args.Log, "setup", CommandLineText(), error))
        error = "cannot write the log file " + args.Log + ": " + error;
    watchdog::ReportTo(runlog::Handle());
    if (error.empty()) error = args.Error;
    if (error.empty() && !args.Handover.empty()) error = "unknown option /HANDOVER=" + args.Handover;
    if (error.empty() && args.HasProduct) error = "unknown option /T=" + args.Product;
    if (error.empty() && args.HasFolder && !args.Silent) error = "/D= is taken with /S only";
    if (error.empty() && args.HasFolder && !IsFullFolderPath(args.Folder))
        error = "/D= needs a full path (c:\\... or \\\\server\\share\\...): " + args.Folder;
    if (error.empty() && args.Help && args.Silent) error = "/? is not taken with /S";
    if (!error.empty()) {
        runlog::Failed("the command line", error);
        runlog::End(2);
        if (!args.Silent)
            MessageBoxW(nullptr, Wide(error + "\n\n" + kOptions).c_str(), L"Setup", MB_OK | MB_ICONERROR);
        return 2;
    }
    if (args.Help) {
        runlog::End(0);
        MessageBoxW(nullptr, Wide(kOptions).c_str(), L"Setup", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    return -1;
}

// The code page of the payload's names and title: UTF-8 when the solid
// payload's header says so, else the system's, in which the older format
// stores them. Read before any name or argument is; a file that cannot be
// read here is reported when the wizard opens it.
unsigned PayloadCodePage() {
    SetTextCodePage(CP_UTF8);  // this program's own path, in whatever script
    try {
        TFileStream file(Application.ExeName(), fmOpenRead | fmShareDenyNone);
        const int32_t offset = format::TrailerOffset(file);
        uint8_t flags = 0;
        const int64_t at = offset + format::kSolidFlagsOffset;
        if (format::IsSolidAt(file, offset) && file.Seek(at, TSeekOrigin::soBeginning) == at &&
            file.Read(&flags, 1) == 1 && (flags & format::kSolidUtf8Names))
            return CP_UTF8;
    } catch (const std::exception&) {
    }
    return CP_ACP;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HardenDllSearch();
    SetTextCodePage(PayloadCodePage());
    const TCommandLine args = ParseCommandLine(ArgumentsOf(CommandLineText()));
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
        // Nothing may reach the default error display, which waits for a
        // click: whatever escapes is a failed run.
        int status = 1;
        try {
            Form1 = Application.CreateForm<TForm1>();
            status = Form1->RunUnattended(args.Folder);
        } catch (const std::exception& e) {
            runlog::Failed("setup", e.what());
        } catch (...) {
            runlog::Failed("setup", "an unexpected error");
        }
        runlog::End(status);
        watchdog::Leaving(status);
        sys::CoUninitialize();
        return status;
    }
    Form1 = Application.CreateForm<TForm1>();
    AboutForm = Application.CreateForm<TAboutForm>();
    Application.Run();
    runlog::End(0);
    watchdog::Leaving(0);
    sys::CoUninitialize();
    return 0;
}
