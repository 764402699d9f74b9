// The folder list of the destination page: one folder shown as a short tree
// (its drive, the folders above it open, the folder itself, its sub-folders
// closed), moving the process's current directory with it; opened by a
// double click or Enter. A drive box linked to it (DriveComboBox.h) moves it
// to another drive.
#pragma once

#include <memory>
#include <string>

#include "platform/win/Label.h"
#include "platform/win/ListBox.h"

namespace ostrel {

class TNewDriveComboBox;

// Item kinds of the folder list, kept in each item's data word.
enum TDirItemKind { dkClosedFolder = 0, dkOpenFolder = 1, dkCurrentFolder = 2 };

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

}  // namespace ostrel
