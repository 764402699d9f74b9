// The panel: an area with bevels that holds other controls.
#pragma once

#include "platform/win/Control.h"

namespace ostrel {

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A plain area with an outer and an inner bevel, holding other controls.
class TPanel : public TControl {
    OSTREL_CONTROL_KIND(TPanel, TControl)

    using TControl::TControl;
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    void ApplyRow(const TControlRow& row) override;

protected:
    TCreateParams CreateParams() override;
    void Paint() override;
};

}  // namespace ostrel
