/*
 * Ties each control object to its window and keeps the two in step. Setters store a value in the
 * object and pass it on if a window exists; CreateWnd later builds the window from the stored
 * values, parents first. A window property leads from the handle back to the object, so
 * ControlWndProc can hand messages to WndProc, which handles them or falls through to
 * DefaultHandler. Notifications that Windows sends to a parent are passed back to the child
 * concerned. The file-level variables have no lock, so windows must be made on one thread.
 */
#include "platform/win/Control.h"

#include <windowsx.h>

#include "platform/WideText.h"
#include "platform/win/Forms.h"
#include "platform/win/ItemList.h"
#include "platform/win/Label.h"

namespace ostrel {

namespace {

const wchar_t kControlProp[] = L"ostrel.control";
// The control whose CreateWindowExW call is running, or null. WM_MEASUREITEM relies on it.
TControl* gCreating = nullptr;
int gNextId = 100;

}  // namespace

const char* ControlClassName() {
    static bool registered = false;
    if (!registered) {
        // A Unicode class, as every window of the program is: texts in any
        // script reach the screen whole.
        WNDCLASSW wc{};
        // The class has no background brush, so WndProc has to fill the background itself on
        // WM_ERASEBKGND.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ControlWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"OstrelControl";
        RegisterClassW(&wc);
        registered = true;
    }
    // Must match the wide name registered above, since CreateWnd widens this one to find the
    // class.
    return "OstrelControl";
}

LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<TControl*>(GetPropW(wnd, kControlProp));
    // Windows of the layer's own class are bound here, during creation, so that later creation
    // messages already reach the object. Messages before WM_NCCREATE find no property and get
    // default handling.
    if (!control && msg == WM_NCCREATE) {
        control = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (control) {
            SetPropW(wnd, kControlProp, control);
            control->FHandle = wnd;
            control->FDefProc = DefWindowProcW;
        }
    }
    if (!control) return DefWindowProcW(wnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // This is the last message a window receives. The object is detached first so that it
        // keeps no dead handle when the system destroys the window, for instance along with its
        // parent; the object itself lives on.
        WNDPROC def = control->FDefProc;
        RemovePropW(wnd, kControlProp);
        control->FHandle = nullptr;
        return CallWindowProcW(def, wnd, msg, wParam, lParam);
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
    return wnd ? static_cast<TControl*>(GetPropW(wnd, kControlProp)) : nullptr;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
    FFont.OnChange = [this] { FontChanged(); };
}

TControl::~TControl() {
    // The window goes while the children are still linked, because DestroyWnd walks FChildren to
    // take theirs down first. The child objects are not deleted here, only left without a parent.
    DestroyWnd();
    for (TControl* child : FChildren) child->FParent = nullptr;
    SetParent(nullptr);
}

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
    // Passes CreateHeight() and not the plain height, so that a combo box keeps the room for its
    // drop-down list.
    if (FHandle) MoveWindow(FHandle, left, top, width, CreateHeight(), TRUE);
}

RECT TControl::ClientRect() const {
    RECT r{0, 0, FWidth, FHeight};
    if (FHandle) GetClientRect(FHandle, &r);
    return r;
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    TextChanged();
}

void TControl::TextChanged() {
    if (FHandle) SetWindowTextW(FHandle, Wide(FCaption).c_str());
}

void TControl::SetColor(TColor color) {
    ParentColor = false;
    FColor = color;
    ColorChanged();
    for (TControl* child : FChildren)
        if (child->ParentColor) {
            // The field is written directly because SetColor would clear ParentColor, and the
            // child would then miss the next change.
            child->FColor = color;
            child->ColorChanged();
        }
}

void TControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    if (FHandle) ShowWindow(FHandle, visible ? SW_SHOW : SW_HIDE);
    // A control that was hidden until now may have no window yet, nor may its children; this makes
    // them.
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

bool TControl::Showing() const {
    return FVisible && (!FParent || FParent->Showing());
}

void TControl::UpdateShowing() {
    // Under a hidden ancestor nothing is made; the windows wait until that ancestor is shown. The
    // loop below uses an index, which stays valid if a child is added while a window is being
    // made.
    if (!Showing()) return;
    HandleNeeded();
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

void TControl::CreateHandle() {
    if (FParent) FParent->HandleNeeded();
    // Tested again because making the parent's window may already have made this one.
    if (!FHandle) CreateWnd();
}

TControl::TCreateParams TControl::CreateParams() {
    return {ControlClassName(), 0, 0};
}

void TControl::CreateWnd() {
    TCreateParams p = CreateParams();
    DWORD style = p.Style;
    // Only a child gets WS_VISIBLE at creation; a window without a parent starts hidden.
    if (FParent) style |= WS_CHILD | WS_CLIPSIBLINGS | (FVisible ? WS_VISIBLE : 0);
    if (!FEnabled) style |= WS_DISABLED;
    // Creation can nest when a handler makes another control's window, so the outer value is kept
    // and put back.
    TControl* outer = gCreating;
    gCreating = this;
    HWND wnd = CreateWindowExW(p.ExStyle, Wide(p.ClassName).c_str(), Wide(FCaption).c_str(), style, FLeft, FTop, FWidth,
                               CreateHeight(), FParent ? FParent->FHandle : nullptr,
                               FParent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(gNextId++)) : nullptr,
                               GetModuleHandleW(nullptr), this);
    gCreating = outer;
    if (!wnd) throw Exception("cannot create the window of " + Name);
    // For the layer's own class, WM_NCCREATE has set FHandle by now. It is still null for a system
    // class, whose procedure ran alone during creation.
    if (!FHandle) {
        // A system control class: route its messages through this object.
        FHandle = wnd;
        // The property must be set before the procedure is replaced, or ControlWndProc would find
        // no object and send messages to DefWindowProcW instead of the system control's procedure.
        SetPropW(wnd, kControlProp, this);
        FDefProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWndProc)));
    }
    // A new window does not know the control's font, so it is sent each time one is made.
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), 0);
}

void TControl::DestroyWnd() {
    if (!FHandle) return;
    HWND wnd = FHandle;
    // Children first, so none routes a message to a half-destroyed object.
    for (TControl* child : FChildren) child->DestroyWnd();
    // The object is unhooked before DestroyWindow, so the destruction messages no longer reach it.
    // A system control gets its own procedure back to clean up with.
    RemovePropW(wnd, kControlProp);
    if (FDefProc && FDefProc != DefWindowProcW)
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefProc));
    FHandle = nullptr;
    DestroyWindow(wnd);
}

void TControl::RecreateWnd() {
    if (!FHandle) return;
    DestroyWnd();
    // Remakes this window and those of its children if the control is showing. A hidden control is
    // skipped there, so the next line makes its window alone, and its children's windows follow
    // when needed.
    UpdateShowing();
    if (!FHandle) HandleNeeded();
}

void TControl::ApplyRow(const TControlRow& row) {
    SetBounds(Scale(row.Left), Scale(row.Top), Scale(row.Width), Scale(row.Height));
    // Caption, colour and the two flags go straight into the fields without telling a window, so a
    // row has to be applied before the window is made. A null caption, a zero font height and
    // clParentColor leave the current setting alone.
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
    return CallWindowProcW(FDefProc ? FDefProc : DefWindowProcW, FHandle, msg, wParam, lParam);
}

HBRUSH TControl::BackgroundBrush() {
    // The brush is kept until the resolved colour differs. It stays the control's property:
    // callers, and Windows when it gets it from WM_CTLCOLORSTATIC, must not delete it.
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
void TControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}
void TControl::KeyDown(WORD& key) {
    if (OnKeyDown) OnKeyDown(this, key);
}

void TControl::FontChanged() {
    if (FHandle) {
        SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), TRUE);
        Invalidate();
    }
}

LRESULT TControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // True for windows that the layer paints itself. System controls have another default
    // procedure, which does their erasing, painting and click handling.
    bool ownClass = FDefProc == DefWindowProcW;
    switch (msg) {
        case WM_COMMAND:
            // lParam is the child's handle, or zero for a menu or accelerator command, which then
            // goes to the default handler.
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
            if (auto* list = ControlCast<TCustomItemList>(gCreating)) {
                mis->itemHeight = static_cast<UINT>(list->ItemHeight());
                return TRUE;
            }
            break;
        }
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
                FCanvas.SetHandle(dc);
                try {
                    Paint();
                } catch (...) {
                    // The DC is valid only until EndPaint, so the canvas must let go of it first.
                    // BeginPaint needs its EndPaint on this path too, before the error travels on
                    // to ControlWndProc.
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
                    // A label gets no fill, so what the DC already holds is still there when its
                    // Paint runs.
                    if (!this->IsKind(TCustomLabel::kKind)) {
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
            // A cursor set for the whole screen wins over the window's own; TRUE ends the handling
            // before the default procedure can replace it.
            if (Screen.Cursor() != crDefault) {
                SetCursor(Screen.CursorHandle());
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            // These macros keep the sign: with the mouse captured, a point left of or above the
            // window has negative coordinates.
            if (OnMouseMove) OnMouseMove(this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case WM_LBUTTONUP:
            // A system button reports its click through WM_COMMAND, so calling Click here as well
            // would fire it twice.
            if (ownClass) Click();
            break;
        case WM_CHAR: {
            // The handlers look at keys of plain ASCII; others pass through.
            if (wParam >= 0x80) break;
            char key = static_cast<char>(wParam);
            KeyPress(key);
            // A handler sets the key to zero to swallow it. Any other value replaces the
            // character: if 'a' (97) is changed to 'A' (65), the default handler receives 65.
            if (!key) return 0;
            wParam = static_cast<unsigned char>(key);
            break;
        }
        case WM_KEYDOWN: {
            WORD key = static_cast<WORD>(wParam);
            KeyDown(key);
            // Swallowing the key here does not stop its WM_CHAR, which TranslateMessage posts
            // separately; a character has to be stopped in KeyPress.
            if (!key) return 0;
            break;
        }
    }
    return DefaultHandler(msg, wParam, lParam);
}

}  // namespace ostrel
