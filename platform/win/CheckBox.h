// The check box (the system's BUTTON class with a check mark).
#pragma once

#include "platform/win/Control.h"

namespace ostrel {

class TCheckBox : public TControl {
    OSTREL_CONTROL_KIND(TCheckBox, TControl)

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

// A radio button: one of the radio buttons of a parent is checked; clicking
// one clears the others.
class TRadioButton : public TCheckBox {
    OSTREL_CONTROL_KIND(TRadioButton, TCheckBox)

    using TCheckBox::TCheckBox;

protected:
    TCreateParams CreateParams() override;
};

}  // namespace ostrel
