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
    // Draws the picture for a size, when it is made for the control's size
    // (a picture that scales smoothly): called again before painting when
    // the size has changed since (a screen of another dpi).
    bool (*DrawPicture)(TBitmap& picture, int width, int height) = nullptr;
    // Loads the picture from a bitmap resource of the program.
    bool LoadPicture(const char* resourceName);
    void ApplyRow(const TControlRow& row) override;

protected:
    void Paint() override;
};

}  // namespace ostrel
