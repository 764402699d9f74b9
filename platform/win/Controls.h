// The controls of the window layer: one C++ object per window, the window
// made when the control is first shown (or its handle is needed), one
// window procedure that routes every message to the object behind the
// window, and events as handlers assigned once. Bounds are screen pixels;
// form tables give them at 96 dpi and the form scales them (Forms.h).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"

namespace ostrel {

class TControl;
struct TControlRow;

using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TMouseMoveEvent = std::function<void(TObject* sender, int x, int y)>;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBevelCut { bvNone, bvLowered, bvRaised };

// One window and what it shows. Not copyable; owned by its form.
class TControl : public TComponent {
public:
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

// Shows an error that left an event handler (the application's default
// error display); defined with the application object.
void HandleControlException(const std::exception& error);

// Routes messages of the layer's windows; also the class procedure of the
// layer's own window classes.
LRESULT CALLBACK ControlWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The name of the layer's own window class (registered on first use).
const char* ControlClassName();

// A text painted on the parent's colour; sizes itself from its left edge
// when AutoSize is on.
class TCustomLabel : public TControl {
public:
    explicit TCustomLabel(TComponent* owner);
    bool AutoSize = true;
    bool WordWrap = false;
    bool ShowAccelChar = true;
    bool Transparent = false;
    TAlignment Alignment = taLeftJustify;
    void ApplyRow(const TControlRow& row) override;
    // Fits the size to the caption (from the left edge).
    void AdjustBounds();
    // The DrawTextA flags for the caption.
    UINT TextFlags() const;

protected:
    void CreateWnd() override;
    void Paint() override;
    void FontChanged() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};

// A push button; "&" marks the letter that presses it with Alt.
class TButton : public TControl {
public:
    using TControl::TControl;

protected:
    TCreateParams CreateParams() override;
    void CommandNotify(WORD code) override;
};

class TCheckBox : public TControl {
public:
    using TControl::TControl;
    bool Checked() const;
    void SetChecked(bool checked);
    void ApplyRow(const TControlRow& row) override;

protected:
    TCreateParams CreateParams() override;
    void CreateWnd() override;
    void CommandNotify(WORD code) override;

private:
    bool FChecked = false;
};

// A plain area with an outer and an inner bevel, holding other controls.
class TPanel : public TControl {
public:
    using TControl::TControl;
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    void ApplyRow(const TControlRow& row) override;

protected:
    TCreateParams CreateParams() override;
    void Paint() override;
};

class TNotebook;

// One named page of a notebook; its caption is its name.
class TPage : public TControl {
public:
    using TControl::TControl;
    void ApplyRow(const TControlRow& row) override;

protected:
    TCreateParams CreateParams() override;
};

// Named pages of which only the selected one is visible.
class TNotebook : public TControl {
public:
    using TControl::TControl;
    // The selected page's name.
    std::string ActivePage() const;
    // Selects a page by name; the controls on it get their windows the first
    // time it is shown.
    void SetActivePage(const std::string& name);
    void ApplyRow(const TControlRow& row) override;
    TPage* PageOf(const std::string& name) const;

protected:
    TCreateParams CreateParams() override;

private:
    friend class TPage;
    std::vector<TPage*> FPages;
    TPage* FActive = nullptr;
};

class TProgressBar : public TControl {
public:
    using TControl::TControl;
    int Min = 0, Max = 100;
    int Position() const { return FPosition; }
    void SetPosition(int position);

protected:
    TCreateParams CreateParams() override;
    void CreateWnd() override;

private:
    int FPosition = 0;
};

// A picture; sizes itself to it when AutoSize is on.
class TImage : public TControl {
public:
    using TControl::TControl;
    TBitmap Picture;
    bool AutoSize = true;
    // Loads the picture from a bitmap resource of the program.
    bool LoadPicture(const char* resourceName);
    void ApplyRow(const TControlRow& row) override;

protected:
    void Paint() override;
};

enum TOwnerDrawStateFlag { odSelected = 1, odFocused = 2, odDisabled = 4, odComboBoxEdit = 8 };

// Shared base of the owner-drawn list and combo boxes: items are texts with
// one data word each, kept here and mirrored into the window.
class TCustomItemList : public TControl {
public:
    using TControl::TControl;
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& ItemText(int index) const { return FItems.at(index).Text; }
    intptr_t ItemData(int index) const { return FItems.at(index).Data; }
    void AddItem(const std::string& text, intptr_t data);
    void ClearItems();
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    // Holds back repainting while the items are rebuilt.
    void BeginUpdate();
    void EndUpdate();

protected:
    struct TItem {
        std::string Text;
        intptr_t Data;
    };
    // The item messages of the window class (list box or combo box).
    struct TItemMessages {
        UINT Add, Reset, SetData, GetCurSel, SetCurSel, SetItemHeight;
    };
    virtual TItemMessages Messages() const = 0;
    virtual void ApplyItemHeight();
    void CreateWnd() override;
    // Paints one item; the canvas has the font and brush set up.
    virtual void DrawItem(int index, const RECT& r, unsigned state);
    void DrawItemNotify(DRAWITEMSTRUCT& dis) override;
    std::vector<TItem> FItems;
    int FItemHeight = 16;
    int FItemIndex = -1;
    int FUpdating = 0;
};

class TCustomListBox : public TCustomItemList {
public:
    using TCustomItemList::TCustomItemList;

protected:
    TCreateParams CreateParams() override;
    TItemMessages Messages() const override;
    void CommandNotify(WORD code) override;
};

class TCustomComboBox : public TCustomItemList {
public:
    using TCustomItemList::TCustomItemList;
    TNotifyEvent OnChange;

protected:
    TCreateParams CreateParams() override;
    TItemMessages Messages() const override;
    void ApplyItemHeight() override;
    void CommandNotify(WORD code) override;
    int CreateHeight() const override { return Height() + 8 * FItemHeight; }
    virtual void Change();
};

}  // namespace ostrel
