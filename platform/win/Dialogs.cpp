/*
 * Turns a dialog's type and button set into message box flags and shows the box through
 * Application.
 */
#include "platform/win/Dialogs.h"

#include <windows.h>

#include "platform/win/Forms.h"

namespace ostrel {

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    // Indexed by TMsgDlgType, so the order must match the enum: mtConfirmation is 3 and gives
    // "Confirm". The kinds follow TMsgDlgButtons likewise.
    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
    static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};
    static const UINT kinds[] = {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL};
    return Application.MessageBox(text, captions[type], icons[type] | kinds[buttons]);
}

void ShowMessage(const std::string& text) {
    Application.MessageBox(text, Application.Title, MB_OK);
}

}  // namespace ostrel
