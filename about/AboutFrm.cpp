#include "about/AboutFrm.h"

#include "runtime/SetupTexts.h"

namespace ostrel {

bool CtrlPressed = false;
TAboutForm* AboutForm = nullptr;

// --- TFlatButton -------------------------------------------------------------

TFlatButton::TFlatButton(TComponent* owner) : TControl(owner) {
    ParentColor = true;
}

TControl::TCreateParams TFlatButton::CreateParams() {
    // BS_OWNERDRAW makes Windows ask for the drawing, which DrawItemNotify answers; without it the
    // system would paint an ordinary button face.
    return {"BUTTON", BS_OWNERDRAW, 0};
}

void TFlatButton::CommandNotify(WORD code) {
    // An owner-drawn button also sends other codes, such as BN_DOUBLECLICKED, and these do not
    // count as clicks.
    if (code == BN_CLICKED) Click();
}

void TFlatButton::DrawItemNotify(DRAWITEMSTRUCT& dis) {
    // Nothing but the background: no frame, no focus mark.
    FillRect(dis.hDC, &dis.rcItem, BackgroundBrush());
}

// --- TAboutForm ----------------------------------------------------------------

namespace {

const TFormDesc kAbout{kSetupTexts.about_caption, 272, 255, biSystemMenu, true};

constexpr uint32_t kFrame = roOuterLowered | roInnerRaised;

const TControlRow kRows[] = {
    {Make<TLabel>, "Label1", nullptr, 16, 8, 241, 49,
     kSetupTexts.about_text, 13,
     clParentColor, clParentColor, roFixedSize | roWordWrap | roCenter},
    {Make<TLabel>, "Label2", nullptr, 69, 61, 0, 0, "sales@ostrel.example", 16, clWindowText, clParentColor, roBold},
    {Make<TButton>, "Button1", nullptr, 192, 224, 73, 25, kSetupTexts.close},
    {Make<TPanel>, "Panel1", nullptr, 8, 88, 257, 129, nullptr, 0, clParentColor, clParentColor, kFrame},
    {Make<TLabel>, "Label3", "Panel1", 17, 16, 0, 0, kSetupTexts.contributors, 0, clParentColor,
     clParentColor, roBold},
    {Make<TLabel>, "Label4", "Panel1", 33, 38, 0, 0, kSetupTexts.credit_design, 0, clMaroon, clParentColor,
     roBold},
    {Make<TLabel>, "Label5", "Panel1", 45, 60, 0, 0, kSetupTexts.credit_consultant, 0, clGreen, clParentColor,
     roBold},
    {Make<TLabel>, "Label6", "Panel1", 29, 82, 0, 0, kSetupTexts.credit_manager, 0, clNavy, clParentColor,
     roBold},
    {Make<TLabel>, "Label7", "Panel1", 12, 104, 0, 0, kSetupTexts.credit_programmer, 0, clPurple, clParentColor,
     roBold},
    {Make<TFlatButton>, "ToolbarButton971", nullptr, 0, 0, 9, 9},
    {Make<TPanel>, "Panel2", nullptr, 16, 96, 241, 113, nullptr, 0, clParentColor, clParentColor, kFrame},
    {Make<TLabel>, "Label8", "Panel2", 60, 20, 121, 74, kSetupTexts.hello, 32, clRed, clParentColor,
     roFixedSize | roWordWrap | roCenter | roBold},
};

}  // namespace

TAboutForm::TAboutForm(TComponent* owner) : TForm(owner, kAbout, kRows) {
    // The names must match those in kRows. The lookups come before the wiring, which uses some of
    // these pointers at once.
    Label1 = Find<TLabel>("Label1");
    Label2 = Find<TLabel>("Label2");
    Button1 = Find<TButton>("Button1");
    Panel1 = Find<TPanel>("Panel1");
    Label3 = Find<TLabel>("Label3");
    Label4 = Find<TLabel>("Label4");
    Label5 = Find<TLabel>("Label5");
    Label6 = Find<TLabel>("Label6");
    Label7 = Find<TLabel>("Label7");
    ToolbarButton971 = Find<TFlatButton>("ToolbarButton971");
    Panel2 = Find<TPanel>("Panel2");
    Label8 = Find<TLabel>("Label8");

    Label2->OnMouseMove = [this](TObject* s, int x, int y) { Label2MouseMove(s, x, y); };
    OnMouseMove = [this](TObject* s, int x, int y) { FormMouseMove(s, x, y); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    OnKeyDown = [this](TObject* s, WORD& key) { FormKeyDown(s, key); };
    ToolbarButton971->OnClick = [this](TObject* s) { ToolbarButton971Click(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
}

void TAboutForm::Label2MouseMove(TObject*, int, int) {
    // The red stays until the form itself reports a mouse move, as no leave event is handled.
    Label2->Font().SetColor(clRed);
}

void TAboutForm::FormMouseMove(TObject*, int, int) {
    Label2->Font().SetColor(clBlack);
}

void TAboutForm::Button1Click(TObject*) {
    AboutForm->Hide();
}

void TAboutForm::FormKeyDown(TObject*, WORD& key) {
    // Releasing the key does not clear the flag, so Control need not be held during the click.
    if (key == VK_CONTROL) CtrlPressed = true;
}

void TAboutForm::ToolbarButton971Click(TObject*) {
    if (!CtrlPressed) return;
    // Panel1 covers Panel2 completely and must go for it to be seen; no handler here brings Panel1
    // back.
    Panel1->Hide();
    Panel2->Show();
}

void TAboutForm::FormShow(TObject*) {
    CtrlPressed = false;
    if (!FStacked) {
        // The hidden panel lies beneath the contributors' panel; the windows
        // exist only now, so the stacking is put right on the first showing.
        FStacked = true;
        Panel1->BringToFront();
    }
}

}  // namespace ostrel
