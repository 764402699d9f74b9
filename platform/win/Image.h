// The picture control: a bitmap drawn at the control's top left.
#pragma once

#include "platform/win/Control.h"
#include "platform/win/Graphics.h"

namespace ostrel {

// A picture; sizes itself to it when AutoSize is on.
class TImage : public TControl {
    OSTREL_CONTROL_KIND(TImage, TControl)

    using TControl::TControl;
    TBitmap Picture;
    bool AutoSize = true;
    // Loads the picture from a bitmap resource of the program.
    bool LoadPicture(const char* resourceName);
    void ApplyRow(const TControlRow& row) override;

protected:
    void Paint() override;
};

}  // namespace ostrel
