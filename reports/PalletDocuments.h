#pragma once
// The packing list "Paletten Packliste" (page "Packliste", code 112): one
// page per pallet of the order with its parts and weights, and for workshop
// copies a back page with the pallet's code in large letters; and the
// work-in-progress sign "Ware in Arbeit" for stacks with CNC work.
//
// The pallet of an order row is the short code of its remark ("Pal A" is
// "PA"). Characters 2 to 4 of the output letter ("WB") name one pallet: the
// document then holds only that pallet and its file is named with "_" and
// the pallet code.

#include <QList>
#include <QString>

namespace pallets {

struct TPallet {
    QString Code;
    double WeightKg = 0;
};

// Weight per square metre of a board material (board table column 13); 0
// when the material is not in the table.
double LookupBoardWeight(const QString& material);
// Quantity x weight x length x width / 1 000 000 of an order row; 0 when its
// material has no weight.
double PartWeightKg(int row);
// The pallet codes of the complete rows, sorted, each with its weight.
QList<TPallet> CollectPallets();
// The remark of the first complete row of a pallet code.
QString RemarkOfPalletCode(const QString& code);
// The pallet filter of an output letter (characters 2 to 4), upper-cased.
QString PalletFilter(const QString& letters);
// Some order row (of the pallet, with a filter) has a CNC annotation.
bool OrderHasCncRows(const QString& filter);
// The packing-list table rows of a pallet (10 cells each).
QList<QStringList> PalletRows(const QString& code);
// The picture file of a letter of a pallet code on the back page: the
// program's Images folder + letter + ".JPG"; empty for a character that is
// no letter A to Z.
QString PalletLetterPicture(QChar letter);

// The documents; false when no PDF was written.
bool BuildPackingList(const QString& letters);
bool BuildWorkInProgressSheet(const QString& letters);

} // namespace pallets

// Registers the check list (111) and the packing list (112) with the print
// dispatch.
void RegisterWorkshopDocuments();
