/*
 * Wraps Win32 windows in C++ objects: a window property holds the pointer to its TControl, and
 * ControlWndProc looks it up and passes the message to the virtual WndProc. Caption, bounds,
 * colour, font and flags live in fields, so a control can be set up before it has a window; Handle
 * then makes the window on demand, parents first, and CreateWnd carries the fields over.
 * Notifications that Windows sends to a parent are handed back to the child they concern. System
 * classes such as BUTTON and LISTBOX are subclassed after creation and fall back to their own
 * procedure, while windows of the program's own class erase and paint through this code.
 */
#include "Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include "Forms.h"

namespace ostrel {

namespace {

const char kControlProp[] = "ostrel.control";
// The control whose CreateWindowExA call is running, or null. WM_MEASUREITEM arrives during that
// call, when the new window has no property yet, so its handler can find the object only here.
TControl* gCreating = nullptr;
// One counter for the children of all parents: 100, 101, 102 and so on. Notifications are routed
// by window handle, so no code here looks an id up.
int gNextId = 100;

}  // namespace

const char* ControlClassName() {
    static bool registered = false;
    if (!registered) {
        // No background brush is set, because WM_ERASEBKGND is answered in WndProc with the
        // control's own colour.
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ControlWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = "OstrelControl";
        RegisterClassA(&wc);
        registered = true;
    }
    return "OstrelControl";
}

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<TControl*>(GetPropA(wnd, kControlProp));
    // CreateWnd passes this as the last argument of CreateWindowExA, and WM_NCCREATE brings it
    // here for the own class. Earlier messages, such as WM_GETMINMAXINFO for a top-level window,
    // find no object and get the default handling.
    if (!control && msg == WM_NCCREATE) {
        control = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (control) {
            SetPropA(wnd, kControlProp, control);
            // Setting the handle during creation lets handlers use it at once, and tells CreateWnd
            // afterwards that this window needs no subclassing.
            control->FHandle = wnd;
            control->FDefProc = DefWindowProcA;
        }
    }
    if (!control) return DefWindowProcA(wnd, msg, wParam, lParam);
    // The last message a window gets. It reaches the object only if the window dies by another way
    // than DestroyWnd, which removes the property beforehand; clearing FHandle here lets a new
    // window be made later.
    if (msg == WM_NCDESTROY) {
        WNDPROC def = control->FDefProc;
        RemovePropA(wnd, kControlProp);
        control->FHandle = nullptr;
        return CallWindowProcA(def, wnd, msg, wParam, lParam);
    }
    // No exception may cross the system's frames: errors that leave a
    // handler go to the default error display, and the program goes on.
    try {
        return control->WndProc(msg, wParam, lParam);
    } catch (const std::exception& e) {
        HandleControlException(e);
        return 0;
    }
}

TControl* TControl::FromHandle(HWND wnd) {
    return wnd ? static_cast<TControl*>(GetPropA(wnd, kControlProp)) : nullptr;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // The lambda holds this, so a control must stay at one address for its whole life.
    FFont.OnChange = [this] { FontChanged(); };
}

// The window goes first, while FChildren still lists the children whose windows must go with it.
// The children themselves are not deleted, only cut loose, so one that outlives its parent does
// not reach into freed memory from its own destructor.
TControl::~TControl() {
    DestroyWnd();
    for (TControl* child : FChildren) child->FParent = nullptr;
    SetParent(nullptr);
}

// Keeps both ends of the link in step: FParent here and FChildren there. Null just detaches. No
// window is touched, so the parent belongs in place before the window is made.
void TControl::SetParent(TControl* parent) {
    if (parent == FParent) return;
    if (FParent) std::erase(FParent->FChildren, this);
    FParent = parent;
    if (parent) {
        parent->FChildren.push_back(this);
        if (ParentColor) FColor = parent->FColor;
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    FLeft = left, FTop = top, FWidth = width, FHeight = height;
    // The window's height comes from CreateHeight(), as in CreateWnd, so a moved window and a
    // newly made one agree.
    if (FHandle) MoveWindow(FHandle, left, top, width, CreateHeight(), TRUE);
}

RECT TControl::ClientRect() const {
    RECT r{0, 0, FWidth, FHeight};
    if (FHandle) GetClientRect(FHandle, &r);
    return r;
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == FCaption) return;
    // The field must change before TextChanged: the window text set there sends WM_SETTEXT, and a
    // label measures itself by FCaption while handling it.
    FCaption = caption;
    TextChanged();
}

void TControl::TextChanged() {
    if (FHandle) SetWindowTextA(FHandle, FCaption.c_str());
}

// A colour set here ends inheritance for this control, so later changes of its parent's colour
// pass it by. Direct children that still inherit take the new colour and keep their ParentColor
// flag.
void TControl::SetColor(TColor color) {
    ParentColor = false;
    FColor = color;
    ColorChanged();
    for (TControl* child : FChildren)
        if (child->ParentColor) {
            child->FColor = color;
            child->ColorChanged();
        }
}

void TControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    if (FHandle) ShowWindow(FHandle, visible ? SW_SHOW : SW_HIDE);
    // Makes the windows that do not exist yet, here and below. A part of the form that starts
    // hidden thus costs no windows until it is first shown.
    if (visible) UpdateShowing();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    if (FHandle) {
        EnableWindow(FHandle, enabled);
        Invalidate();
    }
}

// A control counts as showing only if every parent up to the root is visible too; its own flag can
// be true inside a hidden page.
bool TControl::Showing() const {
    return FVisible && (!FParent || FParent->Showing());
}

void TControl::UpdateShowing() {
    if (!Showing()) return;
    HandleNeeded();
    // Indexed rather than iterated, because making a window runs handlers, and one that adds a
    // child would invalidate an iterator.
    for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->UpdateShowing();
}

void TControl::SetFocus() {
    ::SetFocus(Handle());
}
bool TControl::Focused() const {
    return FHandle && GetFocus() == FHandle;
}

void TControl::Invalidate() {
    if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TControl::BringToFront() {
    if (FHandle) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// UpdateWindow sends WM_PAINT directly, so the painting is done on return; after Invalidate alone
// it waits for the message loop.
void TControl::Repaint() {
    if (FHandle) {
        InvalidateRect(FHandle, nullptr, TRUE);
        UpdateWindow(FHandle);
    }
}

HWND TControl::Handle() {
    if (!FHandle) CreateHandle();
    return FHandle;
}

// The parent's window comes first because CreateWindowExA needs its handle. FHandle is tested
// after that, since code run while the parent is made may have made this window as well.
void TControl::CreateHandle() {
    if (FParent) FParent->HandleNeeded();
    if (!FHandle) CreateWnd();
}

TControl::TCreateParams TControl::CreateParams() {
    return {ControlClassName(), 0, 0};
}

void TControl::CreateWnd() {
    TCreateParams p = CreateParams();
    DWORD style = p.Style;
    // A control without a parent, such as a form, gets neither WS_CHILD nor WS_VISIBLE; ShowWindow
    // shows it later.
    if (FParent) style |= WS_CHILD | WS_CLIPSIBLINGS | (FVisible ? WS_VISIBLE : 0);
    if (!FEnabled) style |= WS_DISABLED;
    // Creation can nest, as a message sent during CreateWindowExA may make another control's
    // window. The outer value is put back before the failure check, so a throw leaves no stale
    // pointer behind.
    TControl* outer = gCreating;
    gCreating = this;
    HWND wnd = CreateWindowExA(p.ExStyle, p.ClassName, FCaption.c_str(), style, FLeft, FTop, FWidth, CreateHeight(),
                               FParent ? FParent->FHandle : nullptr,
                               FParent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(gNextId++)) : nullptr,
                               GetModuleHandleA(nullptr), this);
    gCreating = outer;
    if (!wnd) throw Exception("cannot create the window of " + Name);
    if (!FHandle) {
        // A system control class: route its messages through this object.
        FHandle = wnd;
        // Property and handle are in place before the procedure is swapped, so ControlWndProc
        // finds the object from the first message it gets. The swap returns the class's own
        // procedure, which DefaultHandler calls from then on.
        SetPropA(wnd, kControlProp, this);
        FDefProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWndProc)));
    }
    // A new window knows nothing of FFont and would draw in the system font.
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), 0);
}

void TControl::DestroyWnd() {
    if (!FHandle) return;
    HWND wnd = FHandle;
    // Children first, so none routes a message to a half-destroyed object.
    for (TControl* child : FChildren) child->DestroyWnd();
    // From here on the messages of this window, including those DestroyWindow sends, no longer
    // reach the object. That matters when the destructor calls this, with the derived parts
    // already gone.
    RemovePropA(wnd, kControlProp);
    // A system class gets its own procedure back, so that it frees its private data itself.
    // Windows of the own class keep ControlWndProc, which falls back to DefWindowProcA once the
    // property is gone.
    if (FDefProc && FDefProc != DefWindowProcA)
        SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefProc));
    FHandle = nullptr;
    DestroyWindow(wnd);
}

// Whatever must survive has to be in fields, since the new window is filled from them.
// UpdateShowing remakes the children too but does nothing for a hidden control; the last line
// gives that one its handle back, so a caller that had a handle still has one.
void TControl::RecreateWnd() {
    if (!FHandle) return;
    DestroyWnd();
    UpdateShowing();
    if (!FHandle) HandleNeeded();
}

// Meant for a control that has no window yet: caption, colour and flags go straight into the
// fields, and CreateWnd turns them into window text and styles. A null caption, a zero font height
// or clParentColor leaves the present value, which may be inherited, as it is.
void TControl::ApplyRow(const TControlRow& row) {
    SetBounds(Scale(row.Left), Scale(row.Top), Scale(row.Width), Scale(row.Height));
    if (row.Caption) FCaption = row.Caption;
    if (row.FontHeight) FFont.SetHeight(row.FontHeight);
    if (row.Options & roBold) FFont.SetBold(true);
    if (row.FontColor != clParentColor) FFont.SetColor(row.FontColor);
    if (row.Color != clParentColor) {
        ParentColor = false;
        FColor = row.Color;
    }
    if (row.Options & roHidden) FVisible = false;
    if (row.Options & roDisabled) FEnabled = false;
}

LRESULT TControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(FDefProc ? FDefProc : DefWindowProcA, FHandle, msg, wParam, lParam);
}

// The brush is kept between calls and compared by RGB value, so a system colour that has changed
// meanwhile gets a new one. It must outlive the call, because WM_CTLCOLORSTATIC hands it to
// Windows, which does not free it.
HBRUSH TControl::BackgroundBrush() {
    if (!FBackBrush.Get() || FBackBrushColor != ColorToRGB(FColor)) {
        FBackBrushColor = ColorToRGB(FColor);
        FBackBrush.Reset(CreateSolidBrush(FBackBrushColor));
    }
    return FBackBrush.Get();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}
void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
// The handler gets the key by reference and can replace it, or set it to 0 to keep it from the
// window's default handling. KeyDown swallows a key by 0 in the same way.
void TControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}
void TControl::KeyDown(WORD& key) {
    if (OnKeyDown) OnKeyDown(this, key);
}

void TControl::FontChanged() {
    if (FHandle) {
        SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), TRUE);
        Invalidate();
    }
}

// A case that breaks goes on to DefaultHandler at the end; one that returns keeps the message from
// it.
LRESULT TControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Windows of the own class must erase, paint and report clicks through this method, while a
    // subclassed system control does so in its own procedure.
    bool ownClass = FDefProc == DefWindowProcA;
    switch (msg) {
        case WM_COMMAND:
            // lParam is the child's window for a control's notification and null for a menu
            // command, which then takes the default path. The high word of wParam is the
            // notification code, such as BN_CLICKED.
            if (TControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
                child->CommandNotify(HIWORD(wParam));
                return 0;
            }
            break;
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (TControl* child = FromHandle(dis->hwndItem)) {
                child->DrawItemNotify(*dis);
                return TRUE;
            }
            break;
        }
        case WM_MEASUREITEM: {
            // Sent while the child is being made, before it is known by its
            // handle: the item height comes from the object being created.
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (auto* list = dynamic_cast<TCustomItemList*>(gCreating)) {
                mis->itemHeight = static_cast<UINT>(list->ItemHeight());
                return TRUE;
            }
            break;
        }
        // Windows asks the parent, but the answer uses the child's colours. Check boxes ask with
        // the STATIC message, push buttons with the BTN one.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (TControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkColor(dc, ColorToRGB(child->Color()));
                SetTextColor(dc, ColorToRGB(child->Font().Color()));
                return reinterpret_cast<LRESULT>(child->BackgroundBrush());
            }
            break;
        case WM_ERASEBKGND:
            if (ownClass) {
                RECT r;
                GetClientRect(FHandle, &r);
                FillRect(reinterpret_cast<HDC>(wParam), &r, BackgroundBrush());
                return 1;
            }
            break;
        case WM_PAINT:
            if (ownClass) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(FHandle, &ps);
                // The canvas borrows the DC just for the time of Paint and must let go before
                // EndPaint releases it.
                FCanvas.SetHandle(dc);
                try {
                    Paint();
                } catch (...) {
                    // BeginPaint needs its EndPaint even when Paint throws; the error then travels
                    // on to ControlWndProc, which displays it.
                    FCanvas.SetHandle(nullptr);
                    EndPaint(FHandle, &ps);
                    throw;
                }
                FCanvas.SetHandle(nullptr);
                EndPaint(FHandle, &ps);
                return 0;
            }
            break;
        case WM_PRINTCLIENT:
            // Painting into a given DC (a memory bitmap, for instance).
            if (ownClass) {
                FCanvas.SetHandle(reinterpret_cast<HDC>(wParam));
                try {
                    // A label fills its own background in Paint unless it is transparent, and
                    // filling here would hide what should show through.
                    if (!(dynamic_cast<TCustomLabel*>(this))) {
                        RECT r = ClientRect();
                        FillRect(reinterpret_cast<HDC>(wParam), &r, BackgroundBrush());
                    }
                    Paint();
                } catch (...) {
                    FCanvas.SetHandle(nullptr);
                    throw;
                }
                FCanvas.SetHandle(nullptr);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            // TRUE stops the default handling, which would put the class's arrow back in place of
            // the hourglass.
            if (Screen.Cursor() != crDefault) {
                SetCursor(Screen.CursorHandle());
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            // The macros read signed coordinates, which go negative left of or above the window
            // while the mouse is captured: a low word of 0xFFFE is -2, not 65534.
            if (OnMouseMove) OnMouseMove(this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case WM_LBUTTONUP:
            // A system control reports its click through WM_COMMAND, so calling Click here as well
            // would run the handler twice.
            if (ownClass) Click();
            break;
        case WM_CHAR: {
            char key = static_cast<char>(wParam);
            KeyPress(key);
            if (!key) return 0;
            // The cast through unsigned char keeps codes above 127 intact: 0xE9 is -23 as a signed
            // char and would widen to a huge value.
            wParam = static_cast<unsigned char>(key);
            break;
        }
        case WM_KEYDOWN: {
            WORD key = static_cast<WORD>(wParam);
            KeyDown(key);
            if (!key) return 0;
            break;
        }
    }
    return DefaultHandler(msg, wParam, lParam);
}

// --- TCustomLabel ------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TControl(owner) {
    ParentColor = true;
}

void TCustomLabel::ApplyRow(const TControlRow& row) {
    // The label's own options first: a font height in the row re-sizes an
    // auto-sized label, which must know by then whether it is one (a fixed,
    // word-wrapped label would otherwise be stretched to one line).
    if (row.Options & roFixedSize) AutoSize = false;
    if (row.Options & roWordWrap) WordWrap = true;
    if (row.Options & roCenter) Alignment = taCenter;
    if (row.Options & roRightJustify) Alignment = taRightJustify;
    if (row.Options & roTransparent) Transparent = true;
    TControl::ApplyRow(row);
    // The base writes the row's caption straight into FCaption, which measures nothing, so the
    // label is sized once more here.
    AdjustBounds();
}

// Used for both measuring and drawing, so the size found by AdjustBounds fits what Paint draws.
// With ShowAccelChar "&Name" underlines the N; without it the ampersand is drawn.
UINT TCustomLabel::TextFlags() const {
    UINT flags = DT_EXPANDTABS | (WordWrap ? DT_WORDBREAK : 0);
    if (!ShowAccelChar) flags |= DT_NOPREFIX;
    if (Alignment == taCenter) flags |= DT_CENTER;
    if (Alignment == taRightJustify) flags |= DT_RIGHT;
    return flags;
}

void TCustomLabel::AdjustBounds() {
    if (!AutoSize) return;
    // The screen's DC serves for measuring, so this works before the label has a window.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    // With WordWrap the width is fixed and DT_CALCRECT finds the height; without it both are
    // found. A text of 80 by 13 pixels turns r into {0, 0, 80, 13}, so r.right and r.bottom are
    // the new size.
    RECT r{0, 0, WordWrap ? Width() : 0, 0};
    // An empty caption is measured as one space, which keeps the label one line high.
    std::string text = Caption().empty() ? std::string(" ") : Caption();
    DrawTextA(dc, text.c_str(), -1, &r, (TextFlags() & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Grows from the left edge.
    SetBounds(Left(), Top(), WordWrap ? Width() : r.right, r.bottom);
}

void TCustomLabel::CreateWnd() {
    TControl::CreateWnd();
    AdjustBounds();
}

void TCustomLabel::FontChanged() {
    AdjustBounds();
    TControl::FontChanged();
}

LRESULT TCustomLabel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;  // Paint fills, unless transparent
    if (msg == WM_SETTEXT) {
        LRESULT r = TControl::WndProc(msg, wParam, lParam);
        // A transparent label shows its parent through: the parent repaints
        // the old text's place first, or the old text would stay beneath.
        if (Transparent && Parent() && Parent()->HandleAllocated()) {
            // The parent's client coordinates, as InvalidateRect needs them, taken before
            // AdjustBounds changes the size: a shorter new text would leave the end of the old one
            // outside the rectangle.
            RECT old{Left(), Top(), Left() + Width(), Top() + Height()};
            InvalidateRect(Parent()->Handle(), &old, TRUE);
        }
        AdjustBounds();
        Invalidate();
        return r;
    }
    return TControl::WndProc(msg, wParam, lParam);
}

void TCustomLabel::Paint() {
    TCanvas& canvas = Canvas();
    RECT r = ClientRect();
    if (!Transparent) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(r);
    }
    canvas.Brush.Style = bsClear;
    canvas.Font.Assign(Font());
    UINT flags = TextFlags();
    if (!Enabled()) {
        // Disabled text looks engraved: a light copy one pixel right and down, then the dark one
        // at the true place on top of it.
        OffsetRect(&r, 1, 1);
        canvas.Font.SetColor(clBtnHighlight);
        canvas.DrawText(Caption(), r, flags);
        OffsetRect(&r, -1, -1);
        canvas.Font.SetColor(clBtnShadow);
    }
    canvas.DrawText(Caption(), r, flags);
}

// --- TButton, TCheckBox -------------------------------------------------------

TControl::TCreateParams TButton::CreateParams() {
    return {"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
}

void TButton::CommandNotify(WORD code) {
    if (code == BN_CLICKED) Click();
}

TControl::TCreateParams TCheckBox::CreateParams() {
    return {"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
}

void TCheckBox::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
    // The base only turns ParentColor off, for a row with its own colour; here it is also turned
    // on, so a row without one follows later changes of the parent's colour.
    ParentColor = row.Color == clParentColor;
    if (row.Options & roChecked) FChecked = true;
}

void TCheckBox::CreateWnd() {
    TControl::CreateWnd();
    SendMessageA(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() const {
    return FHandle ? SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED : FChecked;
}

// BM_SETCHECK sends no BN_CLICKED, so a change made by code does not run Click.
void TCheckBox::SetChecked(bool checked) {
    FChecked = checked;
    if (FHandle) SendMessageA(FHandle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::CommandNotify(WORD code) {
    if (code != BN_CLICKED) return;
    // BS_AUTOCHECKBOX has already flipped the box. The field follows before Click runs, so that it
    // holds the user's choice when the window is made anew.
    FChecked = SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    Click();
}

// --- TPanel, TPage, TNotebook -----------------------------------------------

// Containers: Tab and the arrow keys go on into the controls they hold.
static constexpr DWORD kContainerExStyle = WS_EX_CONTROLPARENT;

TControl::TCreateParams TPanel::CreateParams() {
    return {ControlClassName(), 0, kContainerExStyle};
}
TControl::TCreateParams TPage::CreateParams() {
    return {ControlClassName(), 0, kContainerExStyle};
}
TControl::TCreateParams TNotebook::CreateParams() {
    return {ControlClassName(), 0, kContainerExStyle};
}

void TPanel::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
    if (row.Options & roOuterLowered) BevelOuter = bvLowered;
    if (row.Options & roOuterNone) BevelOuter = bvNone;
    if (row.Options & roInnerRaised) BevelInner = bvRaised;
    if (row.Options & roInnerLowered) BevelInner = bvLowered;
}

// Draws a one-pixel frame and shrinks r to the area inside it. LineTo leaves out its end point,
// hence the r.left - 1: for {0, 0, 10, 10} the bottom line runs from x = 9 to -1 and its last
// pixel is 0. Afterwards r is {1, 1, 9, 9}.
static void Frame3D(HDC dc, RECT& r, TColor topLeft, TColor bottomRight) {
    HPEN tl = CreatePen(PS_SOLID, 1, ColorToRGB(topLeft)), br = CreatePen(PS_SOLID, 1, ColorToRGB(bottomRight));
    HGDIOBJ old = SelectObject(dc, tl);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, br);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left - 1, r.bottom - 1);
    // The pens must be out of the DC before they are deleted.
    SelectObject(dc, old);
    DeleteObject(tl);
    DeleteObject(br);
    InflateRect(&r, -1, -1);
}

void TPanel::Paint() {
    RECT r = ClientRect();
    HDC dc = Canvas().Handle();
    // Outer bevel first: Frame3D shrinks r, so the inner one lands inside it and the caption is
    // centred in what remains.
    for (TBevelCut cut : {BevelOuter, BevelInner})
        if (cut != bvNone)
            Frame3D(dc, r, cut == bvRaised ? clBtnHighlight : clBtnShadow,
                    cut == bvRaised ? clBtnShadow : clBtnHighlight);
    if (!Caption().empty()) {
        Canvas().Font.Assign(Font());
        Canvas().Brush.Style = bsClear;
        Canvas().DrawText(Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void TPage::ApplyRow(const TControlRow& row) {
    if (row.Caption) SetCaption(row.Caption);
    Name = row.Name ? row.Name : "";
    ParentColor = true;
    auto* book = dynamic_cast<TNotebook*>(Parent());
    if (!book) return;
    // A page fills its notebook whatever bounds its row gives, so the notebook must have its size
    // by now.
    SetBounds(0, 0, book->Width(), book->Height());
    if (Parent()) SetColor(Parent()->Color());
    book->FPages.push_back(this);
    // The first page to arrive becomes the active one and later ones start hidden: of pages A, B
    // and C only A is visible.
    if (!book->FActive) {
        book->FActive = this;
    } else {
        SetVisible(false);
    }
}

void TNotebook::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
}

TPage* TNotebook::PageOf(const std::string& name) const {
    for (TPage* page : FPages)
        if (page->Caption() == name) return page;
    return nullptr;
}

std::string TNotebook::ActivePage() const {
    return FActive ? FActive->Caption() : std::string();
}

// An unknown name or the page already active changes nothing. The new page is shown before the old
// one is hidden, so the notebook is not empty in between.
void TNotebook::SetActivePage(const std::string& name) {
    TPage* page = PageOf(name);
    if (!page || page == FActive) return;
    TPage* old = FActive;
    FActive = page;
    page->SetVisible(true);
    if (old) old->SetVisible(false);
}

// --- TProgressBar, TImage ----------------------------------------------------

TControl::TCreateParams TProgressBar::CreateParams() {
    return {PROGRESS_CLASSA, 0, 0};
}

void TProgressBar::CreateWnd() {
    TControl::CreateWnd();
    // Range before position: a new bar runs from 0 to 100 and would cut a position of 150 down to
    // 100.
    SendMessageA(FHandle, PBM_SETRANGE32, Min, Max);
    SendMessageA(FHandle, PBM_SETPOS, FPosition, 0);
}

void TProgressBar::SetPosition(int position) {
    // Kept within Min and Max: with 0 and 100, a position of 120 becomes 100 and -5 becomes 0.
    FPosition = position < Min ? Min : position > Max ? Max : position;
    if (FHandle) SendMessageA(FHandle, PBM_SETPOS, FPosition, 0);
}

bool TImage::LoadPicture(const char* resourceName) {
    bool ok = Picture.LoadFromResourceName(GetModuleHandleA(nullptr), resourceName);
    if (ok && AutoSize) SetBounds(Left(), Top(), Picture.Width(), Picture.Height());
    Invalidate();
    return ok;
}

void TImage::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
    // AutoSize must be settled before the picture loads, because LoadPicture replaces the row's
    // size with the picture's when it is on.
    if (row.Options & roFixedSize) AutoSize = false;
    if (row.Resource) LoadPicture(row.Resource);
}

void TImage::Paint() {
    Canvas().Draw(0, 0, Picture);
}

// --- TCustomItemList -----------------------------------------------------------

void TCustomItemList::AddItem(const std::string& text, intptr_t data) {
    // FItems is the lasting copy and the window's list mirrors it; items added before there is a
    // window are sent by CreateWnd.
    FItems.push_back({text, data});
    if (!FHandle) return;
    TItemMessages m = Messages();
    LRESULT index = SendMessageA(FHandle, m.Add, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // A failed add returns a negative code, and then there is no entry to attach the data to.
    if (index >= 0) SendMessageA(FHandle, m.SetData, index, data);
}

void TCustomItemList::ClearItems() {
    FItems.clear();
    FItemIndex = -1;
    if (FHandle) SendMessageA(FHandle, Messages().Reset, 0, 0);
}

// With a window the user may have moved the selection, so the window is asked and not the field.
// Both kinds of list answer -1 for no selection.
int TCustomItemList::ItemIndex() const {
    if (!FHandle) return FItemIndex;
    return static_cast<int>(SendMessageA(FHandle, Messages().GetCurSel, 0, 0));
}

// The message sends no selection notification, so setting the index from code does not run Click.
// An index of -1 clears the selection.
void TCustomItemList::SetItemIndex(int index) {
    FItemIndex = index;
    if (FHandle) SendMessageA(FHandle, Messages().SetCurSel, index, 0);
}

void TCustomItemList::SetItemHeight(int height) {
    FItemHeight = height;
    if (FHandle) {
        ApplyItemHeight();
        Invalidate();
    }
}

void TCustomItemList::ApplyItemHeight() {
    SendMessageA(FHandle, Messages().SetItemHeight, 0, FItemHeight);
}

// Calls nest and each needs its EndUpdate. With two levels the counter goes 0, 1, 2, 1, 0: drawing
// stops at the first step and resumes with one repaint at the last.
void TCustomItemList::BeginUpdate() {
    if (FUpdating++ == 0 && FHandle) SendMessageA(FHandle, WM_SETREDRAW, FALSE, 0);
}

void TCustomItemList::EndUpdate() {
    if (--FUpdating == 0 && FHandle) {
        SendMessageA(FHandle, WM_SETREDRAW, TRUE, 0);
        Invalidate();
    }
}

void TCustomItemList::CreateWnd() {
    TControl::CreateWnd();
    ApplyItemHeight();
    TItemMessages m = Messages();
    for (const TItem& item : FItems) {
        LRESULT index = SendMessageA(FHandle, m.Add, 0, reinterpret_cast<LPARAM>(item.Text.c_str()));
        if (index >= 0) SendMessageA(FHandle, m.SetData, index, item.Data);
    }
    // The selection comes last, since an index can be selected only once its item is there.
    if (FItemIndex >= 0) SendMessageA(FHandle, m.SetCurSel, FItemIndex, 0);
}

void TCustomItemList::DrawItem(int index, const RECT& r, unsigned) {
    Canvas().FillRect(r);
    RECT t = r;
    t.left += 2;
    Canvas().DrawText(ItemText(index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TCustomItemList::DrawItemNotify(DRAWITEMSTRUCT& dis) {
    TCanvas& canvas = Canvas();
    canvas.SetHandle(dis.hDC);
    canvas.Font.Assign(Font());
    canvas.Brush.Style = bsSolid;
    int index = static_cast<int>(dis.itemID);
    // itemID is -1 for an empty list or a combo box with nothing selected; then just the
    // background is filled.
    bool valid = index >= 0 && index < Count();
    unsigned state = 0;
    if (dis.itemState & ODS_SELECTED) state |= odSelected;
    if (dis.itemState & ODS_FOCUS) state |= odFocused;
    if (dis.itemState & ODS_DISABLED) state |= odDisabled;
    if (dis.itemState & ODS_COMBOBOXEDIT) state |= odComboBoxEdit;
    if (valid && (state & odSelected)) {
        canvas.Brush.Color = clHighlight;
        canvas.Font.SetColor(clHighlightText);
    } else {
        canvas.Brush.Color = Color();
    }
    try {
        if (valid)
            DrawItem(index, dis.rcItem, state);
        else
            canvas.FillRect(dis.rcItem);
    } catch (...) {
        // The DC belongs to the sender and is lent for this message, so the canvas gives it up on
        // the error path too.
        canvas.SetHandle(nullptr);
        throw;
    }
    // DrawFocusRect inverts pixels, so it must come after the background is filled afresh; drawn
    // twice it would vanish.
    if (state & odFocused) DrawFocusRect(dis.hDC, &dis.rcItem);
    canvas.SetHandle(nullptr);
}

// LBS_HASSTRINGS makes the list box copy each text; without it the box would keep the bare pointer
// that AddItem passes. LBS_NOTIFY is needed for the notifications CommandNotify handles.
TControl::TCreateParams TCustomListBox::CreateParams() {
    return {"LISTBOX",
            WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
            WS_EX_CLIENTEDGE};
}

TCustomItemList::TItemMessages TCustomListBox::Messages() const {
    return {LB_ADDSTRING, LB_RESETCONTENT, LB_SETITEMDATA, LB_GETCURSEL, LB_SETCURSEL, LB_SETITEMHEIGHT};
}

// A selection change counts as a click, also when it is made with the arrow keys.
void TCustomListBox::CommandNotify(WORD code) {
    if (code == LBN_DBLCLK) DblClick();
    if (code == LBN_SELCHANGE) Click();
}

TControl::TCreateParams TCustomComboBox::CreateParams() {
    return {"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0};
}

TCustomItemList::TItemMessages TCustomComboBox::Messages() const {
    return {CB_ADDSTRING, CB_RESETCONTENT, CB_SETITEMDATA, CB_GETCURSEL, CB_SETCURSEL, CB_SETITEMHEIGHT};
}

void TCustomComboBox::ApplyItemHeight() {
    // Item -1 stands for the closed box's own field, item 0 for the rows of the dropped list.
    SendMessageA(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FItemHeight);
    SendMessageA(FHandle, CB_SETITEMHEIGHT, 0, FItemHeight);
}

void TCustomComboBox::CommandNotify(WORD code) {
    // A user's pick: the click, then the change notification, whether or
    // not the click changed anything.
    if (code == CBN_SELCHANGE) {
        Click();
        Change();
    }
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

}  // namespace ostrel
