/*
 * Keeps the position within Min and Max in a field, so it can be set before the window exists;
 * CreateWnd then sends the range first, since the control limits positions to it.
 */
#include "platform/win/ProgressBar.h"

#include <commctrl.h>

namespace ostrel {

TControl::TCreateParams TProgressBar::CreateParams() {
    return {PROGRESS_CLASSA, 0, 0};
}

void TProgressBar::CreateWnd() {
    TControl::CreateWnd();
    SendMessageW(FHandle, PBM_SETRANGE32, Min, Max);
    SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
}

void TProgressBar::SetPosition(int position) {
    FPosition = position < Min ? Min : position > Max ? Max : position;
    if (FHandle) SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
}

}  // namespace ostrel
