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

}  // namespace ostrel
