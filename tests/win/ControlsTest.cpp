// The folder-picker controls on real folders and drives under Wine: moving
// the folder list, its items and paths, the drive combo's items and a
// user's pick, and what the list and the path label paint.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "controls/NewFCtrl.h"
#include "platform/win/Forms.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// Both the fixture's form and the one in the item height test use this description; each passes
// its own rows, and the controls are then looked up by the names in those rows.
const TFormDesc kDesc{"Folder test", 300, 260};

// A drive box that also lists a drive which does not exist, as a drive
// without a medium looks to a folder change.
class TComboWithDeadDrive : public TNewDriveComboBox {
public:
    using TNewDriveComboBox::TNewDriveComboBox;
    // The base class fills in the real drives first, so the extra item is last. Tests count on
    // that place: one takes Count() - 1 as the dead drive, another appends it last to the expected
    // items. Its dkFloppy kind also keeps it from being taken for a second real drive.
    void FillDriveItems() override {
        TNewDriveComboBox::FillDriveItems();
        // The added text has to follow the combo's case as well, because after
        // SetTextCase(tcUpperCase) every item is compared with its own upper-case form.
        AddItem(TextCase() == tcUpperCase ? UpperCaseName(DeadLetter()) : DeadLetter(), dkFloppy);
    }
    // Bit i of the drive mask stands for the letter 'a' + i. The search runs down from z, so with
    // only c: and z: in use it returns "y:". It is static so that a test can work out the same
    // name without a control.
    static std::string DeadLetter() {
        DWORD drives = GetLogicalDrives();
        for (int i = 25; i >= 0; --i)
            if (!(drives & (1u << i))) return std::string(1, static_cast<char>('a' + i)) + ":";
        // Reached only when all 26 letters are taken.
        return "?:";
    }
};
// The fixture finds the controls by these names. The combo is made as the subclass but fetched as
// a TNewDriveComboBox, so its extra item comes in through the virtual FillDriveItems.
const TControlRow kRows[] = {
    {Make<TNewPathLabel>, "PathLabel", nullptr, 8, 8, 273, 17, "Label6"},
    {Make<TNewDirectoryListBox>, "List", nullptr, 8, 32, 273, 177},
    {Make<TComboWithDeadDrive>, "Combo", nullptr, 8, 216, 273, 22},
};

// Makes one level only, so a parent must be made before its child. A failed assertion marks the
// test as failed and leaves this helper, not the caller.
void MakeDir(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// A folder tree in a temporary folder, the process inside it, and a form
// with the three controls made there. The process's current directory is
// put back before the tree goes.
class FolderControls : public testing::Test {
protected:
    // The order matters: the old directory is saved before the move, the process enters the tree
    // before the form exists, since the combo starts on the current directory's drive, and the
    // handlers are set before any window is asked for. Only the list's window is made here; tests
    // that need the combo's window ask for it themselves and can count the report its creation
    // makes.
    void SetUp() override {
        FSaved = GetCurrentDir();
        Root = Temp.Path();
        MakeDir(Root + "\\one");
        MakeDir(Root + "\\one\\two");
        for (const char* name : {"beta", "Alpha", "gamma", "HIDDEN", "SYS"}) MakeDir(Root + "\\one\\two\\" + name);
        SetFileAttributesA((Root + "\\one\\two\\HIDDEN").c_str(), FILE_ATTRIBUTE_HIDDEN);
        SetFileAttributesA((Root + "\\one\\two\\SYS").c_str(), FILE_ATTRIBUTE_SYSTEM);
        HANDLE f =
            CreateFileA((Root + "\\one\\two\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The file was opened with no sharing, so an open handle would get in the way of later use
        // or removal of it.
        CloseHandle(f);
        // Root is read back after the move because the tests compare it with DirPath and
        // GetCurrentDir by exact text, where another spelling of the same folder would fail.
        ChDir(Root);
        Root = GetCurrentDir();  // as the system spells it
        Form = std::make_unique<TForm>(nullptr, kDesc, kRows);
        List = Form->Find<TNewDirectoryListBox>("List");
        Combo = Form->Find<TNewDriveComboBox>("Combo");
        Label = Form->Find<TNewPathLabel>("PathLabel");
        List->OnChange = [this](TObject*) { ++ListChanges; };
        Combo->OnChange = [this](TObject*) { ++ComboChanges; };
        List->HandleNeeded();
    }
    // The form goes first, while the tree is still there. The process then leaves the tree, as
    // Windows does not remove a folder that is some process's current directory; Temp, a member,
    // is destroyed only after this.
    void TearDown() override {
        Form.reset();
        SetCurrentDirectoryA(FSaved.c_str());
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (int i = 0; i < List->Count(); ++i) items.push_back(List->ItemText(i));
        return items;
    }

    TempDir Temp;
    std::string Root;
    std::unique_ptr<TForm> Form;
    // These three pointers are borrowed from Form and are dangling once TearDown has reset it.
    TNewDirectoryListBox* List = nullptr;
    TNewDriveComboBox* Combo = nullptr;
    TNewPathLabel* Label = nullptr;
    int ListChanges = 0, ComboChanges = 0;

private:
    std::string FSaved;
};

TEST_F(FolderControls, GoToDirResolvesFilesPatternsAndRelativeNames) {
    std::string two = Root + "\\one\\two";
    struct Case {
        std::string text;
        std::string folder;
    } cases[] = {
        {two + "\\file.txt", two},
        {two + "\\*.*", two},
        {Root + "\\one\\", Root + "\\one"},
        {"[one]", Root + "\\one"},  // relative to the current directory
        {two, two},
    };
    // Whatever form the text takes, the list ends in a plain folder path: a file name or pattern
    // is cut off, a closing backslash dropped, and the brackets round a folder name removed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChDir(Root);
        List->GoToDir(Root);  // back to the start (no change when already there)
        // Cleared after the return to Root, whose own report must not count. Without that return
        // the second case, which ends in the same folder as the first, would report no change.
        ListChanges = 0;
        List->GoToDir(c.text);
        EXPECT_EQ(List->DirPath(), c.folder);
        EXPECT_EQ(GetCurrentDir(), c.folder);
        EXPECT_EQ(ListChanges, 1);
        ASSERT_GE(List->ItemIndex(), 0);
        EXPECT_EQ(List->ItemData(List->ItemIndex()), dkCurrentFolder);
    }
}

TEST_F(FolderControls, SameFolderOrEmptyTextChangesNothing) {
    List->GoToDir(Root + "\\one");
    ListChanges = 0;
    List->GoToDir("");
    std::string upper = Root + "\\ONE";
    // The upper-case spelling names the folder already open, so the list neither reports a change
    // nor takes over the new spelling.
    List->GoToDir(upper);
    EXPECT_EQ(ListChanges, 0);
    EXPECT_EQ(List->DirPath(), Root + "\\one");
}

TEST_F(FolderControls, MissingFolderRaisesAndLeavesEverything) {
    List->GoToDir(Root + "\\one");
    // Kept to show that a failed move leaves the old items in place rather than an emptied or
    // half-filled list.
    std::vector<std::string> before = Items();
    ListChanges = 0;
    try {
        List->GoToDir(Root + "\\one\\missing\\deeper");
        // Reached only if GoToDir returns normally; the exception expected here jumps past it.
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_EQ(std::string(e.what()), InOutErrorText(e.ErrorCode()));
    }
    EXPECT_EQ(List->DirPath(), Root + "\\one");
    EXPECT_EQ(GetCurrentDir(), Root + "\\one");
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(ListChanges, 0);
}

TEST_F(FolderControls, NestedFolderItemsKindsAndPaths) {
    std::string two = Root + "\\one\\two";
    List->GoToDir(two);
    // The folders above from the root down, the folder, then the visible
    // sub-folders in case-insensitive order (hidden and system ones left out).
    std::vector<std::string> parts;
    std::string drive = two.substr(0, 2);
    // Starts at 3 to skip the "C:\". For C:\Temp\t\one\two the parts become "C:\", "Temp", "t",
    // "one" and "two", so current is 4 and the three sub-folders take the indexes 5 to 7.
    std::string rest = two.substr(3);
    parts.push_back(drive + "\\");
    for (size_t p; (p = rest.find('\\')) != std::string::npos; rest.erase(0, p + 1)) parts.push_back(rest.substr(0, p));
    parts.push_back(rest);
    size_t current = parts.size() - 1;
    for (const char* name : {"Alpha", "beta", "gamma"}) parts.push_back(name);
    ASSERT_EQ(Items(), parts);
    for (int i = 0; i < List->Count(); ++i) {
        SCOPED_TRACE(i);
        intptr_t kind = static_cast<size_t>(i) < current    ? dkOpenFolder
                        : static_cast<size_t>(i) == current ? dkCurrentFolder
                                                            : dkClosedFolder;
        EXPECT_EQ(List->ItemData(i), kind);
    }
    EXPECT_EQ(List->ItemIndex(), static_cast<int>(current));
    EXPECT_EQ(List->ItemPath(0), drive + "\\");
    EXPECT_EQ(List->ItemPath(static_cast<int>(current)), two);
    EXPECT_EQ(List->ItemPath(static_cast<int>(current) - 1), Root + "\\one");
    EXPECT_EQ(List->ItemPath(static_cast<int>(current) + 1), two + "\\Alpha");
    // An index on either side of the valid range gives an empty path, not an error.
    EXPECT_EQ(List->ItemPath(-1), "");
    EXPECT_EQ(List->ItemPath(List->Count()), "");

    // Opening an item goes there; with nothing selected nothing happens.
    List->SetItemIndex(static_cast<int>(current) + 2);
    char enter = '\r';
    // The item at current + 1 is Alpha, so the one selected, at current + 2, is beta. Sending
    // WM_CHAR to the window takes the same way as a typed Enter.
    SendMessageA(List->Handle(), WM_CHAR, static_cast<WPARAM>(enter), 0);
    EXPECT_EQ(List->DirPath(), two + "\\beta");
    ListChanges = 0;
    List->SetItemIndex(-1);
    List->OpenSelected();
    EXPECT_EQ(ListChanges, 0);
}

TEST_F(FolderControls, EnterSwallowedByKeyPressHandlerOpensNothing) {
    List->GoToDir(Root + "\\one\\two");
    // The handler gets the key by reference and runs before the list acts on it, so setting it to
    // 0 cancels the key.
    List->OnKeyPress = [](TObject*, char& key) {
        if (key == '\r') key = 0;
    };
    // The last item is the sub-folder gamma, which Enter would otherwise open; on the current
    // folder the test would prove nothing.
    List->SetItemIndex(List->Count() - 1);
    SendMessageA(List->Handle(), WM_CHAR, '\r', 0);
    EXPECT_EQ(List->DirPath(), Root + "\\one\\two");
}

TEST_F(FolderControls, NamesDifferingOnlyInCaseAppearOnce) {
    // Wine looks names up without regard to case, so the second spelling is
    // made by the host's mkdir, started as a Unix program.
    std::string two = Root + "\\one\\two";
    using TUnixName = char*(CDECL*)(LPCWSTR);
    // This export exists only in Wine's kernel32, so a null result means real Windows and the test
    // is skipped. The step through void* avoids a direct cast between unlike function pointer
    // types.
    auto unixName = reinterpret_cast<TUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) GTEST_SKIP() << "not Wine";
    std::wstring wide(two.begin(), two.end());
    char* unixTwo = unixName(wide.c_str());
    ASSERT_NE(unixTwo, nullptr);
    std::string command = std::string("/bin/mkdir ") + unixTwo + "/ALPHA";
    // Wine allocates the returned name on the process heap and the caller has to free it; by now
    // the command line holds its own copy.
    HeapFree(GetProcessHeap(), 0, unixTwo);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        GTEST_SKIP() << "cannot start a Unix program here";
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine may report a Unix child as ended before it has run: wait for the
    // folder to appear (both spellings counted) rather than for the process.
    std::vector<std::string> names;
    int found = 0;
    // ListSubDirs returns how many folders it met, while names receives each name once ignoring
    // case. With Alpha, ALPHA, beta and gamma that is 4 found and 3 names; HIDDEN and SYS count in
    // neither. The wait ends after 100 tries of 50 ms, about five seconds.
    for (int tries = 0; tries < 100 && found != 4; ++tries) {
        names.clear();
        found = ListSubDirs(two, names);
        if (found != 4) Sleep(50);
    }
    if (found != 4) GTEST_SKIP() << "the host's mkdir did not run";
    EXPECT_EQ(names.size(), 3u);
    List->GoToDir(two);
    int alphas = 0;
    // Compared without case because either spelling may be the one that was kept.
    for (const std::string& item : Items()) alphas += lstrcmpiA(item.c_str(), "alpha") == 0;
    EXPECT_EQ(alphas, 1);
}

TEST_F(FolderControls, DriveItemsFollowTheSystemsDrives) {
    // Making the window fills the items and selects the current drive, which gives the single
    // report checked further down.
    Combo->HandleNeeded();
    DWORD drives = GetLogicalDrives();
    std::vector<std::pair<std::string, intptr_t>> expected;
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        char letter = static_cast<char>('a' + i);
        char root[4] = {letter, ':', '\\', 0};
        // The expected text depends on the kind: a removable drive shows its letter alone, a
        // network drive its network name, and all others their volume label.
        switch (GetDriveTypeA(root)) {
            case DRIVE_REMOVABLE:
                expected.push_back({std::string(1, letter) + ":", dkFloppy});
                break;
            case DRIVE_REMOTE:
                expected.push_back({std::string(1, letter) + ": " + NetworkNameOf(letter), dkNetwork});
                break;
            case DRIVE_CDROM:
                expected.push_back({std::string(1, letter) + ": " + VolumeLabelOf(letter), dkCDROM});
                break;
            case DRIVE_RAMDISK:
                expected.push_back({std::string(1, letter) + ": " + VolumeLabelOf(letter), dkRAM});
                break;
            default:
                expected.push_back({std::string(1, letter) + ": " + VolumeLabelOf(letter), dkHard});
        }
    }
    ASSERT_FALSE(expected.empty());
    expected.push_back({TComboWithDeadDrive::DeadLetter(), dkFloppy});  // the test's own
    std::vector<std::pair<std::string, intptr_t>> items;
    for (int i = 0; i < Combo->Count(); ++i) items.push_back({Combo->ItemText(i), Combo->ItemData(i)});
    EXPECT_EQ(items, expected);
    // Lower case by default; the drive of the current directory selected.
    char current = static_cast<char>(Root[0] | 0x20);
    // Setting bit 0x20 turned Root's letter into lower case, 'C' (0x43) into 'c' (0x63). Taking
    // off 32 below gives the capital again.
    EXPECT_EQ(Combo->DriveLetter(), current);
    ASSERT_GE(Combo->ItemIndex(), 0);
    EXPECT_EQ(Combo->ItemText(Combo->ItemIndex())[0], current);
    EXPECT_EQ(ComboChanges, 1);  // the window's creation reports the drive once

    ComboChanges = 0;
    // A change of case rewrites the items, labels included, and keeps the same drive selected, yet
    // it is reported once.
    Combo->SetTextCase(tcUpperCase);
    EXPECT_EQ(Combo->DriveLetter(), current - 32);
    EXPECT_EQ(Combo->ItemText(Combo->ItemIndex())[0], current - 32);
    for (int i = 0; i < Combo->Count(); ++i) EXPECT_EQ(Combo->ItemText(i), UpperCaseName(Combo->ItemText(i)));
    EXPECT_EQ(ComboChanges, 1);
}

// The platform's notification of a user's pick in the drop-down.
void UserPicks(TNewDriveComboBox* combo, int index) {
    // CB_SETCURSEL does not notify the parent by itself, so the CBN_SELCHANGE that a real pick
    // causes is sent by hand, with the control's id in the low word and the code in the high word.
    SendMessageA(combo->Handle(), CB_SETCURSEL, index, 0);
    SendMessageA(GetParent(combo->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->Handle()));
}

TEST_F(FolderControls, UsersDrivePickMovesTheTiedListAndReportsTwice) {
    Combo->SetDirList(List);
    Combo->HandleNeeded();
    // Looks for a drive other than the one holding the tree; the last match wins. Clearing bit
    // 0x20 makes the letters compare without case, and dkFloppy items, the dead drive among them,
    // are passed over.
    int other = -1;
    for (int i = 0; i < Combo->Count(); ++i)
        if ((Combo->ItemText(i)[0] & ~0x20) != (Root[0] & ~0x20) && Combo->ItemData(i) != dkFloppy) other = i;
    if (other < 0) GTEST_SKIP() << "only one drive";
    char letter = Combo->ItemText(other)[0];
    ComboChanges = ListChanges = 0;
    std::vector<std::string> errors;
    // The pick runs inside a window message, so a failure there arrives at this hook and is not
    // thrown to the test. The hook refers to the local errors and has to be cleared before the
    // test ends.
    Application.OnException = [&](const std::exception& e) { errors.push_back(e.what()); };
    UserPicks(Combo, other);
    Application.OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    // One report comes from the change of letter and one from the platform's notification; the
    // tied list moves only once.
    EXPECT_EQ(ComboChanges, 2);
    EXPECT_EQ(ListChanges, 1);
    EXPECT_EQ(Combo->DriveLetter(), letter);
    EXPECT_EQ(List->DriveLetter() | 0x20, letter | 0x20);
    EXPECT_EQ(GetCurrentDir()[0] | 0x20, letter | 0x20);

    // The same drive again: only the platform's report, nothing moves.
    ComboChanges = ListChanges = 0;
    UserPicks(Combo, other);
    EXPECT_EQ(ComboChanges, 1);
    EXPECT_EQ(ListChanges, 0);
    Combo->SetDirList(nullptr);
}

TEST_F(FolderControls, PickingADriveThatIsNotReadyKeepsTheOldDrive) {
    Combo->SetDirList(List);
    Combo->HandleNeeded();
    List->GoToDir(Root + "\\one");
    char before = Combo->DriveLetter();
    // The subclass adds its drive after the real ones, so it is the last item.
    int dead = Combo->Count() - 1;
    ASSERT_EQ(Combo->ItemText(dead), TComboWithDeadDrive::DeadLetter());
    std::vector<std::string> errors;
    Application.OnException = [&](const std::exception& e) { errors.push_back(e.what()); };
    ComboChanges = ListChanges = 0;
    UserPicks(Combo, dead);
    ASSERT_EQ(errors.size(), 1u);
    // The selection is dropped while DriveLetter still gives the old drive, so the two disagree
    // until a drive is picked again.
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->DriveLetter(), before);
    EXPECT_EQ(ComboChanges, 0);
    EXPECT_EQ(List->DirPath(), Root + "\\one");
    EXPECT_EQ(GetCurrentDir(), Root + "\\one");

    // The old drive again: selected and reported; the list stays.
    int old = -1;
    for (int i = 0; i < Combo->Count(); ++i)
        if (Combo->ItemText(i)[0] == before) old = i;
    ASSERT_GE(old, 0);
    UserPicks(Combo, old);
    Application.OnException = nullptr;
    // Still the one error from the first pick: going back to the old drive raises none.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Combo->ItemIndex(), old);
    EXPECT_EQ(ComboChanges, 1);  // the letter did not change: only the platform's report
    EXPECT_EQ(ListChanges, 0);
    EXPECT_EQ(List->DirPath(), Root + "\\one");

    // From code, a failure puts back only the letter.
    EXPECT_THROW(Combo->SelectDrive(TComboWithDeadDrive::DeadLetter()[0]), EInOutError);
    // SelectDrive was called directly, with no window message in between, so its exception reached
    // the test itself and did not go to OnException.
    EXPECT_EQ(Combo->DriveLetter(), before);
    Combo->SetDirList(nullptr);
}

TEST_F(FolderControls, FontChangeRefitsAndRemakesTheDriveBox) {
    Combo->HandleNeeded();
    HWND first = Combo->Handle();
    ComboChanges = 0;
    Combo->Font().SetHeight(24);
    // A font of height 24 lies above the item height's floor of 16, so the font alone decides the
    // height.
    EXPECT_EQ(Combo->ItemHeight(), FontHeight(Combo->Font()));
    EXPECT_EQ(ComboChanges, 1);  // the new window reports its drive
    EXPECT_NE(Combo->Handle(), first);
    EXPECT_GE(Combo->ItemIndex(), 0);
}

// Told of a screen at 144 dpi, the form remakes the drive box's window for
// its new font; the focus it had goes to the new window. The item heights'
// floors grow with the scale, as the pictures do.
TEST_F(FolderControls, AScreenOfAnotherDpiKeepsTheFocusAndScalesTheFloors) {
    Form->Show();
    Combo->SetFocus();
    HWND first = Combo->Handle();
    // Makes sure the old window really has the focus; otherwise the check after the message would
    // say nothing about passing it on.
    ASSERT_EQ(GetFocus(), first);
    RECT r;
    GetWindowRect(Form->Handle(), &r);
    // WM_DPICHANGED carries the new window rectangle in its LPARAM. MulDiv by 144/96 makes it half
    // as large again, so a width of 300 becomes 450.
    r.right = r.left + MulDiv(r.right - r.left, 144, 96);
    r.bottom = r.top + MulDiv(r.bottom - r.top, 144, 96);
    SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&r));
    EXPECT_NE(Combo->Handle(), first);
    EXPECT_EQ(GetFocus(), Combo->Handle());
    // MulDiv rounds to the nearest: the list's floor of 15 becomes 22.5 and so 23, while the
    // combo's 16 becomes 24 exactly. The font's height still wins if it is larger.
    EXPECT_EQ(List->ItemHeight(), std::max(MulDiv(15, 144, 96), FontHeight(List->Font())));
    EXPECT_EQ(Combo->ItemHeight(), std::max(MulDiv(16, 144, 96), FontHeight(Combo->Font())));
    EXPECT_GE(Combo->ItemIndex(), 0);
}

TEST_F(FolderControls, NamesShownByTheVolumesCaseRule) {
    List->GoToDir(Root + "\\one\\two");
    ASSERT_TRUE(List->VolumeKeepsCase());  // Wine's drives keep case
    // On a volume that keeps case, a name all in capitals is shown in lower case, while mixed
    // names, a drive root and empty text stay as they are.
    EXPECT_EQ(List->ShownName("OLDNAME"), "oldname");
    EXPECT_EQ(List->ShownName("Mixed Name"), "Mixed Name");
    EXPECT_EQ(List->ShownName("C:\\"), "C:\\");
    EXPECT_EQ(List->ShownName(""), "");
    // Where case counts, 'c' (0x63) sorts after 'C' (0x43) and the result is 1; otherwise the two
    // paths are equal.
    EXPECT_EQ(List->CompareDirNames("c:\\One", "C:\\oNE"), List->VolumeCaseSensitive() ? 1 : 0);
}

TEST_F(FolderControls, GoToDriveWithTheOwnDriveInEitherCaseDoesNothing) {
    List->GoToDir(Root + "\\one");
    ListChanges = 0;
    List->GoToDrive(static_cast<char>(Root[0] | 0x20));
    List->GoToDrive(static_cast<char>(Root[0] & ~0x20));
    EXPECT_EQ(ListChanges, 0);
    EXPECT_EQ(List->DirPath(), Root + "\\one");
}

// Paints one item of the list into a memory bitmap; the leftmost column that
// is not the list's background.
int FirstInkColumn(TNewDirectoryListBox* list, int index) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    int h = list->ItemHeight();
    // Made from the screen's DC, because a new memory DC holds a one-pixel monochrome bitmap and a
    // bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Zeroed, so itemState says neither selected nor focused and the item is drawn on the plain
    // window colour that the search below compares with.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = GetDlgCtrlID(list->Handle());
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = list->Handle();
    dis.hDC = dc;
    dis.rcItem = {0, 0, 300, h};
    SendMessageA(GetParent(list->Handle()), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    COLORREF background = GetSysColor(COLOR_WINDOW);
    int found = -1;
    // Columns form the outer loop, so the first differing pixel lies in the leftmost inked column.
    // A blank item gives -1.
    for (int x = 0; x < 300 && found < 0; ++x)
        for (int y = 0; y < h; ++y)
            if (GetPixel(dc, x, y) != background) {
                found = x;
                break;
            }
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return found;
}

// The first column of a folder picture that is not transparent.
int FirstOpaqueColumn(const char* name) {
    TBitmap b;
    if (!b.LoadFromResourceName(GetModuleHandleA(nullptr), (std::string(name) + PictureSuffix()).c_str())) return -1;
    // The colour of the bottom-left pixel marks what is transparent throughout the picture.
    COLORREF key = b.Canvas().Pixel(0, b.Height() - 1);
    for (int x = 0; x < b.Width(); ++x)
        for (int y = 0; y < b.Height(); ++y)
            if (b.Canvas().Pixel(x, y) != key) return x;
    return -1;
}

TEST_F(FolderControls, ItemsIndentFourPixelsALevel) {
    std::string two = Root + "\\one\\two";
    List->GoToDir(two);
    int open = FirstOpaqueColumn("NFC_OPENFOLDER"), closed = FirstOpaqueColumn("NFC_CLOSEDFOLDER"),
        current = FirstOpaqueColumn("NFC_CURRENTFOLDER");
    ASSERT_GE(open, 0);
    int currentIndex = 0;
    for (int i = 0; i < List->Count(); ++i) {
        SCOPED_TRACE(i);
        intptr_t kind = List->ItemData(i);
        // For C:\Temp\t\one\two the depth is 5: the root's picture starts at 4, the current
        // folder's, index 4, at 20, and each sub-folder's at 24. Sub-folders use the depth since
        // they share one level while their indexes go on rising. The added column skips the
        // picture's own transparent edge.
        int expected = kind == dkClosedFolder ? DirDepth(two) * 4 + 4 + closed
                       : kind == dkOpenFolder ? i * 4 + 4 + open
                                              : i * 4 + 4 + current;
        if (kind == dkCurrentFolder) currentIndex = i;
        EXPECT_EQ(FirstInkColumn(List, i), expected);
    }
    // Sub-folders stand one level deeper than the current folder.
    EXPECT_EQ(DirDepth(two), currentIndex + 1);
}

TEST_F(FolderControls, ColourChangeRepaintsThePictureBackgrounds) {
    List->GoToDir(Root + "\\one\\two");
    List->SetColor(clRed);
    // The transparent bottom-left pixel of the root's picture takes the colour.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    int h = List->ItemHeight();
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, h);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.itemID = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = List->Handle();
    dis.hDC = dc;
    dis.rcItem = {0, 0, 100, h};
    SendMessageA(GetParent(List->Handle()), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    TBitmap picture;
    ASSERT_TRUE(picture.LoadFromResourceName(GetModuleHandleA(nullptr),
                                             (std::string("NFC_OPENFOLDER") + PictureSuffix()).c_str()));
    // The picture is centred in the item's height: an item 16 high with a picture 12 high gives
    // top 2 and a bottom row of 13. Column 4 is where a picture at the root level begins.
    int top = (h - picture.Height()) / 2;
    EXPECT_EQ(GetPixel(dc, 4, top + picture.Height() - 1), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Paints the label into a memory bitmap and counts pixels of a colour.
struct TLabelInk {
    int Highlight = 0, Shadow = 0, Text = 0;
    // The boxes start inside out so that the first pixel found sets all four sides. Right and
    // bottom are the last pixels themselves, not one past them as is usual for a RECT. Without any
    // pixel a box stays inside out, so the counts must be checked before the boxes are compared.
    RECT HighlightBox{1000, 1000, -1, -1}, ShadowBox{1000, 1000, -1, -1};
};

TLabelInk PaintLabel(TNewPathLabel* label) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    RECT r = label->ClientRect();
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // WM_PRINTCLIENT makes the label draw into the given DC, so neither a visible window nor a
    // paint cycle is needed.
    SendMessageA(label->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    TLabelInk ink;
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    // Turns the font's colour value into a real RGB colour that GetPixel's results can be compared
    // with.
    COLORREF text = ColorToRGB(label->Font().Color());
    auto grow = [](RECT& b, int x, int y) {
        b.left = std::min<LONG>(b.left, x), b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x), b.bottom = std::max<LONG>(b.bottom, y);
    };
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == hi) ++ink.Highlight, grow(ink.HighlightBox, x, y);
            if (c == sh) ++ink.Shadow, grow(ink.ShadowBox, x, y);
            if (c == text) ++ink.Text;
        }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

TEST_F(FolderControls, DisabledPathLabelDrawsHighlightThenShadow) {
    // The counts mean something only while the label's background and text colours differ from the
    // system's highlight and shadow colours.
    Label->SetColor(clBtnFace);
    Label->Font().SetColor(clNavy);
    Label->SetCaption("c:\\x\\TT");
    Label->HandleNeeded();
    TLabelInk enabled = PaintLabel(Label);
    EXPECT_GT(enabled.Text, 0);
    EXPECT_EQ(enabled.Highlight, 0);
    EXPECT_EQ(enabled.Shadow, 0);

    Label->SetEnabled(false);
    TLabelInk disabled = PaintLabel(Label);
    EXPECT_EQ(disabled.Text, 0);
    ASSERT_GT(disabled.Highlight, 0);
    ASSERT_GT(disabled.Shadow, 0);
    // The highlight copy stands one pixel right of and below the text.
    EXPECT_EQ(disabled.HighlightBox.right, disabled.ShadowBox.right + 1);
    // Only the right and bottom edges are compared: there the highlight sticks out from under the
    // shadow copy, which is drawn over it.
    EXPECT_EQ(disabled.HighlightBox.bottom, disabled.ShadowBox.bottom + 1);
    EXPECT_EQ(Label->Font().Color(), clNavy);  // the label's own font is untouched
}

TEST(FontHeightTest, ItemHeightsHaveFloors) {
    TFont small;
    small.SetHeight(6);
    TFont large;
    large.SetHeight(30);
    EXPECT_GT(FontHeight(large), 30);
    const TControlRow rows[] = {{Make<TNewDirectoryListBox>, "List", nullptr, 0, 0, 100, 100},
                                {Make<TNewDriveComboBox>, "Combo", nullptr, 0, 110, 100, 22}};
    TForm form(nullptr, kDesc, rows);
    auto* list = form.Find<TNewDirectoryListBox>("List");
    auto* combo = form.Find<TNewDriveComboBox>("Combo");
    // Assigning a font makes the control work out its item height again. Height 6 falls below both
    // floors, 15 for the list and 16 for the combo; height 30 lies above them, so FontHeight then
    // decides.
    list->Font().Assign(small);
    combo->Font().Assign(small);
    EXPECT_EQ(list->ItemHeight(), 15);
    EXPECT_EQ(combo->ItemHeight(), 16);
    list->Font().Assign(large);
    combo->Font().Assign(large);
    EXPECT_EQ(list->ItemHeight(), FontHeight(large));
    EXPECT_EQ(combo->ItemHeight(), FontHeight(large));
}

TEST(Host, TheApplicationServesTheEngine) {
    // The cast gives the address of the THost part of Application, which need not be the address
    // of the whole object, so like is compared with like.
    EXPECT_EQ(&DefaultHost(), static_cast<THost*>(&Application));
}

TEST(VolumeLabel, FollowsTheLettersCaseAndKeepsTheErrorMode) {
    // SetErrorMode returns the mode it replaces, so the current mode is read by setting 0 and
    // putting the old one straight back.
    UINT before = SetErrorMode(0);
    SetErrorMode(before);
    std::string lower = VolumeLabelOf('c'), upper = VolumeLabelOf('C');
    EXPECT_EQ(lower, LowerCaseName(lower));
    EXPECT_EQ(upper, UpperCaseName(upper));
    EXPECT_EQ(UpperCaseName(lower), upper);
    EXPECT_EQ(NetworkNameOf('c'), lower);  // a local drive: its label
    // Setting the mode once more returns whatever the label calls left behind; if it equals
    // before, they restored what they changed.
    UINT after = SetErrorMode(before);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace ostrel::test
