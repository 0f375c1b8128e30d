#pragma once
// Rows of a list tall enough for every letter of its font. In many fonts the
// dots of "Ü" and the accents of capitals ("É", "Å") reach above the font's
// ascent, and a row only as high as the font's line cuts them off: "RÜCKWAND"
// reads "RUCKWAND". Every list of the program and the drop-down list of every
// editable combo box take their rows from here.

class QAbstractItemView;
class QFont;

namespace platform {

// The height of a row whose text line (ascent + descent) stands in its
// middle, so that what reaches highestRise above the baseline and
// lowestDrop below it stays inside the row.
int RowHeightForGlyphs(int ascent, int descent, int highestRise, int lowestDrop);
// The same for the letters of a font: capitals with umlauts and accents,
// letters with descenders and cedillas.
int RowHeightForAccents(const QFont& font);
// From now on the view's rows are at least RowHeightForAccents of the font
// each item is drawn in; a row its items draw higher (a row given a greater
// height, a combo box's list drawn as a menu) keeps its height. The items are
// still drawn, edited and ticked by the view's own item delegate. For a combo
// box pass its view() (after it was made editable or not): its list, when
// it drops down, is besides as wide as its widest entry
// (FitDropDownToEntries), never "HOL…URM" for "HOLZWURM".
void FitRowsToAccents(QAbstractItemView& view);
// The width a list that drops down in a popup of popupWidth needs to show
// every entry whole: the widest entry and the room around it (frames, a
// scroll bar); never less than popupWidth.
int DropDownWidthForEntries(const QAbstractItemView& view, int popupWidth);
// Widens the popup a list drops down in to DropDownWidthForEntries, kept on
// the screen; a list in no popup stays as it is.
void FitDropDownToEntries(QAbstractItemView& view);

} // namespace platform
