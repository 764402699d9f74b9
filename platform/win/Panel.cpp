/*
 * Draws a panel as nested one-pixel bevels with a caption centred in what they leave. Row options
 * pick the bevels, and painting draws the outer before the inner because each frame shrinks the
 * shared rectangle.
 */
#include "platform/win/Panel.h"

#include "platform/win/Forms.h"

namespace ostrel {

TControl::TCreateParams TPanel::CreateParams() {
    return {ControlClassName(), 0, kContainerExStyle};
}

void TPanel::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
    // Later tests win: roOuterNone overrides roOuterLowered. With no flag set, the bevels keep the
    // values they had.
    if (row.Options & roOuterLowered) BevelOuter = bvLowered;
    if (row.Options & roOuterNone) BevelOuter = bvNone;
    if (row.Options & roInnerRaised) BevelInner = bvRaised;
    if (row.Options & roInnerLowered) BevelInner = bvLowered;
}

static void Frame3D(HDC dc, RECT& r, TColor topLeft, TColor bottomRight) {
    HPEN tl = CreatePen(PS_SOLID, 1, ColorToRGB(topLeft)), br = CreatePen(PS_SOLID, 1, ColorToRGB(bottomRight));
    HGDIOBJ old = SelectObject(dc, tl);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, br);
    LineTo(dc, r.right - 1, r.bottom - 1);
    // LineTo leaves out its end point, so ending at left - 1 is what paints the bottom-left pixel.
    LineTo(dc, r.left - 1, r.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(tl);
    DeleteObject(br);
    InflateRect(&r, -1, -1);
}

void TPanel::Paint() {
    RECT r = ClientRect();
    HDC dc = Canvas().Handle();
    for (TBevelCut cut : {BevelOuter, BevelInner})
        if (cut != bvNone)
            Frame3D(dc, r, cut == bvRaised ? clBtnHighlight : clBtnShadow,
                    cut == bvRaised ? clBtnShadow : clBtnHighlight);
    if (!Caption().empty()) {
        Canvas().Font.Assign(Font());
        Canvas().Brush.Style = bsClear;
        Canvas().DrawText(Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

}  // namespace ostrel
