// The folder-picker controls of the destination page: the path label that
// shortens a path to its width, the folder list that shows one folder as a
// short tree and moves the process's current directory with it, and the
// drive combo box; with the drive and font helpers they share. Their
// pictures are the NFC_* bitmap resources made from bitmaps/Pictures.txt.
#pragma once

#include <memory>
#include <string>

#include "controls/PathFunctions.h"
#include "platform/win/Controls.h"

namespace ostrel {

class TNewDriveComboBox;

// The volume label of a drive ("" when it has none or is not ready; the
// system shows no box for a drive without a medium), in the letter's case.
std::string VolumeLabelOf(char letter);
// The remote name of a network drive, else its volume label; in the letter's case.
std::string NetworkNameOf(char letter);
// The character-cell height (with internal leading) of a font on the screen.
int FontHeight(TFont& font);
// A path shortened to a width measured with the canvas's font.
std::string ShortenPath(const std::string& path, TCanvas& canvas, int maxWidth);
// "95" when the system's major version is above 3 (the second picture set).
const char* PictureSuffix();

// Shows a full path in one line, shortened from the front to its width.
class TNewPathLabel : public TCustomLabel {
    OSTREL_CONTROL_KIND(TNewPathLabel, TCustomLabel)

    explicit TNewPathLabel(TComponent* owner);

protected:
    void Paint() override;
};

// Item kinds of the folder list, kept in each item's data word.
enum TDirItemKind { dkClosedFolder = 0, dkOpenFolder = 1, dkCurrentFolder = 2 };

// The result of SplitDirPath.
struct TSplitDirPath {
    char NewDrive;
    std::string DirPart;
    std::string NamePart;
};
// Resolves a folder text: its drive, the folder without the drive part (the
// full path for a network path) and a trailing file name or pattern. Checks
// that the folder exists by changing into it (EInOutError if not); the
// process's current directory is as before afterwards.
TSplitDirPath SplitDirPath(const std::string& text);

// Adds the names of the visible sub-folders of folder to names, kept in the
// locale's case-insensitive order without duplicates; returns how many were found.
int ListSubDirs(const std::string& folder, std::vector<std::string>& names);

class TNewDirectoryListBox : public TCustomListBox {
    OSTREL_CONTROL_KIND(TNewDirectoryListBox, TCustomListBox)

    explicit TNewDirectoryListBox(TComponent* owner);
    ~TNewDirectoryListBox() override;

    const std::string& DirPath() const { return FDirPath; }
    char DriveLetter() const { return FDirPath.empty() ? '\0' : FDirPath[0]; }
    // Makes a folder text the current folder (nothing for "" or the folder
    // already shown); the process's current directory follows.
    virtual void GoToDir(const std::string& path);
    // Moves to the current folder of a drive (nothing for the list's own).
    void GoToDrive(char letter);
    // Changes to a drive's current folder and, outside GoToDir, rebuilds.
    void SwitchDrive(char letter);
    std::string ItemPath(int index) const;
    void OpenSelected();
    std::string ShownName(const std::string& name) const;
    int CompareDirNames(const std::string& a, const std::string& b) const;
    bool VolumeKeepsCase() const { return FVolumeKeepsCase; }
    bool VolumeCaseSensitive() const { return FVolumeCaseSensitive; }

    TLabel* DirLabel() const { return FDirLabel; }
    void SetDirLabel(TLabel* label);
    // The drive combo whose DirList is this list; written by that combo.
    TNewDriveComboBox* ComboLink = nullptr;
    TNotifyEvent OnChange;

protected:
    virtual void DirChanged();
    virtual void FillDirItems();
    void EnterDir(const std::string& folder);
    void CreateWnd() override;
    void DrawItem(int index, const RECT& r, unsigned state) override;
    void DblClick() override;
    void KeyPress(char& key) override;
    void FontChanged() override;
    void ColorChanged() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadDirImages();
    void FitItemHeight();
    TLabel* FDirLabel = nullptr;
    bool FInGoToDir = false;
    bool FVolumeKeepsCase = false;
    bool FVolumeCaseSensitive = false;
    std::unique_ptr<TBitmap> FImages[3][2];
    std::string FDirPath;
};

// Item kinds of the drive combo, kept in each item's data word.
enum TDriveItemKind { dkFloppy = 0, dkHard = 1, dkNetwork = 2, dkCDROM = 3, dkRAM = 4 };

class TNewDriveComboBox : public TCustomComboBox {
    OSTREL_CONTROL_KIND(TNewDriveComboBox, TCustomComboBox)

    explicit TNewDriveComboBox(TComponent* owner);
    ~TNewDriveComboBox() override;

    char DriveLetter() const { return FDriveLetter; }
    void SelectDrive(char letter);
    virtual void FillDriveItems();
    TNewDirectoryListBox* DirList() const { return FDirList; }
    void SetDirList(TNewDirectoryListBox* list);
    TNewTextCase TextCase() const { return FTextCase; }
    void SetTextCase(TNewTextCase textCase);

protected:
    void CreateWnd() override;
    void DrawItem(int index, const RECT& r, unsigned state) override;
    void Click() override;
    void FontChanged() override;
    void ColorChanged() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadDriveImages();
    void FitItemHeight();
    TNewDirectoryListBox* FDirList = nullptr;
    char FDriveLetter = '\0';
    TNewTextCase FTextCase = tcLowerCase;
    std::unique_ptr<TBitmap> FImages[5][2];
};

}  // namespace ostrel
