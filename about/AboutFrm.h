// The About box: the maker's name and sales address, the people who made the
// program, and a hidden "HELLO THERE" panel that a tiny flat button in the
// top-left corner reveals, but only after the Control key was pressed while
// the box was open. Created hidden at start-up and only shown and hidden
// after that.
#pragma once

#include "platform/win/Forms.h"

namespace ostrel {

// A flat button with neither caption nor picture, filled with its parent's
// colour so that it cannot be told from the background; it reports clicks.
class TFlatButton : public TControl {
    OSTREL_CONTROL_KIND(TFlatButton, TControl)

    explicit TFlatButton(TComponent* owner);

protected:
    TCreateParams CreateParams() override;
    void CommandNotify(WORD code) override;
    void DrawItemNotify(DRAWITEMSTRUCT& dis) override;
};

class TAboutForm : public TForm {
    OSTREL_CONTROL_KIND(TAboutForm, TForm)

    explicit TAboutForm(TComponent* owner);

    TLabel* Label1;
    TLabel* Label2;
    TButton* Button1;
    TPanel* Panel1;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TFlatButton* ToolbarButton971;
    TPanel* Panel2;
    TLabel* Label8;

    void Label2MouseMove(TObject* sender, int x, int y);
    void FormMouseMove(TObject* sender, int x, int y);
    void Button1Click(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key);
    void ToolbarButton971Click(TObject* sender);
    void FormShow(TObject* sender);

private:
    bool FStacked = false;
};

// Set by a Control key press while the box is active; cleared on each showing.
extern bool CtrlPressed;
extern TAboutForm* AboutForm;

}  // namespace ostrel
