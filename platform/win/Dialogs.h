// The message dialogs: MessageDlg (confirmation and the like with a choice of
// buttons) and ShowMessage (the application's title and OK).
#pragma once

#include <string>

namespace ostrel {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A modal box whose caption names the kind ("Confirm" for a confirmation),
// with the kind's icon; returns the button chosen.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
void ShowMessage(const std::string& text);

}  // namespace ostrel
