// A small window that shows the three folder-picker controls together, wired
// as the destination page wires them, for looking at them (and for the
// screenshot that scripts/screenshot-gallery.sh takes). It starts in a deep
// folder so that the path label has to shorten its path, and opens the drive
// box so that the drive pictures show.
#include <windows.h>

#include "controls/NewFCtrl.h"
#include "platform/win/Forms.h"

using namespace ostrel;

namespace {

const TFormDesc kGallery{"Folder controls gallery", 460, 300};
const TControlRow kRows[] = {
    {Make<TPanel>, "Panel1", nullptr, 8, 8, 289, 249, nullptr, 0, clParentColor, clParentColor, roOuterLowered | roInnerRaised},
    {Make<TNewPathLabel>, "Label6", "Panel1", 8, 8, 273, 17, "Label6", 0, clNavy, clParentColor, roBold},
    {Make<TNewDirectoryListBox>, "NewDirectoryListBox1", "Panel1", 8, 32, 273, 177},
    {Make<TNewDriveComboBox>, "NewDriveComboBox1", "Panel1", 8, 216, 273, 22},
    {Make<TLabel>, "Label1", nullptr, 305, 8, 150, 60, "The path label, the folder list and the drive box", 0,
     clParentColor, clParentColor, roFixedSize | roWordWrap},
    {Make<TNewPathLabel>, "Label2", nullptr, 305, 80, 150, 17, "c:\\program files\\ostrel\\disabled", 0, clParentColor,
     clParentColor, roDisabled},
    {Make<TButton>, "Button1", nullptr, 376, 268, 75, 25, "&Close"},
};

class TGalleryForm : public TForm {
public:
    explicit TGalleryForm(TComponent* owner) : TForm(owner, kGallery, kRows) {
        FList = Find<TNewDirectoryListBox>("NewDirectoryListBox1");
        FCombo = Find<TNewDriveComboBox>("NewDriveComboBox1");
        FLabel = Find<TNewPathLabel>("Label6");
        FList->OnChange = [this](TObject*) { FLabel->SetCaption(FList->DirPath()); };
        FCombo->OnChange = [this](TObject*) { FList->GoToDrive(FCombo->DriveLetter()); };
        Find<TButton>("Button1")->OnClick = [this](TObject*) { Close(); };
        OnShow = [this](TObject*) { FormShow(); };
    }

private:
    void FormShow() {
        std::string deep = "c:\\program files\\ostrel\\gallery with a long name\\and a second level";
        ForceDirectories(deep + "\\sub folder");
        ForceDirectories(deep + "\\Another");
        ForceDirectories(deep + "\\ZED");
        FList->HandleNeeded();
        FList->GoToDir(deep);
        FList->SetFocus();
        // Show the drive pictures as well.
        PostMessageA(FCombo->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
    }
    TNewDirectoryListBox* FList;
    TNewDriveComboBox* FCombo;
    TNewPathLabel* FLabel;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Application.Initialize();
    Application.Title = "Gallery";
    Application.CreateForm<TGalleryForm>();
    Application.Run();
    Application.DestroyForms();
    return 0;
}
