#pragma once
// Palletising: the board list of the pallet window and the stacking
// simulation that follows an optimisation run with a pallet order.
//
// The board list is a grid of ten stock board sizes of the order's material
// (length, width, stock count, reorder, demand of the current result, lock).
// It belongs to the order: the window rebuilds it from the order's
// PalletBoardList at every opening and stores it back at every run and close;
// the stock of the optimisation leaves out the sizes locked there.
//
// The stacking simulation cuts the plans of the result one after another and
// puts every piece on its pallet when it is the next piece the pallet expects
// and a pallet place is free, otherwise on a holding stack. It measures the
// largest number of pieces waiting on the holding stack and logs the best
// measure with its weights to "SchnittOpt.log".
//
// Everything here works on plain data and models; the window
// (optimiser/PalletForm.h) only calls it.

#include "foundation/Grid.h"

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class OrderGrid;

// ---- the board list ----------------------------------------------------------------------

// Columns of the board grid (1-based data columns).
enum PalletBoardColumn {
    PalPlattenart = 1,   // material, hidden
    PalLaenge = 2,       // length, mm
    PalBreite = 3,       // width, mm
    PalBestand = 4,      // stock count
    PalNachbestellen = 5, // check box: reorder, hidden
    PalBedarf = 6,       // boards of this size used by the current result
    PalGesperrt = 7,     // check box: size locked
};
constexpr int PalletBoardRows = 10;
constexpr int PalletStockUnlimited = 9999;

// The board grid's cells. The stock cell of a locked row is not editable;
// ShowRowLock decides that.
class PalletBoardModel : public GridModel {
    Q_OBJECT
public:
    explicit PalletBoardModel(QObject* parent = nullptr);

    bool StockEditable(int row) const { return !lockedStock_.contains(row); }
    void SetStockEditable(int row, bool editable);

    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QSet<int> lockedStock_;
};

// The grid's seven columns with their headings and check boxes; ends of
// edits run PalletGridEndCellEdit.
void SetUpPalletBoardGrid(PalletBoardModel& grid);

// Rebuilds the grid from a PalletBoardList text: one row per line, cells
// separated by "¦", then exactly ten rows.
void RestoreBoardGrid(PalletBoardModel& grid, const QString& palletBoardList);

// The material of the first order row whose material cell is filled; "" when
// there is none.
QString FirstOrderMaterial(const OrderGrid& order);
// Writes the material into column 1 of every row.
void SetBoardMaterial(PalletBoardModel& grid, const QString& material);

// The fields of a board record by master-data column (1-based).
using BoardRecordField = std::function<QString(int column)>;
// Fills the ten rows from the size slots of a board record; see ReadBoardSizes.
void ReadBoardSizesFromRecord(PalletBoardModel& grid, const BoardRecordField& field);
// Reads the sizes of the material again from the boards table. A material
// that is not found leaves the rows as they are; every row's stock cell is
// checked afterwards in both cases.
void ReadBoardSizes(PalletBoardModel& grid, const QString& material);

// The stock cell of a locked row is emptied, not editable and silver;
// otherwise editable with the default colour.
void ShowRowLock(PalletBoardModel& grid, int row);

// End of an edit: a stock count below 9999 clears "Nachbestellen", a larger
// one becomes 9999 with "Nachbestellen" checked (only for rows with a width);
// the lock column shows its lock.
void PalletGridEndCellEdit(PalletBoardModel& grid, int col, int row);

// Empties the stock cell of every row (at every opening of the window).
void EmptyStockCells(PalletBoardModel& grid);

// Stores the grid as PalletBoardList text: "Nachbestellen" cleared, an empty
// stock of an unlocked row becomes "9999"; every cell followed by "¦", rows
// joined by CR LF, line breaks encoded.
QString StoreBoardGrid(PalletBoardModel& grid);

// "Bedarf" of every row: the board counts of the stock-board plans of the
// result whose size equals the row's size.
void ComputeBoardDemand(PalletBoardModel& grid, const QStringList& result);

// True when the first row of this size is locked; false when it is not or
// when no row has the size.
bool BoardSizeLocked(const GridModel& grid, double length, double width);

// "n Paletten     Ø m Teile/Palette" over the order rows with a quantity
// and a remark (n distinct remarks, m pieces per pallet).
QString PalletSummaryText(const OrderGrid& order);

// ---- the stacking simulation -------------------------------------------------------------

// What the simulation reads of an order row.
struct PalletOrderRow {
    QString remark;      // column 3
    int quantity = 0;    // column 2
    double length = 0;   // column 5
    double width = 0;    // column 6
};
QVector<PalletOrderRow> PalletOrderRows(const OrderGrid& order);

// The pallet letter of a remark: its first character, the character with
// code 0 for an empty remark (all rows without a remark form one pallet).
QChar PalletLetter(const QString& remark);

struct PalletPiece {
    int row = 0;         // order row (T field 3)
    QChar letter;        // pallet letter of the row
    int perBoard = 0;    // nx x ny
};
struct PalletPlan {
    int boards = 0;      // P field 9
    bool done = false;
    QVector<PalletPiece> pieces;
};
struct PalletSlot {
    int row = 0;
    bool placed = false;
};
// One layer of a pallet: at most 11 slots.
using TSchicht = QVector<PalletSlot>;
constexpr int PalletLayerSlots = 11;
struct Pallet {
    QChar letter;
    int total = 0;
    QVector<TSchicht> layers;
};

// Plans of a result: a P line starts one, a T line adds a piece to the last.
// Rows outside the order have the letter of an empty remark.
QVector<PalletPlan> BuildPalletPlans(const QStringList& result, const QVector<PalletOrderRow>& rows);
// Pallets in the order their letters first occur; every row with a quantity
// and a size adds its quantity as slots, eleven to a layer.
QVector<Pallet> BuildPallets(const QVector<PalletOrderRow>& rows);

// The weights of one combination.
struct StackingWeights {
    int paletteNichtOK = -10000;
    int nichtBestePalette = -10;
    int teilNichtAblegen = -500;
    int teilDemnaechstAblegen = -400;
    int teilAusStapel = 200;
    int teilAblegen = 10;
    double palettenTeileAnz = 0.5;
};

// One run of the simulation over its plans and pallets.
class StackingSimulation {
public:
    StackingSimulation(QVector<PalletPlan> plans, QVector<Pallet> pallets, int palletPlaces);

    // Simulates one combination of weights and returns its measure: the
    // largest number of pieces waiting on the holding stack when a board is
    // started.
    int Simulate(const StackingWeights& weights);

    // State after Simulate (tests look at it).
    const QVector<PalletPlan>& plans() const { return plans_; }
    const QVector<Pallet>& pallets() const { return pallets_; }
    const QVector<int>& cutOrder() const { return cutOrder_; }   // plan indexes in cutting order
    int waitingCount() const;
    QString openPallets() const { return open_; }

    // Notices raised by the simulation ("Fehler 100 beim Palettieren",
    // "Fehler im Aufhebestapel"); each is also shown through the dialog seam.
    const QStringList& notices() const { return notices_; }

private:
    struct HoldingEntry {
        int row = 0;
        bool taken = false;
    };
    int palletIndex(QChar letter) const;
    int chooseNextPlan();
    int scorePiece(int row, QChar letter, bool& placeable);
    int lowestRemainingRow(QChar letter) const;
    bool tryOpenPallet(QChar letter, bool claim);
    int nextExpectedRow(QChar letter) const;
    void cutPiece(int row, QChar letter);
    void putOnHoldingStack(int row);
    void placePiece(int row, QChar letter);
    void takeFromHoldingStack();
    void closePallets();
    void finishHoldingStack();
    bool hasWaiting(int row) const;
    void notice(const QString& text);

    QVector<PalletPlan> plans_;
    QVector<Pallet> pallets_;
    int places_ = 0;
    StackingWeights w_;
    QVector<HoldingEntry> stack_;
    QString open_;
    // One entry per pallet, by its position in the pallet list.
    QVector<int> memory_;
    QVector<int> cutOrder_;
    QStringList notices_;
};

// The outcome of all combinations.
struct PalletSimulationOutcome {
    int best = 0;         // smallest measure
    int first = 0;        // measure of the first combination
    int combinations = 0;
    QStringList notices;
};

// Runs every combination of the weight lists, logs each improvement to the
// log file at logPath (created anew, no prefixes) and returns the outcome.
PalletSimulationOutcome RunPalletSimulation(const QStringList& result, const QVector<PalletOrderRow>& rows,
                                            int palletPlaces, const QString& logPath);

// The simulation of the current order and its result, with the pallet places
// of the main settings file; log "SchnittOpt.log" in the current folder. In
// test mode the measures are shown.
void PalletSimulation();

// Reads again, from the main settings file, the optimisation keys that a run
// from the pallet window starts from.
void ReloadOptimisationSettings();
