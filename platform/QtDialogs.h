#pragma once
#include "platform/Dialogs.h"

namespace platform {

// The interactive seam: Qt message boxes, input dialogs, list choices and Qt's
// own file dialog (not the desktop's, so it speaks the program's language).
class QtDialogs : public Dialogs {
public:
    // Every dialog of the program is then as wide as its title.
    QtDialogs();
    bool interactive() const override { return true; }

protected:
    DialogAnswer answer(const DialogRequest& request) override;
};

} // namespace platform
