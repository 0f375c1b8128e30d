// The second engine's run over an order: material collection, material
// loading, parts, veneer joins, the result lines it writes and the run's end.

#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "bench/OrderGenerator.h"
#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "tests/support/TestSupport.h"
#include "optimiser/NewEngineDriver.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>
#include <QSet>
#include <QRect>
#include <map>

using namespace optneu;

namespace {

// Master data in memory; a clock that moves one millisecond per reading.
class FakeEnv : public NewEngineServices {
public:
    classic::PlainMasterData master;
    // Mutable because nowMs is const but must still advance it.
    mutable qint64 clock = 0;
    // Every gauge value and board text reported, in order, for the checks on the progress window.
    QList<int> gauges;
    QStringList boardTexts;
    // Called after each progress report, so a test can act in the middle of a run, as the abort
    // test does.
    std::function<void()> onProgress;

    qint64 nowMs() const override { return clock++; }
    void progress(int gauge, const QString& text) override
    {
        gauges.append(gauge);
        boardTexts.append(text);
        if (onProgress)
            onProgress();
    }

    // A board record: size 1 with stock, trims (column 5), kerf, grain.
    void addBoard(const QString& m, const QString& l, const QString& w, const QString& stock, const QString& trim,
                  const QString& kerf, bool grain, const QString& thickness = QStringLiteral("19"))
    {
        // Columns: 1 material, 2 length, 3 width, 4 thickness, 5 trim, 6 kerf, 7 grain J or N, 15
        // stock. Cells are zero-based, so column 7 is cells[6].
        master.boards.append(classic::PlainMasterData::record({{1, m}, {2, l}, {3, w}, {4, thickness}, {5, trim},
                                                               {6, kerf}, {7, grain ? "J" : "N"}, {15, stock}}));
    }
};

struct Row {
    QString qty, material, length, width;
    // Extra cells of the row as column and text pairs, set after the four main columns.
    QList<std::pair<int, QString>> more;
};

void fillOrder(OrderGrid& g, const QList<Row>& rows)
{
    g.SetColCount(OrderColumnCount);
    // Row 0 is left for the header, so order row n sits at grid row n, and the result lines number
    // rows from 1.
    g.SetRowCount(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        g.SetCell(ColMenge, r, rows[i].qty);
        g.SetCell(ColMaterial, r, rows[i].material);
        g.SetCell(ColLaenge, r, rows[i].length);
        g.SetCell(ColBreite, r, rows[i].width);
        for (const auto& [c, t] : rows[i].more)
            g.SetCell(c, r, t);
    }
}

class NewEngineDriver : public ::testing::Test {
protected:
    // The engine, the batch errors and the error flag are program-wide and kept between runs, so
    // each test starts them afresh.
    void SetUp() override
    {
        ResetNewEngine();
        BatchErrors.clear();
        OrderErrorFlag = false;
        // Precision 5 appears as the 5S at the end of the plan line in mode 0.
        s.sliderPrecision = 5;
        s.manageStock = false;   // unlimited stock sizes
        s.remnantMinLength = 2000;
        s.remnantMinWidth = 2000;
        s.remnantUtilisation = 50;
    }
    void TearDown() override { ResetNewEngine(); }

    QStringList run(const QList<Row>& rows)
    {
        // Each call rewrites the whole grid, so one fixture can run several orders.
        fillOrder(grid, rows);
        QStringList result;
        classic::GridRunOrder order(grid);
        RunNewOptimiser(order, result, s, env.master, env);
        return result;
    }

    OrderGrid grid{QStringLiteral("SG_Quorix"), QStringLiteral("Spalte")};
    NewEngineSettings s;
    FakeEnv env;
    // German format uses a decimal comma, which is why kerfs are written as '4,4'.
    ScopedNumberFormat format{NumberFormat::german()};
};

// Pieces per order row over all plans, from the result lines alone; checks
// that blocks stay inside the trimmed board and never overlap.
std::map<int, qint64> checkLines(const QStringList& lines)
{
    std::map<int, qint64> placed;
    const resultline::ParsedResult parsed = resultline::parseResult(lines);
    for (const resultline::PlanView& plan : parsed.plans) {
        const auto& h = plan.header;
        const qint64 kerf = h.kerf;
        // Positions in a plan are relative to the trimmed board. A bar plan has no width, so its
        // usable area is one unit high.
        const QRect usable(0, 0, int(h.length - h.trimLeft() - h.trimRight()),
                           int(h.isBar() ? 1 : h.width - h.trimTop() - h.trimBottom()));
        std::vector<QRect> pieces;
        for (const resultline::BlockRecord& t : plan.parts) {
            const qint64 pl = t.turned ? t.width : t.length, pw = t.turned ? t.length : t.width;
            // A block of nx by ny equal pieces is split into single pieces, stepping by size plus
            // kerf; the second of two 6000-long pieces with kerf 40 starts 6040 further on.
            for (int ix = 0; ix < t.nx; ++ix)
                for (int iy = 0; iy < t.ny; ++iy)
                    pieces.emplace_back(int(t.x + ix * (pl + kerf)), int(t.y + iy * (pw + kerf)), int(pl), int(pw));
            placed[t.row()] += plan.piecesOf(t);
        }
        // Series blocks are checked for room and overlap below but are not counted for any row.
        for (const resultline::BlockRecord& t : plan.series) {
            const qint64 pl = t.turned ? t.width : t.length, pw = t.turned ? t.length : t.width;
            for (int ix = 0; ix < t.nx; ++ix)
                for (int iy = 0; iy < t.ny; ++iy)
                    pieces.emplace_back(int(t.x + ix * (pl + kerf)), int(t.y + iy * (pw + kerf)), int(pl), int(pw));
        }
        for (const QRect& r : pieces)
            EXPECT_TRUE(usable.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // A QRect ends one unit before x + width, so blocks that only touch do not intersect.
        for (size_t i = 0; i < pieces.size(); ++i)
            for (size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(pieces[i].intersects(pieces[j])) << "blocks overlap in plan at line " << plan.lineIndex;
    }
    return placed;
}

} // namespace

TEST_F(NewEngineDriver, CollectionSkipsEmptyRowsReportsMissingMaterialAndGoesOn)
{
    // With coatings on, the cover columns add their own materials to the list.
    s.withCoatings = true;
    fillOrder(grid, {
        {"2", "span19", "500", "400", {}},
        {"0", "MDF", "500", "400", {}},                  // no open quantity
        {"2", "HPL", "0", "400", {}},                     // no length
        {"1", "", "500", "400", {}},                      // no material: reported
        {"1", "eiche", "500", "400", {{ColBelagOben, "FURNIER"}, {ColBelagUnten, "furnier"}}},
        {"1", "ZZZ", "500", "400", {{ColNichtOptimieren, "J"}}},
    });
    const QStringList list = CollectNewEngineMaterials(classic::GridRunOrder(grid), s, env.master);
    // Names are upper-cased and each appears once, in sorted order. Rows with quantity 0 or length
    // 0 give nothing, 'FURNIER' and 'furnier' from the two cover columns merge into one entry, and
    // a row marked not to optimise still lists its material.
    EXPECT_EQ(list, QStringList({"EICHE|P", "FURNIER|1", "SPAN19|P", "ZZZ|P"}));
    EXPECT_TRUE(OrderErrorFlag);
    // The empty material is reported with its grid row, 4, and collection goes on past it.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Plattematerial fehlt in Zeile 4")));
}

TEST_F(NewEngineDriver, PlanLinesWithTrimsAndPositionsInsideThem)
{
    // One board of 2800 x 2070 with a trim of 10 on every side and a kerf of 4,4.
    env.addBoard("SPAN19", "2800", "2070", "", "10", "4,4", false);
    const QStringList lines = run({{"1", "span19", "600", "400", {}}});
    ASSERT_GE(lines.size(), 3);
    // The single trim value is written four times, and the precision 5 set in SetUp ends the line.
    EXPECT_EQ(lines[0], QStringLiteral("P|SPAN19|19|2800|2070|4,4|10;10;10;10;|T|1|F|5S"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("T||1|P||||0|0|1|1|600|400|"))) << lines[1].toStdString();
    // 17 separators make 18 fields on a block line.
    EXPECT_EQ(lines[1].count(QLatin1Char('|')), 17);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Z|")));
    EXPECT_EQ(lines.last().count(QLatin1Char('|')), 1);
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1Char('R'))) {
            EXPECT_TRUE(l.startsWith(QStringLiteral("R|Rest|0|||Rest||"))) << l.toStdString();
        }
    }
    // The gauge ends at 100, and the last text names the material and board size.
    EXPECT_EQ(env.gauges.last(), 100);
    EXPECT_EQ(env.boardTexts.last(), QStringLiteral("SPAN19   2800 X 2070"));
}

TEST_F(NewEngineDriver, EveryCellGoesIntoExactlyOneRun)
{
    env.addBoard("X", "2800", "2070", "", "10", "4", false);
    const QList<Row> rows = {{"3", "X", "500", "400", {{ColBelagOben, "X"}}}};
    for (bool coatings : {false, true}) {
        ResetNewEngine();
        s.withCoatings = coatings;
        const QStringList lines = run(rows);
        const auto placed = checkLines(lines);
        // Column 4 and column 11 each give the row's three pieces once.
        EXPECT_EQ(placed.at(1), 6) << "coatings " << coatings;
        int coatingLines = 0;
        for (const QString& l : lines)
            if (l.startsWith(QStringLiteral("T||1|1|")))
                ++coatingLines;
        // Cover blocks, recognised by this head, appear only when coatings are on.
        EXPECT_EQ(coatingLines > 0, coatings);
    }
}

TEST_F(NewEngineDriver, VeneerGroupJoinsItsMembersAndNamesTheGroup)
{
    env.addBoard("EICHE", "2800", "2070", "", "10", "4", true);
    // Rows 1 and 2 share veneer group G1; row 3 is in no group.
    const QStringList lines = run({
        {"1", "EICHE", "600", "400", {{ColFuge, "G1"}}},
        {"1", "EICHE", "500", "400", {{ColFuge, "G1"}}},
        {"1", "EICHE", "300", "200", {}},
    });
    QList<resultline::BlockRecord> members;
    for (const QString& l : lines)
        if (auto b = resultline::parseBlockLine(l); b && b->kind == QLatin1Char('T') && !b->field17.isEmpty())
            members.append(*b);
    ASSERT_EQ(members.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(members[0].row(), 1);
    EXPECT_EQ(members[1].row(), 2);
    EXPECT_EQ(members[0].field17, QStringLiteral("G1"));
    EXPECT_EQ(members[1].field17, QStringLiteral("G1"));
    EXPECT_EQ(members[0].length, 6000);
    EXPECT_EQ(members[1].length, 5000);
    // The second member follows the first along x with one kerf between, 6000 + 40, on the same y.
    EXPECT_EQ(members[1].x, members[0].x + 6000 + 40);
    EXPECT_EQ(members[1].y, members[0].y);
    const auto placed = checkLines(lines);
    EXPECT_EQ(placed.at(1), 1);
    EXPECT_EQ(placed.at(2), 1);
    EXPECT_EQ(placed.at(3), 1);
    ASSERT_NE(NewEngine(), nullptr);
    QStringList texts;
    for (const TTeil& t : NewEngine()->Parts)
        texts << t.text;
    // The engine keeps the joined part, whose text names the group and each member row with its
    // length.
    EXPECT_TRUE(texts.contains(QStringLiteral("FUG:G1|1:6000|2:5000"))) << texts.join(',').toStdString();
}

TEST_F(NewEngineDriver, EdgesAreDeductedOnlyWhenChosen)
{
    env.addBoard("A", "2800", "2070", "", "10", "4", false);
    env.master.edges = {{"ABS2", "2"}};
    // Left and right edges shorten the length and the front edge shortens the width, ten units per
    // millimetre. 'ABS2' from the table takes 2 mm a side, so 6000 - 20 - 20 = 5960. 'ÜB1' adds 1
    // mm, giving 6010. The unknown 'ABS 0,5' takes 0,5 mm from its digits, so 4000 - 5 = 3995.
    struct Case { bool deduct; QString left, right, front; qint64 length, width; };
    const Case cases[] = {
        {true, "ABS2", "ABS2", "", 5960, 4000},       // 2 mm each side from the edge table
        {true, "ÜB1", "", "ABS 0,5", 6010, 3995},     // "ÜB" adds; digits of an unknown name
        {false, "ABS2", "ABS2", "ABS2", 6000, 4000},  // not chosen: the ordered size
    };
    for (const Case& c : cases) {
        ResetNewEngine();
        s.cutSize.deductEdges = c.deduct;
        const QStringList lines = run({{"1", "A", "600", "400",
                                        {{ColKanteLinks, c.left}, {ColKanteRechts, c.right}, {ColKanteVorne, c.front}}}});
        ASSERT_GE(lines.size(), 2);
        // lines[1] is the first block, which holds the single part.
        const auto t = resultline::parseBlockLine(lines[1]);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->length, c.length) << c.left.toStdString();
        EXPECT_EQ(t->width, c.width) << c.left.toStdString();
    }
}

TEST_F(NewEngineDriver, VeneerMembersOfDifferentWidthAreReportedAndLeftOut)
{
    env.addBoard("EICHE", "2800", "2070", "", "10", "4", true);
    const QStringList lines = run({
        {"1", "EICHE", "600", "600", {{ColFuge, "G1"}}},
        {"1", "EICHE", "600", "598", {{ColFuge, "G1"}}},
    });
    // Because 600 and 598 differ, the join is refused with this message.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral(
        "Durchgehendes Furnier kann nur gesetzt werden,wenn beide Teile die gleiche Breite haben!")));
    const auto placed = checkLines(lines);
    // The second member is left out entirely; the first is still placed as a plain part.
    EXPECT_EQ(placed.count(2), 0u);
    EXPECT_EQ(placed.at(1), 1);
}

TEST_F(NewEngineDriver, BarMaterialWritesWidthZeroAndReadsItsOwnExclusions)
{
    // Length 1 (6000) is excluded by column 14 of the bar table; length 2 is 3000.
    env.master.bars.append(classic::PlainMasterData::record({{1, "ALU"}, {2, "6000"}, {4, "4"}, {5, "3000"}, {14, "J"}}));
    const QStringList lines = run({{"4", "ALU", "700", "", {}}});
    ASSERT_FALSE(lines.isEmpty());
    // The plan line shows thickness 0, the usable length 3000, width 0, and kerf 4 from column 4
    // of the bar table.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P|ALU|0|3000|0|4|0;0;0;0;|F|"))) << lines[0].toStdString();
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1Char('T'))) {
            // Field 12 of a block line holds the width, which is written as 0 for bars.
            EXPECT_EQ(l.section(QLatin1Char('|'), 12, 12), QStringLiteral("0")) << l.toStdString();
        }
    }
    EXPECT_EQ(checkLines(lines).at(1), 4);
}

TEST_F(NewEngineDriver, UnknownMaterialEndsTheRunWithoutClosingLine)
{
    env.addBoard("A", "2800", "2070", "", "10", "4", false);
    env.addBoard("C", "2800", "2070", "", "10", "4", false);
    const QStringList lines = run({
        {"1", "A", "600", "400", {}},
        {"1", "B", "600", "400", {}},
        {"1", "C", "600", "400", {}},
    });
    // Materials run one after another: A is planned, the run stops at B, C is never reached, and
    // no closing Z line is written.
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Plattenart B nicht gefunden!")));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P|A|")));
    for (const QString& l : lines) {
        EXPECT_FALSE(l.startsWith(QLatin1Char('Z')));
        EXPECT_FALSE(l.startsWith(QStringLiteral("P|C|")));
    }
}

TEST_F(NewEngineDriver, UnfinishedMaterialGoesThroughTheOrderErrors)
{
    env.addBoard("A", "1000", "500", "", "0", "4", false);
    const QStringList lines = run({{"1", "A", "1200", "400", {}}});
    EXPECT_TRUE(BatchErrors.contains(QStringLiteral("Zeile 1: Teil zu groß (1200 x 400); das Stück ist in keinem Plan.")))
        << BatchErrors.toStdString();
    EXPECT_TRUE(lines.isEmpty());   // nothing planned: no closing line either
}

TEST_F(NewEngineDriver, RemnantsOnlyWhenChosenAndOutsideFlawMode)
{
    env.addBoard("A", "2800", "2070", "", "10", "4", false);
    // Remnant 42: 700 x 500 takes the only part.
    env.master.remnantRecords = {
        classic::PlainMasterData::record({{1, "42"}, {2, "A"}, {3, "700"}, {4, "500"}, {5, "1"}, {8, "N"}})};
    const QList<Row> rows = {{"1", "A", "600", "400", {}}};
    for (int variant = 0; variant < 3; ++variant) {
        ResetNewEngine();
        // Variant 0 has remnants off, variant 1 has them on, and variant 2 has them on but in flaw
        // mode, where they must not be used.
        s.useRemnants = variant != 0;
        s.flawMode = variant == 2;
        const QStringList lines = run(rows);
        ASSERT_FALSE(lines.isEmpty());
        const bool onRemnant = lines[0].contains(QStringLiteral("|T|42|"));
        EXPECT_EQ(onRemnant, variant == 1) << lines[0].toStdString();
        if (onRemnant) {
            // On the remnant, the plan line shows the remnant's 700 x 500 size.
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P|A|19|700|500|")));
        }
    }
}

TEST_F(NewEngineDriver, PrecisionFromTheMaterialRowInModeOne)
{
    env.addBoard("A", "2800", "2070", "", "10", "4", false);
    s.modeIndex = 1;
    // In mode 1, the grid row's fifth cell, 7, selects precision entries 7.
    s.cutSize.oversizeGrid = {QStringList({"", "a", "", "", "7", ""})};
    s.precisionPrz[7] = 80;
    s.precisionAnz[7] = 2;
    QStringList lines = run({{"1", "A", "600", "400", {}}});
    ASSERT_FALSE(lines.isEmpty());
    // The plan line's precision tag follows the mode: 7E here, and 5S from the slider in mode 0.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("|7E"))) << lines[0].toStdString();
    ASSERT_NE(NewEngine(), nullptr);
    // 80 comes from precisionPrz[7], and the attempts come from precisionAnz[7], where 2 gives
    // 20000.
    EXPECT_EQ(NewEngine()->MaxAccuracy, 80);
    EXPECT_EQ(NewEngine()->AttemptsBeforeNarrowing, 20000);
    s.modeIndex = 0;
    lines = run({{"1", "A", "600", "400", {}}});
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("|5S")));
}

TEST_F(NewEngineDriver, AbortContinuesAtAccuracyOneAndStillCloses)
{
    env.addBoard("A", "2800", "2070", "", "10", "4", false);
    env.addBoard("B", "2800", "2070", "", "10", "4", false);
    // One material after another, and side by side.
    for (int threads : {1, 2}) {
        ResetNewEngine();
        s.threads = threads;
        bool once = false;
        // Aborts at the first progress report after the engine exists, and only once for each
        // thread count.
        env.onProgress = [&] {
            if (!once && NewEngine()) {
                once = true;
                AbortNewOptimiser();
            }
        };
        const QStringList lines = run({{"5", "A", "600", "400", {}}, {"5", "B", "600", "400", {}}});
        EXPECT_TRUE(once);
        // After the abort, accuracy and attempts drop to 1, yet both materials finish: all five
        // pieces of each row are placed and the run closes.
        EXPECT_EQ(NewEngine()->MaxAccuracy, 1);
        EXPECT_EQ(NewEngine()->AttemptsBeforeNarrowing, 1);
        const auto placed = checkLines(lines);
        EXPECT_EQ(placed.at(1), 5);
        EXPECT_EQ(placed.at(2), 5);
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Z|")));
    }
}

TEST_F(NewEngineDriver, SeriesPartsWithoutMaterialAreOfferedInEveryRun)
{
    env.addBoard("A", "1000", "1000", "", "0", "0", false);
    env.addBoard("B", "1000", "1000", "", "0", "0", false);
    s.seriesParts = true;
    s.remnantMinLength = 50000;   // no offcut is a remnant
    // Three series sizes: 300 x 200 with no other cells, 100 x 100 with C in its third cell, and
    // 50 x 50 with J in its fifth cell.
    s.seriesTable = {QStringList({"300", "200", "", "", ""}), QStringList({"100", "100", "C", "", ""}),
                     QStringList({"50", "50", "", "", "J"})};
    // Turning is off, so each 1000 x 600 part leaves a 1000 x 400 strip on its 1000 x 1000 board
    // with kerf 0.
    const QStringList lines = run({{"1", "A", "1000", "600", {{ColDrehung, "N"}}},
                                   {"1", "B", "1000", "600", {{ColDrehung, "N"}}}});
    int plans = 0, series = 0;
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1Char('P')))
            ++plans;
        if (l.startsWith(QLatin1Char('S'))) {
            ++series;
            EXPECT_TRUE(l.startsWith(QStringLiteral("S||0|S|1||SERIE|"))) << l.toStdString();
            const auto b = resultline::parseBlockLine(l);
            ASSERT_TRUE(b.has_value());
            // Only the 300 x 200 part of the table fits this run.
            EXPECT_EQ(qMax(b->length, b->width), 3000);
            EXPECT_EQ(qMin(b->length, b->width), 2000);
        }
    }
    // There is one plan per material, and series parts are offered in both runs although no row
    // orders them.
    EXPECT_EQ(plans, 2);
    EXPECT_GE(series, 2) << lines.join('\n').toStdString();
    const auto placed = checkLines(lines);
    EXPECT_EQ(placed.at(1), 1);
    EXPECT_EQ(placed.at(2), 1);
}

// A series part narrower than two tenths would be written as a bar ("0") on
// a board plan, which no saw cuts out: it fills no offcut.
TEST_F(NewEngineDriver, ASeriesPartWithoutAWidthTheBoardPlanHoldsFillsNothing)
{
    env.addBoard("A", "1000", "1000", "", "0", "4", false);
    s.seriesParts = true;
    s.remnantMinLength = 50000; // no offcut is a remnant
    // Widths of 0,1 and 0 are both under two tenths.
    s.seriesTable = {QStringList({"200", "0,1", "", "", ""}), QStringList({"150", "0", "", "", ""})};
    const QStringList lines = run({{"1", "A", "1000", "600", {{ColDrehung, "N"}}}});
    EXPECT_EQ(checkLines(lines).at(1), 1);
    for (const QString& l : lines)
        EXPECT_FALSE(l.startsWith(QLatin1Char('S'))) << l.toStdString();
}

TEST_F(NewEngineDriver, RemnantMinimumAreaIsSquareMetres)
{
    env.addBoard("A", "1000", "1000", "", "0", "0", false);
    s.remnantMinLength = 1000;   // 100 mm
    s.remnantMinWidth = 1000;
    // The offcut below a 1000 x 400 part is 1000 x 600 mm = 0.6 m².
    for (const auto& [areaMm2, expected] : {std::pair<qint64, int>{500000, 1}, {700000, 0}}) {
        ResetNewEngine();
        // 600000 mm² is at least 500000, which gives one remnant, and under 700000, which gives
        // none.
        s.remnantMinArea = areaMm2;
        const QStringList lines = run({{"1", "A", "1000", "400", {{ColDrehung, "N"}}}});
        int remnants = 0;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1Char('R')))
                ++remnants;
        EXPECT_EQ(remnants, expected) << areaMm2 << "\n" << lines.join('\n').toStdString();
    }
}

// Generated orders through the whole run: no overlap, inside the trims, every
// quantity placed exactly once, read from the result lines alone; every line
// reads back and writes again identically.
TEST_F(NewEngineDriver, PropertyGeneratedOrdersAndLineRoundTrip)
{
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        for (bool grain : {false, true}) {
            ResetNewEngine();
            // The second argument grows with the seed, from 50 for seed 1 to 100 for seed 6.
            const benchorders::Order o = benchorders::generate(seed, 40 + int(seed) * 10, grain);
            env.master.boards.clear();
            env.addBoard("SPAN", "2800", "2070", "", "10", "4,4", grain);
            QList<Row> rows;
            for (const benchorders::Row& r : o.rows)
                rows.append({QString::number(r.quantity), "SPAN", FloatToStrGeneral(r.lengthTenths / 10.0),
                             FloatToStrGeneral(r.widthTenths / 10.0), {}});
            const QStringList lines = run(rows);
            const auto placed = checkLines(lines);
            for (const benchorders::Row& r : o.rows)
                EXPECT_EQ(placed.count(r.row) ? placed.at(r.row) : 0, r.quantity) << "seed " << seed << " row " << r.row;
            EXPECT_TRUE(BatchErrors.isEmpty()) << BatchErrors.toStdString();
            for (const QString& l : lines) {
                if (l.startsWith(QLatin1Char('P'))) {
                    auto h = resultline::parsePlanLine(l);
                    ASSERT_TRUE(h.has_value());
                    EXPECT_EQ(resultline::planLine(*h), l);
                } else if (!l.startsWith(QLatin1Char('Z'))) {
                    auto b = resultline::parseBlockLine(l);
                    ASSERT_TRUE(b.has_value());
                    EXPECT_EQ(resultline::blockLine(*b), l);
                }
            }
        }
    }
}

// A tenth left where the last strip ends short of the board (or of a bar)
// is no offcut: no R line 0 mm wide or long, whatever the remnant
// minimums, in the generated orders with sizes in tenths either.
TEST_F(NewEngineDriver, ATenthLeftAtTheEdgeIsNoOffcut)
{
    // With minimums of 0 any leftover could become an offcut, so only the sliver rule can keep a
    // line out.
    s.remnantMinLength = s.remnantMinWidth = 0;
    s.barRemnantMinLength = 0;
    const auto noSliver = [](const QStringList& lines, const std::string& context) {
        for (const resultline::PlanView& plan : resultline::parseResult(lines).plans)
            for (const resultline::BlockRecord& r : plan.offcuts) {
                // Sizes are in tenths, so requiring at least 2 rules out a 0 or one-tenth strip;
                // bar offcuts have no width to check.
                EXPECT_GE(r.length, 2) << context << ": " << resultline::blockLine(r).toStdString();
                if (!plan.header.isBar()) {
                    EXPECT_GE(r.width, 2) << context << ": " << resultline::blockLine(r).toStdString();
                }
            }
    };
    env.addBoard("SPAN", "2800", "2070", "", "10", "4,4", true);
    env.master.bars.append(classic::PlainMasterData::record({{1, "ALU"}, {2, "6000"}, {4, "3"}}));
    // 2780 fills 2800 less two trims of 10 exactly, while 2045,5 leaves 2070 - 20 - 2045,5 = 4,5,
    // which is one kerf of 4,4 plus a tenth. The second order does the same on the length, and
    // 5996,9 leaves 3,1 on the 6000 bar, which is a kerf of 3 plus a tenth.
    const QList<QList<Row>> orders = {{{"1", "SPAN", "2780", "2045,5", {}}},
                                      {{"1", "SPAN", "2775,5", "2050", {}}},
                                      {{"1", "ALU", "5996,9", "", {}}},
                                      {{"2", "ALU", "2998,4", "", {}}}};
    for (const QList<Row>& rows : orders) {
        ResetNewEngine();
        const QStringList lines = run(rows);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(checkLines(lines).at(1), rows[0].qty.toInt());
        noSliver(lines, rows[0].length.toStdString());
    }
    for (std::uint32_t seed = 40; seed < 52; ++seed) {
        ResetNewEngine();
        const benchorders::Order o = benchorders::generate(seed, 50, seed % 2 == 1);
        QList<Row> rows;
        for (const benchorders::Row& r : o.rows)
            rows.append({QString::number(r.quantity), "SPAN", FloatToStrGeneral((r.lengthTenths + r.row * 7 % 10) / 10.0),
                         FloatToStrGeneral((r.widthTenths + r.row * 3 % 10) / 10.0), {}});
        const QStringList lines = run(rows);
        const auto placed = checkLines(lines);
        for (const benchorders::Row& r : o.rows)
            EXPECT_EQ(placed.count(r.row) ? placed.at(r.row) : 0, r.quantity) << "seed " << seed << " row " << r.row;
        noSliver(lines, "seed " + std::to_string(seed));
    }
}

// Materials optimised side by side give the lines of the run one material
// after another, byte for byte apart from the run time, with the same order
// errors and end messages in the same order; the kept engine holds the last
// material; a material that cannot be loaded ends both runs at the same
// place; the same order run twice on the kept engine gives the same plans.
TEST_F(NewEngineDriver, SameResultLinesAtEveryThreadCount)
{
    const char* const names[] = {"SPAN 19", "MDF 19", "SPAN 16", "HPL 8"};
    for (const char* m : names)
        env.addBoard(m, "2800", "2070", "", "10", "4,4", false);
    env.master.boards.last().cells[6] = QStringLiteral("J");   // HPL 8 with grain
    const benchorders::Order o = benchorders::generateRows(3, 160, 4);
    QList<Row> rows;
    for (const benchorders::Row& r : o.rows)
        rows.append({QString::number(r.quantity), names[r.material], FloatToStrGeneral(r.lengthTenths / 10.0),
                     FloatToStrGeneral(r.widthTenths / 10.0), {}});
    // Order errors: veneer members of different widths, a part too large.
    rows.append({"1", "HPL 8", "500", "300", {{ColFuge, "F1"}}});
    rows.append({"1", "HPL 8", "500", "310", {{ColFuge, "F1"}}});
    rows.append({"2", "MDF 19", "3500", "400", {}});
    s.sliderPrecision = 8;

    struct Outcome {
        QStringList lines;
        QString errors;
        std::vector<std::pair<int, qint32>> keptParts;
        QList<int> gauges;
        QString lastBoardText;
    };
    // With reset false, the engine from the previous run is kept, to show that it carries nothing
    // over.
    auto runWith = [&](const QList<Row>& order, int threads, bool reset = true) {
        if (reset)
            ResetNewEngine();
        BatchErrors.clear();
        s.threads = threads;
        env.gauges.clear();
        env.boardTexts.clear();
        Outcome out;
        out.lines = run(order);
        out.errors = BatchErrors;
        out.gauges = env.gauges;
        out.lastBoardText = env.boardTexts.value(env.boardTexts.size() - 1);
        if (NewEngine())
            for (const TTeil& t : NewEngine()->Parts)
                out.keptParts.emplace_back(t.row, t.quantity);
        return out;
    };
    // Only the closing line carries the run time, so it is cut back to 'Z|' before comparing.
    auto withoutTime = [](QStringList lines) {
        if (!lines.isEmpty() && lines.last().startsWith(QStringLiteral("Z|")))
            lines.last() = QStringLiteral("Z|");
        return lines;
    };

    // The single-thread run is the reference that every other thread count is compared against.
    const Outcome one = runWith(rows, 1);
    ASSERT_GT(one.lines.size(), 40);
    EXPECT_EQ(one.lines.last().left(2), QStringLiteral("Z|"));
    EXPECT_TRUE(one.errors.contains(QStringLiteral("Durchgehendes Furnier"))) << one.errors.toStdString();
    EXPECT_TRUE(one.errors.contains(QStringLiteral("Teil zu groß"))) << one.errors.toStdString();
    QSet<QString> planMaterials;
    for (const auto& plan : resultline::parseResult(one.lines).plans)
        planMaterials.insert(plan.header.material);
    // All four materials produce plans.
    EXPECT_EQ(planMaterials.size(), 4);
    for (int threads : {2, 3, 8}) {
        const Outcome many = runWith(rows, threads);
        EXPECT_EQ(withoutTime(many.lines), withoutTime(one.lines)) << threads << " threads";
        EXPECT_EQ(many.errors, one.errors) << threads << " threads";
        // The parts left in the engine, by row and quantity, match as well.
        EXPECT_EQ(many.keptParts, one.keptParts) << threads << " threads";
        // The window: a gauge that only grows up to 100, the last board shown.
        EXPECT_EQ(many.gauges.last(), 100);
        // Sorted means never decreasing, however the threads report.
        EXPECT_TRUE(std::is_sorted(many.gauges.begin(), many.gauges.end()));
        EXPECT_EQ(many.lastBoardText, one.lastBoardText);
    }
    // The kept engine remembers nothing of the run before.
    EXPECT_EQ(withoutTime(runWith(rows, 3, false).lines), withoutTime(one.lines));
    EXPECT_EQ(withoutTime(runWith(rows, 1, false).lines), withoutTime(one.lines));

    // "MDF 19" unknown: both runs end there, with the lines and errors of the
    // materials before it.
    QList<Row> unknown = rows;
    for (Row& r : unknown)
        if (r.material == QLatin1String("MDF 19"))
            r.material = QStringLiteral("MDF 19X");
    const Outcome failedOne = runWith(unknown, 1);
    EXPECT_TRUE(failedOne.errors.contains(QStringLiteral("Plattenart MDF 19X nicht gefunden!")));
    ASSERT_FALSE(failedOne.lines.isEmpty());
    EXPECT_FALSE(failedOne.lines.last().startsWith(QLatin1Char('Z')));
    const Outcome failedMany = runWith(unknown, 4);
    // Four threads stop at the same line and report the same errors as one thread.
    EXPECT_EQ(failedMany.lines, failedOne.lines);
    EXPECT_EQ(failedMany.errors, failedOne.errors);
}

// The program entry over the demo master tables (text tables): the current
// order, the settings in force and the program's tables.
TEST(NewEngineProgramRun, DemoTablesThroughTheProgramEntry)
{
    testsupport::TempHome home;
    ScopedNumberFormat format(QStringLiteral(",."));
    auto seam = std::make_unique<platform::ScriptedDialogs>();
    auto previous = platform::setDialogs(std::move(seam));
    Program().reset();
    Program().HomeDirectory = home.path();
    ASSERT_TRUE(home.copyFrom(testsupport::demoPath()));
    // Freeing the tables first shows that the program holds no master data until CreateTables
    // builds them.
    FreeTables();
    EXPECT_EQ(ProgramMasterData(), nullptr);
    CreateTables();
    for (TDatenBank* t : {Platten, Stangen, Kanten, Rest})
        t->Open();
    ResetNewEngine();
    BatchErrors.clear();

    const classic::ClassicMasterData* master = ProgramMasterData();
    ASSERT_NE(master, nullptr);
    // The lookup ignores case: 'mdf 10' finds the board MDF 10, with length 2800 and kerf 4,4.
    const auto mdf = master->board(QStringLiteral("mdf 10"));
    ASSERT_TRUE(mdf.has_value());
    EXPECT_EQ(mdf->field(2), QStringLiteral("2800"));
    EXPECT_EQ(mdf->field(6), QStringLiteral("4,4"));

    OrderGrid& g = Order().SG_Quorix;
    fillOrder(g, {{"3", "MDF 10", "700", "500", {}}, {"2", "MDF 10", "400,5", "300", {}}});
    // Without arguments, the run takes the program's order grid, settings and opened tables, and
    // writes into the order's result.
    RunNewOptimiser();
    const QStringList lines = Order().OptimisationResult;
    ASSERT_FALSE(lines.isEmpty()) << BatchErrors.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P|MDF 10|10|2800|2070|4,4|"))) << lines[0].toStdString();
    const auto placed = checkLines(lines);
    EXPECT_EQ(placed.at(1), 3);
    EXPECT_EQ(placed.at(2), 2);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Z|")));

    // The program-wide order, engine, tables and dialogs are reset for the tests that follow.
    Order().Reset();
    ResetNewEngine();
    FreeTables();
    Program().reset();
    platform::setDialogs(std::move(previous));
}

// The result of a run is saved with the order and reloads identically.
TEST(NewEngineProgramRun, ResultSavesAndReloadsWithTheOrder)
{
    testsupport::TempHome home;
    ScopedNumberFormat format(QStringLiteral(",."));
    auto previous = platform::setDialogs(std::make_unique<platform::ScriptedDialogs>());
    Program().reset();
    Program().HomeDirectory = home.path();
    // Settings go to memory, so neither the run nor the save touches a real settings store.
    auto previousSettings = settings::setProvider(std::make_unique<settings::MemoryProvider>());
    CloseOrderFile();
    Order().Reset();
    ResetNewEngine();

    FakeEnv env;
    env.addBoard("SPAN", "2800", "2070", "", "10", "4,4", true);
    env.addBoard("HPL", "3050", "1300", "", "0", "3", false);
    NewEngineSettings s;
    s.manageStock = false;
    s.remnantMinLength = 2000;
    s.remnantMinWidth = 2000;
    fillOrder(Order().SG_Quorix, {
        {"7", "SPAN", "812,5", "400", {}},
        {"2", "SPAN", "600", "590", {{ColFuge, "A"}}},
        {"1", "SPAN", "450", "590", {{ColFuge, "A"}}},
        {"5", "HPL", "1200", "333,3", {}},
    });
    classic::GridRunOrder order(Order().SG_Quorix);
    // The run writes straight into the order's result list, which the file save then includes.
    RunNewOptimiser(order, Order().OptimisationResult, s, env.master, env);
    const QStringList written = Order().OptimisationResult;
    ASSERT_GT(written.size(), 3);

    Order().CurrentOrderFile = home.file("Neu.WOP");
    ASSERT_TRUE(OrderFileWrite(false, false, false));
    CloseOrderFile();
    // Resetting empties the result, so only the reload can bring it back.
    Order().Reset();
    ASSERT_TRUE(Order().OptimisationResult.isEmpty());
    OrderFileRead(home.file("Neu.WOP"));
    EXPECT_EQ(Order().OptimisationResult, written);

    CloseOrderFile();
    Order().Reset();
    ResetNewEngine();
    settings::setProvider(std::move(previousSettings));
    Program().reset();
    platform::setDialogs(std::move(previous));
}
