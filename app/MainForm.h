// The wizard window: four notebook pages (welcome, destination folder,
// options, last step), the Next, Back, Cancel and About buttons, and the
// start-up that finds the archive appended to the program's own file and
// reads its title and file list. The destination folder is the caption of
// Label6, kept equal to the folder list's current folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/read/Backup.h"
#include "archive/read/Solid.h"
#include "controls/NewFCtrl.h"
#include "desktop/Product.h"
#include "platform/Classes.h"
#include "platform/win/Forms.h"

namespace ostrel {

class TInstallLogWriter;

class TForm1 : public TForm {
    OSTREL_CONTROL_KIND(TForm1, TForm)

    explicit TForm1(TComponent* owner);
    ~TForm1() override;

    TBackupFile BackupFile1;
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
    // The program's own file, and the archive in it: read from the file
    // at its offset, or decoded from the solid payload there.
    std::unique_ptr<TFileStream> ArchiveStream;
    format::TOpenedArchive Archive;
    // What the setup file installs: its title, and the vendor's description
    // when it has one.
    TProduct Product;

    void FormCreate(TObject* sender);
    // Opens the archive at offset; a damaged solid payload, or one there is
    // no memory to unpack, ends the program with status 2 after saying so.
    void OpenPayload(int32_t offset);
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
    // The unattended install (/S): the files into folder (empty: the
    // default program folder), both shortcuts, the uninstall entry, no
    // launch, no window and no message. 0 when all went well, 1 when a file
    // or a step failed, 2 when the archive is damaged or the folder is one
    // it must not install into. A failed restore takes back what it wrote.
    int RunUnattended(const std::string& folder);

private:
    // Label6 takes the list's folder: the destination is always a full path.
    void ShowListFolder();
    // The "Finish" branch of Button2Click: restore, shortcuts and launch,
    // uninstall entry, end.
    void RunInstallation();
    // Restores into target (made as needed), then the shortcuts and the
    // entry, recording each in the install log as it is written; the
    // status as RunUnattended gives it. With undoFailure, a restore that
    // fails removes what this run wrote and goes no further.
    int InstallInto(const std::string& target, bool undoFailure);
    // The shortcuts, and the uninstall entry: false when a step failed.
    bool CreateIcons(TInstallLogWriter& log);
    bool WriteRegistry(TInstallLogWriter& log);

    // The bare names of the archive's files.
    std::vector<std::string> PayloadNames() const;

    // The folders FormShow made for the default program folder.
    std::vector<std::string> FShownFolders;
    // The vendor's options (archive/format/SetupOptions.h).
    uint32_t FOptions = 0;
    // True while the restore runs: it pumps messages, and the buttons and
    // the close box must not start anything then (one stream, one restore).
    bool FRestoring = false;
};

extern TForm1* Form1;
// Set before the form is made for an unattended install: a setup file
// without a sound archive then ends with status 2 and no message.
extern bool Unattended;
// The archive's file list, one line per file; made by FormCreate.
extern std::unique_ptr<TStringList> FileList;

// The side picture from the program's resources (a zlib-packed BMP), drawn
// at the given size; false when there is none.
bool LoadSidePicture(TBitmap& picture, int width, int height);

}  // namespace ostrel
