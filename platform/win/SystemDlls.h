// The system DLLs that the programs call into without importing them: the
// shell, COM and the common controls pull in further DLLs of their own, which
// the loader would look for beside the program first (where a downloaded
// setup file may have a planted DLL next to it). Each is loaded here on first
// use, after DLL search has been hardened, from the system folder only; the
// programs' import tables name only DLLs the loader takes from there itself.
// A function whose DLL cannot be loaded fails as the system reports failure.
#pragma once

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <restartmanager.h>
// clang-format on

namespace ostrel::sys {

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// E_FAIL when the DLL or the function is missing (ShellExecuteW: 0).
HINSTANCE ShellExecuteW(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* folder, int show);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes);
// FALSE with ERROR_CALL_NOT_IMPLEMENTED when the shell is missing.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// The file-system path of a shell item list (MAX_PATH characters); FALSE
// when it has none.
BOOL SHGetPathFromIDListW(const void* idList, wchar_t* path);
void CoTaskMemFree(void* memory);
// Tells the shell of a change (SHCNE_ASSOCCHANGED: file types); nothing when
// the shell is missing.
void SHChangeNotify(LONG event, UINT flags, const void* item1, const void* item2);

// The Restart Manager (rstrtmgr.dll): which programs use files.
// ERROR_CALL_NOT_IMPLEMENTED when the DLL or the function is missing.
DWORD RmStartSession(DWORD* session, DWORD flags, WCHAR* key);
DWORD RmRegisterResources(DWORD session, UINT files, const wchar_t** names, UINT applications,
                          RM_UNIQUE_PROCESS* processes, UINT services, const wchar_t** serviceNames);
DWORD RmGetList(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* infos, DWORD* reasons);
DWORD RmEndSession(DWORD session);

}  // namespace ostrel::sys
