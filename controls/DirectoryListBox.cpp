/*
 * Shows the current folder as an indented list, with the folders above it first, then the folder
 * itself, then its sub-folders. FDirPath holds the listed folder and follows the process's current
 * directory, which navigation here really changes. A double click or Enter turns the selected row
 * into a path and hands it to GoToDir, which switches drive if needed and then enters the folder;
 * the list is refilled and the label and OnChange are told last. Each row's item data holds its
 * folder kind, on which both the path lookup and the drawing depend.
 */
#include "controls/DirectoryListBox.h"

#include "controls/DriveComboBox.h"
#include "controls/DriveFunctions.h"
#include "controls/LocalHelpers.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel {

TNewDirectoryListBox::TNewDirectoryListBox(TComponent* owner) : TCustomListBox(owner) {
    SetBounds(Left(), Top(), 145, Height());
    SetColor(clWindow);  // also loads the pictures on that colour
    FDirPath = GetCurrentDir();
    FitItemHeight();
}

// The combo is told to drop its pointer to this list, which would otherwise dangle.
TNewDirectoryListBox::~TNewDirectoryListBox() {
    if (ComboLink) ComboLink->SetDirList(nullptr);
}

// The order of the names must match the values of the dk kinds, because DrawItem uses a row's kind
// as the index into FImages.
void TNewDirectoryListBox::LoadDirImages() {
    static const char* const names[3] = {"NFC_CLOSEDFOLDER", "NFC_OPENFOLDER", "NFC_CURRENTFOLDER"};
    for (int kind = 0; kind < 3; ++kind) LoadPicturePair(names[kind], Color(), FImages[kind]);
}

// The row is as high as the font but at least 15 scaled units: at a scale of 1, a font height of
// 13 gives 15 and one of 20 gives 20.
void TNewDirectoryListBox::FitItemHeight() {
    int h = FontHeight(Font()), least = Scale(15);
    SetItemHeight(h < least ? least : h);
}

void TNewDirectoryListBox::FontChanged() {
    TCustomListBox::FontChanged();
    FitItemHeight();
}

void TNewDirectoryListBox::ColorChanged() {
    LoadDirImages();
    TCustomListBox::ColorChanged();
}

LRESULT TNewDirectoryListBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SYSCOLORCHANGE) LoadDirImages();
    if (msg == WM_GETDLGCODE) {
        // Enter opens the selected folder instead of pressing a default button.
        LRESULT code = TCustomListBox::WndProc(msg, wParam, lParam);
        auto* m = reinterpret_cast<MSG*>(lParam);
        // WM_GETDLGCODE can come without a message, so lParam may be null.
        if (m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) && m->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    return TCustomListBox::WndProc(msg, wParam, lParam);
}

void TNewDirectoryListBox::CreateWnd() {
    TCustomListBox::CreateWnd();
    FillDirItems();
}

// An empty path or the folder already listed does nothing, so opening the current folder's own row
// raises no OnChange.
void TNewDirectoryListBox::GoToDir(const std::string& path) {
    if (path.empty() || CompareDirNames(path, FDirPath) == 0) return;
    TSplitDirPath split = SplitDirPath(path);
    // An exact comparison: the same letter in the other case counts as a change.
    if (DriveLetter() != split.NewDrive) {
        // While the flag is set, SwitchDrive neither refills the list nor reports a change, since
        // EnterDir below does both once. It must be cleared on an exception too, or later drive
        // switches would leave the old rows standing.
        FInGoToDir = true;
        try {
            if (ComboLink)
                ComboLink->SelectDrive(split.NewDrive);
            else
                SwitchDrive(split.NewDrive);
        } catch (...) {
            FInGoToDir = false;
            throw;
        }
        FInGoToDir = false;
    }
    EnterDir(split.DirPart);
}

void TNewDirectoryListBox::GoToDrive(char letter) {
    // A letter of 0 (no drive, as for a network current directory) names no
    // folder; the list stays where it is.
    if (letter == '\0') return;
    if (UpCase(letter) != UpCase(DriveLetter())) GoToDir(std::string(1, letter) + ":");
}

void TNewDirectoryListBox::SwitchDrive(char letter) {
    if (UpCase(letter) == UpCase(DriveLetter())) return;
    if (letter != '\0') {
        ChDir(std::string(1, letter) + ":");
        FDirPath = GetCurrentDir();
    }
    if (!FInGoToDir) {
        FillDirItems();
        DirChanged();
    }
}

void TNewDirectoryListBox::EnterDir(const std::string& folder) {
    // The current directory belongs to the whole process and may have moved since, so it is put
    // back first to make a relative folder resolve against the listed one. FDirPath is read back
    // only after ChDir, so an exception there leaves it unchanged.
    SetCurrentDirectoryW(Wide(FDirPath).c_str());
    ChDir(folder);
    FDirPath = GetCurrentDir();
    FillDirItems();
    DirChanged();
}

void TNewDirectoryListBox::FillDirItems() {
    BeginUpdate();
    // Ends the update on each way out, including the early return when the volume cannot be read,
    // which leaves the list empty.
    struct TEnd {
        TNewDirectoryListBox* List;
        ~TEnd() { List->EndUpdate(); }
    } end{this};
    ClearItems();
    std::string root = DrivePartOf(FDirPath) + "\\";
    DWORD maxLength = 0, flags = 0;
    if (!GetVolumeInformationW(Wide(root).c_str(), nullptr, 0, nullptr, &maxLength, &flags, nullptr, 0)) return;
    FVolumeKeepsCase = (flags & (FS_CASE_SENSITIVE | FS_CASE_IS_PRESERVED)) != 0;
    FVolumeCaseSensitive = (flags & FS_CASE_SENSITIVE) != 0;
    int level = 0;
    std::string rest;
    // A second character of "\" means a network share: its root becomes one row, and only what
    // follows it is split.
    if (root.size() >= 2 && root[1] == '\\') {
        rest = FDirPath.size() > root.size() ? FDirPath.substr(root.size()) : std::string();
        AddItem(root, rest.empty() ? dkCurrentFolder : dkOpenFolder);
        level = 1;
    } else {
        rest = FDirPath;
    }
    if (!rest.empty()) {
        if (!EndsWithChar(rest, '\\')) {
            // For "C:\a\b" this adds "C:\" and "a" as open folders, and "b" is left to be the
            // current one. A bare "C:\" ends in "\" and skips the loop, so it becomes the current
            // folder whole.
            for (size_t p = FindFirstChar(rest, "\\"); p != std::string::npos; p = FindFirstChar(rest, "\\")) {
                std::string part = rest.substr(0, p);
                if (level == 0) part += '\\';
                rest.erase(0, p + 1);
                AddItem(part, dkOpenFolder);
                ++level;
            }
        }
        AddItem(rest, dkCurrentFolder);
    }
    // The current folder is the last row so far; its index is taken before the sub-folders are
    // added behind it.
    int current = Count() - 1;
    std::vector<std::string> names;
    ListSubDirs(FDirPath, names);
    for (const std::string& name : names) AddItem(name, dkClosedFolder);
    if (HandleAllocated()) SetItemIndex(current);
}

void TNewDirectoryListBox::DirChanged() {
    if (FDirLabel) FDirLabel->SetCaption(FDirPath);
    if (OnChange) OnChange(this);
}

void TNewDirectoryListBox::SetDirLabel(TLabel* label) {
    FDirLabel = label;
    if (FDirLabel) FDirLabel->SetCaption(FDirPath);
}

// Affects only the text drawn, not the stored name. On a volume that keeps case without being
// case-sensitive, "Temp" stays as it is while "TEMP" is shown as "temp".
std::string TNewDirectoryListBox::ShownName(const std::string& name) const {
    if (name.empty()) return name;
    if (FVolumeKeepsCase && (EndsWithChar(name, '\\') || UpperCaseName(name) != name)) return name;
    if (FVolumeCaseSensitive) return name;
    return LowerCaseName(name);
}

int TNewDirectoryListBox::CompareDirNames(const std::string& a, const std::string& b) const {
    if (FVolumeCaseSensitive) return CompareLocale(a, b, 0);
    return CompareLocale(LowerCaseName(a), LowerCaseName(b), 0);
}

std::string TNewDirectoryListBox::ItemPath(int index) const {
    if (index < 0 || index >= Count()) return std::string();
    std::string drive = DrivePartOf(FDirPath);
    if (index == 0) return drive + "\\";
    switch (ItemData(index)) {
        case dkClosedFolder:
            return JoinPath(FDirPath, ItemText(index));
        case dkCurrentFolder:
            return FDirPath;
        default:
            break;
    }
    // An open folder: the path up to the (index + 1)-th "\" after the drive.
    std::string rest = FDirPath.substr(drive.size());
    size_t i = 0;
    int slashes = 0;
    // With "C:\a\b\c", row 1 stops at the second "\" and gives "C:\a". Double-byte characters are
    // stepped over whole, as their second byte can equal "\".
    while (i < rest.size()) {
        if (rest[i] == '\\' && ++slashes == index + 1) break;
        i += IsLeadByte(rest[i]) && i + 1 < rest.size() ? 2 : 1;
    }
    return drive + rest.substr(0, i);
}

void TNewDirectoryListBox::OpenSelected() {
    GoToDir(ItemPath(ItemIndex()));
}

void TNewDirectoryListBox::DblClick() {
    TCustomListBox::DblClick();
    OpenSelected();
}

void TNewDirectoryListBox::KeyPress(char& key) {
    TCustomListBox::KeyPress(key);
    // The base class gets the key by reference first, so a key it changes no longer opens a
    // folder.
    if (key == '\r') OpenSelected();
}

void TNewDirectoryListBox::DrawItem(int index, const RECT& r, unsigned state) {
    TCanvas& canvas = Canvas();
    canvas.FillRect(r);
    // Rows on the path are indented by their index, and the width of 16 keeps room for a picture
    // when a row has none.
    int imageWidth = 16, level = index;
    intptr_t kind = ItemData(index);
    TBitmap* image = kind >= 0 && kind < 3 ? FImages[kind][(state & odSelected) ? 1 : 0].get() : nullptr;
    // Sub-folders stand one level deeper than the current folder.
    if (image && kind == dkClosedFolder) level = DirDepth(FDirPath);
    const int indent = Scale(level * 4 + 4);
    if (image) {
        imageWidth = image->Width();
        canvas.Draw(r.left + indent, (r.top + r.bottom - Scale(image->Height())) / 2, *image, Dpi());
    }
    RECT text{r.left + Scale(imageWidth) + indent + Scale(4), r.top, r.right, r.bottom};
    canvas.DrawText(ShownName(ItemText(index)), text, kItemTextFlags);
}

}  // namespace ostrel
