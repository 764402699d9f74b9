/*
 * Supplies the system list box's style, messages and notifications to the shared item code.
 */
#include "platform/win/ListBox.h"

namespace ostrel {

TControl::TCreateParams TCustomListBox::CreateParams() {
    // LBS_HASSTRINGS makes the box keep the texts itself, leaving the data word free for SetData.
    return {"LISTBOX",
            WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
            WS_EX_CLIENTEDGE};
}

TCustomItemList::TItemMessages TCustomListBox::Messages() const {
    return {LB_ADDSTRING, LB_RESETCONTENT, LB_SETITEMDATA, LB_GETCURSEL, LB_SETCURSEL, LB_SETITEMHEIGHT};
}

void TCustomListBox::CommandNotify(WORD code) {
    if (code == LBN_DBLCLK) DblClick();
    if (code == LBN_SELCHANGE) Click();
}

}  // namespace ostrel
