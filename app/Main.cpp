// The setup program's entry: DLL loading hardened first, then the program's
// own file opened once by the setup run (run/SetupRun.h), which reads its
// payload; then either the wizard (the window, the hidden About box and the
// message loop), which hands its choices to the run at "Finish", or with /S
// the run alone, without a window. Every path ends through EndProgram with
// one of the statuses of runtime/Status.h.
#include <windows.h>

#include "about/AboutFrm.h"
#include "app/MainForm.h"
#include "platform/WideText.h"
#include "platform/SysUtils.h"
#include "run/SetupRun.h"
#include "run/Trust.h"
#include "runtime/CommandLine.h"
#include "runtime/Hardening.h"
#include "runtime/ProgramEnd.h"
#include "runtime/RunLog.h"
#include "runtime/SetupTexts.h"
#include "runtime/Status.h"
#include "runtime/Watchdog.h"

using namespace ostrel;

namespace {

const char* const kOptions =
    "setup.exe [/S [/D=FOLDER] [/COMPONENTS=LIST] [/CLOSEAPPLICATIONS]]\n"
    "          [/LOG=FILE]\n\n"
    "/S\tinstall without a window: into the default folder, with both\n"
    "\tshortcuts, without starting the program; nothing waits for an\n"
    "\tanswer. Exit status 0 done, 1 failed (taken back), 2 bad\n"
    "\targuments, 3 files in use, 4 a folder it must not install\n"
    "\tinto, 5 a damaged setup file, 1618 another setup runs,\n"
    "\t1638 a newer version is installed, 3010 a restart finishes it\n"
    "/D=FOLDER\tinstall into FOLDER (with /S; a full path, blanks\n"
    "\tallowed, in quotes or not)\n"
    "/COMPONENTS=LIST\tinstall these components (with /S; ids with\n"
    "\tcommas: exactly those; -id, +id: the defaults less or more)\n"
    "/CLOSEAPPLICATIONS\tclose the programs that use the product's files\n"
    "\t(with /S; without it, setup stops with status 3)\n"
    "/ALLOWDOWNGRADE\tinstall over a newer version (else status 1638)\n"
    "/ALLUSERS, /CURRENTUSER\tinstall for everyone, or for you alone\n"
    "\t(a product that leaves the choice to you)\n"
    "/LANG=CODE\tthe wizard's language (de, fr, ja...), when the file has it\n"
    "/LOG=FILE\tadd what is done and every failure to FILE\n"
    "/?\tshow these options\n\n"
    "The switches may come in any order and any case.";

// The arguments' verdict: -1 to run the wizard or the unattended install,
// else the exit status (after a message, unless /S): esUsage, or esDone for
// /?. The log, when asked for, is opened first, so that it tells a refusal
// too; a log that cannot be written is a refusal itself, before anything is
// done.
int CheckArguments(const TCommandLine& args) {
    std::string error;
    if (args.HasLog && !args.Log.empty() && !runlog::Open(args.Log, "setup", CommandLineText(), error))
        error = "cannot write the log file " + args.Log + ": " + error;
    watchdog::ReportTo(runlog::Handle());
    if (error.empty()) error = args.Error;
    if (error.empty() && !args.Handover.empty()) error = "unknown option /HANDOVER=" + args.Handover;
    if (error.empty() && args.HasProduct) error = "unknown option /T=" + args.Product;
    if (error.empty() && args.HasFolder && !args.Silent) error = "/D= is taken with /S only";
    if (error.empty() && args.HasComponents && !args.Silent) error = "/COMPONENTS= is taken with /S only";
    if (error.empty() && args.CloseApplications && !args.Silent) error = "/CLOSEAPPLICATIONS is taken with /S only";
    if (error.empty() && args.HasFolder && !IsFullFolderPath(args.Folder))
        error = "/D= needs a full path (c:\\... or \\\\server\\share\\...): " + args.Folder;
    if (error.empty() && args.Help && args.Silent) error = "/? is not taken with /S";
    if (!error.empty()) {
        runlog::Failed("the command line", error);
        if (!args.Silent) MessageBoxW(nullptr, Wide(error + "\n\n" + kOptions).c_str(), L"Setup", MB_OK | MB_ICONERROR);
        return esUsage;
    }
    if (args.Help) {
        MessageBoxW(nullptr, Wide(kOptions).c_str(), L"Setup", MB_OK | MB_ICONINFORMATION);
        return esDone;
    }
    return -1;
}

// /ALLUSERS or /CURRENTUSER for a product whose scope the user chooses:
// esDone when taken (or not given), esUsage for another product. For
// everyone without the rights: an elevated copy carries on with the same
// arguments, and its status is this one's (-1 means: it ran); a refused
// elevation is esCancelled.
int ChooseScope(TSetupRun& run, const TCommandLine& args) {
    if (!args.AllUsers && !args.CurrentUser) return esDone;
    if (run.Product().Scope != "either") {
        runlog::Failed("the command line", "/ALLUSERS and /CURRENTUSER are for a product installed as its user chooses");
        return esUsage;
    }
    run.ChooseScope(args.CurrentUser);
    if (args.CurrentUser || RunsElevated()) return esDone;
    // For everyone, with the rights an elevated copy of this program has:
    // its status is this run's (given as -status - 1; a refusal as is).
    const int status = TSetupRun::StartElevatedCopy(ArgumentsOf(CommandLineText()));
    return status == esCancelled || status == esFailed ? status : -status - 1;
}

// The unattended install: nothing may reach the default error display,
// which waits for a click; whatever escapes is a failed run.
int InstallUnattended(TSetupRun& run, const TCommandLine& args) {
    try {
        int status = run.ReadPayload(TRunMode::rmUnattended);
        // No window, but the uninstaller speaks the language later.
        if (status == esDone) run.TakeLanguage(args.Language);
        if (status == esDone) status = ChooseScope(run, args);
        if (status < 0) return -status - 1;  // the elevated copy's
        if (status != esDone) return status;
        run.CloseApplications = run.CloseApplications || args.CloseApplications;
        run.AllowDowngrade = run.AllowDowngrade || args.AllowDowngrade;
        return status != esDone ? status
                                : run.InstallUnattended(args.Folder, args.HasComponents ? &args.Components : nullptr);
    } catch (const std::exception& e) {
        runlog::Failed("setup", e.what());
    } catch (...) {
        runlog::Failed("setup", "an unexpected error");
    }
    return esFailed;
}

// Only one setup at a time, of any product: two would write the same
// folders and entries at once. The lock is the process's until it ends.
// Unattended, a second one ends at once; the wizard waits for the user.
void TakeSetupLock(bool silent) {
    HANDLE lock = CreateMutexW(nullptr, FALSE, L"Global\\OstrelSetupRunning");
    if (!lock) return;
    while (WaitForSingleObject(lock, 0) == WAIT_TIMEOUT) {
        if (silent) {
            runlog::Failed("setup", "another setup is running");
            EndProgram(esAnotherSetup);
        }
        if (Application.MessageBox(Tx(tx::another_setup), Tx(tx::setup_caption), MB_RETRYCANCEL | MB_ICONINFORMATION) !=
            IDRETRY)
            EndProgram(esCancelled);
    }
}

// The language of the wizard: the payload's for the user or /LANG=. A
// language whose letters the forms' own font lacks takes the system's
// message font, or another font that has them.
void TakeLanguage(TSetupRun& run, const TCommandLine& args) {
    if (run.TakeLanguage(args.Language).empty()) return;
    Application.Shown = Shown;
    Application.RightToLeft = RightToLeft(run.Language().c_str());
    std::string sample;
    for (int id = 0; id < tx::count; ++id) sample += Tx(static_cast<TText>(id));
    Application.FontName = FontWithLetters(sample, TFormDesc{}.FontName, FontsFor(run.Language().c_str()));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HardenDllSearch();
    // The program's own path in whatever script; then the code page the
    // payload's names are in, before any name or argument is read.
    SetTextCodePage(CP_UTF8);
    TSetupRun run;  // lives until the program ends: EndProgram never returns
    run.OpenFile(Application.ExeName());
    SetTextCodePage(run.CodePage());
    const TCommandLine args = ParseCommandLine(ArgumentsOf(CommandLineText()));
    // Nobody watches an unattended run: stuck, it ends by itself; and
    // every run ends soon once its work is done.
    watchdog::Start("setup", args.Silent);
    if (int status = CheckArguments(args); status >= 0) EndProgram(status);
    if (args.Silent) TakeSetupLock(true);
    StartCom();
    Application.Initialize();
    Application.Title = kSetupTexts.setup_title;
    if (args.Silent) EndProgram(InstallUnattended(run, args));
    // A setup file that cannot be installed says so before any window.
    if (const int status = run.ReadPayload(TRunMode::rmWizard); status != esDone) {
        Application.MessageBox(run.Problem(), Application.Title, run.TrailerRead() ? MB_OK | MB_ICONERROR : MB_OK);
        EndProgram(status);
    }
    // The wizard and its boxes speak the language the payload has for the
    // user (or /LANG=), in a font that has its letters.
    TakeLanguage(run, args);
    TakeSetupLock(false);
    if (const int status = ChooseScope(run, args); status != esDone) {
        if (status < 0) EndProgram(-status - 1);  // the elevated copy's
        Application.MessageBox(Tx(status == esUsage ? tx::scope_options : tx::needs_administrator), Application.Title,
                               MB_OK | MB_ICONERROR);
        EndProgram(status);
    }
    // An older version over a newer one: said, and nothing done.
    if (run.Downgrade() && !run.AllowDowngrade && !args.AllowDowngrade) {
        runlog::Failed("setup", "A newer version of " + run.Product().Name + " (" + run.InstalledVersion() +
                                    ") is installed. Setup does not install version " + run.Product().Version +
                                    " over it.");
        Application.MessageBox(
            Tx(tx::newer_installed, run.Product().Name, run.InstalledVersion(), run.Product().Version),
            Tx(tx::product_caption, run.Product().Name), MB_OK | MB_ICONINFORMATION);
        EndProgram(esNewerInstalled);
    }
    Form1 = Application.CreateForm<TForm1>(run);
    AboutForm = Application.CreateForm<TAboutForm>();
    Application.Run();
    EndProgram(Form1->Status());
}
