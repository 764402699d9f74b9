// The notebook and its pages: containers of which one page shows at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/win/Control.h"

namespace ostrel {

class TNotebook;

// One named page of a notebook; its caption is its name.
class TPage : public TControl {
    OSTREL_CONTROL_KIND(TPage, TControl)

    using TControl::TControl;
    void ApplyRow(const TControlRow& row) override;

protected:
    TCreateParams CreateParams() override;
};

// Named pages of which only the selected one is visible.
class TNotebook : public TControl {
    OSTREL_CONTROL_KIND(TNotebook, TControl)

    using TControl::TControl;
    // The selected page's name.
    std::string ActivePage() const;
    // Selects a page by name; the controls on it get their windows the first
    // time it is shown.
    void SetActivePage(const std::string& name);
    void ApplyRow(const TControlRow& row) override;
    TPage* PageOf(const std::string& name) const;

protected:
    TCreateParams CreateParams() override;

private:
    friend class TPage;
    std::vector<TPage*> FPages;
    TPage* FActive = nullptr;
};

}  // namespace ostrel
