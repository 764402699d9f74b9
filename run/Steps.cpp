#include "run/Steps.h"

namespace ostrel {

TPlan PlanInstall(const TProduct& product, const TChoices& choices, const TActionPlan& actions) {
    TPlan plan;
    auto add = [&plan](TStepKind kind) { plan.Steps[plan.Count++] = kind; };
    add(TStepKind::skFolder);
    add(TStepKind::skFiles);
    if (!actions.Registry.empty()) add(TStepKind::skRegistry);
    if (!actions.Environment.empty()) add(TStepKind::skEnvironment);
    if (choices.StartMenu || choices.Desktop || !actions.Shortcuts.empty()) add(TStepKind::skShortcuts);
    if (!actions.AtInstall.empty()) add(TStepKind::skPrograms);
    if (choices.Run) add(TStepKind::skLaunch);
    if (product.HasUninstaller) add(TStepKind::skEntry);
    return plan;
}

}  // namespace ostrel
