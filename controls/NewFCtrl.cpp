/*
 * Lets the user pick a folder through a drive box and a folder list that steer each other, and
 * draws a path cut to a label's width. A drive chosen in the box reaches the list through
 * SelectDrive and SwitchDrive. A path given to the list is split first, then its drive is
 * switched, through the box if one is linked, and EnterDir opens the folder, refills the items and
 * reports the change. The process's current directory is the working state underneath: FDirPath is
 * read back from it after a move. SetDirList ties the two controls in both directions, and either
 * destructor undoes the tie.
 */
#include "controls/NewFCtrl.h"

#include <winnetwk.h>

#include "platform/SysUtils.h"

namespace ostrel {

namespace {

char UpCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Sets the process's error mode and puts the previous one back.
class TErrorModeGuard {
public:
    explicit TErrorModeGuard(UINT mode) : FOld(SetErrorMode(mode)) {}
    ~TErrorModeGuard() { SetErrorMode(FOld); }

private:
    UINT FOld;
};

// Owns a search handle, so that an early return or an exception still closes it. A failed search
// gives INVALID_HANDLE_VALUE, which must not be passed to FindClose.
class TFindHandle {
public:
    explicit TFindHandle(HANDLE h) : FHandle(h) {}
    ~TFindHandle() {
        if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
    }
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

// CompareStringA answers 1, 2 or 3, so taking off CSTR_EQUAL (2) leaves -1, 0 or 1. A failed call
// answers 0, which becomes -2 and reads as "below".
int CompareLocale(const std::string& a, const std::string& b, DWORD flags) {
    return CompareStringA(LOCALE_USER_DEFAULT, flags, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

// The normal picture on the control's colour and the selected one on the
// highlight colour: every pixel of the bottom-left pixel's colour takes the
// background.
void LoadPicturePair(const char* name, TColor color, std::unique_ptr<TBitmap> (&pair)[2]) {
    // Both slots are emptied first: if the resource is missing they stay null, which DrawItem
    // tests for, instead of keeping pictures on the former colour.
    pair[0].reset();
    pair[1].reset();
    TBitmap scratch;
    std::string full = std::string(name) + PictureSuffix();
    if (!scratch.LoadFromResourceName(GetModuleHandleA(nullptr), full.c_str())) return;
    RECT r{0, 0, scratch.Width(), scratch.Height()};
    TColor key = scratch.Canvas().Pixel(0, scratch.Height() - 1);
    // Slot 0 is the normal picture and slot 1 the selected one; DrawItem picks the slot by
    // odSelected.
    TColor colors[2] = {color, clHighlight};
    for (int i = 0; i < 2; ++i) {
        auto image = std::make_unique<TBitmap>();
        image->Assign(scratch);
        image->Canvas().Brush.Color = colors[i];
        image->Canvas().BrushCopy(r, scratch, r, key);
        pair[i] = std::move(image);
    }
}

const UINT kItemTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

}  // namespace

// --- shared helpers ------------------------------------------------------------

const char* PictureSuffix() {
    DWORD version = GetVersion();
    // The low byte of the low word is the major version: 4 gives the suffix "95", 3 gives none.
    return LOBYTE(LOWORD(version)) > 3 ? "95" : "";
}

std::string VolumeLabelOf(char letter) {
    // Without this mode Windows may put up a message box for a drive with no disk in it. With it
    // the query just fails and the name stays empty.
    TErrorModeGuard quiet(SEM_FAILCRITICALERRORS);
    char root[4] = {letter, ':', '\\', '\0'};
    char label[260] = "";
    DWORD maxLength = 0, flags = 0;
    std::string name;
    if (GetVolumeInformationA(root, label, sizeof label, nullptr, &maxLength, &flags, nullptr, 0)) name = label;
    return ApplyNameCase(name, letter);
}

namespace {

// mpr.dll is no DLL that Windows always takes from its own folder: imported
// the plain way, it would be looked for beside the setup file first, before
// any code of ours runs. So it is loaded by its full path in the system
// folder, when it is first needed.
using TGetConnection = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
TGetConnection GetConnectionFunction() {
    // The lambda runs once, on the first call, and its result is kept even when it is null, so a
    // failed load is not tried again. The library is not freed, which keeps the pointer valid.
    static TGetConnection function = [] {
        char path[MAX_PATH + 16];
        // A result of MAX_PATH or more means that the buffer was too small and holds no path. The
        // 16 spare bytes leave room for "\mpr.dll", which needs 9 with its terminator.
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return TGetConnection{};
        lstrcatA(path, "\\mpr.dll");
        HMODULE mpr = LoadLibraryA(path);
        return mpr ? reinterpret_cast<TGetConnection>(
                         reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionA")))
                   : TGetConnection{};
    }();
    return function;
}

}  // namespace

std::string NetworkNameOf(char letter) {
    char local[3] = {UpCase(letter), ':', '\0'};
    char remote[260] = "";
    DWORD length = sizeof remote;
    TGetConnection getConnection = GetConnectionFunction();
    // The name takes its case from the letter as the caller gave it, not from the upper-case copy
    // in local. A drive without a connection name, or a system without the function, falls through
    // to the volume label.
    if (getConnection && getConnection(local, remote, &length) == NO_ERROR) return ApplyNameCase(remote, letter);
    return VolumeLabelOf(letter);
}

int FontHeight(TFont& font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    // The old font is selected back before the DC is released, so that the caller's font is not
    // left selected in it.
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

std::string ShortenPath(const std::string& path, TCanvas& canvas, int maxWidth) {
    return ShortenPath(
        path, [&canvas](const std::string& s) { return canvas.TextWidth(s); }, maxWidth);
}

// --- TNewPathLabel ---------------------------------------------------------------

TNewPathLabel::TNewPathLabel(TComponent* owner) : TCustomLabel(owner) {
    // Paint fits the text to the width, so the width must not follow the text.
    AutoSize = false;
    ShowAccelChar = false;
}

void TNewPathLabel::Paint() {
    TCanvas& canvas = Canvas();
    // The font has to be on the canvas before ShortenPath measures with it, or the path would be
    // cut for another font's widths.
    canvas.Font.Assign(Font());
    std::string shown = ShortenPath(Caption(), canvas, Width());
    RECT r = ClientRect();
    if (!Transparent) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(r);
    }
    canvas.Brush.Style = bsClear;
    UINT flags = DT_EXPANDTABS | DT_NOPREFIX | (WordWrap ? DT_WORDBREAK : 0);
    if (Alignment == taRightJustify) flags |= DT_RIGHT;
    if (Alignment == taCenter) flags |= DT_CENTER;
    int length = static_cast<int>(shown.size());
    if (!Enabled()) {
        // Disabled text is drawn twice for an embossed look: a highlight copy one pixel down and
        // right, then the shadow-coloured text at the original place on top.
        OffsetRect(&r, 1, 1);
        canvas.Font.SetColor(clBtnHighlight);
        canvas.DrawText(shown, r, flags, length);
        OffsetRect(&r, -1, -1);
        canvas.Font.SetColor(clBtnShadow);
    }
    canvas.DrawText(shown, r, flags, length);
}

// --- SplitDirPath, ListSubDirs -----------------------------------------------------

TSplitDirPath SplitDirPath(const std::string& text) {
    // Resolves the text by really changing directory, so relative parts and files are judged as
    // Windows sees them. With an existing folder, "C:\one\two" gives the root "C:", then DirPart
    // "\one" and name "two"; as "two" is no file it is entered too, and the result is drive 'C',
    // DirPart "\one\two" and an empty NamePart.
    TSplitDirPath result{};
    std::string saveDir = GetCurrentDir();
    result.NewDrive = saveDir.empty() ? '\0' : saveDir[0];
    std::string dirPart = text, root;
    if (dirPart.size() >= 2 && dirPart[0] == '[' && EndsWithChar(dirPart, ']')) {
        dirPart = dirPart.substr(1, dirPart.size() - 2);  // relative to the current directory
    } else {
        root = DrivePartOf(dirPart);
        if (root.empty())
            root = DrivePartOf(saveDir);
        else
            dirPart.erase(0, root.size());
        // A network root has no letter, so the drive is '\0' and the share's name is put back in
        // front of DirPart at the end.
        result.NewDrive = root.size() >= 2 && root[1] == ':' ? root[0] : '\0';
    }
    // Whatever happens below, the current directory is put back.
    struct TRestore {
        // Being a destructor, this also runs when a directory change below throws. It refers to
        // saveDir, which is declared earlier and so outlives it.
        const std::string& Dir;
        ~TRestore() { SetCurrentDirectoryA(Dir.c_str()); }
    } restore{saveDir};
    // Moves to the root first, so that the relative steps below work on that drive.
    if (!root.empty()) SetCurrentDirectoryA(root.c_str());
    size_t cut = FindLastChar(dirPart, "\\:");
    std::string namePart = cut == std::string::npos ? dirPart : dirPart.substr(cut + 1);
    // The only separator stands right before the name, as in "\one": the folder is the root
    // itself, and cutting the separator off would leave an empty text.
    if (dirPart.size() == namePart.size() + 1) {
        dirPart.assign(1, '\\');
    } else if (dirPart.size() > namePart.size()) {
        dirPart.resize(dirPart.size() - namePart.size() - 1);
    } else {
        // No separator at all, as in "D:" or a bare name: the folder is the one now current on
        // that drive, taken without its drive part.
        std::string current = GetCurrentDir();
        dirPart = current.substr(DrivePartOf(current).size());
        if (dirPart.empty()) dirPart.assign(1, '\\');
    }
    if (!dirPart.empty()) ChDir(dirPart);
    // A name with wildcards, or one of an existing file, stays in NamePart. Anything else must be
    // a folder, and entering it proves that it is.
    if (!namePart.empty() && namePart.find_first_of("*?") == std::string::npos && !FileExists(namePart)) {
        ChDir(namePart);
        // After the root "\" no second separator may be added: "\" and "one" make "\one".
        dirPart = dirPart.size() == 1 ? "\\" + namePart : dirPart + "\\" + namePart;
        namePart.clear();
    }
    if (result.NewDrive == '\0') dirPart = root + dirPart;
    result.DirPart = dirPart;
    result.NamePart = namePart;
    return result;
}

// Adds the visible sub-folders of folder to names, which must already be sorted in this same
// order, since the insert position is found by halving. The result counts the folders found,
// including those dropped as duplicates, and is 0 when the search cannot start.
int ListSubDirs(const std::string& folder, std::vector<std::string>& names) {
    WIN32_FIND_DATAA data;
    TFindHandle find(FindFirstFileA(JoinPath(folder, "*.*").c_str(), &data));
    if (find.Get() == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        DWORD a = data.dwFileAttributes;
        // In a do-while loop, continue jumps to the condition, so the next entry is still fetched.
        if (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | 0x8)) continue;  // 0x8: volume label
        std::string name = data.cFileName;
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..") continue;
        ++count;
        // Sorted insert; a name equal to one present (ignoring case) is dropped.
        size_t lo = 0, hi = names.size();
        // Finds the first position whose name is not below the new one. For "b" in {"a", "c"}: mid
        // 1 is not below, so hi is 1; mid 0 is below, so lo is 1, and "b" goes between them.
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareLocale(names[mid], name, NORM_IGNORECASE) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < names.size() && CompareLocale(names[lo], name, NORM_IGNORECASE) == 0) continue;
        names.insert(names.begin() + static_cast<ptrdiff_t>(lo), name);
    } while (FindNextFileA(find.Get(), &data));
    return count;
}

// --- TNewDirectoryListBox ----------------------------------------------------------

TNewDirectoryListBox::TNewDirectoryListBox(TComponent* owner) : TCustomListBox(owner) {
    SetBounds(Left(), Top(), 145, Height());
    SetColor(clWindow);  // also loads the pictures on that colour
    FDirPath = GetCurrentDir();
    FitItemHeight();
}

TNewDirectoryListBox::~TNewDirectoryListBox() {
    // The box holds a plain pointer to this list and must drop it before the list is gone.
    if (ComboLink) ComboLink->SetDirList(nullptr);
}

void TNewDirectoryListBox::LoadDirImages() {
    static const char* const names[3] = {"NFC_CLOSEDFOLDER", "NFC_OPENFOLDER", "NFC_CURRENTFOLDER"};
    // The order of the names must match the kind values, because DrawItem uses an item's kind as
    // the index into FImages.
    for (int kind = 0; kind < 3; ++kind) LoadPicturePair(names[kind], Color(), FImages[kind]);
}

void TNewDirectoryListBox::FitItemHeight() {
    int h = FontHeight(Font());
    SetItemHeight(h < 15 ? 15 : h);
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
    // The pictures have the system's colours painted into them, so a change of colour scheme calls
    // for new ones.
    if (msg == WM_SYSCOLORCHANGE) LoadDirImages();
    if (msg == WM_GETDLGCODE) {
        // Enter opens the selected folder instead of pressing a default button.
        LRESULT code = TCustomListBox::WndProc(msg, wParam, lParam);
        // lParam is null when Windows asks in general and not about one message. Claiming the
        // Enter key here is what lets it arrive at KeyPress, which opens the folder.
        auto* m = reinterpret_cast<MSG*>(lParam);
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

void TNewDirectoryListBox::GoToDir(const std::string& path) {
    // An empty path is what ItemPath gives for no selection. The folder already shown is skipped
    // as well, so opening it again neither refills the list nor fires OnChange.
    if (path.empty() || CompareDirNames(path, FDirPath) == 0) return;
    TSplitDirPath split = SplitDirPath(path);
    // An exact comparison: the same letter in the other case counts as a change.
    if (DriveLetter() != split.NewDrive) {
        // While this is set, SwitchDrive only moves to the drive and updates FDirPath. EnterDir
        // below then fills the list and reports the change once instead of twice. The flag has to
        // be cleared on the way out of an exception too, or later drive changes would leave the
        // list unfilled.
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
    // A bare "D:" makes SplitDirPath take the folder that is current on that drive, not its root.
    if (UpCase(letter) != UpCase(DriveLetter())) GoToDir(std::string(1, letter) + ":");
}

void TNewDirectoryListBox::SwitchDrive(char letter) {
    if (UpCase(letter) == UpCase(DriveLetter())) return;
    if (letter != '\0') {
        // FDirPath is read back after the move, because "D:" alone does not say which folder of
        // the drive is entered.
        ChDir(std::string(1, letter) + ":");
        FDirPath = GetCurrentDir();
    }
    if (!FInGoToDir) {
        FillDirItems();
        DirChanged();
    }
}

void TNewDirectoryListBox::EnterDir(const std::string& folder) {
    // The process may have moved elsewhere since, so a relative folder, or one like "\one" without
    // a drive, is first anchored to the list's own folder. FDirPath is set only after ChDir, so it
    // keeps its value if that throws.
    SetCurrentDirectoryA(FDirPath.c_str());
    ChDir(folder);
    FDirPath = GetCurrentDir();
    FillDirItems();
    DirChanged();
}

void TNewDirectoryListBox::FillDirItems() {
    // The items are first the chain of folders down to the current one, then its sub-folders. TEnd
    // pairs BeginUpdate with EndUpdate on the early return as well; a volume that cannot be
    // queried leaves the list empty.
    BeginUpdate();
    struct TEnd {
        TNewDirectoryListBox* List;
        ~TEnd() { List->EndUpdate(); }
    } end{this};
    ClearItems();
    std::string root = DrivePartOf(FDirPath) + "\\";
    DWORD maxLength = 0, flags = 0;
    if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, &maxLength, &flags, nullptr, 0)) return;
    FVolumeKeepsCase = (flags & (FS_CASE_SENSITIVE | FS_CASE_IS_PRESERVED)) != 0;
    FVolumeCaseSensitive = (flags & FS_CASE_SENSITIVE) != 0;
    int level = 0;
    std::string rest;
    // Only a network root has "\" as its second character, and it becomes one item as a whole. A
    // path with a letter goes through the loop below instead.
    if (root.size() >= 2 && root[1] == '\\') {
        rest = FDirPath.size() > root.size() ? FDirPath.substr(root.size()) : std::string();
        AddItem(root, rest.empty() ? dkCurrentFolder : dkOpenFolder);
        level = 1;
    } else {
        rest = FDirPath;
    }
    if (!rest.empty()) {
        // "C:\" ends in "\" and becomes a single item. "C:\one\two" gives "C:\" and "one" as open
        // folders, then "two" as the current one.
        if (!EndsWithChar(rest, '\\')) {
            for (size_t p = FindFirstChar(rest, "\\"); p != std::string::npos; p = FindFirstChar(rest, "\\")) {
                std::string part = rest.substr(0, p);
                // The split took the "\" off, and the drive item needs it back: "C:" alone would
                // not mean the root.
                if (level == 0) part += '\\';
                rest.erase(0, p + 1);
                AddItem(part, dkOpenFolder);
                ++level;
            }
        }
        AddItem(rest, dkCurrentFolder);
    }
    // Taken before the sub-folders are added, while the last item is still the current folder.
    int current = Count() - 1;
    std::vector<std::string> names;
    ListSubDirs(FDirPath, names);
    for (const std::string& name : names) AddItem(name, dkClosedFolder);
    if (HandleAllocated()) SetItemIndex(current);
}

void TNewDirectoryListBox::DirChanged() {
    // The label is set first, so an OnChange handler already finds the new path there.
    if (FDirLabel) FDirLabel->SetCaption(FDirPath);
    if (OnChange) OnChange(this);
}

void TNewDirectoryListBox::SetDirLabel(TLabel* label) {
    FDirLabel = label;
    if (FDirLabel) FDirLabel->SetCaption(FDirPath);
}

std::string TNewDirectoryListBox::ShownName(const std::string& name) const {
    if (name.empty()) return name;
    // On a volume that keeps case, a name with any lower-case letter is shown as it is: "Docs"
    // stays "Docs". "DOCS" becomes "docs", unless the volume is case-sensitive, where the case is
    // part of the name.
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
    // The first item is the root, whether it is an open folder or the current one.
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
    while (i < rest.size()) {
        // For index 1 in "C:\one\two\three", rest is "\one\two\three" and its second "\" stands at
        // offset 4, so the result is "C:\one".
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
    if (key == '\r') OpenSelected();
}

void TNewDirectoryListBox::DrawItem(int index, const RECT& r, unsigned state) {
    TCanvas& canvas = Canvas();
    canvas.FillRect(r);
    // In the folder chain an item's index is its level, 4 pixels each. In "C:\one" the current
    // folder has index 1 and indent 8; its sub-folders take DirDepth 2 and so 12, however far down
    // the list they stand.
    int imageWidth = 16, indent = index * 4 + 4;
    intptr_t kind = ItemData(index);
    TBitmap* image = kind >= 0 && kind < 3 ? FImages[kind][(state & odSelected) ? 1 : 0].get() : nullptr;
    if (image) {
        // Sub-folders stand one level deeper than the current folder.
        if (kind == dkClosedFolder) indent = DirDepth(FDirPath) * 4 + 4;
        imageWidth = image->Width();
        canvas.Draw(r.left + indent, (r.top + r.bottom - image->Height()) / 2, *image);
    }
    RECT text{r.left + imageWidth + indent + 4, r.top, r.right, r.bottom};
    canvas.DrawText(ShownName(ItemText(index)), text, kItemTextFlags);
}

// --- TNewDriveComboBox ---------------------------------------------------------------

TNewDriveComboBox::TNewDriveComboBox(TComponent* owner) : TCustomComboBox(owner) {
    SetColor(clWindow);  // also loads the pictures on that colour
    std::string current = GetCurrentDir();
    // '\0' stands for no drive, as when the current directory is on a network share.
    FDriveLetter = current.size() >= 2 && current[1] == ':' ? current[0] : '\0';
    FitItemHeight();
}

TNewDriveComboBox::~TNewDriveComboBox() {
    SetDirList(nullptr);
}

void TNewDriveComboBox::LoadDriveImages() {
    // As in the folder list, the order must match the kind values that DrawItem uses as an index.
    static const char* const names[5] = {"NFC_FLOPPY", "NFC_HARD", "NFC_NETWORK", "NFC_CDROM", "NFC_RAM"};
    for (int kind = 0; kind < 5; ++kind) LoadPicturePair(names[kind], Color(), FImages[kind]);
}

void TNewDriveComboBox::FitItemHeight() {
    int h = FontHeight(Font());
    SetItemHeight(h < 16 ? 16 : h);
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
    // The items must be there first, since SelectDrive looks for the letter among them.
    FillDriveItems();
    SelectDrive(FDriveLetter);
}

void TNewDriveComboBox::FillDriveItems() {
    ClearItems();
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        // Bit 0 stands for drive A, so bit 2 gives 'c'.
        if (!(drives & (1u << i))) continue;
        char letter = static_cast<char>('a' + i);
        char root[4] = {letter, ':', '\\', '\0'};
        UINT type = GetDriveTypeA(root);
        // This comes before the names are queried, because they follow the letter's case: a label
        // "Data" is shown as "C: DATA" or "c: data".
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
    // The same letter is passed over only while an item is selected. With none selected it goes
    // on, so that CreateWnd and SetTextCase can find the item again after a refill.
    if (ItemIndex() >= 0 && UpCase(letter) == UpCase(FDriveLetter)) return;
    char previous = FDriveLetter;
    try {
        if (letter == '\0') {
            FDriveLetter = '\0';
            SetItemIndex(-1);
        } else {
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
        // The list is told after the letter and the item are set. It may throw when the drive
        // cannot be entered; the letter then goes back and Change is not called.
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
        // SelectDrive has put the old letter back, so the item of the drive that was not entered
        // must not stay selected.
        SetItemIndex(-1);
        throw;
    }
}

void TNewDriveComboBox::SetTextCase(TNewTextCase textCase) {
    FTextCase = textCase;
    char letter = FDriveLetter;
    // The refill gives the texts their new case, and SelectDrive then does the same for
    // FDriveLetter. The folder list ignores a change of case alone.
    FillDriveItems();
    SelectDrive(letter);
}

void TNewDriveComboBox::SetDirList(TNewDirectoryListBox* list) {
    // The former list is released first, so that it does not keep pointing to this box.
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
        canvas.Draw(r.left + 4, (r.top + r.bottom - image->Height()) / 2, *image);
    }
    // The 8 is 4 pixels left of the picture and 4 between picture and text. Without a picture the
    // text keeps its place, as if one 16 pixels wide were there.
    RECT text{r.left + imageWidth + 8, r.top, r.right, r.bottom};
    canvas.DrawText(ItemText(index), text, kItemTextFlags);
}

}  // namespace ostrel
