#include "runtime/ProgramEnd.h"

#include <windows.h>

#include "platform/win/SystemDlls.h"
#include "runtime/RunLog.h"
#include "runtime/Watchdog.h"

namespace ostrel {

namespace {
bool ComStarted = false;
}  // namespace

void StartCom() {
    ComStarted = SUCCEEDED(sys::CoInitialize(nullptr));
}

void EndProgram(int status) {
    runlog::End(status);
    watchdog::Leaving(status);
    if (ComStarted) sys::CoUninitialize();
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace ostrel
