// The two roots that are strings, defined once: as inline variables of the
// header, every file that includes it would construct its own copies at
// start-up.
#include "desktop/InstallRoot.h"

namespace ostrel {

const std::string kShortcutRoot = "c:\\Program files\\ostrel\\";
const std::string kUninstallRoot = "c:\\program files\\ostrel\\";

}  // namespace ostrel
