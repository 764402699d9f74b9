#pragma once

namespace ostrel {

// Only DLLs from the system folder: a DLL planted beside a downloaded setup
// file or an installed uninstaller is never loaded. Called first thing.
void HardenDllSearch();

}  // namespace ostrel
