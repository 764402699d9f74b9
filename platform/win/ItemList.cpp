/*
 * Keeps the items in FItems and repeats changes to the window through the message numbers that
 * Messages() supplies, so one body serves different window classes. Before the window exists only
 * the fields change; CreateWnd then replays the height, items and selection into it. Painting
 * arrives at DrawItemNotify, which prepares the canvas, calls the overridable DrawItem and lets go
 * of the device context.
 */
#include "platform/win/ItemList.h"

#include "platform/WideText.h"

namespace ostrel {

void TCustomItemList::AddItem(const std::string& text, intptr_t data) {
    FItems.push_back({text, data});
    if (!FHandle) return;
    TItemMessages m = Messages();
    LRESULT index = SendMessageW(FHandle, m.Add, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    if (index >= 0) SendMessageW(FHandle, m.SetData, index, data);
}

void TCustomItemList::ClearItems() {
    FItems.clear();
    FItemIndex = -1;
    if (FHandle) SendMessageW(FHandle, Messages().Reset, 0, 0);
}

int TCustomItemList::ItemIndex() const {
    // Once the window exists it is asked instead, as a user's choice there does not pass through
    // SetItemIndex.
    if (!FHandle) return FItemIndex;
    return static_cast<int>(SendMessageW(FHandle, Messages().GetCurSel, 0, 0));
}

void TCustomItemList::SetItemIndex(int index) {
    FItemIndex = index;
    if (FHandle) SendMessageW(FHandle, Messages().SetCurSel, index, 0);
}

void TCustomItemList::SetItemHeight(int height) {
    FItemHeight = height;
    if (FHandle) {
        ApplyItemHeight();
        Invalidate();
    }
}

void TCustomItemList::ApplyItemHeight() {
    SendMessageW(FHandle, Messages().SetItemHeight, 0, FItemHeight);
}

void TCustomItemList::BeginUpdate() {
    // Calls nest: only the outermost pair switches redrawing, so an inner EndUpdate leaves it off.
    if (FUpdating++ == 0 && FHandle) SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
}

void TCustomItemList::EndUpdate() {
    if (--FUpdating == 0 && FHandle) {
        SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
        Invalidate();
    }
}

void TCustomItemList::CreateWnd() {
    TControl::CreateWnd();
    ApplyItemHeight();
    TItemMessages m = Messages();
    for (const TItem& item : FItems) {
        LRESULT index = SendMessageW(FHandle, m.Add, 0, reinterpret_cast<LPARAM>(Wide(item.Text).c_str()));
        if (index >= 0) SendMessageW(FHandle, m.SetData, index, item.Data);
    }
    if (FItemIndex >= 0) SendMessageW(FHandle, m.SetCurSel, FItemIndex, 0);
}

void TCustomItemList::DrawItem(int index, const RECT& r, unsigned) {
    Canvas().FillRect(r);
    RECT t = r;
    t.left += 2;
    Canvas().DrawText(ItemText(index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TCustomItemList::DrawItemNotify(DRAWITEMSTRUCT& dis) {
    TCanvas& canvas = Canvas();
    canvas.SetHandle(dis.hDC);
    // Also resets the text colour that a selected item left as clHighlightText.
    canvas.Font.Assign(Font());
    canvas.Brush.Style = bsSolid;
    int index = static_cast<int>(dis.itemID);
    // An empty control can send itemID 0xFFFFFFFF, which becomes -1: only the background is
    // filled.
    bool valid = index >= 0 && index < Count();
    unsigned state = 0;
    if (dis.itemState & ODS_SELECTED) state |= odSelected;
    if (dis.itemState & ODS_FOCUS) state |= odFocused;
    if (dis.itemState & ODS_DISABLED) state |= odDisabled;
    if (dis.itemState & ODS_COMBOBOXEDIT) state |= odComboBoxEdit;
    if (valid && (state & odSelected)) {
        canvas.Brush.Color = clHighlight;
        canvas.Font.SetColor(clHighlightText);
    } else {
        canvas.Brush.Color = Color();
    }
    try {
        if (valid)
            DrawItem(index, dis.rcItem, state);
        else
            canvas.FillRect(dis.rcItem);
    } catch (...) {
        // The canvas must let go of the borrowed device context on this path too, putting its font
        // back.
        canvas.SetHandle(nullptr);
        throw;
    }
    // Drawn after the item, whose fill would cover it.
    if (state & odFocused) DrawFocusRect(dis.hDC, &dis.rcItem);
    canvas.SetHandle(nullptr);
}

}  // namespace ostrel
