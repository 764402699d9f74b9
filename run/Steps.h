// The steps of an install, planned from the product and the choices before
// anything is done: the program folder, the files, a described product's
// registry values and environment changes, the shortcuts, its programs run
// at install, the start of the program, the uninstall entry. The setup run
// does them in this order, each written to the install log before it is
// done (run/SetupRun.h), and the uninstaller undoes the log last first.
// Portable, so the plan is checked without Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/Product.h"
#include "run/ActionPlan.h"

namespace ostrel {

// What the user chose: the wizard's controls at "Finish", or the command
// line's with /S.
struct TChoices {
    std::string Target;     // the folder the files go into
    bool StartMenu = true;  // the program group and its shortcuts
    bool Desktop = true;    // the desktop shortcut
    bool Run = false;       // start the program at the end
    // The components chosen, one flag for each of the product's (empty:
    // the defaults; run/ActionPlan.h).
    std::vector<bool> Components;
    // The folders the wizard made when it opened on the product's folder:
    // this run's, should it install there (none when null).
    const std::vector<std::string>* ShownFolders = nullptr;
};

// Each step takes what it works on from the product and the choices.
enum class TStepKind : uint8_t {
    skFolder,     // the target folder, made level by level; each level made is logged
    skFiles,      // the payload restored into it; each file logged before it is written
    skRegistry,   // registry values, file types, protocols: each key made and value written logged first
    skEnvironment,  // environment variables changed, each logged first
    skShortcuts,  // the program group and the shortcuts chosen; each logged before it is saved
    skPrograms,   // the product's programs run at install: nothing to undo
    skLaunch,     // the program started: nothing to undo
    skEntry,      // the uninstall entry, logged before it is written
};

// The steps of one install, in order.
struct TPlan {
    TStepKind Steps[8];
    uint8_t Count = 0;
    const TStepKind* begin() const { return Steps; }
    const TStepKind* end() const { return Steps + Count; }
};

// The steps of an install of product with these choices and the writes of
// its actions. The payload's uninstaller (product.HasUninstaller) is what
// makes the entry; the shortcut step is there whenever a shortcut was chosen
// or the actions make one.
TPlan PlanInstall(const TProduct& product, const TChoices& choices, const TActionPlan& actions);

}  // namespace ostrel
