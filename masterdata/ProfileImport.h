#pragma once
// The profile spreadsheet of Visio (bars, boards and articles, one line per
// piece, with digits that count accessories) merged into order rows, and the
// dialog that offers whole stock bars for bar parts longer than a stock
// length ("999" profiles).

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QStandardItemModel;
class QTableView;

void ImportVisioProfile2(const QString& fileName);

// One piece of the spreadsheet, and one future order row of the merged list.
struct TProfilePiece {
    QChar Kind;            // 'S' bar, 'P' board, 'A' article
    QString Material, Remark, Identifier, Text;
    double Length = 0, Width = 0; // millimetres
    double Count = 0;
    bool Flagged = false;
};
// Merges a piece into the list (position 0 for a line itself, 2 to 7 for an
// accessory); tolerance: the bar difference in millimetres.
void MergeProfilePiece(QList<TProfilePiece>& list, const TProfilePiece& piece, int position, double tolerance);

// A row offered in the long-bar dialog: the order row and, per stock length,
// the length and the number of bars (0 where that length is not offered).
struct TLongBarOffer {
    int Row = 0;
    double Length[3] = {0, 0, 0};
    int Bars[3] = {0, 0, 0};
};

class TFormStangen999 : public QDialog {
public:
    explicit TFormStangen999(QWidget* parent = nullptr);
    // Columns "Menge", "Material", "Länge1", "Länge2", "Länge3", "Auswahl".
    QStandardItemModel* Model = nullptr;
    QTableView* Grid = nullptr;
    QPushButton* OK = nullptr;
    QPushButton* Abort = nullptr;
    QList<TLongBarOffer> LongBarOffers;
    void Clear();
    // Widens the dialog so that every column of its rows shows whole.
    void FitToRows();
};
TFormStangen999& FormStangen999();

// Offers the order row when its bar has a stock length shorter than the part.
void AddLongBarRow(TFormStangen999& form, int row, const QString& quantity, const QString& length,
                   const QString& material);
// The choices of "Auswahl" written into the order rows.
void ApplyLongBarChoices(const TFormStangen999& form);
// Fills the dialog from the rows of "999" materials from firstRow on, shows
// it and applies OK. An import passes its first row: the rows the order held
// before stay as they are.
void ShowLongBarDialog(int firstRow = 1);
