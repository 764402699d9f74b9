// The push button (the system's BUTTON class).
#pragma once

#include "platform/win/Control.h"

namespace ostrel {

// A push button; "&" marks the letter that presses it with Alt.
class TButton : public TControl {
    OSTREL_CONTROL_KIND(TButton, TControl)

    using TControl::TControl;

protected:
    TCreateParams CreateParams() override;
    void CommandNotify(WORD code) override;
};

}  // namespace ostrel
