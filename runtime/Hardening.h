// What the setup stub and the uninstaller do before anything else: DLL
// search hardened, so that a DLL planted beside the program is never loaded.
#pragma once

namespace ostrel {

// Only DLLs from the system folder: a DLL planted beside a downloaded setup
// file or an installed uninstaller is never loaded. Called first thing.
void HardenDllSearch();

}  // namespace ostrel
