// The progress bar (the common controls' class).
#pragma once

#include "platform/win/Control.h"

namespace ostrel {

class TProgressBar : public TControl {
    OSTREL_CONTROL_KIND(TProgressBar, TControl)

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

}  // namespace ostrel
