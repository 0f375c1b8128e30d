/*
 * Drives ClassicEngine's plan-line writer and its used-extent measures on hand-built plans. Writer
 * prepares an engine on one "SPAN" material and block() makes a plan entry. Each test fills the
 * TPlanRec entries and count itself, then calls WritePlanLines or UsedPlanLength/UsedPlanWidth. It
 * reads the text lines in e.result, whose first line is the plan's P line.
 */
#include "ClassicFixture.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

// Collects the engine's inputs so a test can set boards, parts and settings before build().
// build() then runs PrepareStock, BuildPartTypeTable and PrepareQuantities in that order for
// "SPAN", and keeps the engine alive in e.
struct Writer {
    PlainMasterData md;
    cutsize::PlainOrderRows order;
    RunSettings s = defaults();
    FixedClockServices sv;
    std::unique_ptr<ClassicEngine> e;
    ClassicEngine& build()
    {
        e = std::make_unique<ClassicEngine>(s, order, md, sv);
        e->PrepareStock("SPAN");
        e->BuildPartTypeTable("SPAN");
        e->PrepareQuantities();
        return *e;
    }
};

// Every entry made here has stripAlongY set; partType -1 is what the series test passes for a
// series region.
TPlanEntryRec block(int t, int32_t x, int32_t y, int nx, int ny, bool turned = false)
{
    TPlanEntryRec e;
    e.partType = t;
    e.x = x;
    e.y = y;
    e.nx = nx;
    e.ny = ny;
    e.turned = turned;
    e.stripAlongY = true;
    return e;
}

} // namespace

TEST(ClassicWriter, SeriesRegionsAreShortenedAtTheBoardEnd)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Writer w;
    w.md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    addPart(w.order, "A", 1, "SPAN", "600", "400");
    w.s.seriesTable = {{"200", "100", "", "", ""}};
    ClassicEngine& e = w.build();
    TPlanRec plan;
    plan.trims = {100, 100, 100, 100};
    plan.stockIndex = 0;
    TPlanEntryRec sr = block(-1, 25000, 0, 3, 1);
    plan.entries[0] = sr;        // 3 x 204 from 2510 would end past 2800: 1 fits
    sr.x = 27000;
    plan.entries[1] = sr;        // no part fits: no line
    plan.count = 2;
    e.WritePlanLines(plan, 1, 28000, 20700, false);
    // The result holds the plan line and one series line; the entry at 27000 adds nothing.
    ASSERT_EQ(e.result.size(), 2);
    EXPECT_EQ(e.result[1], QStringLiteral("S||0|S|0||SERIE|2500|0|1|1|200|100|F|0|T|"));
}

TEST(ClassicWriter, UsedExtentAndRollLines)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Writer w;
    w.md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    addPart(w.order, "A", 6, "SPAN", "600", "400");
    ClassicEngine& e = w.build();
    TPlanRec plan;
    plan.trims = {100, 100, 100, 100};
    plan.stockIndex = 0;
    plan.entries[0] = block(1, 0, 0, 2, 1);          // along x: 2 x (6000 + 40)
    plan.entries[1] = block(1, 12080, 0, 1, 3, true); // turned: 4000 along x, 3 x (6000 + 40) along y
    TPlanEntryRec off;
    off.partType = 0;
    off.x = 16120;
    off.y = 0;
    off.length = 11680;
    off.width = 20500;
    plan.entries[2] = off;
    plan.count = 3;
    // The turned block starts at 12080 and runs 4000 plus 40 kerf along x, and the trims add 200,
    // giving 16320; the width is three 6040 rows plus 100.
    EXPECT_EQ(e.UsedPlanLength(plan), 12080 + 4040 + 200);
    EXPECT_EQ(e.UsedPlanWidth(plan), 3 * 6040 + 100);
    // Roll optimisation: the plan is written on the length it uses; an
    // offcut reaching past it is shortened, one starting beyond it dropped.
    e.settings.rollOptimisation = true;
    off.x = 17000;
    plan.entries[3] = off;
    plan.count = 4;
    e.WritePlanLines(plan, 1, 28000, 20700, false);
    ASSERT_EQ(e.result.size(), 4);
    // The plan line shows the used length 16320 as 1632. The offcut at 16120 is cut back to 10 in
    // its R line and the one at 17000 leaves no line, so four lines remain.
    EXPECT_TRUE(e.result[0].startsWith(QStringLiteral("P|SPAN|19|1632|2070|")));
    EXPECT_EQ(e.result[3], QStringLiteral("R|Rest|0||0|Rest||1612|0|1|1|10|2050|F|0|F|"));
}

TEST(ClassicWriter, LengthGroupsStackTheirMembersAlongY)
{
    ScopedNumberFormat fmt(QStringLiteral(",."));
    Writer w;
    w.md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "J"));
    w.s.veneerForBoards = true;
    addPart(w.order, "A", 1, "SPAN", "600", "400", {{14, "G"}});
    addPart(w.order, "B", 1, "SPAN", "600", "300", {{14, "G"}});
    ClassicEngine& e = w.build();
    // Both parts carry "G" in column 14, the board's last field is "J" and veneerForBoards is on;
    // part type 1 then has the veneer text "LG".
    ASSERT_EQ(e.partTypes[1].veneerText, QStringLiteral("LG"));
    TPlanRec plan;
    plan.stockIndex = 0;
    plan.entries[0] = block(1, 100, 200, 1, 1);
    plan.count = 1;
    e.WritePlanLines(plan, 2, 28000, 20700, false);
    ASSERT_EQ(e.result.size(), 3);
    const auto a = resultline::parseBlockLine(e.result[1]);
    const auto b = resultline::parseBlockLine(e.result[2]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->row(), 1);
    EXPECT_EQ(b->row(), 2);
    EXPECT_EQ(a->y, 200);
    // B stacks above A at A's width 4000 plus the 40 kerf, keeps A's x and has its own width 3000.
    EXPECT_EQ(b->y, 200 + 4000 + 40);
    EXPECT_EQ(b->x, 100);
    EXPECT_EQ(b->width, 3000);
    EXPECT_EQ(b->field17, QStringLiteral("LG"));
    EXPECT_EQ(b->field7, QStringLiteral("B"));
}
