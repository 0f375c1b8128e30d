#pragma once
// The physical boards of the optimised order, each with the part blocks cut
// from it, numbered the way the workshop counts its boards. The laser files
// write one file per board from it; the grid parts list prints the shared
// list.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One block of identical parts on a board.
struct TTeile {
    QString Remark;          // remark of the part (offcuts: "0000001")
    QString Identifier;      // identifier of the part (offcuts: the remnant id)
    bool Remnant = false;    // an offcut kept as remnant
    double Length = 0, Width = 0; // mm as cut (exchanged for a turned block)
    double X = 0, Y = 0;     // mm from the board's outer left and top edges
    int Across = 1, Down = 1; // pieces across and down
};

// One board size of one plan; the plan's identical boards are one entry.
struct TPlattenDaten {
    QString Material;        // without a trailing "-QUER"
    QString Suffix;          // "-6" (width 1520), "-7" (width 1825) or empty
    double Length = 0, Width = 0; // mm (exchanged for a "-QUER" material)
    int Count = 1;           // identical boards cut with the plan
    double Kerf = 0;         // mm
    // Stock board: number of the first of its identical boards (counted from
    // 1 across the list); remnant board: minus the remnant's identifier.
    int Number = 0;
    bool Remnant = false;    // cut from a remnant
    QList<TTeile> Parts;
    bool Cross = false;      // the material key ended with "-QUER"
};

using TPlattenDatenArray = QList<TPlattenDaten>;

// The board list of one result (the lines of OptimisationResult), with the
// order grid's remarks and identifiers and the series texts given. mode 1:
// numbered and ordered by material; any other mode numbered so, then
// ordered by size. ordersOnly leaves out series parts and offcuts.
struct BoardDataSource {
    QStringList result;
    // Remark and identifier of an order-grid row (1 and more).
    std::function<QString(int row)> remark, identifier;
    QString serieA, serieP; // remark and identifier of series parts
};
TPlattenDatenArray BoardDataFromResult(const BoardDataSource& source, int mode, bool ordersOnly);

// The list of the current order into `list`. Without a result the notice
// "Der Auftrag wurde noch nicht optimiert!" and an empty list.
void BuildBoardDataList(TPlattenDatenArray& list, int mode, bool ordersOnly);

// The list shared by the documents; each document rebuilds it.
TPlattenDatenArray& SharedBoardDataList();
