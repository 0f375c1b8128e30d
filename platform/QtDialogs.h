#pragma once
#include "platform/Dialogs.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QTreeView;
class QWidget;

namespace platform {

// The interactive seam: Qt message boxes, input dialogs, list choices and Qt's
// own file dialog (not the desktop's, so it speaks the program's language).
class QtDialogs : public Dialogs {
public:
    // Every dialog of the program is then as wide as its title and stands
    // in front of the window it is opened from.
    QtDialogs();
    bool interactive() const override { return true; }

protected:
    DialogAnswer answer(const DialogRequest& request) override;
};

// A file dialog at its first size shows every column of its detail view
// whole: it grows as far as the screen allows, and what is still missing is
// taken from the name column.
void ShowEveryColumn(QWidget& dialog, QTreeView& view);

// Where the inside of a message that opens while another is open stands:
// below the other's text (textBottom, in screen pixels) and at least
// kStackedMessageOffset below the top of its inside, and that far right of
// its frame, so that the other's title and text stay readable; kept on the
// screen. openFrame and openInside are the open message's frame (title bar
// and borders) and inside; the new one gets a frame like it around an
// inside of the given size.
inline constexpr int kStackedMessageOffset = 30;
QPoint StackedMessagePlace(const QRect& openFrame, const QRect& openInside, int textBottom, const QSize& size,
                           const QRect& screen);

} // namespace platform
