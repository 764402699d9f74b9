// The drive box of the destination page: every drive of the machine with its
// picture and its volume label or network name, letters in the chosen case;
// picking one moves the linked folder list (DirectoryListBox.h) to that
// drive's current folder.
#pragma once

#include <memory>

#include "controls/DirectoryListBox.h"
#include "controls/PathFunctions.h"
#include "platform/win/ComboBox.h"

namespace ostrel {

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
