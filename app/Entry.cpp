// The entry of the programs of the nested stub build, in place of MinGW's
// start-up code (crt2.o), which brings thread-local storage callbacks,
// runtime relocations (the stub has none to apply), a floating-point error
// hook and argument parsing for main: about 9 KB. What a program here needs
// is done below: the x87 unit set up as MinGW sets it, the static
// constructors (their destructors registered with msvcrt's exit list),
// WinMain with the command line after the program's name, and msvcrt's exit,
// which runs the destructors and ends the process.
#include <windows.h>

#include <cstdlib>

extern "C" {

void __main();
void _fpreset();

// The static destructors and std::atexit go to msvcrt's own exit list.
int atexit(void (*function)()) {
    return _onexit(reinterpret_cast<_onexit_t>(function)) ? 0 : -1;
}

void OstrelEntry() {
    _fpreset();
    __main();
    // The program's name, quoted or not, and the blanks after it.
    char* line = GetCommandLineA();
    bool quoted = false;
    while (*line > ' ' || (*line && quoted)) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line && *line <= ' ') ++line;
    STARTUPINFOA info{};
    info.cb = sizeof info;
    GetStartupInfoA(&info);
    int show = info.dwFlags & STARTF_USESHOWWINDOW ? info.wShowWindow : SW_SHOWDEFAULT;
    exit(WinMain(GetModuleHandleA(nullptr), nullptr, line, show));
}

}  // extern "C"
