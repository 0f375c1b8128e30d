#pragma once
// What the classic engine needs from its surroundings: progress, cancel,
// questions, the clock and error reports (ClassicServices); master data
// (ClassicMasterData); and the packing constraints of the special modes
// (ClassicConstraints). Every default does what the program does with the
// respective mode switched off.

#include "foundation/CutSize.h"
#include "optimiser/ClassicTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace classic {

class ClassicEngine;

class ClassicServices {
public:
    virtual ~ClassicServices() = default;
    // Milliseconds of a monotonic clock (deadlines of the search).
    virtual int64_t nowMs();
    // Wall-clock time in days (the elapsed time of the closing line).
    virtual double nowDays();
    // Lets the window system process pending messages (every 1000 trials).
    virtual void processPendingMessages();
    // The cancel button was pressed.
    virtual bool cancelRequested() { return false; }
    // Progress fields: trials, accuracy and rounds per step ("Versuche",
    // "Genauigkeit", "Verringern"); utilisation ("Mom_ausnutzung"); the board
    // ("Akt_platte", "Plattenart"); boards and gauge ("Anz_Platten", "prz_optimiert").
    virtual void showCounters(int64_t steps, int accuracy, int countdown) { (void)steps, (void)accuracy, (void)countdown; }
    virtual void showUtilisation(int percent) { (void)percent; }
    virtual void showBoard(const QString& text) { (void)text; }
    virtual void showBoardProgress(int boards, int gaugePercent) { (void)boards, (void)gaugePercent; }
    // The trim question: returns 1 ("OK") or 2 (the second button). In a batch
    // run it is not asked and the answer is 1.
    virtual int askTrimQuestion(const QString& text, const QString& secondButton, bool batchRunning);
    // A row error (ReportOrderError); in a batch run it is logged, not shown.
    virtual void reportOrderError(const QString& text, const QString& detail);
    // A plain notice (not shown in a batch run).
    virtual void notice(const QString& text, bool batchRunning);
    // Something the user is to know that does not stop the run (a trace
    // file that cannot be written): on screen, or in a batch run a line of
    // its log.
    virtual void tell(const QString& text, bool batchRunning);
};

// A clock for tests and benchmarks that moves only when it is read: each
// reading advances it by `stepMs` (0: it never moves). The search reads it
// once per 10000 trials, so with a fixed order and settings the plans are
// always the same.
class FixedClockServices : public ClassicServices {
public:
    explicit FixedClockServices(int64_t stepMs = 0) : stepMs_(stepMs) {}
    int64_t nowMs() override { return now_ += stepMs_; }
    double nowDays() override { return 0; }
    void processPendingMessages() override {}
    void reportOrderError(const QString& text, const QString& detail) override { errors.append(text + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)); }
    QStringList errors;
private:
    int64_t stepMs_ = 0;
    int64_t now_ = 0;
};

// One record of a master table, cells by 1-based column number.
struct MasterRecord {
    QStringList cells;           // cells[0] is column 1
    QString field(int column) const { return column >= 1 && column <= cells.size() ? cells[column - 1] : QString(); }
};

// An item of the order's own stock.
struct OrderStockItem {
    int count = 0;
    bool reorder = false;
    double lengthMm = 0, widthMm = 0;
};

// Master data of boards ("Platten"), bars ("Stangen"), remnants ("Rest") and
// edges, and the order's own stock.
class ClassicMasterData : public cutsize::Lookup {
public:
    virtual std::optional<MasterRecord> board(const QString& material) const = 0;
    virtual std::optional<MasterRecord> bar(const QString& material) const = 0;
    virtual QList<MasterRecord> remnants() const = 0;
    virtual bool hasOrderStock(const QString& material) const { (void)material; return false; }
    virtual QList<OrderStockItem> orderStock(const QString& material) const { (void)material; return {}; }
    // Board columns 46/47 for the cut-size rule.
    std::optional<std::pair<QString, QString>> boardOversizeText(const QString& material) const override;
    // The material has a board record.
    bool isBoardMaterial(const QString& material) const override;
};

// Master data held in memory (tests, benchmarks, and the adapter target).
class PlainMasterData : public ClassicMasterData {
public:
    QList<MasterRecord> boards, bars, remnantRecords;
    QList<std::pair<QString, QString>> edges; // name, thickness text

    std::optional<MasterRecord> board(const QString& material) const override;
    std::optional<MasterRecord> bar(const QString& material) const override;
    QList<MasterRecord> remnants() const override { return remnantRecords; }
    std::optional<QString> edgeThicknessText(const QString& edgeName) const override;

    // A board record with the given cells set (column, text).
    static MasterRecord record(const QList<std::pair<int, QString>>& cells);
};

// Packing constraints and extensions of the special modes (flaws, safety
// zones, cut-sequence limit, GFK raster, series parts, the part choices of the
// truck-loading and "WELLE" variants). The engine calls them only when the
// mode is on; the defaults are what the modes-off program does.
class ClassicConstraints {
public:
    virtual ~ClassicConstraints() = default;
    // Flaw mode: fills the block plan around a flaw at the rectangle's corner;
    // false when the part at the corner covers no flaw.
    virtual bool splitAroundFlaw(ClassicEngine& engine, int32_t a, int32_t b, const Rect& r, TPlanRec& blockPlan,
                                 int32_t* quantities)
    {
        (void)engine, (void)a, (void)b, (void)r, (void)blockPlan, (void)quantities;
        return false;
    }
    virtual void limitClusterAtFlaws(int32_t a, int32_t b, const Rect& r, int32_t kerf, int32_t& nx, int32_t& ny)
    {
        (void)a, (void)b, (void)r, (void)kerf, (void)nx, (void)ny;
    }
    // Flaw mode: flaw boards of the material into the stock list.
    virtual bool addFlawBoards(const QString& material, TBestandArray& stock) { (void)material, (void)stock; return false; }
    // Flaw mode: the flaws in force become those of the board of stock entry
    // `stockIndex` (none for an entry that is no flaw board), in the
    // coordinates inside the given trims. Called before a board is packed and
    // before a plan's lines are written.
    virtual void useFlawBoardOf(ClassicEngine& engine, int stockIndex, const std::array<int32_t, 4>& trims)
    {
        (void)engine, (void)stockIndex, (void)trims;
    }
    // Truck mode: parts larger than this in both directions are dropped (mm, 0 none).
    virtual int truckLargestPartMm() { return 0; }
    virtual void clearFlawBoard() {}
    virtual int flawUtilisation() { return 1; }
    // F lines (or truck T lines) of the current flaw board.
    virtual void writeFlawLines(QStringList& result, bool truckMode) { (void)result, (void)truckMode; }
    // Safety zones: letters of the zones a block lies in wholly ("" none).
    virtual QString blockInSafetyZone(ClassicEngine& engine, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        (void)engine, (void)x, (void)y, (void)w, (void)h;
        return {};
    }
    // Cut-sequence limit (Schnittfolge not empty).
    virtual void cutSequenceText(const char* text, char letter, char* out11) { (void)text, (void)letter; out11[0] = 0; }
    virtual bool cutSequenceAllowed(const char* text) { (void)text; return true; }
    // GFK raster.
    virtual void alignToRaster(ClassicEngine& engine, Rect& r) { (void)engine, (void)r; }
    // GFK mode: a finished plan's pieces pushed to the far edges and its
    // offcuts rebuilt (the default does exactly that, see GfkPostProcessing.h).
    virtual void gfkPostProcess(ClassicEngine& engine, TPlanRec& plan);
    // Series parts: after a board is packed. The default keeps the offcuts
    // that qualify as remnants and drops the others (no series part fits).
    virtual void addSeriesRegions(ClassicEngine& engine, TPlanRec& plan);
    // Truck-loading variant: may this part type be chosen now?
    virtual bool priorityAllows(ClassicEngine& engine, int partType) { (void)engine, (void)partType; return true; }
    // Variant "WELLE": the part choice of one level (may change the rectangle).
    // Returns the chosen part type or 0.
    virtual int chooseNextWebPart(ClassicEngine& engine, Rect& r, bool& turnedOnly, int previous)
    {
        (void)engine, (void)r, (void)turnedOnly, (void)previous;
        return 0;
    }
};

} // namespace classic
