/*
 * Check boxes and radio buttons whose mark the system flips itself. FChecked holds the state until
 * the window exists; CreateWnd passes it on, and from then on the window is asked.
 */
#include "platform/win/CheckBox.h"

#include "platform/win/Forms.h"

namespace ostrel {

TControl::TCreateParams TCheckBox::CreateParams() {
    return {"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
}

void TCheckBox::ApplyRow(const TControlRow& row) {
    TControl::ApplyRow(row);
    ParentColor = row.Color == clParentColor;
    // Only ever sets the mark; a row without roChecked leaves an earlier SetChecked(true)
    // standing.
    if (row.Options & roChecked) FChecked = true;
}

void TCheckBox::CreateWnd() {
    TControl::CreateWnd();
    SendMessageW(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() const {
    return FHandle ? SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED : FChecked;
}

void TCheckBox::SetChecked(bool checked) {
    FChecked = checked;
    if (FHandle) SendMessageW(FHandle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::CommandNotify(WORD code) {
    if (code != BN_CLICKED) return;
    FChecked = SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED;
    Click();
}

TControl::TCreateParams TRadioButton::CreateParams() {
    return {"BUTTON", WS_TABSTOP | BS_AUTORADIOBUTTON, 0};
}

}  // namespace ostrel
