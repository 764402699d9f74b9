#include "run/Steps.h"

#include "desktop/UninstallEntry.h"

namespace ostrel {

std::vector<TStep> PlanInstall(const TProduct& product, const TChoices& choices) {
    std::vector<TStep> steps{{TStepKind::skFolder, choices.Target}, {TStepKind::skFiles, choices.Target}};
    if (choices.StartMenu || choices.Desktop) steps.push_back({TStepKind::skShortcuts, choices.Target});
    if (choices.Run) steps.push_back({TStepKind::skLaunch, product.Program});
    if (product.HasUninstaller) steps.push_back({TStepKind::skEntry, UninstallEntryName(product.Title)});
    return steps;
}

}  // namespace ostrel
