#include "platform/win/SystemDlls.h"

namespace ostrel::sys {

namespace {

// A function of a system DLL, the DLL loaded from the system folder: where
// the system can restrict the search to that folder (and so the search for
// the DLLs that it imports), by name, which keeps a manifest's choice of the
// common controls; else by its full path, with the DLLs it imports looked for
// beside it first.
template <typename F>
F SystemFunction(const char* dll, const char* name) {
    HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        char path[MAX_PATH + 16];
        UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return nullptr;
        lstrcatA(path, "\\");
        lstrcatA(path, dll);
        module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

HRESULT CoInitialize(void* reserved) {
    static auto f = SystemFunction<HRESULT(WINAPI*)(void*)>("ole32.dll", "CoInitialize");
    return f ? f(reserved) : E_FAIL;
}

void CoUninitialize() {
    static auto f = SystemFunction<void(WINAPI*)()>("ole32.dll", "CoUninitialize");
    if (f) f();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    static auto f =
        SystemFunction<HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**)>("ole32.dll", "CoCreateInstance");
    *object = nullptr;
    return f ? f(clsid, outer, context, iid, object) : E_FAIL;
}

HINSTANCE ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* folder, int show) {
    static auto f =
        SystemFunction<HINSTANCE(WINAPI*)(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int)>(
            "shell32.dll", "ShellExecuteW");
    return f ? f(owner, verb, file, parameters, folder, show) : nullptr;
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    static auto f = SystemFunction<BOOL(WINAPI*)(SHELLEXECUTEINFOW*)>("shell32.dll", "ShellExecuteExW");
    if (!f) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return f ? f(info) : FALSE;
}

BOOL SHGetPathFromIDListW(const void* idList, wchar_t* path) {
    static auto f = SystemFunction<BOOL(WINAPI*)(const void*, wchar_t*)>("shell32.dll", "SHGetPathFromIDListW");
    return f ? f(idList, path) : FALSE;
}

void SHChangeNotify(LONG event, UINT flags, const void* item1, const void* item2) {
    static auto f = SystemFunction<void(WINAPI*)(LONG, UINT, const void*, const void*)>("shell32.dll", "SHChangeNotify");
    if (f) f(event, flags, item1, item2);
}

void CoTaskMemFree(void* memory) {
    static auto f = SystemFunction<void(WINAPI*)(void*)>("ole32.dll", "CoTaskMemFree");
    if (f) f(memory);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) {
    static auto f = SystemFunction<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>("comctl32.dll", "InitCommonControlsEx");
    return f ? f(classes) : FALSE;
}

DWORD RmStartSession(DWORD* session, DWORD flags, WCHAR* key) {
    static auto f = SystemFunction<DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*)>("rstrtmgr.dll", "RmStartSession");
    return f ? f(session, flags, key) : ERROR_CALL_NOT_IMPLEMENTED;
}

DWORD RmRegisterResources(DWORD session, UINT files, const wchar_t** names, UINT applications,
                          RM_UNIQUE_PROCESS* processes, UINT services, const wchar_t** serviceNames) {
    static auto f = SystemFunction<DWORD(WINAPI*)(DWORD, UINT, const wchar_t**, UINT, RM_UNIQUE_PROCESS*, UINT,
                                                  const wchar_t**)>("rstrtmgr.dll", "RmRegisterResources");
    return f ? f(session, files, names, applications, processes, services, serviceNames) : ERROR_CALL_NOT_IMPLEMENTED;
}

DWORD RmGetList(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* infos, DWORD* reasons) {
    static auto f =
        SystemFunction<DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*)>("rstrtmgr.dll", "RmGetList");
    return f ? f(session, needed, count, infos, reasons) : ERROR_CALL_NOT_IMPLEMENTED;
}

DWORD RmEndSession(DWORD session) {
    static auto f = SystemFunction<DWORD(WINAPI*)(DWORD)>("rstrtmgr.dll", "RmEndSession");
    return f ? f(session) : ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace ostrel::sys
