/* A DLL planted where a program might look for a system DLL of that name.
   Its exports are forwarded to the system's own copy (planted_dll.py), so a
   program that loads it goes on working; when it is loaded it leaves a mark,
   a file named after itself with ".loaded" added. */
#include <windows.h>

BOOL WINAPI PlantedMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char mark[MAX_PATH + 8];
        DWORD n = GetModuleFileNameA(self, mark, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            lstrcatA(mark, ".loaded");
            HANDLE f = CreateFileA(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        }
    }
    return TRUE;
}
