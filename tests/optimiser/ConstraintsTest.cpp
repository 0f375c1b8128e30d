// Packing constraints of the special modes: the small rules one by one, and
// whole packings checked from their result lines.

#include "ClassicFixture.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/Constraints.h"
#include "optimiser/FlawData.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

// Half-open box in plan units; overlaps() uses strict comparisons, so boxes that only share an
// edge do not overlap.
struct Box {
    qint64 x1, y1, x2, y2;
};

bool overlaps(const Box& a, const Box& b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; }

// Every piece of a T line (without the kerf around it).
QList<Box> piecesOf(const resultline::PlanView& plan, const resultline::BlockRecord& t)
{
    const qint64 k = plan.header.kerf;
    const qint64 a = t.turned ? t.width : t.length;
    const qint64 b = t.turned ? t.length : t.width;
    QList<Box> out;
    for (int i = 0; i < t.ny; ++i)
        for (int j = 0; j < t.nx; ++j)
            out.append(Box{t.x + j * (a + k), t.y + i * (b + k), t.x + j * (a + k) + a, t.y + i * (b + k) + b});
    return out;
}

// Parses the whole result and sums the pieces of every part line of every plan, so a test can
// check that no ordered piece was lost.
int placedPieces(const QStringList& lines)
{
    int n = 0;
    for (const auto& p : resultline::parseResult(lines).plans)
        for (const auto& t : p.parts)
            n += int(p.piecesOf(t));
    return n;
}

} // namespace

TEST(Constraints, CutSequence)
{
    struct Case {
        const char* sequence;
        const char* text;
        bool allowed;
    };
    // The cases read as follows: an empty sequence allows anything and case is ignored. A text
    // passes when its letters occur in the sequence in the same order, so "W" and "SS" pass while
    // "WS" and "SWS" fail under "SW".
    const QList<Case> allowed{
        {"SW", "SWS", false}, {"SW", "SW", true}, {"", "SWSWS", true}, {"SW", "W", true},
        {"SWS", "SS", true},  {"SW", "WS", false}, {"sw", "SW", true}, {"SW", "sw", true},
    };
    for (const Case& c : allowed)
        EXPECT_EQ(CutSequenceAllowed(QString::fromLatin1(c.sequence), QString::fromLatin1(c.text)), c.allowed)
            << c.sequence << " " << c.text;

    // In these cases the letter is appended while the text is shorter than the sequence, so "S"
    // plus 'w' gives "Sw". Once the text is as long as the sequence, the letter replaces the last
    // one, so "Sw" plus 'W' gives "SW". An empty sequence gives an empty text.
    EXPECT_EQ(CutSequenceText(QStringLiteral("SW"), QStringLiteral("Sw"), QLatin1Char('W')), QStringLiteral("SW"));
    EXPECT_EQ(CutSequenceText(QStringLiteral("SW"), QStringLiteral("Ss"), QLatin1Char('s')), QStringLiteral("Ss"));
    EXPECT_EQ(CutSequenceText(QStringLiteral("SW"), QStringLiteral("S"), QLatin1Char('w')), QStringLiteral("Sw"));
    EXPECT_EQ(CutSequenceText(QStringLiteral("SW"), QStringLiteral("W"), QLatin1Char('W')), QStringLiteral("WW"));
    EXPECT_EQ(CutSequenceText(QString(), QStringLiteral("S"), QLatin1Char('W')), QString());
}

TEST(Constraints, RasterAndSafetyZones)
{
    EXPECT_EQ(RoundUpToMultiple(2500, 1000), 3000);
    EXPECT_EQ(RoundUpToMultiple(3000, 1000), 3000);
    EXPECT_EQ(RoundUpToMultiple(0, 1000), 0);
    // A zero step leaves the value as it is.
    EXPECT_EQ(RoundUpToMultiple(2500, 0), 2500);
    Rect r{2500, 1200, 8000, 4000};
    // The start is rounded up to the raster and the far edge is kept. x 2500 becomes 3000 with dx
    // 7500, both still ending at 10500; y 1200 becomes 1500 with dy 3700, both ending at 5200.
    AlignToRaster(r, 1000, 500);
    EXPECT_EQ(r.x, 3000);
    EXPECT_EQ(r.dx, 7500);
    EXPECT_EQ(r.y, 1500);
    EXPECT_EQ(r.dy, 3700);

    // Zone 30 mm on the left of a 2000 x 1000 mm board.
    EXPECT_EQ(SafetyZoneLetters(0, 0, 200, 5000, 20000, 10000, 300, false, false, false, true), QStringLiteral("L"));
    // A block reaching 400 is past the 300 zone, so it is not wholly in it and gets no letter.
    EXPECT_EQ(SafetyZoneLetters(0, 0, 400, 5000, 20000, 10000, 300, false, false, false, true), QString());
    // The last flag switches this left zone, so with it off nothing is reported even for the 200
    // block.
    EXPECT_EQ(SafetyZoneLetters(0, 0, 200, 5000, 20000, 10000, 300, true, true, true, false), QString());
    // All boxes on: a small block in the lower right corner lies in two zones.
    EXPECT_EQ(SafetyZoneLetters(19800, 9800, 100, 100, 20000, 10000, 300, true, true, true, true), QStringLiteral("UR"));
    // Near the opposite corner the same block size gets the other two letters.
    EXPECT_EQ(SafetyZoneLetters(100, 100, 100, 100, 20000, 10000, 300, true, true, true, true), QStringLiteral("OL"));
}

TEST(Constraints, ClusterStopsBeforeAFlawedPiece)
{
    // 3 x 3 pieces of 100 x 100 mm, kerf 4 mm; a flaw in the middle piece.
    const QList<FlawRect> middle{{1100, 1150, 1100, 1150, QStringLiteral("Fehler")}};
    int32_t nx = 3, ny = 3;
    // With 1000 pieces and a 40 kerf, the middle piece spans 1040..2040 on both axes. The flaw at
    // 1100..1150 therefore lies in the second row, and the cluster keeps only the first row.
    LimitClusterAtFlaws(middle, 1000, 1000, Rect{0, 0, 5000, 5000}, 40, nx, ny);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 1);
    // A flaw in the third column of the first row: columns go.
    const QList<FlawRect> right{{2100, 2200, 100, 200, QStringLiteral("Fehler")}};
    nx = 3, ny = 3;
    // The flaw at x 2100..2200 falls in the third column (2080..3080), so two columns remain and
    // all three rows stay.
    LimitClusterAtFlaws(right, 1000, 1000, Rect{0, 0, 5000, 5000}, 40, nx, ny);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(ny, 3);
    // A flaw in the kerf between pieces touches none.
    const QList<FlawRect> kerf{{1000, 1040, 0, 3000, QStringLiteral("Fehler")}};
    nx = 3, ny = 3;
    LimitClusterAtFlaws(kerf, 1000, 1000, Rect{0, 0, 5000, 5000}, 40, nx, ny);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 3);
    // At x 1000 the probe only meets the flaw's start edge and finds nothing (-1); at 1001 it
    // finds flaw index 0.
    EXPECT_EQ(FindFlawInRect(kerf, 1000, 1000, 0, 0), -1);
    EXPECT_EQ(FindFlawInRect(kerf, 1001, 1000, 0, 0), 0);
}

TEST(Constraints, TruckPriorityLevels)
{
    const std::vector<uint8_t> levels{0, 0, 1, 2, 1};
    const int32_t remaining[] = {0, 0, 3, 3, 0};
    // levels and remaining are indexed by part type; type 1 is level 0 and type 2 is level 1. Both
    // are allowed here because no level-0 type has pieces left.
    EXPECT_TRUE(PriorityAllows(levels, remaining, 4, 1));
    EXPECT_TRUE(PriorityAllows(levels, remaining, 4, 2));
    EXPECT_FALSE(PriorityAllows(levels, remaining, 4, 3)); // type 2 (level 1) has pieces left
    const int32_t levelZeroLeft[] = {0, 1, 3, 3, 0};
    // With one piece of type 1 left at level 0, type 2 at level 1 must wait.
    EXPECT_FALSE(PriorityAllows(levels, levelZeroLeft, 4, 2));
}

TEST(Constraints, FlawBoardIsPackedAroundItsFlaws)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("EICHE", 2800, 2070, 1, "10", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 20, "EICHE", "300", "200");
    RunSettings s = defaults();
    s.flawMode = true;
    flaw::FlawData flaws;
    // A flaw near the upper left corner (where the packing starts) and one inside.
    flaws.setLines({QStringLiteral("X0|BUCHE|N|2000|1000|0|"),
                    QStringLiteral("FB1|eiche|N|2000|1000|0||N|10|0|N") + QChar(0x00B6) +
                        QStringLiteral("50;150;830;930|900;1000;400;500")});
    // ProgramConstraints takes the settings, the order and the flaw records; the run below
    // receives it through OptimiseOneMaterial.
    ProgramConstraints c(s, order, flaws);
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "EICHE", &c);
    ASSERT_TRUE(r.ok) << r.batchErrors.toStdString();
    EXPECT_EQ(placedPieces(r.lines), 20);

    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_FALSE(parsed.plans.isEmpty());
    const resultline::PlanView& plan = parsed.plans[0];
    // The first plan is written on flaw board FB1, whose record gives 2000 mm, 20000 in plan
    // units.
    EXPECT_EQ(plan.header.stockText, QStringLiteral("FB1"));
    EXPECT_EQ(plan.header.length, 20000);
    // The flaws inside the 10 mm trims: x from the left edge, y mirrored from
    // the other long edge.
    const QList<Box> expected{{400, 600, 1400, 1600}, {8900, 4900, 9900, 5900}};
    ASSERT_EQ(plan.flaws.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const auto& f = plan.flaws[i];
        EXPECT_EQ(f.x, expected[i].x1);
        EXPECT_EQ(f.y, expected[i].y1);
        EXPECT_EQ(f.x + f.length, expected[i].x2);
        EXPECT_EQ(f.y + f.width, expected[i].y2);
    }
    // L and W are the sizes inside the trims; piece boxes are relative to the trimmed area, so
    // each must lie within 0..L by 0..W.
    const qint64 L = plan.header.length - plan.header.trimLeft() - plan.header.trimRight();
    const qint64 W = plan.header.width - plan.header.trimTop() - plan.header.trimBottom();
    for (const auto& t : plan.parts)
        for (const Box& p : piecesOf(plan, t)) {
            EXPECT_GE(p.x1, 0);
            EXPECT_GE(p.y1, 0);
            EXPECT_LE(p.x2, L);
            EXPECT_LE(p.y2, W);
            for (const Box& f : expected)
                EXPECT_FALSE(overlaps(p, f)) << "piece at " << p.x1 << "," << p.y1;
        }
    // The corner flaw made the packing split around it: nothing starts at 0,0.
    for (const auto& t : plan.parts)
        EXPECT_FALSE(t.x == 0 && t.y == 0);
    // Plans of ordinary stock carry no flaw lines.
    for (int i = 1; i < parsed.plans.size(); ++i)
        EXPECT_TRUE(parsed.plans[i].flaws.isEmpty());
}

TEST(Constraints, NoBlockLiesWhollyInAnActiveEdgeZone)
{
    PlainMasterData md;
    md.boards.append(board("SPAN", 1000, 600, 10, "0", "4", "J"));
    cutsize::PlainOrderRows order;
    // Without the zone the strip would go below the large part, wholly in
    // the lower 30 mm of the board.
    addPart(order, "A", 1, "SPAN", "1000", "570");
    addPart(order, "B", 1, "SPAN", "1000", "20");
    RunSettings s = defaults();
    s.safetyZoneMm = 30;
    s.safetyBottom = true;
    flaw::FlawData none;
    ProgramConstraints c(s, order, none);
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN", &c);
    ASSERT_TRUE(r.ok) << r.batchErrors.toStdString();
    // A takes 5700 of the 6000 width plus 40 kerf, so B would start at 5740, inside the lower 300.
    // Both pieces must still be placed, as two blocks.
    EXPECT_EQ(placedPieces(r.lines), 2);
    // v is the 30 mm zone in plan units. A block counts as wholly in a zone when its far edge,
    // including the trailing kerf, stays within v of that side, or when its start lies v or less
    // from the opposite side.
    const qint64 v = 300;
    int blocks = 0;
    for (const auto& plan : resultline::parseResult(r.lines).plans) {
        const qint64 L = plan.header.length - plan.header.trimLeft() - plan.header.trimRight();
        const qint64 W = plan.header.width - plan.header.trimTop() - plan.header.trimBottom();
        for (const auto& t : plan.parts) {
            const QList<Box> pieces = piecesOf(plan, t);
            // The last piece is the far corner of the grid; adding one kerf gives the end of the
            // block as the zone check sees it.
            const qint64 x2 = pieces.last().x2 + plan.header.kerf, y2 = pieces.last().y2 + plan.header.kerf;
            ++blocks;
            EXPECT_FALSE(s.safetyLeft && x2 <= v) << "left zone, block at " << t.x << "," << t.y;
            EXPECT_FALSE(s.safetyTop && y2 <= v) << "upper zone, block at " << t.x << "," << t.y;
            EXPECT_FALSE(s.safetyRight && t.x >= L - v) << "right zone, block at " << t.x << "," << t.y;
            EXPECT_FALSE(s.safetyBottom && t.y >= W - v) << "lower zone, block at " << t.x << "," << t.y;
        }
    }
    EXPECT_EQ(blocks, 2);
}

TEST(Constraints, CutSequenceLimitsTheResult)
{
    PlainMasterData md;
    md.boards.append(board("SPAN", 1000, 600, 10, "0", "0", "J"));
    cutsize::PlainOrderRows order;
    // Packed freely, the small parts would need a third cut "SWS".
    addPart(order, "A", 1, "SPAN", "900", "500");
    addPart(order, "B", 4, "SPAN", "300", "80");
    RunSettings s = defaults();
    // Clustering is switched off for this run, and every part line's cut text in field18 must pass
    // the "SW" sequence.
    s.cluster = false;
    s.cutSequence = QStringLiteral("SW");
    flaw::FlawData none;
    ProgramConstraints c(s, order, none);
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN", &c);
    EXPECT_EQ(placedPieces(r.lines), 5);
    for (const auto& plan : resultline::parseResult(r.lines).plans)
        for (const auto& t : plan.parts)
            EXPECT_TRUE(CutSequenceAllowed(QStringLiteral("SW"), t.field18)) << t.field18.toStdString();
}

namespace {
// An engine whose part table the web choice reads: one part type per rule.
struct WebFixture {
    cutsize::PlainOrderRows order;
    PlainMasterData md;
    FixedClockServices sv;
    RunSettings s = defaults();
    flaw::FlawData data;
    std::unique_ptr<ProgramConstraints> c;
    std::unique_ptr<ClassicEngine> e;

    // Rows A to C carry a rule letter in column 27, and C also carries a distance of 100.5 in
    // column 25; D has none. Every type is 6000 by 3000, the packed length is 28000 and the trims
    // in force are {50, 50, 0, 0}.
    WebFixture()
    {
        order.addRow({{1, QStringLiteral("A")}, {27, QStringLiteral("A")}});
        order.addRow({{1, QStringLiteral("B")}, {27, QStringLiteral("b")}});
        order.addRow({{1, QStringLiteral("C")}, {27, QStringLiteral("C")}, {25, QStringLiteral("100.5")}});
        order.addRow({{1, QStringLiteral("D")}});
        s.waveMode = true;
        c = std::make_unique<ProgramConstraints>(s, order, data);
        e = std::make_unique<ClassicEngine>(s, order, md, sv, c.get());
        // The quantity table is filled by hand with index 0 unused, so part types 1 to 4 map to
        // order rows 1 to 4 without running the stock preparation.
        QuantityTable& q = e->qty;
        q.count = 4;
        q.remaining.assign(5, 0);
        q.length.assign(5, 6000);
        q.width.assign(5, 3000);
        q.turnCode.assign(5, 'N');
        q.priorityLevel.assign(5, 0);
        q.priority.assign(5, 0);
        q.veneer.assign(5, 0);
        e->partTypes.resize(5);
        for (int t = 1; t <= 4; ++t)
            e->partTypes[t].row = t;
        e->packedLength = 28000;
        e->rec.trims = {50, 50, 0, 0};
    }
    // Only part type t has pieces left.
    int choose(int t, Rect& r)
    {
        e->qty.remaining.assign(5, 0);
        e->qty.remaining[size_t(t)] = 2;
        // levelQuantities is pointed at remaining again after the assign so it sees the new
        // counts.
        e->levelQuantities = e->qty.remaining.data();
        bool turnedOnly = true;
        // turnedOnly goes in true, and every case expects it back false.
        const int got = c->chooseNextWebPart(*e, r, turnedOnly, 0);
        EXPECT_FALSE(turnedOnly);
        return got;
    }
};
} // namespace

TEST(Constraints, WebPartChoice)
{
    WebFixture f;
    struct Case {
        const char* name;
        int type;
        Rect r;
        int chosen;
        Rect after;
    };
    // A moves a rectangle that reaches the packed end (x + dx = 28000) to its last 6000. "b" only
    // takes a rectangle over the whole length and leaves it unchanged. C keeps its distance from
    // the end: 28000 - 6000 - 1005 = 20995, with dx 7005. D is chosen wherever the rectangle is.
    const QList<Case> cases{
        {"A inside, reaching the end", 1, {10000, 0, 18000, 5000}, 1, {22000, 0, 6000, 5000}},
        {"A over the whole length: remembered, then at the end", 1, {0, 0, 28000, 5000}, 1, {22000, 0, 6000, 5000}},
        {"A not reaching the end", 1, {5000, 0, 10000, 5000}, 0, {5000, 0, 10000, 5000}},
        {"A too long for the rectangle", 1, {25000, 0, 3000, 5000}, 0, {25000, 0, 3000, 5000}},
        {"B over the whole length", 2, {0, 0, 28000, 5000}, 2, {0, 0, 28000, 5000}},
        {"B elsewhere", 2, {1000, 0, 27000, 5000}, 0, {1000, 0, 27000, 5000}},
        {"C at its distance from the end", 3, {5000, 0, 23000, 5000}, 3, {20995, 0, 7005, 5000}},
        {"C never moves an inner rectangle", 3, {5000, 0, 10000, 5000}, 0, {5000, 0, 10000, 5000}},
        {"C without room for its distance", 3, {22000, 0, 6000, 5000}, 0, {22000, 0, 6000, 5000}},
        {"no rule: at once", 4, {5000, 0, 10000, 5000}, 4, {5000, 0, 10000, 5000}},
    };
    for (const Case& c : cases) {
        Rect r = c.r;
        EXPECT_EQ(f.choose(c.type, r), c.chosen) << c.name;
        EXPECT_EQ(r.x, c.after.x) << c.name;
        EXPECT_EQ(r.dx, c.after.dx) << c.name;
        EXPECT_EQ(r.y, c.after.y) << c.name;
        EXPECT_EQ(r.dy, c.after.dy) << c.name;
    }
    // Pieces are placed singly; the trims in force stay as they were.
    EXPECT_FALSE(f.e->settings.cluster);
    EXPECT_EQ(f.e->settings.maxCluster, 1);
    EXPECT_EQ(f.e->rec.trims, (std::array<int32_t, 4>{50, 50, 0, 0}));
    EXPECT_TRUE(f.s.cluster);
}

TEST(Constraints, OffcutsOfAPackedBoardAndSeriesParts)
{
    PlainMasterData md;
    md.boards.append(board("SPAN", 1000, 500, 10, "0", "0", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 1, "SPAN", "1000", "300");
    RunSettings s = defaults();
    // With both minimums at 3000, the 10000 by 2000 strip left under A is no remnant. It is either
    // filled by series parts or dropped.
    s.remnantMinLength = 3000;
    s.remnantMinWidth = 3000;
    s.seriesParts = true;
    struct Case {
        const char* name;
        QList<QStringList> table;
        int seriesLines;
        int offcuts;
    };
    // Only the 200 by 200 series part fits, with five of them filling the 10000 length at y 3000.
    // A "J" in the fifth column, another material in the third, a 250 part, or a width of 0 or 0,1
    // leave none.
    const QList<Case> cases{
        {"series part fills the offcut", {{"200", "200", "", "", ""}}, 1, 0},
        {"switched off or other material: the offcut goes",
         {{"200", "200", "", "", "J"}, {"200", "200", "MDF", "", ""}},
         0,
         0},
        {"too large for the offcut", {{"250", "250", "SPAN", "", ""}}, 0, 0},
        {"no width a board part can have", {{"200", "0", "", "", ""}, {"200", "0,1", "", "", ""}}, 0, 0},
    };
    for (const Case& c : cases) {
        s.seriesTable = c.table;
        flaw::FlawData none;
        ProgramConstraints pc(s, order, none);
        FixedClockServices sv;
        const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN", &pc);
        ASSERT_TRUE(r.ok) << c.name;
        const auto parsed = resultline::parseResult(r.lines);
        ASSERT_EQ(parsed.plans.size(), 1) << c.name;
        EXPECT_EQ(parsed.plans[0].series.size(), c.seriesLines) << c.name;
        EXPECT_EQ(parsed.plans[0].offcuts.size(), c.offcuts) << c.name;
        for (const auto& sl : parsed.plans[0].series) {
            EXPECT_EQ(sl.length, 2000);
            EXPECT_EQ(sl.y, 3000);
            EXPECT_EQ(sl.pieces(), 5);
        }
    }
    // An offcut that qualifies as a remnant stays.
    s.remnantMinLength = 1000;
    s.remnantMinWidth = 1000;
    s.seriesTable = {{"200", "200", "", "", ""}};
    flaw::FlawData none;
    ProgramConstraints pc(s, order, none);
    FixedClockServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "SPAN", &pc);
    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_EQ(parsed.plans.size(), 1);
    EXPECT_EQ(parsed.plans[0].offcuts.size(), 1);
    EXPECT_TRUE(parsed.plans[0].series.isEmpty());
}

namespace {
// Records each notice text so the test can read what the run reported.
struct NoticeServices : FixedClockServices {
    void notice(const QString& text, bool) override { notices.append(text); }
    QStringList notices;
};
} // namespace

TEST(Constraints, TruckIsLoadedAroundThePartsAlreadyOnIt)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    // The load areas are the only "stock" of the material.
    md.boards.append(board("LKW", 13600, 2450, 0, "0", "0", "N"));
    cutsize::PlainOrderRows order;
    // Row 1: 3 pieces, one of them already on truck 7 near the front.
    const int placedRow = addPart(order, "A", 3, "LKW", "1200", "800", {{9, QStringLiteral("7/700/500/N")}, {20, QStringLiteral("1")}});
    addPart(order, "B", 4, "LKW", "1000", "1000");
    addPart(order, "C", 1, "LKW", "3000", "2600"); // larger than the truck takes
    RunSettings s = defaults();
    s.flawMode = true;
    s.truckMode = true;
    flaw::FlawData trucks;
    trucks.setLines({QStringLiteral("7|Sattel 1|13600|2450|0|0|0|1000|5000|0||2500")}, true);
    ProgramConstraints c(s, order, trucks);
    NoticeServices sv;
    const MaterialResult r = OptimiseOneMaterial(s, order, md, sv, "LKW", &c);
    ASSERT_TRUE(r.ok) << r.batchErrors.toStdString();
    ASSERT_EQ(sv.notices.size(), 1);
    // The notice reports the maximum part size 2500 and names row 3, part C, whose 2600 width is
    // larger.
    EXPECT_TRUE(sv.notices[0].startsWith(QStringLiteral("Maximale Teilegröße = 2500")));
    EXPECT_TRUE(sv.notices[0].contains(QStringLiteral("Teil zu groß: Zeile 3"))) << sv.notices[0].toStdString();

    const auto parsed = resultline::parseResult(r.lines);
    ASSERT_EQ(parsed.plans.size(), 1);
    const resultline::PlanView& plan = parsed.plans[0];
    EXPECT_EQ(plan.header.stockText, QStringLiteral("Sattel 1"));
    // The part on the truck is written as a fixed T line.
    const Box fixed{1000, 1000, 13000, 9000};
    int rows[4] = {0, 0, 0, 0};
    int fixedLines = 0;
    for (const auto& t : plan.parts) {
        // A negative row marks the part already on the truck; it must be the only such line and
        // sit at 1000,1000.
        if (t.row() < 0) {
            ++fixedLines;
            EXPECT_EQ(t.field3, QString::number(placedRow) + QStringLiteral("-FIX"));
            EXPECT_EQ(t.x, fixed.x1);
            EXPECT_EQ(t.y, fixed.y1);
            continue;
        }
        // rows is indexed by order rows 1 to 3, and every loaded piece must stay clear of the
        // fixed box.
        rows[t.row()] += t.pieces();
        for (const Box& p : piecesOf(plan, t))
            EXPECT_FALSE(overlaps(p, fixed)) << "piece at " << p.x1 << "," << p.y1;
    }
    EXPECT_EQ(fixedLines, 1);
    EXPECT_EQ(rows[1], 2); // the piece already loaded is not loaded again
    EXPECT_EQ(rows[2], 4);
    EXPECT_EQ(rows[3], 0);
}
