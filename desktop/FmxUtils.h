// LaunchFile: opens or runs a file through the Windows shell.
#pragma once

#include <windows.h>

#include <string>

namespace ostrel {

// Runs ShellExecuteW with no verb (the file's default action) and returns
// its result: above 32 on success. Texts of any length are passed whole.
HINSTANCE LaunchFile(const std::string& FileName, const std::string& Parameters, const std::string& WorkingFolder,
                     int ShowCommand, HWND Owner = nullptr);

}  // namespace ostrel
