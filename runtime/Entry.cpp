// The entry of the programs of the nested stub build, in place of MinGW's
// start-up code (crt2.o), which brings thread-local storage callbacks,
// runtime relocations (the stub has none to apply) and more: about 8 KB.
// What a program here needs is done below, as that code does it: msvcrt
// told that it runs a windowed program, MinGW's filter for unhandled
// exceptions (an uncaught C++ exception ends in std::terminate), the x87
// unit set up, msvcrt's __argc and __argv filled in (no wildcard expansion),
// the static constructors (their destructors registered on msvcrt's exit
// list), WinMain with the command line after the program's name, and
// msvcrt's exit, which runs the destructors and ends the process.
#include <windows.h>

#include <cstdlib>

extern "C" {

void __main();
void _fpreset();
struct TMainArgsInfo {
    int NewMode;
};
int __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, TMainArgsInfo* info);
void __set_app_type(int type);
// MinGW's filter for exceptions that no frame handles: it lets a C++
// exception that nothing catches go back to the thrower, which then ends
// the program through std::terminate, and hands the rest on.
LONG WINAPI _gnu_exception_handler(EXCEPTION_POINTERS* exception);
extern LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler;

// The static destructors and std::atexit go to msvcrt's own exit list.
int atexit(void (*function)()) {
    return _onexit(reinterpret_cast<_onexit_t>(function)) ? 0 : -1;
}

void OstrelEntry() {
    __set_app_type(2);  // a windowed program: msvcrt's own errors go to a message box
    __mingw_oldexcpt_handler = SetUnhandledExceptionFilter(_gnu_exception_handler);
    _fpreset();
    int argc;
    char **argv, **env;
    TMainArgsInfo info{0};
    __getmainargs(&argc, &argv, &env, 0, &info);
    __main();
    // The program's name, quoted or not, and the blanks after it.
    char* line = GetCommandLineA();
    bool quoted = false;
    while (*line > ' ' || (*line && quoted)) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line && *line <= ' ') ++line;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int show = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : SW_SHOWDEFAULT;
    exit(WinMain(GetModuleHandleA(nullptr), nullptr, line, show));
}

}  // extern "C"
