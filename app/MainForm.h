// The wizard window: four notebook pages (welcome, destination folder,
// options, last step), the Next, Back, Cancel and About buttons. It only
// asks: the destination folder is the caption of Label6, kept equal to the
// folder list's current folder, and the options are its check boxes; at
// "Finish" it hands them to the setup run (run/SetupRun.h), which installs
// while the last page shows its progress.
#pragma once

#include <string>
#include <vector>

#include "archive/read/Backup.h"
#include "controls/NewFCtrl.h"
#include "platform/win/Forms.h"

namespace ostrel {

class TSetupRun;

class TForm1 : public TForm {
    OSTREL_CONTROL_KIND(TForm1, TForm)

    TForm1(TComponent* owner, TSetupRun& run);
    ~TForm1() override;

    TNotebook* Notebook1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TPanel* Panel1;
    TNewPathLabel* Label6;
    TNewDirectoryListBox* NewDirectoryListBox1;
    TNewDriveComboBox* NewDriveComboBox1;
    TLabel* Label9;
    TPanel* Panel2;
    TLabel* Label2;
    TLabel* Label1;
    TLabel* Label3;
    TProgressBar* ProgressBar1;
    TLabel* Label8;
    TPanel* Panel3;
    TCheckBox* CheckBox3;
    TCheckBox* CheckBox2;
    TCheckBox* CheckBox1;
    TLabel* Label7;
    TImage* Image1;
    TButton* Button5;
    // The run that reads the payload and installs: the product's title and
    // name, its folder and the file list come from it.
    TSetupRun& Run;

    void FormCreate(TObject* sender);
    void NewDriveComboBox1Change(TObject* sender);
    void Button2Click(TObject* sender);
    void NewDirectoryListBox1Change(TObject* sender);
    void Button3Click(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void Button4Click(TObject* sender);
    void FormShow(TObject* sender);
    void BackupFile1Progress(TObject* sender, std::string filename, TPercentage percent, bool& cont);
    void CloseDown();
    void Button5Click(TObject* sender);
    // The program's exit status once the wizard has ended: the run's, or
    // esCancelled when nothing was installed.
    int Status() const { return FStatus; }

private:
    // Label6 takes the list's folder: the destination is always a full path.
    void ShowListFolder();
    // A described product's licence and information pages and its
    // components on the options page, each as far as it has them.
    void AddProductsPages();
    // The pages before the folder page, in order: the welcome page, then
    // the licence, the information and the scope as the product has them.
    std::vector<std::string> FirstPages() const;
    std::string PageAfter(const std::string& page) const;
    std::string PageBefore(const std::string& page) const;
    // The "Finish" branch of Button2Click: the folder checked, what it
    // holds asked about, then the choices handed to the run, and the end.
    void RunInstallation();

    // A described product's folder, made level by level as far as it is
    // missing, in place of the empty ones made for the scope before.
    void MakeProductFolder();
    // Removes the folders made for the program folder that are still empty.
    void DropShownFolders();

    // The folders FormShow (or the scope page) made for the program folder.
    std::vector<std::string> FShownFolders;
    TCheckBox* FAccept = nullptr;         // the licence's "I accept"
    TRadioButton* FForMe = nullptr;       // "for me only", when the user chooses the scope
    std::vector<TCheckBox*> FComponents;  // one for each of the product's
    int FStatus;
    // True while the restore runs: it pumps messages, and the buttons and
    // the close box must not start anything then (one stream, one restore).
    bool FRestoring = false;
};

extern TForm1* Form1;

// The side picture from the program's resources (a zlib-packed BMP), drawn
// at the given size; false when there is none.
bool LoadSidePicture(TBitmap& picture, int width, int height);

}  // namespace ostrel
