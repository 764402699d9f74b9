#include "app/MainForm.h"

#include <algorithm>

#include "about/AboutFrm.h"
#include "archive/format/FileList.h"
#include "archive/format/Format.h"
#include "archive/format/Metadata.h"
#include "archive/format/SetupOptions.h"
#include "archive/format/StoredName.h"
#include "archive/pe/PeImage.h"
#include "archive/read/Errors.h"
#include "archive/read/Locate.h"
#include "desktop/Desktop.h"
#include "desktop/InstallRecord.h"
#include "desktop/InstallRoot.h"
#include "desktop/RunLog.h"
#include "desktop/Shortcuts.h"
#include "desktop/UninstallEntry.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/WindowsNames.h"
#include "platform/win/Dialogs.h"
#include "platform/win/SystemDlls.h"
#include "runtime/Watchdog.h"

namespace ostrel {

TForm1* Form1 = nullptr;
bool Unattended = false;
std::unique_ptr<TStringList> FileList;

namespace {

// The engine's dialogs in an unattended run: none; the exit status tells.
TQuietHost QuietHost;

// The system's Program Files folder, as the running program sees it (a
// 32-bit program on a 64-bit system: the 32-bit programs' folder).
std::string ProgramFilesFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? Narrow(folder, static_cast<int>(n)) : std::string("c:\\program files");
}

const TFormDesc kWizard{"Ostrel Computers Ltd Setup system", 463, 310, biSystemMenu | biMinimize};

constexpr int kTitleFont = 16;  // bold 12 points at 96 dpi
constexpr uint32_t kFixedWrap = roFixedSize | roWordWrap;

// Windows are made in this order, which is also the tab order: the page,
// Next, Back, Cancel, About; on the pages, the list before the drive box and
// the check boxes from the last to the first.
const TControlRow kRows[] = {
    {Make<TImage>, "Image1", nullptr, 8, 8, 138, 258, nullptr, 0, clParentColor, clParentColor, roFixedSize},
    {Make<TNotebook>, "Notebook1", nullptr, 152, 8, 305, 265},
    {Make<TPage>, "Page0", "Notebook1", 0, 0, 0, 0, "0"},
    {Make<TPage>, "Page1", "Notebook1", 0, 0, 0, 0, "1"},
    {Make<TPage>, "Page2", "Notebook1", 0, 0, 0, 0, "2"},
    {Make<TPage>, "Page3", "Notebook1", 0, 0, 0, 0, "3"},
    // Page "0": welcome.
    {Make<TLabel>, "Label2", "Page0", 32, 24, 0, 0, "this program will now install", kTitleFont, clParentColor,
     clParentColor, roBold},
    {Make<TLabel>, "Label1", "Page0", 95, 48, 0, 0, "Label1", kTitleFont, clPurple, clParentColor, roBold},
    {Make<TLabel>, "Label3", "Page0", 63, 72, 0, 0, "on to your computer", kTitleFont, clParentColor, clParentColor,
     roBold},
    // Page "1": destination folder.
    {Make<TPanel>, "Panel1", "Page1", 8, 8, 289, 249, nullptr, 0, clParentColor, clParentColor,
     roOuterLowered | roInnerRaised},
    {Make<TNewPathLabel>, "Label6", "Panel1", 8, 8, 273, 17, "Label6", 0, clNavy, clParentColor, roBold},
    {Make<TNewDirectoryListBox>, "NewDirectoryListBox1", "Panel1", 8, 32, 273, 177},
    {Make<TNewDriveComboBox>, "NewDriveComboBox1", "Panel1", 8, 216, 273, 22},
    // Page "2": options.
    {Make<TPanel>, "Panel3", "Page2", 8, 8, 289, 249},
    {Make<TLabel>, "Label7", "Panel3", 0, 8, 289, 33,
     "This program will install a shortcut to the program onto your desktop", 0, clParentColor, clParentColor,
     kFixedWrap | roCenter},
    {Make<TCheckBox>, "CheckBox3", "Panel3", 24, 96, 249, 17, "Run program after installing", 0, clParentColor,
     clParentColor, roChecked | roDisabled},
    {Make<TCheckBox>, "CheckBox2", "Panel3", 24, 72, 249, 17, "Install shortcut onto DeskTop", 0, clParentColor,
     clParentColor, roChecked},
    {Make<TCheckBox>, "CheckBox1", "Panel3", 24, 48, 249, 17, "Install Shortcut onto StartMenu", 0, clParentColor,
     clParentColor, roChecked},
    // Page "3": last step. Label9 stands where the page puts it (19,112),
    // but inside the frame, so that the file being restored can be seen.
    {Make<TPanel>, "Panel2", "Page3", 8, 8, 289, 249},
    {Make<TLabel>, "Label8", "Panel2", 6, 8, 277, 33,
     "This is the last step in the install process click the \"Finish setup\" button to install this program", 0,
     clParentColor, clParentColor, kFixedWrap | roCenter},
    {Make<TProgressBar>, "ProgressBar1", "Panel2", 10, 44, 271, 24},
    {Make<TLabel>, "Label9", "Panel2", 11, 104, 267, 64, " ", 0, clParentColor, clParentColor, kFixedWrap},
    // The buttons.
    {Make<TButton>, "Button2", nullptr, 376, 280, 75, 25, "&Next  >"},
    {Make<TButton>, "Button3", nullptr, 296, 280, 75, 25, "<  &Back"},
    {Make<TButton>, "Button4", nullptr, 6, 280, 67, 25, "&Cancel"},
    {Make<TButton>, "Button5", nullptr, 80, 280, 65, 25, "&About"},
};

// Show and close events are not window messages: an error leaving them goes
// to the default error display here, and the program goes on.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Application.HandleException(e);
    }
}

// Whether the payload has the uninstaller (ostrel-pack build
// --no-uninstaller leaves it out): without it there is no entry and no
// shortcut to start it.
bool HasUninstaller(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (SameText(name, "unist.exe")) return true;
    return false;
}

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner, kWizard, kRows) {
    Notebook1 = Find<TNotebook>("Notebook1");
    Button2 = Find<TButton>("Button2");
    Button3 = Find<TButton>("Button3");
    Button4 = Find<TButton>("Button4");
    Panel1 = Find<TPanel>("Panel1");
    Label6 = Find<TNewPathLabel>("Label6");
    NewDirectoryListBox1 = Find<TNewDirectoryListBox>("NewDirectoryListBox1");
    NewDriveComboBox1 = Find<TNewDriveComboBox>("NewDriveComboBox1");
    Label9 = Find<TLabel>("Label9");
    Panel2 = Find<TPanel>("Panel2");
    Label2 = Find<TLabel>("Label2");
    Label1 = Find<TLabel>("Label1");
    Label3 = Find<TLabel>("Label3");
    ProgressBar1 = Find<TProgressBar>("ProgressBar1");
    Label8 = Find<TLabel>("Label8");
    Panel3 = Find<TPanel>("Panel3");
    CheckBox3 = Find<TCheckBox>("CheckBox3");
    CheckBox2 = Find<TCheckBox>("CheckBox2");
    CheckBox1 = Find<TCheckBox>("CheckBox1");
    Label7 = Find<TLabel>("Label7");
    Image1 = Find<TImage>("Image1");
    Button5 = Find<TButton>("Button5");

    NewDirectoryListBox1->SetItemHeight(Scale(15));
    LoadSidePicture(Image1->Picture, Image1->Width(), Image1->Height());

    BackupFile1.RestoreMode = rmAll;
    BackupFile1.RestoreFullPath = false;
    BackupFile1.OnProgress = [this](TObject* s, std::string name, TPercentage percent, bool& cont) {
        BackupFile1Progress(s, std::move(name), percent, cont);
    };

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { Guarded([&] { FormShow(s); }); };
    OnClose = [this](TObject* s, TCloseAction& action) {
        if (FRestoring) {
            action = caNone;
            return;
        }
        Guarded([&] { FormClose(s, action); });
    };
    NewDriveComboBox1->OnChange = [this](TObject* s) { NewDriveComboBox1Change(s); };
    NewDirectoryListBox1->OnChange = [this](TObject* s) { NewDirectoryListBox1Change(s); };
    // Presses that arrive while the restore pumps messages are ignored.
    Button2->OnClick = [this](TObject* s) {
        if (!FRestoring) Button2Click(s);
    };
    Button3->OnClick = [this](TObject* s) {
        if (!FRestoring) Button3Click(s);
    };
    Button4->OnClick = [this](TObject* s) {
        if (!FRestoring) Button4Click(s);
    };
    Button5->OnClick = [this](TObject* s) {
        if (!FRestoring) Button5Click(s);
    };
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*) {
    Notebook1->SetActivePage("0");
    if (Unattended) BackupFile1.Host = &QuietHost;
    std::string message = "this is not a valid Selfextracting archive";
    try {
        FileList = std::make_unique<TStringList>();
        std::string exe = Application.ExeName();
        ArchiveStream = std::make_unique<TFileStream>(exe, fmOpenRead | fmShareDenyNone);
        // The trailer: the last four bytes, or the last four before the
        // certificate table when the file is signed.
        const int32_t offset = format::TrailerOffset(*ArchiveStream);
        OpenPayload(offset);
        Archive.Stream->Seek(Archive.Offset, TSeekOrigin::soBeginning);
        std::string title;
        BackupFile1.ReadContentsFromStream(Archive.Stream, FileList.get(), title);
        // Unattended, there is no one to see a damaged archive's message,
        // and no title means no folder to install into.
        if (Unattended && (BackupFile1.ErrorCode() != 0 || title.empty())) throw Exception("no archive");
        // The title names the program folder and the program group: one that
        // is not a plain folder name (a path, a drive, "..") would lead them
        // out of where they belong. The packer's rule, so no setup file it
        // builds is refused here. (An archive the wizard could not read has
        // no title; its error was shown, and the wizard opens without one.)
        const std::string problem = TitleProblem(title);
        if (!problem.empty() && !(title.empty() && BackupFile1.ErrorCode() != 0)) {
            message = "This setup file cannot be installed: " + problem + ".";
            throw Exception(problem);
        }
        // The vendor's options, in the block right before the archive.
        if (offset >= format::kSetupOptionsSize) {
            uint8_t block[format::kSetupOptionsSize];
            ArchiveStream->Seek(offset - format::kSetupOptionsSize, TSeekOrigin::soBeginning);
            if (ArchiveStream->Read(block, sizeof block) == format::kSetupOptionsSize)
                FOptions = format::ParseSetupOptions(block);
        }
        Product = DefaultProduct(title);
        // A setup file that describes its product: its name, publisher,
        // program and folder in place of the title's.
        if (Archive.IsSolid && !Archive.Header.Metadata.empty()) {
            format::TProductInfo info;
            std::string why;
            if (!format::ParseProductInfo(Archive.Header.Metadata, info, why)) {
                message = "damaged setup file: its product's description is unreadable (" + why + ")";
                throw Exception(why);
            }
            for (auto* field : {&info.Name, &info.Publisher, &info.Version, &info.Url, &info.Program, &info.Help,
                                &info.Folder})
                if (*field) **field = FromUtf8(**field);
            Product = DescribedProduct(title, info, ProgramFilesFolder());
            SetCaption(Product.Name + " Setup");
            Application.Title = Product.Name + " Setup";
        }
        // The payload's folders below the install folder, when it keeps them.
        BackupFile1.RestoreFullPath = Archive.IsSolid && (Archive.Header.Flags & format::kSolidKeptFolders);
        Product.HasUninstaller = HasUninstaller(PayloadNames());
        Label1->SetCaption(Product.Name);
    } catch (...) {
        runlog::Failed(Application.ExeName(), message);
        runlog::End(Unattended ? 2 : 0);
        if (!Unattended) Application.MessageBox(message, Application.Title, MB_OK);
        watchdog::Leaving(Unattended ? 2 : 0);
        sys::CoUninitialize();
        ExitProcess(Unattended ? 2 : 0);
    }
}

void TForm1::OpenPayload(int32_t offset) {
    std::string failure;
    try {
        // A solid payload is checked whole before anything is written: a
        // damaged download installs nothing.
        if (Unattended) watchdog::Step("checking the setup file");
        Archive = format::OpenArchiveAt(*ArchiveStream, offset,
                                        format::TrailerEnd(*ArchiveStream, ArchiveStream->Size()) - format::kTrailerSize,
                                        true);
        return;
    } catch (const EArchiveDamaged& e) {
        failure = e.Message();
    } catch (const format::ESolidNoMemory& e) {
        failure = e.Message();
    }
    runlog::Failed(Application.ExeName(), failure);
    runlog::End(2);
    if (!Unattended) Application.MessageBox(failure, Application.Title, MB_OK | MB_ICONERROR);
    watchdog::Leaving(2);
    sys::CoUninitialize();
    ExitProcess(2);
}

void TForm1::FormShow(TObject*) {
    // Only the last level of each folder is made; what is made here is this
    // setup's, should it install into it.
    auto enterOrCreate = [this](const std::string& folder) {
        try {
            ChDir(folder);
        } catch (const EInOutError&) {
            if (!CreateDir(folder)) throw EInOutError(static_cast<int>(GetLastError()));
            FShownFolders.push_back(FolderWithoutBackslash(folder));
        }
    };
    if (Product.Described) {
        // The vendor's folder, made level by level as far as it is missing.
        std::vector<std::string> made;
        MakeFolders(Product.Folder, made);
        for (const std::string& f : made) FShownFolders.push_back(FolderWithoutBackslash(f));
        return;
    }
    enterOrCreate(kInstallRoot);
    enterOrCreate(kInstallRoot + Product.Title);
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    FileList.reset();
    Archive = format::TOpenedArchive();
    ArchiveStream.reset();
}

void TForm1::ShowListFolder() {
    Label6->SetCaption(NewDirectoryListBox1->DirPath());
}

void TForm1::Button2Click(TObject*) {
    std::string page = Notebook1->ActivePage();
    if (page == "0") {
        Notebook1->SetActivePage("1");
        // The list reports no change when it already stands in the program
        // folder, and nothing when it cannot go there: either way Label6
        // takes the list's folder, never keeping its design caption.
        try {
            NewDirectoryListBox1->GoToDir(Product.Folder);
        } catch (...) {
            ShowListFolder();
            throw;
        }
        ShowListFolder();
        NewDriveComboBox1->SetEnabled(false);
        NewDirectoryListBox1->SetEnabled(false);
    } else if (page == "1") {
        Notebook1->SetActivePage("2");
    } else if (page == "2") {
        Notebook1->SetActivePage("3");
        Button2->SetCaption("Finish");
    } else if (Button2->Caption() == "Finish") {
        RunInstallation();
    }
}

void TForm1::RunInstallation() {
    const std::string target = Label6->Caption();
    const std::string& title = Product.Title;
    if (const std::string why = ForbiddenTarget(target); !why.empty()) {
        ShowMessage("Setup cannot install into " + target + ": " + why + ". Please choose another folder.");
        return;
    }
    // Another product's uninstaller, or files of the user that the payload
    // would replace: the user says whether to go on.
    const TTargetSurvey survey = SurveyTarget(target, title);
    std::string question;
    if (!survey.OtherProducts.empty()) {
        question = target + " holds another program (" + survey.OtherProducts[0] + ") and its uninstaller.";
    } else {
        std::string replaced;
        for (const std::string& name : PayloadNames())
            for (const std::string& f : survey.Foreign)
                if (SameText(f, name)) replaced += "\n" + f;
        if (!replaced.empty())
            question = target + " holds files that setup did not install, which it would replace:" + replaced;
    }
    if (!question.empty() &&
        MessageDlg(question + "\n\nInstall " + Product.Name + " into this folder all the same?", mtConfirmation, mbYesNo) !=
            mrYes)
        return;
    Screen.SetCursor(crHourGlass);
    InstallInto(target, false);
    Screen.SetCursor(crDefault);
    CloseDown();
}

std::vector<std::string> TForm1::PayloadNames() const {
    std::vector<std::string> names;
    for (const std::string& line : FileList->Items()) {
        std::string name;
        int32_t dateTime = 0;
        int64_t size = 0;
        if (format::ParseFileListLine(line, name, dateTime, size))
            names.push_back(!BackupFile1.RestoreFullPath ? ExtractFileName(name) : format::NameBelowDrive(name));
    }
    return names;
}

int TForm1::InstallInto(const std::string& target, bool undoFailure) {
    const std::string& title = Product.Title;
    const std::string folder = IncludeTrailingBackslash(target);
    // A path longer than Windows takes fails part-way there (some systems
    // take it): the longest this run would write, the restore's temporary
    // files and the log among them, is looked at before anything is.
    size_t longest = InstallLogName(title).size();
    for (const std::string& name : PayloadNames()) longest = std::max(longest, name.size());
    constexpr size_t kTempName = 17;  // "~ostrel000000.tmp"
    if (folder.size() + std::max(longest, kTempName) >= MAX_PATH) {
        runlog::Failed(target, "the path is too long for the files of " + Product.Name);
        if (!Unattended) ShowMessage("The folder's path is too long for the files of " + Product.Name + ": " + target);
        return 1;
    }
    std::vector<std::string> made;
    TInstallLogWriter log;
    if (!MakeFolders(target, made) || !log.Open(folder, title)) {
        runlog::Failed(target, "cannot write into the folder: " + LastOSErrorText());
        RemoveEmptyFolders(made);
        if (!Unattended) ShowMessage("Setup cannot write into " + target + ".");
        return 1;
    }
    if (SamePath(target, Product.Folder))
        for (const std::string& f : FShownFolders) log.Add(TLogKind::lkFolder, f);
    for (const std::string& f : made) {
        log.Add(TLogKind::lkFolder, f);
        runlog::Write("folder made", f);
    }

    // Each file is written down before it is written, so that a run cut
    // short still leaves it named; the ones that stood nowhere before are
    // the ones a failed run takes back.
    std::vector<std::string> created;
    bool logged = true;
    BackupFile1.OnRestoreFile = [&](TObject*, std::string& name, int32_t, bool& doRestore) {
        if (!doRestore) return;
        const bool inside = name.size() > folder.size() && SameText(name.substr(0, folder.size()), folder);
        // The folders the restore is about to make for the file, outermost
        // first: they are the product's, to be taken back.
        if (inside) {
            std::vector<std::string> missing;
            for (std::string f = ExtractFileDir(name);
                 f.size() > folder.size() && !DirectoryExists(f); f = ExtractFileDir(f))
                missing.push_back(f);
            for (auto it = missing.rbegin(); it != missing.rend() && logged; ++it) {
                logged = log.Add(TLogKind::lkFolder, *it);
                made.push_back(*it);
            }
        }
        if (!logged || !log.Add(TLogKind::lkFile, inside ? name.substr(folder.size()) : ExtractFileName(name))) {
            runlog::Failed(folder + InstallLogName(title), "cannot write the install log: " + LastOSErrorText());
            logged = doRestore = false;
            BackupFile1.Stop();
            return;
        }
        if (!FileExists(name)) created.push_back(name);
        runlog::Write("file", name);
    };
    Archive.Stream->Seek(Archive.Offset, TSeekOrigin::soBeginning);
    if (Unattended) watchdog::Step("restoring files");
    FRestoring = true;
    const bool restored = BackupFile1.RestoreFromStream(Archive.Stream, target) && logged;
    FRestoring = false;
    BackupFile1.OnRestoreFile = nullptr;
    if (!restored && logged) {
        const TRestoreFailure& f = BackupFile1.Failure();
        runlog::Failed(f.Path.empty() ? target : f.Path,
                       !f.Text.empty() ? f.Text : BackupErrorMessage(BackupFile1.ErrorCode()));
    }
    if (!restored && undoFailure) {
        const bool damaged = logged && BackupFile1.Failure().Kind == TRestoreFailure::rfDamaged;
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            SetFileAttributesW(Wide(*it).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Wide(*it).c_str());
            runlog::Write("taken back", *it);
        }
        log.Undo();
        RemoveEmptyFolders(made);
        return damaged ? 2 : 1;
    }
    if (Unattended) watchdog::Step("creating the shortcuts");
    const bool icons = CreateIcons(log);
    if (Unattended) watchdog::Step("writing the uninstall entry");
    const bool entry = WriteRegistry(log);
    return restored && icons && entry ? 0 : 1;
}

int TForm1::RunUnattended(const std::string& folder) {
    const std::string& title = Product.Title;
    const std::string target = folder.empty() ? Product.Folder : FolderWithoutBackslash(folder);
    // A drive's root or the Windows folder never; another product's folder
    // or a folder of the user's files only when the vendor allows it.
    watchdog::Step("making the folder", target.c_str());
    if (const std::string why = ForbiddenTarget(target); !why.empty()) {
        runlog::Failed(target, "setup does not install here: " + why);
        return 2;
    }
    const TTargetSurvey survey = SurveyTarget(target, title);
    if (!survey.OtherProducts.empty()) {
        runlog::Failed(target, "it holds another program (" + survey.OtherProducts[0] + ")");
        return 2;
    }
    if (!survey.Foreign.empty() && !(FOptions & format::soAllowExistingFiles)) {
        runlog::Failed(target, "it holds files that setup did not install (" + survey.Foreign[0] + ")");
        return 2;
    }
    Label6->SetCaption(target);
    CheckBox1->SetChecked(true);
    CheckBox2->SetChecked(true);
    CheckBox3->SetChecked(false);
    return InstallInto(target, true);
}

void TForm1::Button3Click(TObject*) {
    std::string page = Notebook1->ActivePage();
    if (page == "3") {
        Notebook1->SetActivePage("2");
        NewDirectoryListBox1->SetEnabled(true);
        NewDriveComboBox1->SetEnabled(true);
        NewDirectoryListBox1->GoToDir(Product.Described ? Product.Folder : kBackRoot + Product.Title);
    } else if (page == "2") {
        Notebook1->SetActivePage("1");
    } else if (page == "1") {
        Notebook1->SetActivePage("0");
    }
}

void TForm1::Button4Click(TObject*) {
    if (MessageDlg("are you sure you want to exit this program", mtConfirmation, mbYesNo) == mrYes) Close();
}

void TForm1::Button5Click(TObject*) {
    AboutForm->Show();  // nothing when it is already visible
}

void TForm1::NewDriveComboBox1Change(TObject*) {
    NewDirectoryListBox1->GoToDrive(NewDriveComboBox1->DriveLetter());
    NewDirectoryListBox1->SetFocus();
}

void TForm1::NewDirectoryListBox1Change(TObject*) {
    Label6->SetCaption(NewDirectoryListBox1->DirPath());
}

// Shortcuts, the launch and the uninstall entry name the folder the files
// were restored into (Label6), so a user's other folder is honoured. In the
// wizard a failure goes on to the default error display.
bool TForm1::CreateIcons(TInstallLogWriter& log) {
    TIconOptions o;
    o.Product = Product;
    o.Destination = Label6->Caption();
    o.StartMenu = CheckBox1->Checked();
    o.Desktop = CheckBox2->Checked();
    o.Run = CheckBox3->Checked();
    o.Owner = Handle();
    o.OnFolder = [&](const std::string& f) {
        log.Add(TLogKind::lkFolder, f);
        runlog::Write("folder", f);
    };
    o.OnShortcut = [&](const std::string& f) {
        log.Add(TLogKind::lkShortcut, f);
        runlog::Write("shortcut", f);
    };
    try {
        if (CreateShortcutsAndLaunch(o)) return true;
        runlog::Failed("the shortcuts", "not all of them could be made");
        return false;
    } catch (const std::exception& e) {
        runlog::Failed("the shortcuts", e.what());
        if (!Unattended) throw;
        return false;
    } catch (...) {
        runlog::Failed("the shortcuts", "an unexpected error");
        if (!Unattended) throw;
        return false;
    }
}

bool TForm1::WriteRegistry(TInstallLogWriter& log) {
    if (!Product.HasUninstaller) return true;
    const int64_t kilobytes = (BackupFile1.Processed() + 1023) / 1024;
    log.Add(TLogKind::lkEntry, Product.Title + " Uninstall");
    try {
        WriteUninstallEntry(Product, Label6->Caption(), static_cast<uint32_t>(kilobytes));
        runlog::Write("entry written", Product.Title + " Uninstall");
        return true;
    } catch (const std::exception& e) {
        runlog::Failed("the entry " + Product.Title + " Uninstall", e.what());
        if (!Unattended) throw;
        return false;
    } catch (...) {
        runlog::Failed("the entry " + Product.Title + " Uninstall", "an unexpected error");
        if (!Unattended) throw;
        return false;
    }
}

void TForm1::BackupFile1Progress(TObject*, std::string filename, TPercentage percent, bool&) {
    if (Unattended) watchdog::Step("restoring files", filename.c_str());
    bool running = percent < 100;
    ProgressBar1->SetVisible(running);
    if (running) ProgressBar1->SetPosition(percent);
    Label9->SetCaption(running ? filename : std::string());
}

void TForm1::CloseDown() {
    Application.Terminate();
}

}  // namespace ostrel
