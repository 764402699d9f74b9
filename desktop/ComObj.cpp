/*
 * Creates COM objects and turns a failed result into an exception that carries both the code and a
 * readable text. The text is the system's message if there is one, else the code in hexadecimal.
 */
#include "desktop/ComObj.h"

#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"


namespace ostrel {

static std::string OleErrorText(HRESULT code) {
    wchar_t buf[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, buf, 512, nullptr);
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ' || buf[n - 1] == L'.')) --n;
    if (n > 0) return Narrow(buf, static_cast<int>(n));
    // Formatted by hand: the C library's printf family costs the stub 17 KB.
    std::string text = "OLE error ";
    // Eight digits, from the top four bits down: 0x80040154 gives "OLE error 80040154".
    for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(static_cast<DWORD>(code) >> shift) & 15];
    return text;
}

EOleSysError::EOleSysError(HRESULT code) : Exception(OleErrorText(code)), FCode(code) {}

// The caller owns the one reference returned and must release it, for example by putting it in a
// TComPtr.
IUnknown* CreateComObject(REFCLSID clsid) {
    IUnknown* unknown = nullptr;
    HRESULT hr = sys::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, __uuidof(IUnknown),
                                  reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) throw EOleSysError(hr);
    return unknown;
}

}  // namespace ostrel
