#include "platform/win/Image.h"

#include "platform/win/Forms.h"

namespace ostrel {

bool TImage::LoadPicture(const char* resourceName) {
    bool ok = Picture.LoadFromResourceName(GetModuleHandleW(nullptr), resourceName);
    if (ok && AutoSize) SetBounds(Left(), Top(), Picture.Width(), Picture.Height());
    Invalidate();
    return ok;
}

void TImage::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
    // Must precede LoadPicture, which reads AutoSize to decide on resizing.
    if (row.Options & roFixedSize) AutoSize = false;
    if (row.Resource) LoadPicture(row.Resource);
}

void TImage::Paint() {
    if (DrawPicture && (Picture.Width() != Width() || Picture.Height() != Height()))
        DrawPicture(Picture, Width(), Height());
    Canvas().Draw(0, 0, Picture);
}

}  // namespace ostrel
