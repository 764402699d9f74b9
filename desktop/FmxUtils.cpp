#include "desktop/FmxUtils.h"

#include "platform/win/SystemDlls.h"

namespace ostrel {

HINSTANCE LaunchFile(const std::string& FileName, const std::string& Parameters, const std::string& WorkingFolder,
                     int ShowCommand, HWND Owner) {
    return sys::ShellExecuteA(Owner, nullptr, FileName.c_str(), Parameters.c_str(), WorkingFolder.c_str(), ShowCommand);
}

}  // namespace ostrel
