// The path label of the destination page: a full path in one line, shortened
// from the front to the label's width when it is drawn; the caption keeps
// the whole path.
#pragma once

#include "platform/win/Label.h"

namespace ostrel {

// Shows a full path in one line, shortened from the front to its width.
class TNewPathLabel : public TCustomLabel {
    OSTREL_CONTROL_KIND(TNewPathLabel, TCustomLabel)

    explicit TNewPathLabel(TComponent* owner);

protected:
    void Paint() override;
};

}  // namespace ostrel
