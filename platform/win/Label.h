// A text on its parent's colour, drawn by the layer itself.
#pragma once

#include "platform/win/Control.h"

namespace ostrel {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A text painted on the parent's colour; sizes itself from its left edge
// when AutoSize is on.
class TCustomLabel : public TControl {
    OSTREL_CONTROL_KIND(TCustomLabel, TControl)

    explicit TCustomLabel(TComponent* owner);
    bool AutoSize = true;
    bool WordWrap = false;
    bool ShowAccelChar = true;
    bool Transparent = false;
    TAlignment Alignment = taLeftJustify;
    void ApplyRow(const TControlRow& row) override;
    // Fits the size to the caption (from the left edge).
    void AdjustBounds();
    // The DrawTextA flags for the caption.
    UINT TextFlags() const;

protected:
    void CreateWnd() override;
    void Paint() override;
    void FontChanged() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TLabel : public TCustomLabel {
    OSTREL_CONTROL_KIND(TLabel, TCustomLabel)

    using TCustomLabel::TCustomLabel;
};

}  // namespace ostrel
