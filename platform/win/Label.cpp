#include "platform/win/Label.h"

#include "platform/WideText.h"
#include "platform/win/Forms.h"

namespace ostrel {

TCustomLabel::TCustomLabel(TComponent* owner) : TControl(owner) {
    ParentColor = true;
}

void TCustomLabel::ApplyRow(const TControlRow& row) {
    // The label's own options first: a font height in the row re-sizes an
    // auto-sized label, which must know by then whether it is one (a fixed,
    // word-wrapped label would otherwise be stretched to one line).
    if (row.Options & roFixedSize) AutoSize = false;
    if (row.Options & roWordWrap) WordWrap = true;
    if (row.Options & roCenter) Alignment = taCenter;
    if (row.Options & roRightJustify) Alignment = taRightJustify;
    if (row.Options & roTransparent) Transparent = true;
    TControl::ApplyRow(row);
    AdjustBounds();
}

UINT TCustomLabel::TextFlags() const {
    UINT flags = DT_EXPANDTABS | (WordWrap ? DT_WORDBREAK : 0);
    if (!ShowAccelChar) flags |= DT_NOPREFIX;
    if (Alignment == taCenter) flags |= DT_CENTER;
    if (Alignment == taRightJustify) flags |= DT_RIGHT;
    return flags;
}

void TCustomLabel::AdjustBounds() {
    if (!AutoSize) return;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    RECT r{0, 0, WordWrap ? Width() : 0, 0};
    std::string text = Caption().empty() ? std::string(" ") : Caption();
    DrawTextW(dc, Wide(text).c_str(), -1, &r, (TextFlags() & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Grows from the left edge.
    SetBounds(Left(), Top(), WordWrap ? Width() : r.right, r.bottom);
}

void TCustomLabel::CreateWnd() {
    TControl::CreateWnd();
    AdjustBounds();
}

void TCustomLabel::FontChanged() {
    AdjustBounds();
    TControl::FontChanged();
}

LRESULT TCustomLabel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;  // Paint fills, unless transparent
    if (msg == WM_SETTEXT) {
        LRESULT r = TControl::WndProc(msg, wParam, lParam);
        // A transparent label shows its parent through: the parent repaints
        // the old text's place first, or the old text would stay beneath.
        if (Transparent && Parent() && Parent()->HandleAllocated()) {
            RECT old{Left(), Top(), Left() + Width(), Top() + Height()};
            InvalidateRect(Parent()->Handle(), &old, TRUE);
        }
        AdjustBounds();
        Invalidate();
        return r;
    }
    return TControl::WndProc(msg, wParam, lParam);
}

void TCustomLabel::Paint() {
    TCanvas& canvas = Canvas();
    RECT r = ClientRect();
    if (!Transparent) {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(r);
    }
    canvas.Brush.Style = bsClear;
    canvas.Font.Assign(Font());
    UINT flags = TextFlags();
    if (!Enabled()) {
        OffsetRect(&r, 1, 1);
        canvas.Font.SetColor(clBtnHighlight);
        canvas.DrawText(Caption(), r, flags);
        OffsetRect(&r, -1, -1);
        canvas.Font.SetColor(clBtnShadow);
    }
    canvas.DrawText(Caption(), r, flags);
}

}  // namespace ostrel
