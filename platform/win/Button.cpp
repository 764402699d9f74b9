/*
 * Turns the click notification that the parent hands back into Click.
 */
#include "platform/win/Button.h"

namespace ostrel {

TControl::TCreateParams TButton::CreateParams() {
    return {"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
}

void TButton::CommandNotify(WORD code) {
    if (code == BN_CLICKED) Click();
}

}  // namespace ostrel
