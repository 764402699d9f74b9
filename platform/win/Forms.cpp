#include "platform/win/Forms.h"

#include <commctrl.h>

#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"

namespace ostrel {

TScreen Screen;
TApplication Application;

void HandleControlException(const std::exception& error) {
    Application.HandleException(error);
}

// --- TForm -------------------------------------------------------------------

TForm::TForm(TComponent* owner, const TFormDesc& desc, const TControlRow* rows, size_t count)
    : TControl(owner), KeyPreview(desc.KeyPreview), FBorderIcons(desc.BorderIcons) {
    SetVisible(false);
    SetCaption(desc.Caption ? Application.Text(desc.Caption) : "");
    Font().SetName(Application.FontName.empty() ? desc.FontName : Application.FontName.c_str());
    Font().SetHeight(desc.FontHeight);
    FClientWidth = Scale(desc.ClientWidth);
    FClientHeight = Scale(desc.ClientHeight);
    RECT r{0, 0, FClientWidth, FClientHeight};
    TCreateParams p = CreateParams();
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    SetBounds(0, 0, r.right - r.left, r.bottom - r.top);
    for (size_t i = 0; i < count; ++i) AddRow(rows[i]);
}

TControl* TForm::AddRow(const TControlRow& row) {
    TControl* parent = row.Parent ? FindControl(row.Parent) : this;
    if (!parent) throw Exception(std::string("form table: no parent ") + row.Parent + " for " + row.Name);
    std::unique_ptr<TControl> control(row.Make(this));
    control->Name = row.Name ? row.Name : "";
    control->Font().Assign(parent->Font());
    control->SetParent(parent);
    if (control->ParentColor) control->SetColor(parent->Color()), control->ParentColor = true;
    TControlRow shown = row;
    if (shown.Caption) shown.Caption = Application.Text(shown.Caption);
    control->ApplyRow(shown);
    FControls.push_back(std::move(control));
    return FControls.back().get();
}

TForm::~TForm() {
    // All windows go while the control objects still exist.
    DestroyWnd();
    // Children before parents.
    while (!FControls.empty()) FControls.pop_back();
}

TControl* TForm::FindControl(const char* name) const {
    for (const auto& c : FControls)
        if (c->Name == name) return c.get();
    return nullptr;
}

TControl::TCreateParams TForm::CreateParams() {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_BORDER;
    if (FBorderIcons & biSystemMenu) style |= WS_SYSMENU;
    if (FBorderIcons & biMinimize) style |= WS_MINIMIZEBOX;
    if (FBorderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
    return {ControlClassName(), style,
            WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME | (Application.RightToLeft ? WS_EX_LAYOUTRTL : 0u)};
}

void TForm::CreateWnd() {
    TControl::CreateWnd();
}

void TForm::SetVisible(bool visible) {
    if (visible == Visible()) return;
    if (!visible) {
        TControl::SetVisible(false);
        return;
    }
    if (!FShownOnce) {
        // Centred on the screen the first time; later showings keep the place.
        FShownOnce = true;
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // The work area leaves out the taskbar. On one 1920 wide starting at 0, a form of 400 gets
        // its left edge at 760.
        SetBounds(work.left + (work.right - work.left - Width()) / 2,
                  work.top + (work.bottom - work.top - Height()) / 2, Width(), Height());
    }
    HandleNeeded();
    TControl::SetVisible(true);  // shows the window and makes the children's
    if (OnShow) OnShow(this);
}

// OnClose can change the action, and caNone keeps the form open. Otherwise the form is hidden, not
// deleted, and the main form ends the loop as well.
void TForm::Close() {
    TCloseAction action = Application.MainForm() == this ? caFree : caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    Hide();
    if (Application.MainForm() == this) Application.Terminate();
}

// False means the handler set the key to 0 and the message goes no further.
bool TForm::PreviewKeyDown(WORD& key) {
    if (KeyPreview && OnKeyDown) OnKeyDown(this, key);
    return key != 0;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        Close();
        return 0;
    }
    return TControl::WndProc(msg, wParam, lParam);
}

// --- TScreen -----------------------------------------------------------------

HCURSOR TScreen::CursorHandle() const {
    return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(FCursor == crHourGlass ? IDC_WAIT : IDC_ARROW));
}

void TScreen::SetCursor(TCursor cursor) {
    // The cursor is also set at once, because WM_SETCURSOR comes with mouse movement and a busy
    // program may not get to it.
    FCursor = cursor;
    ::SetCursor(CursorHandle());
}

// --- TApplication ------------------------------------------------------------

void TApplication::Initialize() {
    // System DPI aware: the forms scale themselves by the screen's dpi.
    using TSetAware = BOOL(WINAPI*)();
    // Looked up at run time, so the program also starts where the function does not exist. It has
    // to run before any window is made.
    if (HMODULE user = GetModuleHandleW(L"user32.dll"))
        if (auto aware =
                reinterpret_cast<TSetAware>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDPIAware"))))
            aware();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    sys::InitCommonControlsEx(&icc);
    ControlClassName();
    SetDefaultHost(this);
}

bool TApplication::HandleMessage(MSG& msg) {
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    auto* form = ControlCast<TForm>(TControl::FromHandle(root));
    // Keys sent to the form's own window are left out, since its KeyDown calls the same OnKeyDown
    // and the handler would run twice.
    if (form && msg.hwnd != root && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
        WORD key = static_cast<WORD>(msg.wParam);
        try {
            if (!form->PreviewKeyDown(key)) return true;
        } catch (const std::exception& e) {
            HandleException(e);
            return true;
        }
        msg.wParam = key;
    }
    // Tab, the arrow keys and Alt accelerators between a form's controls.
    if (form && IsDialogMessageW(root, &msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void TApplication::Run() {
    if (FMainForm) FMainForm->Show();
    MSG msg;
    while (!FTerminated) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error; either ends the loop.
        if (got == 0 || got == -1) break;
        HandleMessage(msg);
    }
    // After an error or a WM_QUIT from elsewhere, this keeps a later Terminate from posting
    // another quit message.
    FTerminated = true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            // PeekMessageW has taken WM_QUIT off the queue, so it is posted again.
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop in Run
            break;
        }
        HandleMessage(msg);
    }
}

void TApplication::Terminate() {
    if (FTerminated) return;
    FTerminated = true;
    PostQuitMessage(0);
}

std::string ErrorDisplayText(const std::exception& error) {
    std::string text = error.what();
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

void TApplication::HandleException(const std::exception& error) {
    if (OnException)
        OnException(error);
    else
        ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
    MessageBox(ErrorDisplayText(error), Title, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    return ::MessageBoxW(GetActiveWindow(), Wide(Text(text.c_str())).c_str(), Wide(Text(caption.c_str())).c_str(),
                         flags | MB_TASKMODAL | (RightToLeft ? MB_RTLREADING | MB_RIGHT : 0u));
}

std::string TApplication::ExeName() const {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    // A result equal to the buffer size means the path was cut off, and a length of 0 is passed
    // instead.
    return Narrow(path, n < MAX_PATH * 2 ? static_cast<int>(n) : 0);
}

void TApplication::ShowErrorDialog(const std::string& message) {
    MessageBox(message, "Error", MB_OK | MB_ICONERROR);
}

bool TApplication::ConfirmDialog(const std::string& message) {
    return MessageBox(message, "Information", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void TApplication::DestroyForms() {
    while (!FForms.empty()) FForms.pop_back();
    FMainForm = nullptr;
    // Cleared so that Run can loop again with new forms.
    FTerminated = false;
}

}  // namespace ostrel
