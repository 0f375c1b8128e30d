// Generated orders, checked from the result lines alone: blocks never
// overlap, stay inside the trimmed board, and every piece is placed exactly
// once over all plans and their repeat counts.

#include "ClassicFixture.h"

#include "bench/OrderGenerator.h"
#include "platform/LibText.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>
#include <map>

using namespace classic;
using namespace classictest;

namespace {

// Corners in tenths, with x2 and y2 one past the last tenth, so boxes that only touch count as
// apart.
struct Box {
    qint64 x1, y1, x2, y2;
};

// Works from the result lines alone. Per plan it checks every part block and offcut against the
// usable area and against the earlier blocks, then it compares the placed pieces per row with the
// ordered quantities.
void checkResult(const QStringList& lines, const std::map<int, int>& ordered, const QString& context)
{
    const auto parsed = resultline::parseResult(lines);
    ASSERT_FALSE(parsed.plans.isEmpty()) << context.toStdString();
    std::map<int, qint64> placed;
    for (const auto& plan : parsed.plans) {
        const auto& h = plan.header;
        // Positions are measured inside the trims, so the bound is the board size less both trims;
        // a bar has a usable width of 1.
        const qint64 usableL = h.length - h.trimLeft() - h.trimRight();
        const qint64 usableW = h.isBar() ? 1 : h.width - h.trimTop() - h.trimBottom();
        QList<Box> boxes;
        for (const auto& t : plan.parts) {
            ASSERT_GE(t.nx, 1);
            ASSERT_GE(t.ny, 1);
            // A turned part lies with its width along x. A block of nx by ny pieces spans the
            // pieces plus one kerf between each pair, e.g. three 6000 pieces with kerf 40 span
            // 18080.
            const qint64 a = t.turned ? t.width : t.length;
            const qint64 b = h.isBar() ? 1 : t.turned ? t.length : t.width;
            const Box box{t.x, t.y, t.x + t.nx * a + (t.nx - 1) * h.kerf, t.y + t.ny * b + (t.ny - 1) * h.kerf};
            EXPECT_GE(box.x1, 0) << context.toStdString();
            EXPECT_GE(box.y1, 0) << context.toStdString();
            EXPECT_LE(box.x2, usableL) << context.toStdString() << " row " << t.row();
            EXPECT_LE(box.y2, usableW) << context.toStdString() << " row " << t.row();
            for (const Box& o : boxes) {
                // Two rectangles are apart when one ends at or before the other begins along at
                // least one axis.
                const bool apart = box.x2 <= o.x1 || o.x2 <= box.x1 || box.y2 <= o.y1 || o.y2 <= box.y1;
                EXPECT_TRUE(apart) << context.toStdString() << " overlap at " << t.x << "," << t.y;
            }
            boxes.append(box);
            // piecesOf gives the pieces this line stands for within its plan, summed per order
            // row.
            placed[t.row()] += plan.piecesOf(t);
        }
        // Offcuts are free rectangles: inside the board, clear of every block,
        // and never a sliver of a tenth (no R line 0 mm wide or long).
        for (const auto& r : plan.offcuts) {
            EXPECT_GE(r.length, 2) << context.toStdString() << " offcut at " << r.x << "," << r.y;
            if (!plan.header.isBar()) {
                EXPECT_GE(r.width, 2) << context.toStdString() << " offcut at " << r.x << "," << r.y;
            }
            // Bar offcuts get width 1, to match the usable width of a bar.
            const qint64 w = plan.header.isBar() ? 1 : r.width;
            EXPECT_LE(r.x + r.length, usableL) << context.toStdString();
            EXPECT_LE(r.y + w, plan.header.isBar() ? 1 : usableW) << context.toStdString();
            for (const Box& o : boxes) {
                const bool apart = r.x + r.length <= o.x1 || o.x2 <= r.x || r.y + w <= o.y1 || o.y2 <= r.y;
                EXPECT_TRUE(apart) << context.toStdString() << " offcut over a block at " << r.x << "," << r.y;
            }
        }
    }
    // Both directions are checked: each ordered row gets exactly its quantity, and no row outside
    // the order is placed.
    for (const auto& [row, q] : ordered)
        EXPECT_EQ(placed[row], q) << context.toStdString() << " row " << row;
    for (const auto& [row, q] : placed)
        EXPECT_TRUE(ordered.count(row)) << "unknown row " << row;
}

} // namespace

TEST(ClassicProperty, GeneratedOrdersArePlacedExactlyOnceWithoutOverlap)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    // Three seeds, each with and without grain, against a board stock of 200, which these orders
    // do not use up.
    for (uint32_t seed : {11u, 12u, 13u}) {
        for (bool grain : {false, true}) {
            const benchorders::Order o = benchorders::generate(seed, 60, grain);
            PlainMasterData md;
            md.boards.append(board("SPAN", 2800, 2070, 200, "10", "4,4", grain ? "J" : "N"));
            cutsize::PlainOrderRows order;
            std::map<int, int> ordered;
            for (const auto& r : o.rows) {
                const int row = addPart(order, QStringLiteral("P%1").arg(r.row), r.quantity, "SPAN",
                                        QString::number(r.lengthTenths / 10), QString::number(r.widthTenths / 10));
                ordered[row] = r.quantity;
            }
            RunSettings s = defaults();
            // With no over-quantity allowed, the placed pieces must equal the ordered ones
            // exactly.
            s.overQuantityPercent = 0;
            s.precisionPosition = s.trackBarPrecision = 3;
            s.precision[3].countdown = 1;
            FixedClockServices sv(500);
            const MaterialResult res = OptimiseOneMaterial(s, order, md, sv, "SPAN");
            const QString context = QStringLiteral("seed %1 grain %2").arg(seed).arg(grain);
            ASSERT_TRUE(res.ok) << context.toStdString() << res.batchErrors.toStdString();
            checkResult(res.lines, ordered, context);
            // The same order and settings give the same lines.
            FixedClockServices again(500);
            // A second run with fresh services must give the same lines.
            EXPECT_EQ(OptimiseOneMaterial(s, order, md, again, "SPAN").lines, res.lines);
        }
    }
}

TEST(ClassicProperty, CutDirectionsModesAndBarsKeepTheRules)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    struct Mode { bool horizontal; bool homogeneous; int withRemnantArea; bool cluster; };
    // The four modes cover horizontal and vertical cut preference, homogeneous mode, a
    // remnant-area percentage of 30, and clustering off; odd modes also use grain.
    const Mode modes[] = {{true, false, 0, true}, {false, true, 0, true}, {true, true, 30, true}, {false, false, 0, false}};
    int m = 0;
    for (const Mode& mode : modes) {
        const benchorders::Order o = benchorders::generate(21 + m, 80, m % 2 == 1);
        PlainMasterData md;
        md.boards.append(board("SPAN", 2800, 2070, 200, "10", "4,4", m % 2 ? "J" : "N"));
        cutsize::PlainOrderRows order;
        std::map<int, int> ordered;
        for (const auto& r : o.rows)
            ordered[addPart(order, "P", r.quantity, "SPAN", QString::number(r.lengthTenths / 10),
                            QString::number(r.widthTenths / 10))] = r.quantity;
        RunSettings s = defaults();
        s.preferHorizontalCut = mode.horizontal;
        s.homogeneousModeChosen = mode.homogeneous;
        s.withRemnantAreaPercent = mode.withRemnantArea;
        s.cluster = mode.cluster;
        // Remnant minimums of 300 x 200 mm, in tenths.
        s.remnantMinLength = 3000;
        s.remnantMinWidth = 2000;
        s.precision[8].countdown = 1;
        FixedClockServices sv(500);
        const MaterialResult res = OptimiseOneMaterial(s, order, md, sv, "SPAN");
        const QString context = QStringLiteral("mode %1").arg(m);
        ASSERT_TRUE(res.ok) << context.toStdString() << res.batchErrors.toStdString();
        checkResult(res.lines, ordered, context);
        ++m;
    }
    // Bars: lengths of 150 to 1400 mm on 6000 mm bars.
    PlainMasterData md;
    md.bars.append(bar("ROHR", 6000, 500, "3"));
    cutsize::PlainOrderRows order;
    std::map<int, int> ordered;
    const benchorders::Order o = benchorders::generate(31, 120, false);
    for (const auto& r : o.rows)
        ordered[addPart(order, "R", r.quantity * 3, "ROHR", QString::number(r.lengthTenths / 10), "0")] = r.quantity * 3;
    FixedClockServices sv(500);
    const MaterialResult res = OptimiseOneMaterial(defaults(), order, md, sv, "ROHR");
    ASSERT_TRUE(res.ok) << res.batchErrors.toStdString();
    checkResult(res.lines, ordered, QStringLiteral("bars"));
}

// The last strip of a plan may end a tenth short of the board: the tenth is
// no offcut (the saw files cut nothing there either), across the board or
// along it, and whatever the remnant minimums. Generated orders with sizes
// in tenths meet such strips now and then.
TEST(ClassicProperty, ATenthLeftAtTheBoardEdgeIsNoOffcut)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    const struct {
        const char *length, *width;
    } edges[] = {{"2780", "2045,5"}, {"2775,5", "2050"}};
    for (const auto& edge : edges) {
        PlainMasterData md;
        md.boards.append(board("SPAN", 2800, 2070, 20, "10", "4,4", "J"));
        cutsize::PlainOrderRows order;
        addPart(order, "Seite", 1, "SPAN", edge.length, edge.width);
        for (const bool series : {false, true}) {
            RunSettings s = defaults();
            // A bar remnant minimum and both series settings must not turn that tenth into an R
            // line.
            s.barRemnantMinLength = 1000;
            s.seriesParts = series;
            FixedClockServices sv(500);
            const MaterialResult res = OptimiseOneMaterial(s, order, md, sv, "SPAN");
            ASSERT_TRUE(res.ok) << res.batchErrors.toStdString();
            for (const QString& line : res.lines)
                EXPECT_FALSE(line.startsWith(QLatin1String("R|"))) << edge.length << " x " << edge.width << ": "
                                                                    << line.toStdString();
            checkResult(res.lines, {{1, 1}}, QString::fromUtf8(edge.length));
        }
    }
    // Generated orders, sizes with tenths, remnants kept from 1 mm on.
    for (uint32_t seed = 40; seed < 52; ++seed) {
        const benchorders::Order o = benchorders::generate(seed, 50, seed % 2 == 1);
        PlainMasterData md;
        md.boards.append(board("SPAN", 2800, 2070, 200, "10", "4,4", seed % 2 ? "J" : "N"));
        cutsize::PlainOrderRows order;
        std::map<int, int> ordered;
        for (const auto& r : o.rows)
            ordered[addPart(order, "P", r.quantity, "SPAN", FloatToStrGeneral((r.lengthTenths + r.row * 7 % 10) / 10.0),
                            FloatToStrGeneral((r.widthTenths + r.row * 3 % 10) / 10.0))] = r.quantity;
        RunSettings s = defaults();
        // Remnants count from 1 mm (10 tenths) on, so only the rule against slivers stops a
        // one-tenth offcut.
        s.remnantMinLength = s.remnantMinWidth = 10;
        s.barRemnantMinLength = 10;
        s.precision[8].countdown = 1;
        FixedClockServices sv(500);
        const MaterialResult res = OptimiseOneMaterial(s, order, md, sv, "SPAN");
        const QString context = QStringLiteral("seed %1").arg(seed);
        ASSERT_TRUE(res.ok) << context.toStdString() << res.batchErrors.toStdString();
        checkResult(res.lines, ordered, context);
    }
}
