#include "controls/DriveComboBox.h"

#include "controls/DriveFunctions.h"
#include "controls/LocalHelpers.h"
#include "platform/SysUtils.h"

namespace ostrel {

TNewDriveComboBox::TNewDriveComboBox(TComponent* owner) : TCustomComboBox(owner) {
    SetColor(clWindow);  // also loads the pictures on that colour
    std::string current = GetCurrentDir();
    FDriveLetter = current.size() >= 2 && current[1] == ':' ? current[0] : '\0';
    FitItemHeight();
}

TNewDriveComboBox::~TNewDriveComboBox() {
    SetDirList(nullptr);
}

void TNewDriveComboBox::LoadDriveImages() {
    // The order follows TDriveItemKind, whose values index FImages in DrawItem.
    static const char* const names[5] = {"NFC_FLOPPY", "NFC_HARD", "NFC_NETWORK", "NFC_CDROM", "NFC_RAM"};
    for (int kind = 0; kind < 5; ++kind) LoadPicturePair(names[kind], Color(), FImages[kind]);
}

void TNewDriveComboBox::FitItemHeight() {
    int h = FontHeight(Font()), least = Scale(16);
    SetItemHeight(h < least ? least : h);
}

void TNewDriveComboBox::FontChanged() {
    TCustomComboBox::FontChanged();
    FitItemHeight();
    RecreateWnd();
}

void TNewDriveComboBox::ColorChanged() {
    LoadDriveImages();
    TCustomComboBox::ColorChanged();
}

LRESULT TNewDriveComboBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SYSCOLORCHANGE) LoadDriveImages();
    return TCustomComboBox::WndProc(msg, wParam, lParam);
}

void TNewDriveComboBox::CreateWnd() {
    TCustomComboBox::CreateWnd();
    FillDriveItems();
    SelectDrive(FDriveLetter);
}

void TNewDriveComboBox::FillDriveItems() {
    ClearItems();
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 is drive a, so a mask of binary 1100 gives c and d.
        if (!(drives & (1u << i))) continue;
        char letter = static_cast<char>('a' + i);
        const wchar_t root[4] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        UINT type = GetDriveTypeW(root);
        if (FTextCase == tcUpperCase) letter = UpCase(letter);
        std::string prefix = std::string(1, letter) + ": ";
        switch (type) {
            case DRIVE_REMOVABLE:  // never queried: an empty floppy drive is not touched
                AddItem(std::string(1, letter) + ":", dkFloppy);
                break;
            case DRIVE_REMOTE:
                AddItem(prefix + NetworkNameOf(letter), dkNetwork);
                break;
            case DRIVE_CDROM:
                AddItem(prefix + VolumeLabelOf(letter), dkCDROM);
                break;
            case DRIVE_RAMDISK:
                AddItem(prefix + VolumeLabelOf(letter), dkRAM);
                break;
            default:
                AddItem(prefix + VolumeLabelOf(letter), dkHard);
                break;
        }
    }
}

void TNewDriveComboBox::SelectDrive(char letter) {
    // The same letter is let through while nothing is selected, so that a refilled box can get its
    // row back.
    if (ItemIndex() >= 0 && UpCase(letter) == UpCase(FDriveLetter)) return;
    char previous = FDriveLetter;
    try {
        if (letter == '\0') {
            FDriveLetter = '\0';
            SetItemIndex(-1);
        } else {
            // The letter is stored in the box's own case: with tcLowerCase, 'd' and 'D' both end
            // up as 'd'.
            FDriveLetter = UpCase(letter);
            if (FTextCase == tcLowerCase && FDriveLetter >= 'A' && FDriveLetter <= 'Z')
                FDriveLetter = static_cast<char>(FDriveLetter + 32);
            for (int i = 0; i < Count(); ++i) {
                const std::string& text = ItemText(i);
                if (text.size() >= 2 && UpCase(text[0]) == UpCase(FDriveLetter) && text[1] == ':') {
                    SetItemIndex(i);
                    break;
                }
            }
        }
        // The list may throw when the drive cannot be entered; Change is then skipped and the old
        // letter comes back.
        if (FDirList) FDirList->SwitchDrive(FDriveLetter);
        Change();
    } catch (...) {
        FDriveLetter = previous;
        throw;
    }
}

void TNewDriveComboBox::Click() {
    TCustomComboBox::Click();
    int index = ItemIndex();
    if (index < 0) return;
    try {
        SelectDrive(ItemText(index)[0]);
    } catch (...) {
        // The picked row is already selected, but its drive was not entered. With no selection,
        // picking the former drive again passes SelectDrive's first check.
        SetItemIndex(-1);
        throw;
    }
}

void TNewDriveComboBox::SetTextCase(TNewTextCase textCase) {
    FTextCase = textCase;
    // Refilling gives the texts their new case; SelectDrive then converts the stored letter and
    // looks up its row again.
    char letter = FDriveLetter;
    FillDriveItems();
    SelectDrive(letter);
}

void TNewDriveComboBox::SetDirList(TNewDirectoryListBox* list) {
    // The former link goes first, so that setting the same list again still ends linked. A null
    // list just unlinks, which both destructors rely on.
    if (FDirList) FDirList->ComboLink = nullptr;
    FDirList = list;
    if (list) list->ComboLink = this;
}

void TNewDriveComboBox::DrawItem(int index, const RECT& r, unsigned state) {
    TCanvas& canvas = Canvas();
    canvas.FillRect(r);
    int imageWidth = 16;
    intptr_t kind = ItemData(index);
    TBitmap* image = kind >= 0 && kind < 5 ? FImages[kind][(state & odSelected) ? 1 : 0].get() : nullptr;
    if (image) {
        imageWidth = image->Width();
        canvas.Draw(r.left + Scale(4), (r.top + r.bottom - Scale(image->Height())) / 2, *image, Dpi());
    }
    RECT text{r.left + Scale(imageWidth + 8), r.top, r.right, r.bottom};
    canvas.DrawText(ItemText(index), text, kItemTextFlags);
}

}  // namespace ostrel
