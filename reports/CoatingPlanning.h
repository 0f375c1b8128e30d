#pragma once
// Coating planning ("Belagplanung"): one block per coated order row, or per
// continuous-veneer group (order column 14) that holds a coated row. A block
// lists its part rows, the area, one row per coating with the length and
// width of coating material it needs (oversize included), and a drawing of
// its pieces one above the other at one scale for the whole document.
//
// Column 14 is read as the optimiser reads it: empty or "N" is no group;
// "J" joins a run of consecutive "J" rows; any other text joins the rows
// whose text equals it exactly (so "a" and "A" are two groups).

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The rows of a row's block: the row itself and the later rows of its group.
QList<int> CoatingBlockMembers(int row);
// The rows that start a block, in row order.
QList<int> CoatingBlockRows();

// The scale of the drawings: the widest row and the longest block (the
// pieces drawn one below the other).
struct TCoatingScale {
    double MaxGroupLength = 0;
    double MaxPartWidth = 0;
};
// The blocks in print order: sortMode "LFD" by row, any other by the
// length of the block (the sum of its rows' lengths), longest first.
QList<int> OrderCoatingEntries(const QList<int>& rows, const QString& sortMode, TCoatingScale& scale);

struct TCoatingRect {
    double Offset = 0; // mm from the top
    double Width = 0;
    double Length = 0;
};
struct TCoatingBlock {
    QList<QStringList> Rows; // eight cells each
    QList<TCoatingRect> Rects;
    double AreaSum = 0;
};
// The table rows and rectangles of the block of a row.
TCoatingBlock BuildCoatingBlock(int row);
// The drawing of a block for a picture width (layout units); a null image
// when the scale has no width or no length.
QImage DrawCoatingBlock(const TCoatingBlock& block, const TCoatingScale& scale, int pictureWidth);

void PrintCoatingPlanning(const QString& letter);
void RegisterCoatingPlanning();
