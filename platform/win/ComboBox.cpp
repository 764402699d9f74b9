#include "platform/win/ComboBox.h"

namespace ostrel {

TControl::TCreateParams TCustomComboBox::CreateParams() {
    return {"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0};
}

TCustomItemList::TItemMessages TCustomComboBox::Messages() const {
    return {CB_ADDSTRING, CB_RESETCONTENT, CB_SETITEMDATA, CB_GETCURSEL, CB_SETCURSEL, CB_SETITEMHEIGHT};
}

void TCustomComboBox::ApplyItemHeight() {
    SendMessageW(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FItemHeight);
    SendMessageW(FHandle, CB_SETITEMHEIGHT, 0, FItemHeight);
}

void TCustomComboBox::CommandNotify(WORD code) {
    // A user's pick: the click, then the change notification, whether or
    // not the click changed anything.
    if (code == CBN_SELCHANGE) {
        Click();
        Change();
    }
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

}  // namespace ostrel
