// COM for the shell-link object: creation with the system's error texts, a
// checked interface query, and a small owning pointer.
#pragma once

#include <windows.h>

#include <string>

#include "platform/SysUtils.h"

namespace ostrel {

// A failed COM call, with its result code.
class EOleSysError : public Exception {
public:
    explicit EOleSysError(HRESULT code);
    HRESULT ErrorCode() const { return FCode; }

private:
    HRESULT FCode;
};

// Owns one interface reference.
template <typename I>
class TComPtr {
public:
    TComPtr() = default;
    explicit TComPtr(I* p) : FPtr(p) {}
    ~TComPtr() {
        if (FPtr) FPtr->Release();
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    I* operator->() const { return FPtr; }
    I* Get() const { return FPtr; }
    I** Put() { return &FPtr; }

private:
    I* FPtr = nullptr;
};

// The shell-link object's class, which makes and reads shortcuts. The
// interfaces' ids come with their declarations (__uuidof); the system's GUID
// library would add 40 KB.
inline const CLSID kShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Creates an object in an in-process or local server and returns its
// IUnknown; raises EOleSysError on failure.
IUnknown* CreateComObject(REFCLSID clsid);

// Asks an object for an interface; raises "Interface not supported".
template <typename I>
I* Supports(IUnknown* object, REFIID iid) {
    void* p = nullptr;
    if (FAILED(object->QueryInterface(iid, &p)) || !p) throw Exception("Interface not supported");
    return static_cast<I*>(p);
}

}  // namespace ostrel
