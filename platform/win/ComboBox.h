// The owner-drawn drop-down list (the system's COMBOBOX class).
#pragma once

#include "platform/win/ItemList.h"

namespace ostrel {

class TCustomComboBox : public TCustomItemList {
    OSTREL_CONTROL_KIND(TCustomComboBox, TCustomItemList)

    using TCustomItemList::TCustomItemList;
    TNotifyEvent OnChange;

protected:
    TCreateParams CreateParams() override;
    TItemMessages Messages() const override;
    void ApplyItemHeight() override;
    void CommandNotify(WORD code) override;
    // A combo box window is made with its open list included: with Height() 24 and FItemHeight 16
    // this gives 24 + 8 * 16 = 152.
    int CreateHeight() const override { return Height() + 8 * FItemHeight; }
    virtual void Change();
};

}  // namespace ostrel
