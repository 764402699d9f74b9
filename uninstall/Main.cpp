// The uninstaller: run from the program folder, it asks, removes what the
// setup program installed there for one product (its install log, or for a
// setup made before the logs the list the packer appended to this program),
// says how it went, and hands the rest to a copy of itself in the temporary
// folder: that copy waits for this process to end, removes the program file
// and the empty folders setup made, and has itself removed at the next
// restart. When another product's log in the folder names this program, it
// stays, and there is no copy.
//   unist.exe           ask, remove, report
//   unist.exe /T=TITLE  the same for the product TITLE (the entry and the
//                       shortcut name it: products may share a folder)
//   unist.exe /S        remove without a question or a message; exit status
//                       0 done, 3010 when something stays until the next
//                       restart, 1 when something could not be removed (the
//                       entry and the log stay), 2 bad arguments, 6 no record
//                       of the product (runtime/Status.h)
//   unist.exe /LOG=FILE add what is removed and every failure to FILE
//   unist.exe /?        the options in a message box
// The switches come in any order and case (runtime/CommandLine.h); with /S
// anywhere, nothing waits for an answer.
// The copy is started as  COPY /HANDOVER=PROCESS,FILE,LEVELS [/LOG=FILE]
// (the log the first process writes, which the copy goes on with): two handles
// it inherits from the first process, that process and its program file,
// and how many folders from the file's up setup made. It takes its work
// from them alone: it acts only when the process handle is its own
// parent's, can delete only the file the parent opened for it, and only
// empty folders on that file's path.
// An unattended run (/S, and the copy) ends by itself when it is stuck
// (runtime/Watchdog.h): exit status 1, and what it was doing on the
// standard error; any run ends within seconds once its work is done.
#include <windows.h>

#include <cstdlib>

#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/WindowsNames.h"
#include "run/InUse.h"
#include "run/LogFile.h"
#include "run/Trust.h"
#include "runtime/CommandLine.h"
#include "runtime/Hardening.h"
#include "runtime/ProgramEnd.h"
#include "runtime/RunLog.h"
#include "runtime/Status.h"
#include "runtime/Texts.h"
#include "runtime/Watchdog.h"
#include "uninstall/Uninstall.h"

using namespace ostrel;

namespace {

const char* const kOptions =
    "unist.exe [/S [/CLOSEAPPLICATIONS]] [/T=TITLE] [/LOG=FILE]\n\n"
    "/S\tremove without a question and without messages; exit status 0,\n"
    "\t3010 when something stays until the next restart, 1 when\n"
    "\tsomething could not be removed, 2 bad arguments, 6 no record of\n"
    "\tthe product, 3 files in use\n"
    "/CLOSEAPPLICATIONS\tclose the programs that use the product's files\n"
    "\t(with /S; without it, nothing is removed while they run)\n"
    "/T=TITLE\tremove the product TITLE installed in this folder (blanks\n"
    "\tallowed, in quotes or not)\n"
    "/LOG=FILE\tadd what is removed and every failure to FILE\n"
    "/?\tshow these options\n\n"
    "The switches may come in any order and any case.";

std::string ProgramFile() {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? Narrow(path, static_cast<int>(n)) : std::string();
}

int Box(const std::string& text, const std::string& caption, UINT flags) {
    if (RightToLeft(UsedLanguage())) flags |= MB_RTLREADING | MB_RIGHT;
    return MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), flags | MB_SETFOREGROUND);
}

// The texts in the language setup spoke, which its log holds; without
// them, or of another table, English. They stay as long as the log read.
void TakeTexts(const TInstalled& installed) {
    const std::vector<std::string> languages = installed.Values(TLogKind::lkLanguage);
    if (languages.empty()) return;
    const std::string& last = languages.back();
    const size_t blank = last.find(' ');
    if (blank == std::string::npos || last.compare(blank + 1, std::string::npos, kTextsHead.Text + 15, 8) != 0) return;
    const std::string code = last.substr(0, blank);
    UseLanguage(code);
    for (const TLogStep& step : installed.Steps)
        if (step.Kind == TLogKind::lkText && step.Value == code)
            UseText(static_cast<unsigned>(std::atoi(step.Field(0).c_str())), step.Field(1).c_str());
}

// The id of the process that made this one, as the system recorded it; 0
// when it cannot be read.
DWORD ParentProcessId() {
    struct {
        LONG_PTR ExitStatus;
        void* PebBaseAddress;
        ULONG_PTR AffinityMask;
        LONG_PTR BasePriority;
        ULONG_PTR UniqueProcessId;
        ULONG_PTR InheritedFromUniqueProcessId;
    } info{};
    using TQuery = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<TQuery>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    if (!query || query(GetCurrentProcess(), 0, &info, sizeof info, nullptr) != 0) return 0;
    return static_cast<DWORD>(info.InheritedFromUniqueProcessId);
}

// A handle value from the copy's command line; nullptr when it is none.
HANDLE HandleValue(const char* text, char** end) {
    const unsigned long long value = std::strtoull(text, end, 10);
    return value ? reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)) : nullptr;
}

// The copy's part: check that the handles are its parent's, wait (bounded)
// for it to end, delete its program file through the handle it opened, the
// folders, then this copy at the next restart. Anything else is a usage
// error, and nothing is touched.
int FinishAsCopy(const std::string& handover) {
    char* end = nullptr;
    HANDLE first = HandleValue(handover.c_str(), &end);
    HANDLE program = *end == ',' ? HandleValue(end + 1, &end) : nullptr;
    long levels = -1;
    if (program && *end == ',') levels = std::strtol(end + 1, &end, 10);
    const DWORD parent = ParentProcessId();
    if (!first || !program || levels < 0 || levels > 64 || *end != '\0' || parent == 0 ||
        GetProcessId(first) != parent || GetFileType(program) != FILE_TYPE_DISK) {
        runlog::Failed("the copy's command line", "not started by the uninstaller");
        return esUsage;
    }
    watchdog::Step("waiting for the uninstaller to end");
    WaitForSingleObject(first, 30000);
    CloseHandle(first);
    watchdog::Step("removing the uninstaller and its folders");
    const int status = RemoveProgramAndFolders(program, static_cast<int>(levels)) ? esDone : esRestartNeeded;
    RemoveAtRestart(ProgramFile());
    return status;
}

// Starts the copy in the temporary folder; false when that failed (the
// program file and its folder then go at the next restart).
bool HandOver(const std::string& self, int levels) {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return false;
    const std::string folder = Narrow(temp, static_cast<int>(n));
    const std::string copy = IncludeTrailingBackslash(folder) + "ostrel-unist-" +
                             UIntToStr(GetCurrentProcessId()) + "-" + UIntToStr(GetTickCount()) + ".exe";
    if (!CopyFileW(Wide(self).c_str(), Wide(copy).c_str(), TRUE)) return false;
    // What the copy inherits: this process, to wait for, and this program
    // file, opened so that it can be deleted once this process has ended.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(Wide(self).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE process = nullptr;
    bool started = false;
    if (file != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process,
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        auto value = [](HANDLE h) {
            // Only a handle's low 32 bits count, on 64-bit Windows too.
            return UIntToStr(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)));
        };
        std::string line =
            "\"" + copy + "\" /HANDOVER=" + value(process) + "," + value(file) + "," + IntToStr(levels);
        if (!runlog::Path().empty()) line += " \"/LOG=" + runlog::Path() + "\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // The copy stands in the temporary folder, so it keeps no hold on the
        // program folder.
        started = CreateProcessW(Wide(copy).c_str(), Wide(line).data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 Wide(folder).c_str(), &si, &pi) != 0;
        if (started) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
    if (process) CloseHandle(process);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!started) DeleteFileW(Wide(copy).c_str());
    if (started)
        runlog::Write("handed over to", copy);
    else
        runlog::Failed(copy, "the copy could not be started; the uninstaller goes at the next restart");
    return started;
}

int Run() {
    const TCommandLine args = ParseCommandLine(ArgumentsOf(CommandLineText()));
    // The copy's switch stands alone, but for the log it goes on with; it is
    // not one of the options.
    const bool alone = args.Error.empty() && !args.Silent && !args.Help && !args.HasFolder && !args.HasProduct;
    std::string error;
    if (args.HasLog && !args.Log.empty() &&
        !runlog::Open(args.Log, args.Handover.empty() ? "unist" : "unist (copy)", CommandLineText(), error))
        error = "cannot write the log file " + args.Log + ": " + error;
    watchdog::ReportTo(runlog::Handle());
    if (!args.Handover.empty() && alone) return FinishAsCopy(args.Handover);
    if (error.empty()) error = args.Error;
    if (error.empty() && !args.Handover.empty()) error = "unknown option /HANDOVER=" + args.Handover;
    if (error.empty() && args.HasFolder) error = "the uninstaller takes no folder";
    if (error.empty() && args.HasComponents) error = "the uninstaller takes no components";
    if (error.empty() && args.AllowDowngrade) error = "unknown option /ALLOWDOWNGRADE";
    if (error.empty() && args.HasLanguage) error = "the uninstaller speaks the language its setup spoke; it takes no /LANG=";
    if (error.empty() && args.HasProduct && !TitleProblem(args.Product).empty())
        error = "/T= names no product: " + args.Product;
    if (!error.empty()) {
        runlog::Failed("the command line", error);
        if (!args.Silent) Box(error + "\n\n" + kOptions, Tx(tx::uninstall_caption), MB_OK | MB_ICONERROR);
        return esUsage;
    }
    if (args.Help) {
        Box(kOptions, Tx(tx::uninstall_caption), MB_OK | MB_ICONINFORMATION);
        return esDone;
    }

    // The product: the one /T= names, else this program's own. Its log
    // says what it installed; a setup made before the logs left only the
    // list appended to this program.
    const std::string self = ProgramFile();
    const std::string folder = ExtractFilePath(self);
    watchdog::Step("reading the list of installed files", self.c_str());
    TInstalled own, installed;
    format::TActions actions;
    bool hasActions = false;
    const bool hasOwn = !self.empty() && ReadInstalled(self, own, std::string(), &actions, &hasActions);
    std::string title = args.HasProduct ? args.Product : own.Title;
    // An uninstaller without a list of its own (a vendor's copy of ours in
    // the payload) and without /T= removes the folder's one product; of
    // several it cannot tell which, and removes nothing.
    if (title.empty() && !self.empty()) {
        const std::vector<TFolderLog> logs = InstallLogsIn(folder);
        if (logs.size() == 1) title = logs[0].Log.Title;
    }
    bool found = !self.empty() && !title.empty() && ReadInstalledLog(folder, title, installed);
    // Run with administrator rights, it takes no orders from a log that
    // users may change: the list appended to this program, which they
    // cannot, says what to remove instead.
    std::string distrust;
    if (found) distrust = DistrustedLog(folder, title);
    if (!distrust.empty()) {
        runlog::Write("the install log is not used, the list this uninstaller holds is", distrust);
        installed = TInstalled();
        found = false;
    }
    const std::vector<std::string> scopes = installed.Values(TLogKind::lkScope);
    // A product installed for everyone is removed with administrator
    // rights: this program runs with the user's own where its product may be
    // one user's, and asks for them here (an elevated copy carries on with
    // the same arguments; its status is this one's).
    if (!scopes.empty() && scopes.front() == "machine" && args.Handover.empty() && !RunsElevated())
        return StartElevatedCopy("the uninstaller", ArgumentsOf(CommandLineText()));
    const TPlaces places = PlacesOf(folder, title, hasActions && SameText(own.Title, title) ? &actions : nullptr,
                                    scopes.empty() ? std::string() : scopes.front());
    if (!found && hasOwn && SameText(own.Title, title)) {
        // Read again for the product's name, which its entry gives.
        if (places.Name != title) ReadInstalled(self, own, places.Name);
        installed = std::move(own);
        found = true;
    }
    if (!found) {
        const std::string why = !distrust.empty()   ? "the install log of " + title + " is not used: " + distrust
                                : title.empty()     ? std::string("this uninstaller holds no list of installed files")
                                                    : "no record of what " + title + " installed";
        runlog::Failed(folder, why);
        if (!args.Silent)
            Box(!distrust.empty() ? Tx(tx::record_not_used, title, distrust)
                : title.empty()     ? std::string(Tx(tx::no_list))
                                    : Tx(tx::no_record, title),
                Tx(tx::uninstall_caption), MB_OK | MB_ICONERROR);
        return esNoRecord;
    }
    TakeTexts(installed);
    const std::string caption = Tx(tx::product_uninstall_caption, installed.Title);
    if (!args.Silent && Box(Tx(tx::remove_question, installed.Title), caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return esCancelled;

    // Programs that use the product's files (this one aside): closed when
    // the user or /CLOSEAPPLICATIONS says so, else nothing is removed.
    std::vector<std::string> files;
    for (const std::string& name : installed.Values(TLogKind::lkFile))
        if (IsInstalledName(name) && FileExists(folder + name)) files.push_back(folder + name);
    std::vector<TProgramInUse> programs = ProgramsInUse(folder, files);
    if (!programs.empty() &&
        (args.Silent ? args.CloseApplications
                     : Box(Tx(tx::programs_use_files, installed.Title) + ProgramNames(programs) + "\n\n" +
                               Tx(tx::close_and_go_on),
                           caption, MB_YESNO | MB_ICONQUESTION) == IDYES)) {
        watchdog::Step("closing the programs that use the product's files");
        programs = ClosePrograms(programs, 10000);
        if (!programs.empty() &&
            (args.Silent || Box(Tx(tx::programs_did_not_close) + ProgramNames(programs) + "\n\n" +
                                    Tx(tx::end_programs),
                                caption, MB_YESNO | MB_ICONWARNING) == IDYES) &&
            EndPrograms(programs))
            programs.clear();
    }
    if (!programs.empty()) {
        runlog::Failed(folder, "programs use its files:" + ProgramNames(programs));
        return esFilesInUse;
    }

    // What another product installed into the same folder stays, this
    // program among it.
    const std::vector<std::string> keep = OtherProductsFiles(folder, installed.Title);
    const std::string selfName = ExtractFileName(self);
    HandFoldersToOthers(installed, folder);
    watchdog::Step("removing the files, the shortcuts and the entry", folder.c_str());
    const TRemoval removal = RemoveInstalled(installed, places, selfName, keep);
    const std::vector<std::string>& stayed = removal.Stayed;
    if (!removal.Failed.empty()) {
        // The entry, the log and this program stay, so that the removal can
        // be run again once the cause is gone.
        if (!args.Silent) {
            std::string text = Tx(tx::could_not_remove) + std::string("\n");
            for (const std::string& s : removal.Failed) text += "\n" + s;
            Box(text + "\n\n" + Tx(tx::stays_listed, installed.Title), caption, MB_OK | MB_ICONERROR);
        }
        return esFailed;
    }
    if (!args.Silent) {
        if (stayed.empty()) {
            Box(Tx(tx::removed, installed.Title), caption, MB_OK | MB_ICONINFORMATION);
        } else {
            std::string text = Tx(tx::removed_at_restart) + std::string("\n");
            for (const std::string& s : stayed) text += "\n" + s;
            Box(text, caption, MB_OK | MB_ICONWARNING);
        }
    }
    bool shared = false;
    for (const std::string& k : keep) shared = shared || SameText(k, selfName);
    if (!shared) {
        const int levels = MadeFolderLevels(installed, folder);
        watchdog::Step("starting the copy in the temporary folder");
        if (!HandOver(self, levels)) {
            RemoveAtRestart(self);
            std::string f = folder.substr(0, folder.size() - 1);
            for (int i = 0; i < levels; ++i, f = f.substr(0, f.find_last_of('\\'))) RemoveAtRestart(f);
        }
    }
    return stayed.empty() ? esDone : esRestartNeeded;
}

// Whether this run is unattended: /S, or the copy, which nobody answers
// either. Stuck, such a run ends by itself (runtime/Watchdog.h).
bool Unattended() {
    const TCommandLine args = ParseCommandLine(ArgumentsOf(CommandLineText()));
    return args.Silent || !args.Handover.empty();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HardenDllSearch();
    // Every text here is UTF-8: the logs', the command line's and the
    // system's alike (a list appended by the packer is converted as read).
    SetTextCodePage(CP_UTF8);
    watchdog::Start("unist", Unattended());
    StartCom();
    EndProgram(Run());
}
