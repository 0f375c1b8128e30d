#pragma once
// Whether a list draws the dots of umlauts whole: the pixels "ÜÜÜÜ" adds to
// "UUUU" in one of its rows at the row's own height, against those it adds
// in a row three lines high, where nothing can be cut off. Font-independent:
// both pictures come from the list's own drawing in its own font.

class QListWidget;

namespace testsupport {

struct DotsDrawn {
    int inRow = 0;   // at the row's own height
    int whole = 0;   // in a row three lines high
};

// Brings the list's page forward in every page control above it and shows
// its window (the caller hides it again); its inside must be at least three
// lines high. The row keeps its text, check state and height afterwards.
DotsDrawn UmlautDotsDrawn(QListWidget& list, int row);

} // namespace testsupport
