// A text to read, scrolled: the system's EDIT class, several lines, read
// only (the licence and information pages of a described product).
#pragma once

#include "platform/win/Control.h"

namespace ostrel {

class TMemo : public TControl {
    OSTREL_CONTROL_KIND(TMemo, TControl)

    using TControl::TControl;
    // The text, its lines ended by LF or CR LF.
    void SetText(const std::string& text);

protected:
    TCreateParams CreateParams() override;
};

}  // namespace ostrel
