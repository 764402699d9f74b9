/*
 * Paints a caption fitted to the control's current width: a paint shortens a local copy, fills the
 * background unless the label is transparent, then draws the text, twice for a disabled label.
 */
#include "controls/PathLabel.h"

#include "controls/DriveFunctions.h"

namespace ostrel {

TNewPathLabel::TNewPathLabel(TComponent* owner) : TCustomLabel(owner) {
    AutoSize = false;
    ShowAccelChar = false;
}

void TNewPathLabel::Paint() {
    TCanvas& canvas = Canvas();
    // The font must be set before ShortenPath gets the canvas, or the path would be fitted to the
    // wrong font.
    canvas.Font.Assign(Font());
    std::string shown = ShortenPath(Caption(), canvas, Width());
    RECT r = ClientRect();
    if (!Transparent) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(r);
    }
    canvas.Brush.Style = bsClear;
    UINT flags = DT_EXPANDTABS | DT_NOPREFIX | (WordWrap ? DT_WORDBREAK : 0);
    if (Alignment == taRightJustify) flags |= DT_RIGHT;
    if (Alignment == taCenter) flags |= DT_CENTER;
    int length = static_cast<int>(shown.size());
    if (!Enabled()) {
        // The highlight copy goes one pixel right and down, then the rectangle moves back so that
        // the shadow copy lands on top at the normal place.
        OffsetRect(&r, 1, 1);
        canvas.Font.SetColor(clBtnHighlight);
        canvas.DrawText(shown, r, flags, length);
        OffsetRect(&r, -1, -1);
        canvas.Font.SetColor(clBtnShadow);
    }
    canvas.DrawText(shown, r, flags, length);
}

}  // namespace ostrel
