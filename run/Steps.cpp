#include "run/Steps.h"

namespace ostrel {

TPlan PlanInstall(const TProduct& product, const TChoices& choices) {
    TPlan plan;
    auto add = [&plan](TStepKind kind) { plan.Steps[plan.Count++] = kind; };
    add(TStepKind::skFolder);
    add(TStepKind::skFiles);
    if (choices.StartMenu || choices.Desktop) add(TStepKind::skShortcuts);
    if (choices.Run) add(TStepKind::skLaunch);
    if (product.HasUninstaller) add(TStepKind::skEntry);
    return plan;
}

}  // namespace ostrel
