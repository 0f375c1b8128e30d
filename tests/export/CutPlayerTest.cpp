// The cut-list player finds each kind of fault a saw file can hold, and the
// format adapters read the records as the saws do.

#include "tests/support/export/CutPlayer.h"

#include <gtest/gtest.h>

using namespace cutplay;

namespace {

// A 1000 x 500 board, kerf 4, trims 10 on every side; two parts 300 x 200
// side by side at the usable corner, part 7 below the first.
Plan smallPlan()
{
    Plan p;
    p.name = QStringLiteral("test");
    p.board = Board{1000, 500, 4, 10, 10, 10, 10};
    p.pieces = {Piece{Rect{10, 10, 300, 200}, QStringLiteral("5"), true},
                Piece{Rect{314, 10, 300, 200}, QStringLiteral("5"), true},
                Piece{Rect{10, 214, 300, 100}, QStringLiteral("7"), true}};
    return p;
}

Cut cut(int level, bool alongX, double size, int count = 1, const char* part = "")
{
    Cut c;
    c.level = level;
    c.alongX = alongX;
    c.size = size;
    c.count = count;
    c.part = QLatin1String(part);
    return c;
}

} // namespace

TEST(CutPlayer, CleanPlayWithRepetitionsAndTrimsBySaw)
{
    // Rip strip 200 deep, two crosses of 300 (part 5 each); the rip strip of
    // 100 with part 7. The same cuts free the parts when the saw takes all
    // four trims first and when the first cut of each level takes its trim.
    const QList<Cut> cuts{cut(0, false, 200), cut(1, true, 300, 2, "5"), cut(0, false, 100),
                          cut(1, true, 300, 1, "7")};
    for (Trims trims : {Trims::BySaw, Trims::ByFirstCuts})
        EXPECT_TRUE(play(smallPlan(), cuts, trims).isEmpty()) << play(smallPlan(), cuts, trims).join('\n').toStdString();
}

TEST(CutPlayer, EachFaultIsFound)
{
    struct Case {
        const char* name;
        QList<Cut> cuts;
        Trims trims;
        const char* fault; // a text every fault list must hold
    };
    const Case cases[] = {
        {"cut through a part", {cut(0, false, 150), cut(1, true, 300, 2, "5")}, Trims::BySaw, "cuts through part 5"},
        {"asks for more than its region", {cut(0, false, 200), cut(1, true, 300, 4, "5")}, Trims::BySaw, "asks for 300 where"},
        {"a part never freed", {cut(0, false, 200), cut(1, true, 300, 2, "5")}, Trims::BySaw, "part 7 at (10, 214) 300 x 100 never comes out"},
        {"a part under another number", {cut(0, false, 200), cut(1, true, 300, 2, "5"), cut(0, false, 100), cut(1, true, 300, 1, "8")}, Trims::BySaw, "comes out as part 8, placed as part 7"},
        {"a part twice", {cut(0, false, 200), cut(1, true, 300, 1, "5"), cut(2, true, 300, 1, "5")}, Trims::BySaw, "part 5 at (10, 10) 300 x 200 comes out again"},
        {"a cut of no size", {cut(0, false, 0)}, Trims::BySaw, "size 0 is no piece"},
        {"a piece off its size", {cut(0, false, 200), cut(1, true, 299, 2, "5")}, Trims::BySaw, "is no placed piece"},
        {"no piece at a level", {cut(1, true, 300)}, Trims::BySaw, "no piece at level 1"},
        // A strip named as a part: with the trims taken by the first cuts
        // the left and right trims stay on it.
        {"a trim left on a part", {cut(0, false, 200, 1, "5")}, Trims::ByFirstCuts, "the piece (0, 10) 1000 x 200 named part 5 is no placed piece"},
        // Cuts measured in the usable board, played on the whole board: the
        // left trim line is never cut, and everything lands 10 mm off.
        {"trims left on the board", {cut(0, false, 200), cut(1, true, 300, 2, "5"), cut(0, false, 100), cut(1, true, 300, 1, "7")}, Trims::InFile, "the left trim (10) is cut only up to"},
    };
    for (const Case& c : cases) {
        const QStringList faults = play(smallPlan(), c.cuts, c.trims);
        EXPECT_TRUE(faults.join('\n').contains(QLatin1String(c.fault))) << c.name << ":\n" << faults.join('\n').toStdString();
    }
}

TEST(CutPlayer, TrimsCutInTheFileAndDummySteps)
{
    // Left and top trims as cuts whose kerf lies in the trim; right and bottom
    // trims come off as the rest of the usable strips.
    Cut rest = cut(1, true, 0);
    rest.rest = true;
    const QList<Cut> cuts{cut(0, true, 6),         cut(0, true, 980),      cut(1, false, 6),
                          cut(1, false, 200),      cut(2, true, 300, 2, "5"), cut(1, false, 100),
                          cut(2, true, 300, 1, "7"), cut(1, false, 172)};
    EXPECT_TRUE(play(smallPlan(), cuts, Trims::InFile).isEmpty()) << play(smallPlan(), cuts, Trims::InFile).join('\n').toStdString();
    // A dummy step takes the whole rest of its region as the next piece.
    QList<Cut> dummy{cut(0, false, 200), cut(1, true, 300, 2, "5"), cut(0, false, 0)};
    dummy.last().rest = true;
    dummy << cut(1, false, 100) << cut(2, true, 300, 1, "7");
    EXPECT_TRUE(play(smallPlan(), dummy, Trims::BySaw).isEmpty()) << play(smallPlan(), dummy, Trims::BySaw).join('\n').toStdString();
}

TEST(CutPlayer, GibenRecordsBecomeLevelledCuts)
{
    const QString plan = QStringLiteral("SPAN19         01901");
    // Kind, row, dimension in tenths, count.
    const QStringList file{plan + "1000012800020700", plan + "2002800001", plan + "3002000001",
                           plan + "4120300003", plan + "51230500002"};
    const QList<QStringList> plans = gibenPlans(file);
    ASSERT_EQ(plans.size(), 1);
    const QList<Cut> cuts = gibenCuts(plans[0]);
    ASSERT_EQ(cuts.size(), 4);
    EXPECT_EQ(cuts[0].level, 0);
    EXPECT_TRUE(cuts[0].alongX);
    EXPECT_DOUBLE_EQ(cuts[0].size, 2800);
    EXPECT_EQ(cuts[1].level, 1);
    EXPECT_FALSE(cuts[1].alongX);
    EXPECT_DOUBLE_EQ(cuts[1].size, 2000);
    EXPECT_EQ(cuts[2].part, "12");
    EXPECT_EQ(cuts[2].count, 3);
    EXPECT_DOUBLE_EQ(cuts[2].size, 300);
    EXPECT_EQ(cuts[3].level, 3);
    EXPECT_EQ(cuts[3].part, "123"); // a row above 99 is written whole
    EXPECT_DOUBLE_EQ(cuts[3].size, 500);
    EXPECT_EQ(cuts[3].count, 2);
}

TEST(CutPlayer, PtxRecordsBecomeLevelledCuts)
{
    const QStringList file{"PATTERNS,1,1,1,0,1,1,1,,99,99",
                           "CUTS, 1,   1,   1, 0,   0, 2800.0,   1,    0,   1, HEAD",
                           "CUTS, 1,   1,   2, 0,   1,  804.0,   1,    0,   1, Längsschnitt",
                           "CUTS, 1,   1,   3, 0,   2,  600.0,   3,    0,   1, Querschnitt",
                           "CUTS, 1,   1,   4, 0,   3,  400.0,   2,    4,   1, PART 4",
                           "CUTS, 1,   1,   5, 0,   3,    0.0,   0,    5,   1, PART 5 (Stapel)",
                           "CUTS, 1,   1,   6, 0,  92, 1000.0,   1,   X1,   1, Rest",
                           "CUTS, 1,   1,   7, 0,   1,    0.0,   1,    0,   0, DUMMY"};
    const QList<QStringList> patterns = ptxPatterns(file);
    ASSERT_EQ(patterns.size(), 1);
    const QList<Cut> cuts = ptxCuts(patterns[0], 2800);
    ASSERT_EQ(cuts.size(), 5);
    EXPECT_TRUE(cuts[0].rest); // the head cut of the whole board
    EXPECT_FALSE(cuts[1].alongX);
    EXPECT_DOUBLE_EQ(cuts[1].size, 804);
    EXPECT_TRUE(cuts[2].alongX);
    EXPECT_EQ(cuts[2].count, 3);
    EXPECT_EQ(cuts[3].part, "4");
    EXPECT_EQ(cuts[3].level, 3);
    EXPECT_TRUE(cuts[4].rest);
    EXPECT_EQ(cuts[4].level, 1);
}
