#pragma once
// The dialogs the routine library builds in code, shown with Qt: radio list,
// editable combo box, check list and the message that closes itself. One look:
// font Arial 12, centred on the screen, OK at left 10 and Cancel 10 pixels to
// its right, both 120 pixels wide. Shown only by the interactive seam.

#include "platform/Dialogs.h"

class QWidget;

namespace platform {

// Shows the dialog when the request is of a kind built here; false otherwise.
bool execBuiltDialog(const DialogRequest& request, DialogAnswer& answer);

// The window every dialog of the seam is shown over: the program's window
// that stays on top (the progress window, the print dialog) unless the
// active window stays on top itself, else the active window, else the modal
// dialog in force, else its main window; nullptr when the program shows no
// window.
QWidget* dialogParent();
// No window of the program stays above one of its own dialogs: while one of
// them stays on top, so does the dialog (given before it is shown).
void keepAboveProgramWindows(QWidget& dialog);
// A dialog being shown stands in front of the window it is opened from
// (dialogParent() as the dialog sees it, leaving itself out): window
// managers put a window over the one it belongs to and in that window's
// layer, so the dialog belongs to it (its transient parent), and it stays
// on top while a window of the program does. Whatever its parent: a dialog
// made once and opened from several windows (the delivery note's, from the
// print window) stands in front of each. Returns the opener (nullptr when
// none, or the dialog has no window yet).
QWidget* StandInFrontOfOpener(QWidget& dialog);
// From now on every dialog of the program stands in front of the window it
// is opened from when it is shown, however it is shown. Once is enough.
void putDialogsInFrontOfTheirOpeners();

// The width a window needs for the title bar to show its whole title: the
// title in a bold face of the window's font, with room for the window
// manager's icon and buttons; never wider than the screen.
int titleBarWidth(const QWidget& window);
// Widens a dialog narrower than its title (a message box through its layout,
// which it sizes itself to when shown).
void fitToTitle(QWidget& dialog);
// From now on every dialog of the program is widened to its title when it is
// shown. Once is enough; later calls do nothing.
void fitDialogsToTitles();

} // namespace platform
