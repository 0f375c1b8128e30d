// The second engine's search: clusters, strips, candidates, board choice,
// repeats, remnants, series regions, the memo, the depth bound and a property
// run over generated orders.

#include "platform/LibText.h"
#include "optimiser/NewEngine.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <map>
#include <random>

using namespace optneu;

namespace {

// A clock that moves one millisecond per reading: deterministic, and the
// deadline of a board size (its start) passes at the first check.
struct TickClock {
    // The counter sits behind a shared pointer so that the lambda keeps it alive after the
    // temporary TickClock in setup is destroyed. Every copy of the function also advances the same
    // count.
    std::shared_ptr<qint64> t = std::make_shared<qint64>(1000);
    // Returns the current reading and then increments it, so successive calls give 1000, 1001,
    // 1002 and so on. A fresh TickClock restarts at 1000, which is what makes two runs comparable.
    TOptimierung::ClockFn fn() const { auto p = t; return [p] { return (*p)++; }; }
};

// The default rotation is a blank. The tests below expect 'N' to keep a part from being turned;
// PartThatFitsOnlyTurnedWithRotationNIsNeverPlaced checks exactly that.
TTeil part(int row, int qty, int l, int w, QChar rot = QLatin1Char(' '))
{
    TTeil t;
    t.row = row;
    t.quantity = qty;
    t.length = l;
    t.width = w;
    t.rotation = rot;
    return t;
}

// ReportError shares the Notice sink, so errors land in the same vector as notices. A null vector
// silently drops both.
void setup(TOptimierung& e, std::vector<QString>* notices = nullptr)
{
    e.Clock = TickClock().fn();
    e.Notice = [notices](const QString& s) { if (notices) notices->push_back(s); };
    e.ReportError = e.Notice;
}

// The same trim is applied to all four sides. In the board entries, the third value is read back
// as stock. The tests give remnants a nonzero fourth value, which appears in the log as R<n>.
TMaterial material(int kerf, int trim, bool grain, std::vector<TPlattenEintrag> boards)
{
    TMaterial m;
    m.name = QStringLiteral("SPAN19");
    m.kerf = kerf;
    m.trimLeft = m.trimRight = m.trimTop = m.trimBottom = trim;
    m.grain = grain;
    m.thickness = 19;
    m.boards = std::move(boards);
    return m;
}

struct Piece { int row; QRect r; };

// Checks a plan: every piece inside the trimmed board, no two overlapping,
// offcuts overlap no piece. Adds the pieces per row (times the plan count).
void checkPlan(const TOptimierung& e, std::map<int, qint64>& placed)
{
    // The usable area is the chosen board minus its four trims. Length maps to the QRect x extent
    // and width to its y extent.
    const TPlattenEintrag& b = e.Material.boards[size_t(e.ChosenBoard)];
    const int k = e.Material.kerf;
    const QRect usable(e.Material.trimLeft, e.Material.trimTop,
                       b.length - e.Material.trimLeft - e.Material.trimRight,
                       b.width - e.Material.trimTop - e.Material.trimBottom);
    std::vector<QRect> pieces, offcuts;
    for (const TPlatzierung& p : e.Best.placements) {
        if (p.part == kOffcutPart) {
            offcuts.emplace_back(p.x, p.y, p.length, p.width);
            continue;
        }
        // Series entries with a zero side place no piece, so they are left out of the geometry
        // checks.
        if (p.part == kSeriesPart && (p.length == 0 || p.width == 0))
            continue;
        ASSERT_GE(p.nx, 1);
        ASSERT_GE(p.ny, 1);
        // A placement is an nx by ny block whose pieces step by their size plus the kerf. For
        // example, with length 100 and kerf 4, the piece at ix 2 starts at x + 208.
        for (int ix = 0; ix < p.nx; ++ix)
            for (int iy = 0; iy < p.ny; ++iy)
                pieces.emplace_back(p.x + ix * (p.length + k), p.y + iy * (p.width + k), p.length, p.width);
        // Only real part indices are checked against the part list and counted; offcut and series
        // markers are not. A turned placement swaps length and width. Counts are multiplied by
        // PlanCount because each plan is cut that many times.
        if (p.part >= 0) {
            const TTeil& t = e.Parts[size_t(p.part)];
            EXPECT_EQ(p.turned ? p.width : p.length, t.length);
            EXPECT_EQ(p.turned ? p.length : p.width, t.width);
            placed[t.row] += qint64(p.nx) * p.ny * e.PlanCount;
        }
    }
    for (const QRect& r : pieces)
        EXPECT_TRUE(usable.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    // QRect::intersects does not count shared edges, so pieces that abut with kerf 0 (for example
    // x 0 to 99 and x 100 onward) pass.
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j)
            ASSERT_FALSE(pieces[i].intersects(pieces[j])) << "pieces overlap";
    for (const QRect& o : offcuts)
        for (const QRect& r : pieces)
            ASSERT_FALSE(o.intersects(r)) << "offcut over a piece";
}

} // namespace

TEST(NewEngineSearch, ClusterTable)
{
    // The 1000 x 120 rectangle with kerf 0 holds two 50-wide pieces across its width (100 ≤ 120),
    // but not three (150).
    TOptimierung e;
    e.Material.kerf = 0;
    TPlatte rect;
    rect.length = 1000;
    rect.width = 120;
    struct Case { char mode; int q; int l, w; double maxPrz; int nx, ny; };
    const Case cases[] = {
        {'W', 7, 100, 50, 99, 7, 1},    // 2 along the width would exceed the quantity
        {'W', 1, 100, 50, 99, 1, 1},    // one piece: no cluster
        {'W', 7, 100, 50, 0, 1, 1},     // clusters off
        {'W', 20, 100, 50, 99, 10, 1},  // 2 along the width: below MinCluster
        {'S', 7, 100, 50, 99, 3, 2},    // mode S: 2 along the width, 7 div 2 = 3 along the length
        {'S', 1, 100, 50, 99, 1, 1},
    };
    for (const Case& c : cases) {
        e.MaxClusterPrz = c.maxPrz;
        qint32 nx = 0, ny = 0;
        // ComputeCluster writes both counts through the references, and MaxClusterPrz is changed
        // per case before the call.
        e.ComputeCluster(c.mode, c.q, c.l, c.w, rect, nx, ny);
        EXPECT_EQ(nx, c.nx) << c.mode << " q" << c.q;
        EXPECT_EQ(ny, c.ny) << c.mode << " q" << c.q;
    }
    // Both dimensions counted: 300 x 300 rectangle, 90 x 90 pieces, kerf 4, q 12.
    rect.length = 300;
    rect.width = 300;
    e.Material.kerf = 4;
    e.MaxClusterPrz = 99;
    qint32 nx, ny;
    e.ComputeCluster('W', 12, 90, 90, rect, nx, ny);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 3);
    e.ComputeCluster('S', 5, 90, 90, rect, nx, ny);   // ny 3, nx 5 div 3 = 1
    EXPECT_EQ(ny, 3);
    EXPECT_EQ(nx, 1);
}

TEST(NewEngineSearch, NarrowRectangleAndDepthLimitReturnStart)
{
    TOptimierung e;
    setup(e);
    e.Material = material(0, 0, false, {});
    e.AddPart(part(1, 3, 5, 5));
    TErgebnis start;
    start.quantities = {3};
    start.value = 7;
    TPlatte narrow;
    narrow.length = 1000;
    narrow.width = 9;
    // The test expects the start result back with no placement for this 9-wide rectangle.
    TErgebnis r = e.SolveRectangle(narrow, start);
    EXPECT_TRUE(r.placements.empty());
    EXPECT_EQ(r.quantities, start.quantities);

    TPlatte ok;
    ok.length = 1000;
    ok.width = 100;
    // A depth past MaxDepth makes SolveRectangle return the start unchanged. Resetting it to 0
    // lets the same rectangle be solved.
    e.Depth = e.MaxDepth + 1;
    r = e.SolveRectangle(ok, start);
    EXPECT_TRUE(r.placements.empty());
    e.Depth = 0;
    r = e.SolveRectangle(ok, start);
    EXPECT_FALSE(r.placements.empty());
}

TEST(NewEngineSearch, StripSizeZeroWhenThePartSpansTheRectangle)
{
    TOptimierung e;
    setup(e);
    e.Material = material(0, 0, false, {});
    e.MaxClusterPrz = 0;
    e.Options = TOptimierung::OptFixedCutMode;
    TPlatte rect;
    rect.x = 5;   // not at x = 0
    rect.length = 1000;
    rect.width = 500;
    TErgebnis start;
    // Mode S with a part exactly as long as the rectangle.
    e.AddPart(part(1, 1, 1000, 200, QLatin1Char('N')));
    // The single start quantity serves all three cases, since each case holds exactly one part at
    // index 0.
    start.quantities = {1};
    e.FixedCutMode = 'S';
    TErgebnis r = e.SolveRectangle(rect, start);
    ASSERT_FALSE(r.placements.empty());
    EXPECT_TRUE(r.placements[0].stripVertical);
    EXPECT_EQ(r.placements[0].stripSize, 0);
    // Mode W with a part as high as the rectangle.
    e.Parts = {part(1, 1, 300, 500, QLatin1Char('N'))};
    e.FixedCutMode = 'W';
    r = e.SolveRectangle(rect, start);
    ASSERT_FALSE(r.placements.empty());
    EXPECT_FALSE(r.placements[0].stripVertical);
    EXPECT_EQ(r.placements[0].stripSize, 0);
    // Otherwise the strip is the rectangle's length (W).
    e.Parts = {part(1, 1, 300, 200, QLatin1Char('N'))};
    r = e.SolveRectangle(rect, start);
    ASSERT_FALSE(r.placements.empty());
    EXPECT_EQ(r.placements[0].stripSize, 1000);
}

TEST(NewEngineSearch, PartThatFitsOnlyTurnedWithRotationNIsNeverPlaced)
{
    for (QChar rot : {QLatin1Char('N'), QLatin1Char(' ')}) {
        TOptimierung e;
        setup(e);
        // The board list is replaced right away by a single 1000 x 400 board with a stock of one.
        e.Material = material(0, 0, false, {{1000, 1000, 1, 0}});
        e.Material.boards[0] = {1000, 400, 1, 0};
        e.AddPart(part(1, 1, 300, 600, rot));   // fits the 1000 x 400 board only turned
        const bool planned = e.NextBoard(true);
        EXPECT_EQ(planned, rot != QLatin1Char('N'));
        if (planned) {
            ASSERT_FALSE(e.Best.placements.empty());
            EXPECT_EQ(e.Best.placements[0].part, 0);
            EXPECT_TRUE(e.Best.placements[0].turned);
        } else {
            // Sizes are in tenths of a millimetre, so the 300 x 600 part is reported as 30 x 60.
            EXPECT_EQ(e.Message, QStringLiteral("Zeile 1: Teil zu groß (30 x 60); das Stück ist in keinem Plan."));
        }
    }
}

TEST(NewEngineSearch, BoardThatTakesEveryPieceBeatsHigherUtilisation)
{
    TOptimierung e;
    setup(e);
    // Both sizes have stock large enough not to limit the choice.
    e.Material = material(0, 0, false, {{1000, 1000, 99999, 0}, {2000, 1000, 99999, 0}});
    // Size 1 (1000 x 1000) takes two of the three 600 x 500 parts (60 %),
    // size 2 (2000 x 1000) all three (45 %).
    e.MaxClusterPrz = 0;
    e.AddPart(part(1, 3, 600, 500, QLatin1Char('N')));
    QStringList log;
    e.StepLog = &log;
    ASSERT_TRUE(e.NextBoard(true));
    // ChosenBoard is a zero-based index; the log labels the same board as size 2.
    EXPECT_EQ(e.ChosenBoard, 1) << log.join('\n').toStdString();
    // Planning every piece brings the remaining quantity down to zero.
    EXPECT_EQ(e.Parts[0].quantity, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("06 Platte SPAN19 [Größe 2] wird verwendet")));
    // The last log line is a separator made of 58 underscores.
    EXPECT_EQ(log.last(), QString(58, QLatin1Char('_')));
}

TEST(NewEngineSearch, RemnantBelowUtilisationIsNotUsedAndThePassStops)
{
    // The German number format produces the decimal comma expected in "49,9".
    ScopedNumberFormat german(NumberFormat::german());
    TOptimierung e;
    setup(e);
    e.Options = TOptimierung::OptRemnantsFirst;
    // 499 x 1000 on 1000 x 1000 uses 499000 / 1000000 = 49.9 %, just below this 50 % threshold.
    e.RemnantUtilisation = 50;
    e.MaxClusterPrz = 0;
    e.MinRemnantLength = 50000;   // no offcut bonus
    // Remnant 1000 x 1000: the 499 x 1000 part alone reaches 49.9 %; the two
    // parts together fit only the stock board.
    e.Material = material(0, 0, false, {{1000, 1000, 1, 7}, {2000, 1000, 99999, 0}});
    e.AddPart(part(1, 1, 499, 1000, QLatin1Char('N')));
    e.AddPart(part(2, 1, 600, 600, QLatin1Char('N')));
    QStringList log;
    e.StepLog = &log;
    ASSERT_TRUE(e.NextBoard(true));
    EXPECT_EQ(e.ChosenBoard, 1);
    // After the remnant is rejected, the remnants-first pass is switched off.
    EXPECT_FALSE(e.RemnantsFirst);
    EXPECT_TRUE(log.contains(QStringLiteral("01 Optimiere Restplatte SPAN19 (R7) = 49,9")))
        << log.join('\n').toStdString();
    // Exactly one log line rejects the remnant as too small.
    EXPECT_TRUE(log.filter(QStringLiteral("(Restplatte zu klein)")).size() == 1);
    // At 50 % the remnant is taken.
    TOptimierung f;
    setup(f);
    f.Options = TOptimierung::OptRemnantsFirst;
    f.MaxClusterPrz = 0;
    f.Material = material(0, 0, false, {{1000, 1000, 1, 7}, {2000, 1000, 99999, 0}});
    f.AddPart(part(1, 1, 500, 1000, QLatin1Char('N')));
    ASSERT_TRUE(f.NextBoard(true));
    EXPECT_EQ(f.ChosenBoard, 0);
    // Using the remnant takes its stock from one down to zero.
    EXPECT_EQ(f.Material.boards[0].stock, 0);
}

TEST(NewEngineSearch, RemnantTakingEveryPieceReplacesTheStockBoard)
{
    TOptimierung e;
    setup(e);
    e.Options = TOptimierung::OptFixedCutMode;   // no remnants-first pass
    e.Material = material(0, 0, false, {{500, 500, 1, 3}, {300, 300, 1, 4}, {2000, 1000, 99999, 0}});
    // The 400 x 400 part fits remnant R3 (500 x 500) but not R4 (300 x 300).
    e.AddPart(part(1, 1, 400, 400));
    QStringList log;
    e.StepLog = &log;
    ASSERT_TRUE(e.NextBoard(true));
    EXPECT_EQ(e.ChosenBoard, 0);
    EXPECT_TRUE(log.filter(QStringLiteral("(R4)")).first().endsWith(QStringLiteral("(Restplatte zu klein)")));
    EXPECT_TRUE(log.contains(QStringLiteral("05 Restplatte SPAN19 (R3) wird verwendet")));
}

TEST(NewEngineSearch, MissingStockReportsTheAreaInSquareMetres)
{
    TOptimierung e;
    setup(e);
    e.Material = material(0, 0, false, {{2800, 2070, 0, 0}});
    // 10000 tenths of a millimetre are 1 m, so the ten pieces need 10 m². The board has a stock of
    // 0.
    e.AddPart(part(1, 10, 10000, 10000));   // 10 pieces of 1 m x 1 m
    EXPECT_FALSE(e.NextBoard(true));
    EXPECT_EQ(e.Message, QStringLiteral("Zu wenig Bestand für Material: SPAN19\r\nEs fehlen noch 10 m²"));
    // Even with no boards at all, the result is the missing-stock message.
    e.Material.boards.clear();
    EXPECT_FALSE(e.NextBoard(true));
    EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Zu wenig Bestand für Material: ")));
}

TEST(NewEngineSearch, RepeatCountWithOverDelivery)
{
    TOptimierung e;
    // Four pieces per plan (2 x 2) come out of 19, leaving the 15 given as remaining quantity.
    e.Parts = {part(1, 19, 100, 100)};
    TErgebnis r;
    r.quantities = {15};
    TPlatzierung p;
    p.part = 0;
    p.nx = 2;
    p.ny = 2;
    r.placements = {p};
    e.OverDeliveryPrz = 10;
    // The result is copied before each call because RepeatCount lowers its quantities. It lowers
    // them by the returned count times the pieces per plan: 15 − 4·4 = −1, one piece
    // over-delivered.
    TErgebnis a = r;
    EXPECT_EQ(e.RepeatCount(99999, a), 4);   // extra 2, (15 + 2) div 4
    EXPECT_EQ(a.quantities[0], -1);
    e.OverDeliveryPieces = 1;
    a = r;
    EXPECT_EQ(e.RepeatCount(99999, a), 4);   // extra 1: 16 div 4
    e.OverDeliveryPrz = 0;
    a = r;
    // Without over-delivery, 15 div 4 = 3 repeats, leaving 15 − 12 = 3 pieces.
    EXPECT_EQ(e.RepeatCount(99999, a), 3);
    EXPECT_EQ(a.quantities[0], 3);
    a = r;
    EXPECT_EQ(e.RepeatCount(2, a), 2);        // the stock limits
}

TEST(NewEngineSearch, RemnantSizeUsesSquareMetres)
{
    TOptimierung e;
    e.MinRemnantLength = 2000;
    e.MinRemnantWidth = 2000;
    e.MinRemnantArea = 0.5;   // m²
    TPlatte r;
    // Lengths are in tenths of a millimetre, while the area minimum is in square metres.
    r.length = 8000;          // 800 mm x 600 mm = 0.48 m²
    r.width = 6000;
    EXPECT_FALSE(e.IsRemnantSize(r));
    r.length = 9000;          // 0.54 m²
    EXPECT_TRUE(e.IsRemnantSize(r));
    // 150 mm is below the 200 mm minimum in either orientation.
    r.width = 1500;           // too narrow either way
    EXPECT_FALSE(e.IsRemnantSize(r));
    e.MinRemnantLength = 3000;
    e.MinRemnantWidth = 1000;
    e.MinRemnantArea = 0;
    r.length = 1500;
    // This size passes only when read as 9000 x 1500, since length ≥ 3000 and width ≥ 1000.
    r.width = 9000;           // only turned
    EXPECT_TRUE(e.IsRemnantSize(r));
}

TEST(NewEngineSearch, DepthIsRestoredWithTheRestartAtXZero)
{
    TOptimierung e;
    setup(e);
    e.Options = TOptimierung::OptFixedCutMode;
    e.Material = material(4, 0, false, {});
    for (int i = 0; i < 6; ++i)
        e.AddPart(part(i + 1, 5, 400 + 37 * i, 100 + 23 * i));
    TErgebnis start;
    for (const TTeil& p : e.Parts)
        start.quantities.push_back(p.quantity);
    TPlatte rect;
    rect.length = 28000;
    rect.width = 20700;
    e.Depth = 3;
    e.SolveRectangle(rect, start);
    EXPECT_EQ(e.Depth, 3);
    // A rectangle starting at x 100 must leave Depth exactly as the call at x 0 did.
    rect.x = 100;
    e.SolveRectangle(rect, start);
    EXPECT_EQ(e.Depth, 3);
}

TEST(NewEngineSearch, BarMaterialIsPlanned)
{
    TOptimierung e;
    setup(e);
    // A bar is a board only one unit wide, with a kerf of 40 between the 1000-long pieces.
    e.Material = material(40, 0, true, {{60000, 1, 99999, 0}});
    e.AddPart(part(1, 30, 1000, 1));
    ASSERT_TRUE(e.NextBoard(true));
    std::map<int, qint64> placed;
    checkPlan(e, placed);
    qint64 total = placed[1];
    while (e.NextBoard(false)) checkPlan(e, placed);
    // Over all plans, times their plan counts, exactly 30 pieces are placed.
    EXPECT_EQ(placed[1], 30);
    (void)total;
}

TEST(NewEngineSearch, SeriesPartsFillRegions)
{
    TOptimierung e;
    setup(e);
    e.MaxClusterPrz = 0;
    e.Material = material(0, 0, false, {{1000, 1000, 1, 0}});
    e.MinRemnantLength = 5000;   // no offcut counts as a remnant
    e.MinRemnantWidth = 5000;
    e.AddPart(part(1, 1, 1000, 600, QLatin1Char('N')));
    // The quantity is large enough that the number of series pieces is limited only by space.
    TTeil s = part(1, 999999, 300, 200);
    e.AddSeriesPart(s);
    ASSERT_TRUE(e.NextBoard(true));
    int series = 0;
    for (const TPlatzierung& p : e.Best.placements)
        if (p.part == kSeriesPart && p.length > 0)
            series += p.nx * p.ny;
    // The 1000 x 400 strip below the part takes 3 x 2 series parts.
    EXPECT_EQ(series, 6);
    std::map<int, qint64> placed;
    checkPlan(e, placed);
}

TEST(NewEngineSearch, MemoNeverPlacesPiecesOfAnotherSize)
{
    TOptimierung e;
    setup(e);
    e.Options = TOptimierung::OptFixedCutMode;
    // Material one fills the memo with blocks of 400 x 300 mm as part 0.
    e.Material = material(4, 100, false, {{28000, 20700, 99999, 0}});
    e.AddPart(part(1, 20, 4000, 3000));
    bool first = true;
    // All plans of the first material are run so that the memo holds their entries.
    while (e.NextBoard(first))
        first = false;
    ASSERT_FALSE(e.Memo.empty());
    // Material two: part 0 is now a larger part; the 400 x 300 mm part has
    // index 1. Reused entries must count their pieces against it.
    e.Parts = {part(7, 1, 6000, 4000), part(8, 20, 4000, 3000)};
    e.Material = material(4, 100, false, {{28000, 20700, 99999, 0}});
    // Resetting the counter means a positive value afterwards can only come from the second
    // material.
    e.MemoReuses = 0;
    std::map<int, qint64> placed;
    first = true;
    while (e.NextBoard(first)) {
        first = false;
        checkPlan(e, placed);
    }
    // An empty Message means no error was raised while planning.
    EXPECT_TRUE(e.Message.isEmpty()) << e.Message.toStdString();
    EXPECT_EQ(placed[7], 1);
    EXPECT_EQ(placed[8], 20);
    EXPECT_GT(e.MemoReuses, 0);
}

TEST(NewEngineSearch, ConsistencyCheckReportsAFalseResult)
{
    std::vector<QString> notices;
    TOptimierung e;
    setup(e, &notices);
    e.Material = material(0, 0, false, {});
    e.AddPart(part(1, 3, 100, 100));
    TErgebnis bad;
    // The part wants 3 pieces, but the start claims 2 remain with no placement to account for the
    // third.
    bad.quantities = {2};   // one piece missing without a placement
    TPlatte rect;
    rect.length = 1000;
    rect.width = 1000;
    e.SolveRectangle(rect, bad);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front(), QStringLiteral("Falsches Ergebnis"));
}

TEST(NewEngineSearch, StepLogLinesOfATry)
{
    ScopedNumberFormat german(NumberFormat::german());
    TOptimierung e;
    setup(e);
    e.Material = material(0, 0, false, {{1000, 500, 1, 0}});
    e.MaxClusterPrz = 0;
    e.AddPart(part(4, 1, 400, 300, QLatin1Char('N')));
    QStringList log;
    e.StepLog = &log;
    ASSERT_TRUE(e.NextBoard(true));
    EXPECT_TRUE(log.contains(QStringLiteral("0  ERG:24,3"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("04 Optimiere Platte SPAN19 [Größe 1] = 24,6")))
        << log.join('\n').toStdString();
}

TEST(NewEngineSearch, InspectionDrawingAndDxfOutput)
{
    struct Rec : InspectionDxf {
        int rects = 0, texts = 0, lines = 0;
        std::vector<QColor> colours;
        void SetColor(const QColor& c) override { colours.push_back(c); }
        void Line(double, double, double, double) override { ++lines; }
        void Rectangle(double, double, double, double) override { ++rects; }
        // Every text is expected at height 200.
        void Text(const QString&, double h, double, double) override { EXPECT_EQ(h, 200); ++texts; }
    } dxf;
    std::vector<QString> notices;
    TOptimierung e;
    setup(e, &notices);
    e.Material = material(0, 0, false, {{1000, 500, 1, 0}});
    e.MaxClusterPrz = 0;
    e.AddPart(part(4, 1, 400, 300, QLatin1Char('N')));
    QImage canvas(200, 200, QImage::Format_RGB32);
    // The canvas starts black, so a white pixel at (2, 2) shows that the engine drew on it.
    canvas.fill(Qt::black);
    e.InspectionCanvas = &canvas;
    e.Dxf = &dxf;
    ASSERT_TRUE(e.NextBoard(true));
    EXPECT_GE(dxf.rects, 2);
    EXPECT_GE(dxf.texts, 1);
    // The first colour the engine sets on the DXF is blue.
    EXPECT_EQ(dxf.colours.front(), QColor(Qt::blue));
    ASSERT_FALSE(notices.empty());
    // The first notice starts with a newline followed by '#'.
    EXPECT_TRUE(notices.front().startsWith(QStringLiteral("\n#")));
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));
}

// Generated orders: no overlap, inside the trims, every piece placed exactly
// once over all plans and their repeat counts; the same clock gives the same
// plans.
TEST(NewEngineSearch, PropertyGeneratedOrders)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        const bool grain = seed % 2 == 0;
        // Each run builds a new engine and reseeds its own generator, so both runs see the same
        // order and a clock that starts again at 1000.
        auto run = [&](std::vector<std::vector<TPlatzierung>>* plans) {
            std::mt19937 g(seed);
            TOptimierung e;
            setup(e);
            e.Options = TOptimierung::OptFixedCutMode;
            // The second board size has only three in stock, so larger orders must also use the
            // first size.
            e.Material = material(44, 100, grain, {{28000, 20700, 99999, 0}, {20700, 10000, 3, 0}});
            std::map<int, qint64> wanted;
            // Rows range from 5 to 29; lengths from 500 to 12499, widths from 500 to 7499, and
            // quantities from 1 to 12.
            const int rows = 5 + int(g() % 25);
            for (int r = 1; r <= rows; ++r) {
                const int l = 500 + int(g() % 12000), w = 500 + int(g() % 7000);
                const int q = 1 + int(g() % 12);
                // 'N' has a chance of 1/4 and 'J' of 3/4 · 1/4 = 3/16. The second draw happens
                // only when the first is not a multiple of 4, which changes how many numbers each
                // row consumes.
                const QChar rot = (g() % 4 == 0) ? QLatin1Char('N') : ((g() % 4 == 0) ? QLatin1Char('J') : QLatin1Char(' '));
                e.AddPart(part(r, q, l, w, rot));
                wanted[r] = q;
            }
            std::map<int, qint64> placed;
            bool first = true;
            int guard = 0;
            // The guard stops the loop after at most 999 plans.
            while (e.NextBoard(first) && ++guard < 1000) {
                first = false;
                checkPlan(e, placed);
                if (plans)
                    plans->push_back(e.Best.placements);
            }
            EXPECT_TRUE(e.Message.isEmpty()) << e.Message.toStdString();
            // Each row must be placed exactly its ordered quantity, summed over all plans and
            // their plan counts.
            EXPECT_EQ(placed, wanted) << "seed " << seed;
        };
        std::vector<std::vector<TPlatzierung>> a, b;
        run(&a);
        run(&b);
        // The two runs must give the same number of plans, each with the same positions and parts
        // in the same order.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].size(), b[i].size());
            for (size_t j = 0; j < a[i].size(); ++j) {
                EXPECT_EQ(a[i][j].x, b[i][j].x);
                EXPECT_EQ(a[i][j].part, b[i][j].part);
            }
        }
        (void)rng;
    }
}
