// The shared base of the owner-drawn list box and combo box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Control.h"

namespace ostrel {

enum TOwnerDrawStateFlag { odSelected = 1, odFocused = 2, odDisabled = 4, odComboBoxEdit = 8 };

// Shared base of the owner-drawn list and combo boxes: items are texts with
// one data word each, kept here and mirrored into the window.
class TCustomItemList : public TControl {
    OSTREL_CONTROL_KIND(TCustomItemList, TControl)

    using TControl::TControl;
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& ItemText(int index) const { return FItems.at(index).Text; }
    intptr_t ItemData(int index) const { return FItems.at(index).Data; }
    void AddItem(const std::string& text, intptr_t data);
    void ClearItems();
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    // Holds back repainting while the items are rebuilt.
    void BeginUpdate();
    void EndUpdate();

protected:
    struct TItem {
        std::string Text;
        intptr_t Data;
    };
    // The item messages of the window class (list box or combo box).
    struct TItemMessages {
        UINT Add, Reset, SetData, GetCurSel, SetCurSel, SetItemHeight;
    };
    virtual TItemMessages Messages() const = 0;
    virtual void ApplyItemHeight();
    void CreateWnd() override;
    // Paints one item; the canvas has the font and brush set up.
    virtual void DrawItem(int index, const RECT& r, unsigned state);
    void DrawItemNotify(DRAWITEMSTRUCT& dis) override;
    std::vector<TItem> FItems;
    int FItemHeight = 16;
    int FItemIndex = -1;
    int FUpdating = 0;
};

}  // namespace ostrel
