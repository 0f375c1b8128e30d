#pragma once
// The dialogs the routine library builds in code, shown with Qt: radio list,
// editable combo box, check list and the message that closes itself. One look:
// font Arial 12, centred on the screen, OK at left 10 and Cancel 10 pixels to
// its right, both 120 pixels wide. Shown only by the interactive seam.

#include "platform/Dialogs.h"

namespace platform {

// Shows the dialog when the request is of a kind built here; false otherwise.
bool execBuiltDialog(const DialogRequest& request, DialogAnswer& answer);

} // namespace platform
