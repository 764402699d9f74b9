// What a window of the wizard shows a user in a language: every text of its
// visible controls, and what is wrong with them (an empty one, one left in
// English although the language has it, one cut off by its control or its
// parent, two that overlap). Used by the language tests and by the
// screenshots, at every dpi they run.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Graphics.h"
#include "runtime/Texts.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/SetupFile.h"
#include "tests/support/ArchiveBuilder.h"

namespace ostrel::e2e {

// The texts of a language, by identifier, as the packer has them (English:
// the table's own).
inline std::vector<std::string> LanguageTexts(const std::string& code) {
    std::vector<std::string> t(tx::count);
    unsigned id = 0;
#define OSTREL_TEXT(program, name, english) t[id++] = english;
#include "runtime/TextTable.inc"
#undef OSTREL_TEXT
    if (code == "en") return t;
    std::vector<std::string> english = t;
    t.assign(tx::count, std::string());
#define OSTREL_TRANSLATION(id, text) t[tx::id] = text;
    if (code == "de") {
#include "pack/texts/de.inc"
    } else if (code == "ja") {
#include "pack/texts/ja.inc"
    } else if (code == "ar") {
#include "pack/texts/ar.inc"
    } else if (code == "fr") {
#include "pack/texts/fr.inc"
    } else if (code == "es") {
#include "pack/texts/es.inc"
    } else if (code == "it") {
#include "pack/texts/it.inc"
    } else if (code == "pt-BR") {
#include "pack/texts/pt-BR.inc"
    } else if (code == "nl") {
#include "pack/texts/nl.inc"
    } else if (code == "pl") {
#include "pack/texts/pl.inc"
    } else if (code == "ru") {
#include "pack/texts/ru.inc"
    } else if (code == "uk") {
#include "pack/texts/uk.inc"
    } else if (code == "tr") {
#include "pack/texts/tr.inc"
    } else if (code == "zh-CN") {
#include "pack/texts/zh-CN.inc"
    } else if (code == "zh-TW") {
#include "pack/texts/zh-TW.inc"
    } else if (code == "ko") {
#include "pack/texts/ko.inc"
    } else if (code == "he") {
#include "pack/texts/he.inc"
    }
#undef OSTREL_TRANSLATION
    for (int i = 0; i < tx::count; ++i)
        if (t[i].empty()) t[i] = english[i];
    return t;
}

inline bool RightToLeftCode(const std::string& code) {
    return code == "ar" || code == "he";
}

// The About box's English texts that this machine's fonts show wider than
// the box, which was laid out for Windows' own.
inline const char* const kAboutEnglish[] = {
    "People who contributed to this program",
    "Designed and built by Ostrel Computers Ltd for more information about our software contact us at"};

inline const char* const kAllLanguages[] = {"de", "fr", "es", "it", "pt-BR", "nl", "pl", "ru",
                                            "uk", "tr", "ja", "zh-CN", "zh-TW", "ko", "ar", "he"};

inline std::wstring WideOf(const std::string& s) {
    std::wstring w(s.size() + 1, L'\0');
    w.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], static_cast<int>(w.size()))));
    if (!w.empty()) w.pop_back();
    return w;
}

inline std::string Utf8Of(const std::wstring& w) {
    std::string s(w.size() * 3 + 1, '\0');
    s.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], static_cast<int>(s.size()), nullptr, nullptr)));
    if (!s.empty()) s.pop_back();
    return s;
}

inline std::string WindowTextOf(HWND w) {
    wchar_t text[2048] = L"";
    GetWindowTextW(w, text, 2048);
    return Utf8Of(text);
}

inline int ScreenDpiHere() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The font a text of the table is shown in, as the forms give it: its
// height at 96 dpi and weight (the wizard's title lines, the pages' heads,
// the About box's lines).
inline void FontOfText(int id, int& height, bool& bold) {
    height = 11;
    bold = false;
    switch (id) {
        case tx::welcome:
        case tx::welcome_end:
            height = 16, bold = true;
            break;
        case tx::hello:
            height = 32, bold = true;
            break;
        case tx::about_text:
            height = 13;
            break;
        case tx::license:
        case tx::information:
        case tx::scope:
        case tx::contributors:
        case tx::credit_design:
        case tx::credit_consultant:
        case tx::credit_manager:
        case tx::credit_programmer:
            bold = true;
            break;
        default:
            break;
    }
}

// The face the wizard takes for a language: its own, or one with the
// language's letters.
inline std::string FaceFor(const std::string& code) {
    if (code == "en") return "MS Sans Serif";
    std::string sample;
    for (const std::string& t : LanguageTexts(code)) sample += t;
    return FontWithLetters(sample, "MS Sans Serif", FontsFor(code.c_str()));
}

// What is wrong with the texts a window shows in a language (code's texts
// beside English's), one line each; none when all is well. skip: texts that
// are the product's or the user's own (a name, a folder), never checked.
inline std::vector<std::string> PageProblems(HWND window, const std::string& code,
                                             const std::vector<std::string>& skip = {}) {
    const std::vector<std::string> english = LanguageTexts("en"), shown = LanguageTexts(code);
    const std::string face = FaceFor(code);
    std::vector<std::string> problems;
    struct TShown {
        HWND Window;
        RECT Rect;
        std::string Text;
    };
    std::vector<TShown> texts;
    for (HWND w : TDriver::Children(window)) {
        if (!IsWindowVisible(w)) continue;
        const std::string cls = TDriver::ClassOf(w);
        if (cls == "ListBox" || cls == "ComboBox" || cls == "Edit" || cls == "msctls_progress32") continue;
        const std::string text = WindowTextOf(w);
        bool skipped = false;
        for (const std::string& s : skip) skipped = skipped || s == text;
        if (skipped || text == " ") continue;
        RECT client;
        GetClientRect(w, &client);
        if (text.empty()) {
            // A frame, a page or the hidden button hold no text of their own.
            if (cls == "Button" && client.right > MulDiv(12, ScreenDpiHere(), 96))
                problems.push_back("a button without text");
            continue;
        }
        for (int id = 0; id < tx::count; ++id)
            if (text == english[id] && shown[id] != english[id] && code != "en")
                problems.push_back("in English: \"" + text + "\"");
        // The text's extent at the control's font, in the width it has.
        int id = -1;
        for (int i = 0; i < tx::count; ++i)
            if (text == shown[i]) id = i;
        int fontHeight;
        bool bold;
        FontOfText(id, fontHeight, bold);
        HDC dc = GetDC(w);
        LOGFONTW lf{};
        lf.lfHeight = -MulDiv(fontHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(lf.lfFaceName, WideOf(face).c_str(), LF_FACESIZE);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        const bool check = cls == "Button" && ((style & 0xF) == BS_AUTOCHECKBOX || (style & 0xF) == BS_AUTORADIOBUTTON);
        const bool push = cls == "Button" && !check;
        std::wstring wide = WideOf(text);
        std::wstring shownText;
        for (wchar_t c : wide)
            if (c != L'&') shownText += c;
        // What the parent shows of the control: a control that reaches out
        // of its parent shows only that much.
        RECT r, parent, seen;
        GetWindowRect(w, &r);
        GetWindowRect(GetParent(w), &parent);
        IntersectRect(&seen, &r, &parent);
        const int room = std::min<int>(client.right, seen.right - seen.left) -
                         (check ? MulDiv(18, GetDeviceCaps(dc, LOGPIXELSX), 96) : 0) -
                         (push ? MulDiv(4, GetDeviceCaps(dc, LOGPIXELSX), 96) : 0);
        const int height = std::min<int>(client.bottom, seen.bottom - seen.top);
        // A control one line high shows one line: measured so, as it is
        // drawn (right to left where the language reads so), a pixel's
        // rounding allowed.
        const bool oneLine = push || check || height < 2 * metrics.tmHeight - metrics.tmDescent;
        RECT need{0, 0, room, 0};
        DrawTextW(dc, shownText.c_str(), -1, &need,
                  DT_CALCRECT | (oneLine ? DT_SINGLELINE : DT_WORDBREAK) | (RightToLeftCode(code) ? DT_RTLREADING : 0));
        if (oneLine && need.right <= room + 2) need.right = room;
        // Right to left, this process and the wizard's shape a line apart
        // by up to a tenth of its width (a label sized to its own text
        // measures wider here).
        if (oneLine && RightToLeftCode(code) && need.right * 10 <= room * 11) need.right = room;
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(w, dc);
        // The last line may lose the room below its letters.
        if (need.right > room || need.bottom - metrics.tmDescent > height)
            problems.push_back("cut off: \"" + text + "\" needs " + std::to_string(need.right) + "x" +
                               std::to_string(need.bottom) + ", has " + std::to_string(room) + "x" +
                               std::to_string(height));
        texts.push_back({w, r, text});
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            RECT both;
            if (GetParent(texts[i].Window) == GetParent(texts[j].Window) &&
                IntersectRect(&both, &texts[i].Rect, &texts[j].Rect))
                problems.push_back("\"" + texts[i].Text + "\" overlaps \"" + texts[j].Text + "\"");
        }
    return problems;
}

struct TTopFind {
    DWORD Process;
    std::wstring Caption;
    HWND Found;
};

inline BOOL CALLBACK FindTop(HWND w, LPARAM p) {
    auto* f = reinterpret_cast<TTopFind*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t text[512] = L"";
    GetWindowTextW(w, text, 512);
    if (pid == f->Process && IsWindowVisible(w) && f->Caption == text) f->Found = w;
    return f->Found == nullptr;
}

// A visible top-level window of the process with this caption (UTF-8).
inline HWND WaitForTop(DWORD process, const std::string& caption, int timeoutMs = 15000) {
    TTopFind find{process, WideOf(caption), nullptr};
    WaitUntil(
        [&] {
            EnumWindows(FindTop, reinterpret_cast<LPARAM>(&find));
            return find.Found != nullptr;
        },
        timeoutMs);
    return find.Found;
}

inline HWND ChildWithText(HWND parent, const std::string& text) {
    for (HWND w : TDriver::Children(parent))
        if (WindowTextOf(w) == text) return w;
    return nullptr;
}

// The text of a message box.
inline std::string BoxText(HWND box) {
    std::string text;
    for (HWND c : TDriver::Children(box))
        if (TDriver::ClassOf(c) == "Static" && !WindowTextOf(c).empty()) text = WindowTextOf(c);
    return text;
}

inline std::string WithValue(const std::string& text, const std::string& value) {
    std::string t = text;
    const size_t at = t.find("%1");
    return at == std::string::npos ? t : t.replace(at, 2, value);
}

// A described product, "Polyglot" of "Polyglot Works", with every page of the
// wizard (licence, information, scope, a component), to be installed into
// folder: its setup file in dir, built with the packer; more: further
// [product] keys.
inline bool PackPagesProduct(const std::string& dir, const std::string& folder, const std::string& setup,
                             const std::string& more = std::string()) {
    CreateDirectoryA((dir + "\\payload").c_str(), nullptr);
    test::WriteFileBytes(dir + "\\payload\\quillpad.exe", test::TextBytes("MZ"));
    test::WriteFileBytes(dir + "\\payload\\readme.txt", test::TextBytes("read me\r\n"));
    test::WriteFileBytes(dir + "\\LICENSE.txt", test::TextBytes("The licence.\r\n"));
    test::WriteFileBytes(dir + "\\README.txt", test::TextBytes("Read me first.\r\n"));
    test::WriteFileBytes(dir + "\\pages.toml",
                         test::TextBytes("[product]\nname = \"Polyglot\"\npublisher = \"Polyglot Works\"\n"
                                         "version = \"2.0\"\nprogram = \"quillpad.exe\"\n"
                                         "license_file = \"LICENSE.txt\"\ninfo_file = \"README.txt\"\n"
                                         "scope = \"either\"\ninstall_folder = '" + folder + "'\n" + more +
                                         "\n[[component]]\nid = \"docs\"\nname = \"Documentation\"\n"
                                         "payload = [\"readme.txt\"]\n"));
    return PackSetupFile("Polyglot", setup, dir + "\\payload", StubPath(), "--config \"" + dir + "\\pages.toml\"");
}

// Walks the wizard of a running setup of PackPagesProduct in a language
// through every page (welcome, licence, information, scope, folder,
// options, last) and the About box, its hidden panel too, handing each
// window to look at; then cancels it, as the user confirms in the
// language. Empty, or what went wrong.
inline std::string WalkEveryPage(DWORD process, const std::string& code,
                                 const std::function<void(HWND, const std::string&)>& look) {
    const std::vector<std::string> t = LanguageTexts(code);
    HWND form = WaitForTop(process, WithValue(t[tx::product_caption], "Polyglot"));
    if (!form) return "no wizard";
    HWND next = nullptr, about = nullptr;
    WaitUntil([&] {
        next = ChildWithText(form, t[tx::next]);
        about = ChildWithText(form, t[tx::about]);
        return next && about;
    });
    if (!next || !about) return "no Next or About button";
    SetForegroundWindow(form);
    auto show = [&](HWND w, const std::string& page) {
        TDriver::Settle(w);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        look(w, page);
    };
    show(form, "welcome");
    TDriver::Click(next);
    TDriver::Settle(form);
    show(form, "licence");
    HWND accept = ChildWithText(form, t[tx::license_accept]);
    if (!accept) return "no licence page";
    TDriver::Click(accept);
    for (const char* page : {"information", "scope", "folder", "options", "last"}) {
        TDriver::Settle(form);
        TDriver::Click(next);
        TDriver::Settle(form);
        show(form, page);
    }
    if (!ChildWithText(form, t[tx::finish])) return "no Finish button on the last page";
    TDriver::Click(about);
    HWND box = WaitForTop(process, t[tx::about_caption]);
    if (!box) return "no About box";
    show(box, "about");
    HWND close = ChildWithText(box, t[tx::close]);
    HWND hidden = nullptr;
    for (HWND c : TDriver::Children(box))
        if (TDriver::ClassOf(c) == "Button" && WindowTextOf(c).empty()) hidden = c;
    if (close && hidden) {
        TDriver::PressKey(close, VK_CONTROL);
        TDriver::Click(hidden);
        show(box, "about-hello");
    }
    TDriver::CloseBox(box);
    TDriver::Click(ChildWithText(form, t[tx::cancel]));
    HWND confirm = WaitForTop(process, t[tx::confirm]);
    if (!confirm) return "no question when cancelled";
    const std::string asked = BoxText(confirm);
    TDriver::Click(TDriver::FindChild(confirm, "&Yes", "Button"));
    if (asked != t[tx::confirm_exit]) return "the question is \"" + asked + "\"";
    return std::string();
}

}  // namespace ostrel::e2e
