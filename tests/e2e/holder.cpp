// A stand-in for an installed program that keeps running: it shows no
// window but has one, which WM_CLOSE ends, unless it was started with
// "--stubborn", which ignores it (only ending the process stops it then);
// with "--mutex NAME" it holds the named mutex its product declares.
// It notes that it runs in "holder-running.txt" in the temporary folder.
#include <windows.h>

namespace {

bool Stubborn = false;

LRESULT CALLBACK Window(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        if (!Stubborn) DestroyWindow(w);
        return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR line, int) {
    Stubborn = lstrcmpA(line, "--stubborn") == 0;
    if (line[0] == '-' && line[1] == '-' && line[2] == 'm') CreateMutexA(nullptr, TRUE, line + 8);  // "--mutex NAME"
    WNDCLASSA c{};
    c.lpfnWndProc = Window;
    c.hInstance = instance;
    c.lpszClassName = "OstrelTestHolder";
    RegisterClassA(&c);
    CreateWindowA("OstrelTestHolder", "Holder", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    char path[MAX_PATH + 32];
    GetTempPathA(MAX_PATH, path);
    lstrcatA(path, "holder-running.txt");
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    return 0;
}
