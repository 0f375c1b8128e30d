#pragma once
// Whether a list draws the dots of umlauts whole: the pixels "ÜÜÜÜ" adds to
// "UUUU" in one of its rows at the row's own height, against those it adds
// in a row three lines high, where nothing can be cut off. Font-independent:
// both pictures come from the list's own drawing in its own font.

#include <QList>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace testsupport {

struct DotsDrawn {
    int inRow = 0;   // at the row's own height
    int whole = 0;   // in a row three lines high
};

// Brings the list's page forward in every page control above it and shows
// its window unless the list is shown already (a combo box's list: the test
// drops it down first; the caller hides it again); its inside must be at
// least three lines high. The row keeps its text, check state and height
// afterwards.
DotsDrawn UmlautDotsDrawn(QAbstractItemView& list, int row);

// Of the widgets, the lists whose rows are lower than the accents of their
// font need (platform::RowHeightForAccents), as their item delegates make a
// row of "HDF 8 RÜCKWAND": every list, and the list of every editable combo
// box. Each is named "window/list" by object names (a combo box's list by
// the combo box's).
QStringList ListsCuttingAccents(const QList<QWidget*>& widgets);

} // namespace testsupport
