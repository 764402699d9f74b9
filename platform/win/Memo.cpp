#include "platform/win/Memo.h"

namespace ostrel {

TControl::TCreateParams TMemo::CreateParams() {
    return {"EDIT", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE};
}

void TMemo::SetText(const std::string& text) {
    // The control breaks lines at CR LF only.
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
        lines += text[i];
    }
    SetCaption(lines);
}

}  // namespace ostrel
