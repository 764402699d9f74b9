/*
 * Opens or runs a file by handing ShellExecuteW wide copies of the texts, which live until the
 * call returns; a failure shows only in the returned value.
 */
#include "desktop/FmxUtils.h"

#include "platform/WideText.h"
#include "platform/win/SystemDlls.h"

namespace ostrel {

HINSTANCE LaunchFile(const std::string& FileName, const std::string& Parameters, const std::string& WorkingFolder,
                     int ShowCommand, HWND Owner) {
    return sys::ShellExecuteW(Owner, nullptr, Wide(FileName).c_str(), Wide(Parameters).c_str(),
                              Wide(WorkingFolder).c_str(), ShowCommand);
}

}  // namespace ostrel
