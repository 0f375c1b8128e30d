#pragma once
#include "platform/Dialogs.h"

namespace platform {

// The interactive seam: Qt message boxes, input dialogs and list choices.
class QtDialogs : public Dialogs {
public:
    DialogAnswer exec(const DialogRequest& request) override;
    bool interactive() const override { return true; }
};

} // namespace platform
