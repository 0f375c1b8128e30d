#pragma once
// The second optimisation engine: a recursive guillotine search that fills
// one board at a time with blocks of identical parts.
//
// For one material the engine is given the parts still to cut, the board
// sizes (stock boards and remnants), the trims, the kerf and the grain. Each
// call of NextBoard chooses the board that takes the parts best, leaves its
// plan in Best, lowers the remaining quantities and the board stock, and says
// in PlanCount how many identical boards the plan is cut on.
//
// All lengths are 32-bit integers in tenths of a millimetre. Areas are
// doubles in square metres (lengths in tenths: length x width / 10^8); the
// objective is a ratio of areas, so only the remnant minimum area and the
// missing-area message depend on the unit, and both are square metres.
//
// The search is bounded by a recursion depth, an attempt counter that lowers
// the required accuracy, and a deadline per board size. The clock is
// injectable; with a clock that never passes the deadline the search is
// exhaustive within the accuracy rules.

#include <QChar>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QImage;

namespace optneu {

// A part: one order row (or series-parts row) still to be cut.
struct TTeil {
    qint32 row = 0;        // order-grid row; for a series part its row in the series-parts grid
    qint32 quantity = 0;   // pieces still to cut; 999999 for series parts
    qint32 length = 0;     // cut size in tenths
    qint32 width = 0;      // 1 for a part of a bar material
    QChar rotation = QLatin1Char(' '); // 'J' may turn, 'N' never, other: may turn unless grain
    QString text;          // empty, or the continuous-veneer join text "FUG:group|row:length|..."
};
using TTeileListe = std::vector<TTeil>;
using TMengenliste = std::vector<qint32>;

// One cut mark: which part, turned ('G') or not ('N'), cut mode 'W' or 'S'.
struct TZuschnittKennung {
    qint32 part = 0;
    char orientation = 'N';
    char cutMode = 'W';
};
using TZuschnittKennungen = std::vector<TZuschnittKennung>;

// A free rectangle.
struct TPlatte {
    qint32 x = 0, y = 0, length = 0, width = 0;
    TZuschnittKennungen marks;    // the cut marks that led to it
    qint32 placementCount = 0;    // placements the result held when the rectangle was made
};

// Part codes of placements that are no order part.
constexpr qint32 kOffcutPart = -1;   // an offcut large enough to be a remnant
constexpr qint32 kSeriesPart = -2;   // a region where a series part fits, or a placed series part

struct TPlatzierung {
    qint32 part = 0;        // index into the parts list, or kOffcutPart / kSeriesPart
    qint32 x = 0, y = 0;    // top-left corner on the board
    qint32 nx = 1, ny = 1;  // pieces along the length / along the width
    qint32 length = 0;      // extent of one piece along the board length (exchanged when turned)
    qint32 width = 0;       // extent of one piece along the board width
    bool turned = false;
    qint32 stripSize = 0;   // length of the cut separating the block from the rest; 0 none
    bool stripVertical = false; // set: the cut runs vertically at the block's right edge
};

struct TErgebnis {
    double value = 0.0;
    std::vector<TPlatzierung> placements;
    TMengenliste quantities;   // remaining after the placements, one per part
};

struct TPlattenEintrag {
    qint32 length = 0;
    qint32 width = 0;          // 1 for a bar
    qint32 stock = 0;          // boards left (99999: unlimited)
    qint32 remnantNumber = 0;  // 0 stock board, else the remnant's number
};

struct TMaterial {
    QString name;
    qint32 trimLeft = 0, trimRight = 0, trimTop = 0, trimBottom = 0;
    qint32 thickness = 0;      // whole millimetres
    qint32 kerf = 0;
    bool grain = false;
    std::vector<TPlattenEintrag> boards;
};

// A remembered solved rectangle. The placements are relative to the
// rectangle's corner; they are matched to parts by size when reused, never by
// index (indices change whenever the parts are sorted or refilled).
struct TOptimierungsEintrag {
    TPlatte rect;
    std::vector<TPlatzierung> placements;
    qint32 kerf = 0;
    double value = 0.0;
    char cutMode = 'W';
};
using TOptimierungsListe = std::vector<TOptimierungsEintrag>;

struct TRestEintrag {
    qint32 planCount = 0;
    qint32 length = 0;
    qint32 width = 0;
};

// Receiver of the inspection output in an open DXF document (millimetres).
class InspectionDxf {
public:
    virtual ~InspectionDxf() = default;
    virtual void SetColor(const QColor& colour) = 0;
    virtual void Line(double x1, double y1, double x2, double y2) = 0;
    virtual void Rectangle(double x1, double y1, double x2, double y2) = 0;
    virtual void Text(const QString& text, double height, double y, double x) = 0;
};

class TOptimierung {
public:
    // Option flags.
    enum : int {
        OptFixedCutMode = 1,   // depth restarts at 1 at x = 0; FixedCutMode applies
        OptKeepOrder = 4,      // parts keep their order; remnants first; offcuts become remnants
        OptRemnantsFirst = 16, // remnants first; offcuts become remnants
    };

    using ContinueFn = std::function<bool()>;
    using ObjectiveFn = std::function<double(const TOptimierung&, char cutMode, const TPlatte&, const TErgebnis&)>;
    using ProgressFn = std::function<void(TOptimierung&)>;
    using ClockFn = std::function<qint64()>;            // milliseconds
    using NoticeFn = std::function<void(const QString&)>;

    TOptimierung();
    virtual ~TOptimierung();
    TOptimierung(const TOptimierung&) = delete;
    TOptimierung& operator=(const TOptimierung&) = delete;

    // ---- state and settings (defaults of a new engine) ----
    int Depth = 0;
    int Attempts = 0;
    int Accuracy = 0;
    double Threshold = 0;
    bool RemnantsFirst = false;
    qint64 Deadline = 0;           // clock milliseconds
    double InspectionScale = 0;
    bool Aborted = false;
    TOptimierungsListe Memo;
    ContinueFn ContinueCheck;
    ObjectiveFn Objective;
    ProgressFn ProgressCallback;
    int Options = 0;
    char FixedCutMode = 0;         // 0 none, 'W' or 'S'
    qint32 MinRemnantLength = 200;
    qint32 MinRemnantWidth = 200;
    double MinRemnantArea = 0.0;   // square metres
    int RemnantUtilisation = 50;
    double MaxClusterPrz = 99.0;
    int MinCluster = 3;
    int MaxAccuracy = 100;
    int AttemptsBeforeNarrowing = 2000;
    double OverDeliveryPrz = 0.0;
    int OverDeliveryPieces = 0;
    int MaxDepth = 15;
    int TimeBudget = 0;            // seconds per board size
    TTeileListe Parts;
    TTeileListe SeriesParts;
    TMaterial Material;
    std::vector<TRestEintrag> NewRemnants;
    TErgebnis Best;
    int ChosenBoard = 0;
    int PlanCount = 0;
    QString Message;
    QStringList* StepLog = nullptr;
    QImage* InspectionCanvas = nullptr;
    InspectionDxf* Dxf = nullptr;  // the open DXF document, or none
    double DxfOffset = 0.0;
    qint64 MemoReuses = 0;         // rectangles answered from the memo (statistics)

    // Injected services: the clock (default: the system clock in ms), the
    // notices of the inspection output and the report of a false result
    // ("Falsches Ergebnis"); both default to the dialog seam.
    ClockFn Clock;
    NoticeFn Notice;
    NoticeFn ReportError;

    // ---- operations ----
    void AddPart(const TTeil& part) { Parts.push_back(part); }
    void AddSeriesPart(const TTeil& part) { SeriesParts.push_back(part); }
    // Empties the memo of solved rectangles.
    void ForgetRectangles();
    bool NextBoard(bool first);
    TErgebnis OptimiseBoardSize(int boardIndex);
    TErgebnis SolveRectangle(TPlatte rect, const TErgebnis& start);
    void Evaluate(char cutMode, const TPlatte& rect, TErgebnis& result) const;
    double DefaultObjective(const TPlatte& rect, const TErgebnis& result) const;
    int RepeatCount(int stockLeft, TErgebnis& result) const;
    void FillSeriesRegions(TErgebnis& result);
    void AddOffcutsAsRemnants(int planCount, const TErgebnis& result);
    bool IsRemnantSize(const TPlatte& rect) const;
    bool FitsAnyPart(const TPlatte& rect) const;
    static double Area(qint64 length, qint64 width) { return double(length) * double(width) / 1.0e8; }
    double PartsArea(const TMengenliste& quantities) const;
    void Log(int level, const QString& text);
    void DrawResult(const TPlatte& rect, const TErgebnis& result, const TPlatte* reused = nullptr);
    void WriteDxf(const TPlatte& rect, const TErgebnis& result);

    // The block size of a try: pieces along the length (nx) and the width (ny).
    void ComputeCluster(char cutMode, qint32 quantity, qint32 pieceLength, qint32 pieceWidth,
                        const TPlatte& rect, qint32& nx, qint32& ny) const;
    // May part p be turned into a rectangle of this size?
    bool MayTurnInto(const TTeil& part, qint32 length, qint32 width) const;
    // Whether the part may turn at all (rotation letter, grain, square).
    bool MayTurn(const TTeil& part) const;

    // Rectangle solves counted over all engines (for the progress callback).
    static qint64 SolveCount();

private:
    struct Smallest { qint32 length; qint32 width; };
    qint64 now() const;
    Smallest SmallestPartSize(const TPlatte& rect, const TMengenliste& q) const;
    int NextCandidate(int previous, const TPlatte& rect, const TMengenliste& q, bool& unturned, bool& turned) const;
    TErgebnis TryPlacement(char cutMode, int part, bool turned, const TPlatte& rect, const TErgebnis& result,
                           const Smallest& smallest);
    void AddOffcut(TErgebnis& result, const TPlatte& rect) const;
    bool GoodEnough(const TErgebnis& r) const { return r.value > 0 && r.value >= Threshold; }
    bool CheckConsistency(const TErgebnis& result);
    bool ReuseMemo(const TPlatte& rect, TErgebnis& result, const Smallest& smallest);
    void Remember(const TPlatte& rect, const TErgebnis& result, char cutMode);
    void RebuildSizeIndex();
    void LogTry(const TErgebnis& candidate, double currentValue);
    void InspectionNotice(const QString& text);
    static bool PlacesAll(const TErgebnis& r);

    // Memo index: (kerf, length, width) -> memo positions.
    std::multimap<std::tuple<qint32, qint32, qint32>, int> memoIndex_;
    // Parts by own size (length, width) -> part indices; rebuilt per NextBoard.
    std::map<std::pair<qint32, qint32>, std::vector<int>> sizeIndex_;
    bool consistencyReported_ = false;
    std::vector<qint32> scratch_;
};

} // namespace optneu
