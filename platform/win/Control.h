// The base of the window layer's controls: one C++ object per window, the
// window made when the control is first shown (or its handle is needed), one
// window procedure that routes every message to the object behind the
// window (found through the handle map, a window property), and events as
// handlers assigned once. Bounds are screen pixels;
// form tables give them at 96 dpi and the form scales them (Forms.h), again
// when the window moves to a screen of another dpi.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Classes.h"
#include "platform/win/Graphics.h"

namespace ostrel {

class TControl;
struct TControlRow;

// The kind of a control, for a checked down-cast that needs none of the
// compiler's type information (the setup stub is built without it): each
// kind points to its base's, and ControlCast walks that chain.
struct TControlKind {
    const TControlKind* Base;
};

// Declares the kind of a control class. Every class that ControlCast (or a
// form's Find) is asked for declares its own: ControlCast checks that when
// it is compiled, so that a class without one is never taken for its base.
#define OSTREL_CONTROL_KIND(Self, BaseClass)                \
public:                                                     \
    using TKindSelf = Self;                                 \
    static constexpr TControlKind kKind{&BaseClass::kKind}; \
    const TControlKind* Kind() const override {             \
        return &kKind;                                      \
    }

using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TMouseMoveEvent = std::function<void(TObject* sender, int x, int y)>;

// One window and what it shows. Not copyable; owned by its form.
class TControl : public TComponent {
public:
    using TKindSelf = TControl;
    static constexpr TControlKind kKind{nullptr};
    virtual const TControlKind* Kind() const { return &kKind; }
    // True when the control is of that kind or of one derived from it.
    bool IsKind(const TControlKind& kind) const {
        for (const TControlKind* k = Kind(); k; k = k->Base)
            if (k == &kind) return true;
        return false;
    }

    explicit TControl(TComponent* owner);
    ~TControl() override;

    TControl* Parent() const { return FParent; }
    void SetParent(TControl* parent);
    const std::vector<TControl*>& Children() const { return FChildren; }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int left, int top, int width, int height);
    RECT ClientRect() const;

    // The dots per inch the control is laid out for (its font's; its form
    // changes it, TForm::ChangeDpi), and a length at 96 dpi at that scale.
    int Dpi() const { return FFont.Dpi(); }
    int Scale(int pixelsAt96) const { return MulDiv(pixelsAt96, Dpi(), 96); }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    TFont& Font() { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // True while the control takes its parent's colour (changing Color ends it).
    bool ParentColor = false;

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    // Visible, and every parent up to a shown form visible too.
    bool Showing() const;
    void SetFocus();
    bool Focused() const;
    void Invalidate();
    void Repaint();
    // Win32 stacks a later-made sibling beneath the earlier ones (the reverse
    // of the table's order); this puts the control above its siblings.
    void BringToFront();

    HWND Handle();  // makes the window (and its parents') when needed
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded() { Handle(); }
    void RecreateWnd();

    // Takes the settings of a form-table row that this kind understands.
    virtual void ApplyRow(const TControlRow& row);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TMouseMoveEvent OnMouseMove;

    // The object behind a window of this layer, or none.
    static TControl* FromHandle(HWND wnd);

protected:
    struct TCreateParams {
        const char* ClassName;
        DWORD Style;
        DWORD ExStyle;
    };
    virtual TCreateParams CreateParams();
    // Makes the window; derived controls fill it after the inherited call.
    virtual void CreateWnd();
    virtual void DestroyWnd();
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
    // Painting of the layer's own window classes.
    virtual void Paint() {}
    // Notifications that the parent receives for this child, handed back.
    virtual void CommandNotify(WORD /*code*/) {}
    virtual void DrawItemNotify(DRAWITEMSTRUCT& /*dis*/) {}
    virtual void Click();
    virtual void DblClick();
    virtual void KeyPress(char& key);
    virtual void KeyDown(WORD& key);
    virtual void FontChanged();
    virtual void ColorChanged() { Invalidate(); }
    virtual void TextChanged();
    // The height the window is made with (a combo box adds its drop-down).
    virtual int CreateHeight() const { return FHeight; }
    // The colour that the control's own background is filled with.
    HBRUSH BackgroundBrush();
    // Shows the window (or creates it) when it has become showing.
    virtual void UpdateShowing();
    TCanvas& Canvas() { return FCanvas; }

    HWND FHandle = nullptr;
    WNDPROC FDefProc = nullptr;

private:
    friend LRESULT CALLBACK ControlWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class TForm;
    void CreateHandle();
    TControl* FParent = nullptr;
    std::vector<TControl*> FChildren;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    std::string FCaption;
    TFont FFont;
    TColor FColor = clBtnFace;
    bool FVisible = true;
    bool FEnabled = true;
    TCanvas FCanvas;
    TGdiHandle<HBRUSH> FBackBrush;
    TColor FBackBrushColor = 0;
};

// The control as the kind asked for, or null when it is of another kind.
template <class T>
T* ControlCast(TControl* control) {
    static_assert(std::is_same_v<typename T::TKindSelf, T>, "the control class declares no kind of its own");
    return control && control->IsKind(T::kKind) ? static_cast<T*>(control) : nullptr;
}

// Shows an error that left an event handler (the application's default
// error display); defined with the application object.
void HandleControlException(const std::exception& error);

// Routes messages of the layer's windows; also the class procedure of the
// layer's own window classes.
LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The name of the layer's own window class (registered on first use).
const char* ControlClassName();

// Containers: Tab and the arrow keys go on into the controls they hold.
inline constexpr DWORD kContainerExStyle = WS_EX_CONTROLPARENT;

}  // namespace ostrel
