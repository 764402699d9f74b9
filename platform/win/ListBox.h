// The owner-drawn list box (the system's LISTBOX class).
#pragma once

#include "platform/win/ItemList.h"

namespace ostrel {

class TCustomListBox : public TCustomItemList {
    OSTREL_CONTROL_KIND(TCustomListBox, TCustomItemList)

    using TCustomItemList::TCustomItemList;

protected:
    TCreateParams CreateParams() override;
    TItemMessages Messages() const override;
    void CommandNotify(WORD code) override;
};

}  // namespace ostrel
