#include "app/MainForm.h"

#include "about/AboutFrm.h"
#include "desktop/InstallRoot.h"
#include "desktop/Shortcuts.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"
#include "platform/win/Dialogs.h"
#include "run/ActionPlan.h"
#include "run/Folders.h"
#include "run/SetupRun.h"
#include "run/Trust.h"
#include "runtime/SetupTexts.h"
#include "runtime/Status.h"

namespace ostrel {

TForm1* Form1 = nullptr;

namespace {

const TFormDesc kWizard{kSetupTexts.window_caption, 463, 310, biSystemMenu | biMinimize};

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
    {Make<TLabel>, "Label2", "Page0", 32, 24, 0, 0, kSetupTexts.welcome, kTitleFont, clParentColor,
     clParentColor, roBold},
    {Make<TLabel>, "Label1", "Page0", 95, 48, 0, 0, "Label1", kTitleFont, clPurple, clParentColor, roBold},
    {Make<TLabel>, "Label3", "Page0", 63, 72, 0, 0, kSetupTexts.welcome_end, kTitleFont, clParentColor, clParentColor,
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
     kSetupTexts.options, 0, clParentColor, clParentColor,
     kFixedWrap | roCenter},
    {Make<TCheckBox>, "CheckBox3", "Panel3", 24, 96, 249, 17, kSetupTexts.run_program, 0, clParentColor,
     clParentColor, roChecked | roDisabled},
    {Make<TCheckBox>, "CheckBox2", "Panel3", 24, 72, 249, 17, kSetupTexts.desktop_shortcut, 0, clParentColor,
     clParentColor, roChecked},
    {Make<TCheckBox>, "CheckBox1", "Panel3", 24, 48, 249, 17, kSetupTexts.start_menu_shortcuts, 0, clParentColor,
     clParentColor, roChecked},
    // Page "3": last step. Label9 stands where the page puts it (19,112),
    // but inside the frame, so that the file being restored can be seen.
    {Make<TPanel>, "Panel2", "Page3", 8, 8, 289, 249},
    {Make<TLabel>, "Label8", "Panel2", 6, 8, 277, 33,
     kSetupTexts.last_step, 0,
     clParentColor, clParentColor, kFixedWrap | roCenter},
    {Make<TProgressBar>, "ProgressBar1", "Panel2", 10, 44, 271, 24},
    {Make<TLabel>, "Label9", "Panel2", 11, 104, 267, 64, " ", 0, clParentColor, clParentColor, kFixedWrap},
    // The buttons.
    {Make<TButton>, "Button2", nullptr, 376, 280, 75, 25, kSetupTexts.next},
    {Make<TButton>, "Button3", nullptr, 296, 280, 75, 25, kSetupTexts.back},
    {Make<TButton>, "Button4", nullptr, 6, 280, 67, 25, kSetupTexts.cancel},
    {Make<TButton>, "Button5", nullptr, 80, 280, 65, 25, kSetupTexts.about},
};

// The pages a described product may add, each when it gives its text: its
// licence after the welcome page, accepted before Next goes on, and a text
// to read before the folder page.
const TControlRow kLicenseRows[] = {
    {Make<TPage>, "PageL", "Notebook1", 0, 0, 0, 0, "L"},
    {Make<TPanel>, "PanelL", "PageL", 8, 8, 289, 249},
    {Make<TLabel>, "LabelL", "PanelL", 8, 8, 273, 33, kSetupTexts.license, 0,
     clParentColor, clParentColor, kFixedWrap | roBold},
    {Make<TMemo>, "MemoL", "PanelL", 8, 44, 273, 172},
    {Make<TCheckBox>, "CheckBoxL", "PanelL", 8, 224, 273, 17, kSetupTexts.license_accept},
};
const TControlRow kInfoRows[] = {
    {Make<TPage>, "PageI", "Notebook1", 0, 0, 0, 0, "I"},
    {Make<TPanel>, "PanelI", "PageI", 8, 8, 289, 249},
    {Make<TLabel>, "LabelI", "PanelI", 8, 8, 273, 33, kSetupTexts.information, 0, clParentColor,
     clParentColor, kFixedWrap | roBold},
    {Make<TMemo>, "MemoI", "PanelI", 8, 44, 273, 197},
};
// Who the product is for, when it leaves that to the user: before the
// folder page, whose folder follows the choice.
const TControlRow kScopeRows[] = {
    {Make<TPage>, "PageS", "Notebook1", 0, 0, 0, 0, "S"},
    {Make<TPanel>, "PanelS", "PageS", 8, 8, 289, 249},
    {Make<TLabel>, "LabelS", "PanelS", 8, 8, 273, 33, kSetupTexts.scope, 0, clParentColor, clParentColor,
     kFixedWrap | roBold},
    {Make<TRadioButton>, "RadioMe", "PanelS", 24, 48, 249, 17, kSetupTexts.scope_me},
    {Make<TRadioButton>, "RadioAll", "PanelS", 24, 72, 249, 17, kSetupTexts.scope_everyone},
};
// The components on the options page, under its three check boxes: a row
// each, and its description below it when it has one.
constexpr int kComponentsTop = 124, kComponentRow = 20, kDescriptionRow = 16;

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

}  // namespace

TForm1::TForm1(TComponent* owner, TSetupRun& run) : TForm(owner, kWizard, kRows), Run(run), FStatus(esCancelled) {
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
    AddProductsPages();
    LoadSidePicture(Image1->Picture, Image1->Width(), Image1->Height());
    Image1->DrawPicture = LoadSidePicture;  // anew at a screen of another dpi

    Run.OnProgress = [this](TObject* s, std::string name, TPercentage percent, bool& cont) {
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

void TForm1::AddProductsPages() {
    if (!Run.License().empty()) {
        for (const TControlRow& row : kLicenseRows) AddRow(row);
        Find<TMemo>("MemoL")->SetText(Run.License());
        FAccept = Find<TCheckBox>("CheckBoxL");
        FAccept->OnClick = [this](TObject*) { Button2->SetEnabled(FAccept->Checked()); };
    }
    if (!Run.Info().empty()) {
        for (const TControlRow& row : kInfoRows) AddRow(row);
        Find<TMemo>("MemoI")->SetText(Run.Info());
    }
    if (Run.Product().Scope == "either") {
        for (const TControlRow& row : kScopeRows) AddRow(row);
        FForMe = Find<TRadioButton>("RadioMe");
        (Run.Product().PerUser ? FForMe : Find<TRadioButton>("RadioAll"))->SetChecked(true);
    }
    const auto& components = Run.Actions().Components;
    if (components.empty()) return;
    const std::vector<bool> chosen = DefaultComponents(Run.Actions());
    int top = kComponentsTop;
    for (size_t i = 0; i < components.size(); ++i) {
        const format::TComponent& c = components[i];
        const std::string name = "Component" + std::to_string(i);
        TControlRow row{Make<TCheckBox>, name.c_str(), "Panel3", 24, top, 249, 17, c.Name.c_str()};
        row.Options = (chosen[i] ? roChecked : 0u) | (c.Fixed ? roDisabled : 0u);
        FComponents.push_back(ControlCast<TCheckBox>(AddRow(row)));
        top += kComponentRow;
        if (c.Description.empty()) continue;
        const std::string label = "Description" + std::to_string(i);
        AddRow({Make<TLabel>, label.c_str(), "Panel3", 42, top - 3, 231, kDescriptionRow, c.Description.c_str(), 0,
                clGray, clParentColor, roFixedSize});
        top += kDescriptionRow;
    }
    // More than the page holds: the window grows by what is missing, the
    // buttons move down with its foot.
    const int missing = Scale(top + 8) - Panel3->Height();
    if (missing <= 0) return;
    SetBounds(Left(), Top(), Width(), Height() + missing);
    Image1->SetBounds(Image1->Left(), Image1->Top(), Image1->Width(), Image1->Height() + missing);
    Notebook1->SetBounds(Notebook1->Left(), Notebook1->Top(), Notebook1->Width(), Notebook1->Height() + missing);
    for (TControl* page : {static_cast<TControl*>(Find<TPage>("Page2")), static_cast<TControl*>(Panel3)})
        page->SetBounds(page->Left(), page->Top(), page->Width(), page->Height() + missing);
    for (TControl* button : {static_cast<TControl*>(Button2), static_cast<TControl*>(Button3),
                             static_cast<TControl*>(Button4), static_cast<TControl*>(Button5)})
        button->SetBounds(button->Left(), button->Top() + missing, button->Width(), button->Height());
}

void TForm1::FormCreate(TObject*) {
    Notebook1->SetActivePage("0");
    const TProduct& product = Run.Product();
    // A setup file that describes its product names the window after it.
    if (product.Described) {
        SetCaption(Tx(tx::product_caption, product.Name));
        Application.Title = Caption();
    }
    Label1->SetCaption(product.Name);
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
    if (Run.Product().Described) return MakeProductFolder();
    enterOrCreate(kInstallRoot);
    enterOrCreate(kInstallRoot + Run.Product().Title);
}

void TForm1::DropShownFolders() {
    // Deepest first; a folder something was put in since stays.
    for (auto f = FShownFolders.rbegin(); f != FShownFolders.rend(); ++f) RemoveDirectoryW(Wide(*f).c_str());
    FShownFolders.clear();
}

void TForm1::MakeProductFolder() {
    DropShownFolders();
    std::vector<std::string> made;
    MakeFolders(Run.Product().Folder, made);
    for (const std::string& f : made) FShownFolders.push_back(FolderWithoutBackslash(f));
}

// The run keeps the program's file and the file list until the program ends.
// A described product's wizard closed before it installed leaves none of
// the empty folders it made for it.
void TForm1::FormClose(TObject*, TCloseAction&) {
    if (FStatus == esCancelled && Run.Product().Described) DropShownFolders();
}

void TForm1::ShowListFolder() {
    Label6->SetCaption(NewDirectoryListBox1->DirPath());
}

// The page Next leads to from the welcome page and the ones a described
// product adds, and Back from the folder page: the licence, the
// information, the folder, as far as the product has them.
std::vector<std::string> TForm1::FirstPages() const {
    std::vector<std::string> pages{"0"};
    if (FAccept) pages.push_back("L");
    if (Find<TPage>("PageI")) pages.push_back("I");
    if (FForMe) pages.push_back("S");
    pages.push_back("1");
    return pages;
}

std::string TForm1::PageAfter(const std::string& page) const {
    const std::vector<std::string> pages = FirstPages();
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        if (pages[i] == page) return pages[i + 1];
    return "1";
}

std::string TForm1::PageBefore(const std::string& page) const {
    const std::vector<std::string> pages = FirstPages();
    for (size_t i = 1; i < pages.size(); ++i)
        if (pages[i] == page) return pages[i - 1];
    return "0";
}

void TForm1::Button2Click(TObject*) {
    std::string page = Notebook1->ActivePage();
    // Everyone, chosen without the rights that takes: a copy of setup with
    // them starts the wizard again for everyone, and this one ends with its
    // status.
    if (page == "S") {
        const std::string before = Run.Product().Folder;
        Run.ChooseScope(FForMe->Checked());
        if (!FForMe->Checked() && !RunsElevated()) {
            DropShownFolders();
            FStatus = TSetupRun::StartElevatedCopy("/ALLUSERS");
            if (FStatus == esCancelled) ShowMessage(Tx(tx::needs_administrator));
            CloseDown();
            return;
        }
        if (!SameText(before, Run.Product().Folder)) MakeProductFolder();
    }
    const bool early = page == "0" || page == "L" || page == "I" || page == "S";
    if (early && PageAfter(page) != "1") {
        Notebook1->SetActivePage(PageAfter(page));
        // The licence holds Next until it is accepted.
        Button2->SetEnabled(PageAfter(page) != "L" || FAccept->Checked());
    } else if (early) {
        Button2->SetEnabled(true);
        Notebook1->SetActivePage("1");
        // The list reports no change when it already stands in the program
        // folder, and nothing when it cannot go there: either way Label6
        // takes the list's folder, never keeping its design caption.
        try {
            NewDirectoryListBox1->GoToDir(Run.Product().Folder);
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
        Button2->SetCaption(Tx(tx::finish));
    } else if (page == "3") {
        RunInstallation();
    }
}

void TForm1::RunInstallation() {
    const std::string target = Label6->Caption();
    const TProduct& product = Run.Product();
    const TTargetCheck check = Run.CheckTarget(target);
    if (!check.Forbidden.empty()) {
        ShowMessage(Tx(tx::cannot_install_into, target, Shown(check.Forbidden.c_str())));
        return;
    }
    // Another product's uninstaller, files of the user that the payload
    // would replace, a folder users may change: the user says whether to
    // go on.
    std::string question;
    if (!check.OtherProduct.empty()) {
        question = Tx(tx::holds_other_program, target, check.OtherProduct);
    } else if (!check.Replaced.empty()) {
        question = Tx(tx::holds_other_files, target);
        for (const std::string& f : check.Replaced) question += "\n" + f;
    } else if (check.UsersCanWrite) {
        question = Tx(tx::users_can_change, target);
    }
    if (!question.empty() &&
        MessageDlg(question + "\n\n" + Tx(tx::install_all_the_same, product.Name), mtConfirmation, mbYesNo) != mrYes)
        return;
    // Programs that use the files it replaces: closed when the user says
    // so, ended only when they do not close and the user says so again.
    std::vector<TProgramInUse> programs = Run.ProgramsUsing(target);
    if (!programs.empty()) {
        if (MessageDlg(Tx(tx::programs_use_files, target) + ProgramNames(programs) + "\n\n" + Tx(tx::setup_can_close),
                       mtConfirmation, mbYesNo) != mrYes)
            return;
        programs = ClosePrograms(programs, 10000);
        if (!programs.empty() &&
            (MessageDlg(std::string(Tx(tx::programs_did_not_close)) + ProgramNames(programs) + "\n\n" +
                            Tx(tx::end_programs),
                        mtConfirmation, mbYesNo) != mrYes ||
             !EndPrograms(programs)))
            return;
    }
    TChoices choices;
    choices.Target = target;
    choices.StartMenu = CheckBox1->Checked();
    choices.Desktop = CheckBox2->Checked();
    choices.Run = CheckBox3->Checked();
    for (TCheckBox* c : FComponents) choices.Components.push_back(c->Checked());
    choices.ShownFolders = &FShownFolders;
    Run.Owner = Handle();
    // The restore pumps messages: until the run is over, the buttons and
    // the close box start nothing. A shortcut or an entry that cannot be
    // made leaves the run for the default error display, and the wizard
    // stays on its last page with the default cursor.
    struct TRunning {
        bool& Flag;
        explicit TRunning(bool& flag) : Flag(flag) {
            Flag = true;
            Screen.SetCursor(crHourGlass);
        }
        ~TRunning() {
            Flag = false;
            Screen.SetCursor(crDefault);
        }
    } running(FRestoring);
    FStatus = esFailed;
    FStatus = Run.Install(choices, TRunMode::rmWizard);
    // The folder or its log could not be made: nothing was installed.
    if (!Run.Refusal().empty()) ShowMessage(Run.Refusal());
    if (FStatus == esRestartNeeded)
        ShowMessage(Tx(tx::restart_replaces));
    CloseDown();
}

void TForm1::Button3Click(TObject*) {
    std::string page = Notebook1->ActivePage();
    if (page == "3") {
        Notebook1->SetActivePage("2");
        NewDirectoryListBox1->SetEnabled(true);
        NewDriveComboBox1->SetEnabled(true);
        const TProduct& product = Run.Product();
        NewDirectoryListBox1->GoToDir(product.Described ? product.Folder : kBackRoot + product.Title);
    } else if (page == "2") {
        Notebook1->SetActivePage("1");
    } else if (page == "1" || page == "I" || page == "L" || page == "S") {
        Notebook1->SetActivePage(PageBefore(page));
        Button2->SetEnabled(PageBefore(page) != "L" || FAccept->Checked());
    }
}

void TForm1::Button4Click(TObject*) {
    if (MessageDlg(Tx(tx::confirm_exit), mtConfirmation, mbYesNo) == mrYes) Close();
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

void TForm1::BackupFile1Progress(TObject*, std::string filename, TPercentage percent, bool&) {
    bool running = percent < 100;
    ProgressBar1->SetVisible(running);
    if (running) ProgressBar1->SetPosition(percent);
    Label9->SetCaption(running ? filename : std::string());
}

void TForm1::CloseDown() {
    Application.Terminate();
}

}  // namespace ostrel
