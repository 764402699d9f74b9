// Forms described by a table of controls, the application object (message
// loop, default error display, title, the engine's host) and the screen's
// cursor. A form's layout is data: one row per control, read by TForm; its
// behaviour is the handlers that the derived form binds to the controls'
// events after construction.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Host.h"
#include "platform/win/Controls.h"

namespace ostrel {

// Options of a table row; each control kind reads the ones it understands.
enum TRowOption : uint32_t {
    roHidden = 1u << 0,
    roDisabled = 1u << 1,
    roFixedSize = 1u << 2,  // a label or picture that does not size itself
    roWordWrap = 1u << 3,
    roCenter = 1u << 4,
    roRightJustify = 1u << 5,
    roTransparent = 1u << 6,
    roChecked = 1u << 7,
    roBold = 1u << 8,
    roOuterLowered = 1u << 9,  // panels: outer bevel lowered (raised otherwise)
    roOuterNone = 1u << 10,
    roInnerRaised = 1u << 11,
    roInnerLowered = 1u << 12,
};

using TControlMaker = TControl* (*)(TComponent* owner);
template <class T>
TControl* Make(TComponent* owner) {
    return new T(owner);
}

// One control of a form: its kind (the maker), its name, its parent (a name
// from an earlier row, or null for the form), its place and size in pixels
// at 96 dpi, caption, font height in pixels at 96 dpi (0: the parent's),
// font colour and colour (clParentColor: the parent's), options, and a bitmap
// resource for pictures.
struct TControlRow {
    TControlMaker Make;
    const char* Name;
    const char* Parent;
    int Left, Top, Width, Height;
    const char* Caption = nullptr;
    int FontHeight = 0;
    TColor FontColor = clParentColor;
    TColor Color = clParentColor;
    uint32_t Options = 0;
    const char* Resource = nullptr;
};

enum TBorderIcon : uint32_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// The form itself: caption, client size at 96 dpi, title-bar buttons, font.
struct TFormDesc {
    const char* Caption;
    int ClientWidth, ClientHeight;
    uint32_t BorderIcons = biSystemMenu | biMinimize;
    bool KeyPreview = false;
    const char* FontName = "MS Sans Serif";
    int FontHeight = 11;
};

enum TCloseAction { caNone, caHide, caFree };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm : public TControl {
    OSTREL_CONTROL_KIND(TForm, TControl)

    TForm(TComponent* owner, const TFormDesc& desc, const TControlRow* rows, size_t count);
    template <size_t N>
    TForm(TComponent* owner, const TFormDesc& desc, const TControlRow (&rows)[N]) : TForm(owner, desc, rows, N) {}
    ~TForm() override;

    // The control of that name, as the kind asked for (null if none).
    template <class T>
    T* Find(const char* name) const {
        return ControlCast<T>(FindControl(name));
    }
    TControl* FindControl(const char* name) const;
    // Makes one more control from a row, as the table's are made (after
    // them, so last in the tab order); a form that shows more than its
    // table for some payloads adds them so.
    TControl* AddRow(const TControlRow& row);

    // Makes the form visible (centred on the screen the first time); fires
    // OnShow each time it goes from hidden to visible.
    void SetVisible(bool visible) override;
    // Asks OnClose; the main form ends the application, others hide.
    void Close();

    bool KeyPreview;
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;

    // Key preview: the form's key handler sees keys of its controls first.
    bool PreviewKeyDown(WORD& key);

protected:
    TCreateParams CreateParams() override;
    void CreateWnd() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<std::unique_ptr<TControl>> FControls;
    uint32_t FBorderIcons;
    int FClientWidth, FClientHeight;
    bool FShownOnce = false;
};

enum TCursor { crDefault = 0, crHourGlass = -11 };

// The cursor of the whole application.
class TScreen {
public:
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);
    HCURSOR CursorHandle() const;

private:
    TCursor FCursor = crDefault;
};
extern TScreen Screen;

class TApplication : public THost {
public:
    // System DPI awareness, the common controls, and the engine's host.
    void Initialize();
    std::string Title;
    // Makes a form of type T (the first one becomes the main form) and fires
    // its OnCreate.
    template <class T, class... A>
    T* CreateForm(A&&... args) {
        auto form = std::make_unique<T>(nullptr, std::forward<A>(args)...);
        T* raw = form.get();
        FForms.push_back(std::move(form));
        if (!FMainForm) FMainForm = raw;
        if (raw->OnCreate) raw->OnCreate(raw);
        return raw;
    }
    TForm* MainForm() const { return FMainForm; }
    // Shows the main form and runs the message loop until Terminate.
    void Run();
    // Handles every message waiting, then returns.
    void ProcessMessages() override;
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // The default error display: a box with the title as caption, an error
    // icon, OK and the error's text with a full stop added when it has none.
    // OnException replaces it (tests record errors there).
    void HandleException(const std::exception& error);
    void ShowException(const std::exception& error);
    std::function<void(const std::exception&)> OnException;
    // A plain message box owned by the active window.
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);
    // The run's language, as the program sets it: what a form's caption, a
    // control's and a box's text show for their English (null: as given);
    // whether forms are laid out right to left and boxes read so; and the
    // font forms take in place of their own (empty: their own), one that
    // has the language's letters.
    const char* (*Shown)(const char* english) = nullptr;
    bool RightToLeft = false;
    std::string FontName;
    const char* Text(const char* english) const { return Shown ? Shown(english) : english; }
    std::string ExeName() const;
    // The engine's dialogs, owned by the application's window.
    void ShowErrorDialog(const std::string& message) override;
    bool ConfirmDialog(const std::string& message) override;
    // Frees every form (the end of the program, or of a test).
    void DestroyForms();

private:
    bool HandleMessage(MSG& msg);
    std::vector<std::unique_ptr<TForm>> FForms;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};
extern TApplication Application;

// The error text as the default error display shows it (full stop added).
std::string ErrorDisplayText(const std::exception& error);

}  // namespace ostrel
