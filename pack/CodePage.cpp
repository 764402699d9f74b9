/*
 * Converts text between UTF-8 and one single-byte code page, or only checks it when the object
 * stands for UTF-8 itself. The public constructor turns a name into a number, accepts it only if
 * it is in a fixed list, and then makes sure the system can convert it, so a failure shows up as
 * an exception there. FromUtf8 and ToUtf8 deal with the UTF-8 case first and pass the rest to a
 * pair of private methods, which have one version for Windows and another for iconv. Going to the
 * code page is all or nothing, while coming back replaces single bytes that fail.
 */
#include "pack/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "pack/Unicode.h"
#include "platform/SysUtils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace ostrel::pack {

namespace {

// The single-byte code pages of Windows: DOS's and Windows' own.
bool IsSingleByte(int n) {
    static const int kPages[] = {437, 737, 775, 850,  852,  855,  857,  860,  861,  862,  863,  864, 865,
                                 866, 869, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
    return std::find(std::begin(kPages), std::end(kPages), n) != std::end(kPages);
}

// Returns 0 for a name it cannot read; 0 is not in IsSingleByte's list, so the constructor rejects
// it with the same message as an unlisted number.
int ParseName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Longer prefixes come first: if "cp" were tried before "cp-", "cp-1252" would leave "-1252"
    // and fail the digit check.
    for (const char* prefix : {"windows-", "windows", "cp-", "cp"})
        if (lower.rfind(prefix, 0) == 0) {
            lower.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    // At most five digits, so std::stoi sees no more than 99999 and cannot overflow.
    if (lower.empty() || lower.size() > 5 || lower.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(lower);
}

#ifndef _WIN32
// An iconv descriptor for one conversion, closed on every path.
class TIconv {
public:
    TIconv(const std::string& to, const std::string& from) : FHandle(iconv_open(to.c_str(), from.c_str())) {}
    ~TIconv() {
        if (Ok()) iconv_close(FHandle);
    }
    // A copy would hold the same descriptor and close it a second time.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Ok() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};
#endif

}  // namespace

TCodePage::TCodePage(const std::string& name) : FNumber(ParseName(name)) {
    if (!IsSingleByte(FNumber))
        throw Exception("unknown or unsupported code page \"" + name +
                        "\" (single-byte Windows code pages such as 1252, cp1250, windows-1251)");
#ifdef _WIN32
    CPINFO info;
    if (!GetCPInfo(static_cast<UINT>(FNumber), &info))
        throw Exception("code page " + std::to_string(FNumber) + " is not available on this system");
#else
    // iconv implementations differ in the names they know, so the first spelling that opens is
    // kept in FIconvName for both directions.
    for (std::string candidate :
         {"CP" + std::to_string(FNumber), "WINDOWS-" + std::to_string(FNumber), "IBM" + std::to_string(FNumber)}) {
        TIconv probe(candidate, "UTF-8");
        if (probe.Ok()) {
            FIconvName = candidate;
            return;
        }
    }
    throw Exception("code page " + std::to_string(FNumber) + " is not available on this system");
#endif
}

// The tag constructor skips the name check, which would refuse 65001, and leaves FIconvName empty;
// hence IsUtf8() has to be tested before any code page conversion.
TCodePage TCodePage::Utf8() {
    return TCodePage(TUtf8Tag());
}

std::string TCodePage::Description() const {
    return IsUtf8() ? "UTF-8" : "code page " + std::to_string(FNumber);
}

bool TCodePage::FromUtf8(const std::string& utf8, std::string& text) const {
    text.clear();
    if (IsUtf8()) {
        // The qualifier is needed because the member IsUtf8() hides the namespace function.
        if (!pack::IsUtf8(utf8)) return false;
        text = utf8;
        return true;
    }
    return FromUtf8InCodePage(utf8, text);
}

std::string TCodePage::ToUtf8(const std::string& text) const {
    return IsUtf8() ? ValidUtf8(text) : ToUtf8FromCodePage(text);
}

#ifdef _WIN32

bool TCodePage::FromUtf8InCodePage(const std::string& utf8, std::string& text) const {
    // MultiByteToWideChar fails on a length of zero, so empty input is answered here; text was
    // already cleared by FromUtf8.
    if (utf8.empty()) return true;
    // The call without a buffer only measures, and malformed UTF-8 makes it return 0 instead of
    // being replaced.
    int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (wn <= 0) return false;
    std::wstring wide(static_cast<size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wn);
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a missing character could silently turn into a similar one and
    // usedDefault would stay FALSE.
    int n = WideCharToMultiByte(static_cast<UINT>(FNumber), WC_NO_BEST_FIT_CHARS, wide.data(), wn, nullptr, 0, nullptr,
                                &usedDefault);
    if (n <= 0 || usedDefault) return false;
    text.assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(static_cast<UINT>(FNumber), WC_NO_BEST_FIT_CHARS, wide.data(), wn, text.data(), n, nullptr,
                        &usedDefault);
    return !usedDefault;
}

std::string TCodePage::ToUtf8FromCodePage(const std::string& text) const {
    std::string out;
    for (unsigned char c : text) {
        // Byte by byte, so a byte without a character becomes U+FFFD alone.
        wchar_t w = 0;
        char b = static_cast<char>(c);
        if (MultiByteToWideChar(static_cast<UINT>(FNumber), MB_ERR_INVALID_CHARS, &b, 1, &w, 1) != 1) w = 0xFFFD;
        // One UTF-16 unit takes at most three bytes in UTF-8, as U+FFFD does.
        char u[4];
        int n = WideCharToMultiByte(CP_UTF8, 0, &w, 1, u, sizeof u, nullptr, nullptr);
        out.append(u, static_cast<size_t>(n > 0 ? n : 0));
    }
    return out;
}

#else

bool TCodePage::FromUtf8InCodePage(const std::string& utf8, std::string& text) const {
    TIconv cd(FIconvName, "UTF-8");
    if (!cd.Ok()) return false;
    std::string in = utf8;
    std::vector<char> out(utf8.size() + 4);  // never longer than its UTF-8 form
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    if (iconv(cd.Handle(), &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
    // iconv has moved op past the last byte written, so the difference is the length. Text is
    // assigned only after success and otherwise stays empty.
    text.assign(out.data(), static_cast<size_t>(op - out.data()));
    return true;
}

std::string TCodePage::ToUtf8FromCodePage(const std::string& text) const {
    std::string out;
    TIconv cd("UTF-8", FIconvName);
    if (!cd.Ok()) return text;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
            continue;
        }
        // Each high byte is converted alone, so a failure costs just that byte. In Windows-1252,
        // 0xE9 gives C3 A9, and op - buffer is 2.
        char in = c;
        char buffer[8];
        char* ip = &in;
        size_t il = 1;
        char* op = buffer;
        size_t ol = sizeof buffer;
        if (iconv(cd.Handle(), &ip, &il, &op, &ol) == static_cast<size_t>(-1))
            out += "\xEF\xBF\xBD";
        else
            out.append(buffer, static_cast<size_t>(op - buffer));
    }
    return out;
}

#endif

}  // namespace ostrel::pack
