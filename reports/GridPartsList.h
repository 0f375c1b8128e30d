#pragma once
// The grid parts list ("Rasterstückliste", titled "Ablängung"): every
// physical board of the optimised order with the part blocks cut from it,
// board after board, each board once for every time it is cut. Variant 1
// groups the boards by material and size class ("-6", "-7"), variant 2 by
// size class only. Each group ends with a row of the cut board lengths in
// metres; every group after it starts on a new page. The list is always
// shown, whatever the output letter, also with PDF documents switched off.

#include <QList>
#include <QString>
#include <QStringList>

// The rows of the list (six cells each), in groups: each group ends with its
// totals row. The counts of "-6" and "-7" boards are returned too.
struct TGridPartsRows {
    QList<QList<QStringList>> Groups;
    int Count6 = 0, Count7 = 0;
};
TGridPartsRows BuildGridPartsRows(int variant);

void PrintGridPartsList(const QString& letter, int variant);
// Registers codes 11 and 12 with the print dispatch.
void RegisterGridPartsList();
