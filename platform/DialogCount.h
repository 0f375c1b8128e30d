#pragma once
// A count of the requests made of the dialogs seam.

namespace platform {

// How many requests went through a seam so far: a caller can tell whether
// the routine it ran has told the user something.
int dialogRequestCount();

} // namespace platform
