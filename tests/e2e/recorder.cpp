// A stand-in for an installed program: it records that it was started by
// appending its current folder and command line to "started.txt" beside
// itself, then ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char exe[MAX_PATH], log[MAX_PATH + 16], cwd[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    while (n > 0 && exe[n - 1] != '\\') --n;
    exe[n] = '\0';
    lstrcpyA(log, exe);
    lstrcatA(log, "started.txt");
    GetCurrentDirectoryA(MAX_PATH, cwd);
    HANDLE h = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    const char* cmd = GetCommandLineA();
    DWORD w;
    WriteFile(h, cwd, lstrlenA(cwd), &w, nullptr);
    WriteFile(h, "\r\n", 2, &w, nullptr);
    WriteFile(h, cmd, lstrlenA(cmd), &w, nullptr);
    WriteFile(h, "\r\n", 2, &w, nullptr);
    CloseHandle(h);
    return 0;
}
