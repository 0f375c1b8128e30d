/*
 * Exercises the classic engine on small hand-built orders: board runs are checked for plan counts
 * and pieces per plan, `StackRepetitions` is driven directly against a prepared engine, and bar
 * runs are checked for how pieces are grouped. Most tests go through `run`, which optimises one
 * material and parses the result lines. The `StackRepetitions` test instead calls `PrepareStock`,
 * `BuildPartTypeTable` and `PrepareQuantities` in that order before building a plan by hand, then
 * resets the engine's stock usage and stack limit before every call, because each call changes
 * them.
 */
#include "ClassicFixture.h"

#include "platform/LibText.h"
#include "optimiser/ClassicEngine.h"
#include "optimiser/ClassicMaterialRun.h"
#include "workspace/ResultLine.h"

#include <gtest/gtest.h>

using namespace classic;
using namespace classictest;

namespace {

// Holds both the raw material result and its parsed form, so a test can check the emitted text
// lines as well as the plan structure.
struct RunOut {
    MaterialResult r;
    resultline::ParsedResult parsed;
};

RunOut run(const RunSettings& s, const cutsize::OrderRows& order, const PlainMasterData& master, const QString& m,
        int64_t clockStep = 0)
{
    // The services object is built anew for every run, so runs with the same inputs and step start
    // from the same clock.
    FixedClockServices sv(clockStep);
    RunOut out;
    out.r = OptimiseOneMaterial(s, order, master, sv, m);
    out.parsed = resultline::parseResult(out.r.lines);
    return out;
}

} // namespace

TEST(ClassicStacks, TenPartsFourPerPlanNoOverQuantity)
{
    // The number format applies only for this test's scope.
    ScopedNumberFormat fmt(QStringLiteral(",."));
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "10", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 10, "SPAN", "1300", "1000");
    RunSettings s = defaults();
    // Ten 1300 x 1000 parts, four to a board, need two boards cut alike (8 parts) and a third
    // board with the remaining 2.
    const RunOut r = run(s, order, md, "SPAN");
    ASSERT_TRUE(r.r.ok) << r.r.batchErrors.toStdString();
    ASSERT_EQ(r.parsed.plans.size(), 2);
    EXPECT_EQ(r.parsed.plans[0].header.count, 2);
    int first = 0, second = 0;
    for (const auto& t : r.parsed.plans[0].parts)
        first += t.pieces();
    for (const auto& t : r.parsed.plans[1].parts)
        second += t.pieces();
    EXPECT_EQ(first, 4);
    EXPECT_EQ(r.parsed.plans[1].header.count, 1);
    EXPECT_EQ(second, 2);
}

TEST(ClassicStacks, OverQuantityAcceptedBelowLimitButNeverAWholeSurplusBoard)
{
    PlainMasterData md;
    md.boards.append(board("SPAN", 2800, 2070, 5, "0", "4", "N"));
    cutsize::PlainOrderRows order;
    addPart(order, "A", 10, "SPAN", "966", "600"); // 10 % of the board each
    RunSettings s = defaults();
    FixedClockServices sv;
    ClassicEngine e(s, order, md, sv);
    e.PrepareStock("SPAN");
    e.BuildPartTypeTable("SPAN");
    e.PrepareQuantities();
    TPlanRec plan;
    plan.stockIndex = 0;
    plan.count = 1;
    plan.entries[0].partType = 1;
    plan.entries[0].nx = 2;
    plan.entries[0].ny = 2;
    // Each 966 x 600 part is 579600 mm², a tenth of the 2800 x 2070 board (5796000 mm²). So two
    // surplus parts weigh 20 % and three weigh 30 %, which is what the cases compare against the
    // over-quantity percent.
    const int64_t A = AreaMm2(28000, 20700);

    struct Case { int overQuantity; int remainingAfterFirst; int expected; int remainingAfter; };
    // 10 parts, 4 per plan: 6 left after the first copy.
    const Case cases[] = {
        {0, 6, 2, 2},    // the third copy would over-produce 2 parts
        {50, 6, 3, -2},  // 2 surplus parts are 20 % of the board: accepted
        {50, 0, 1, 0},   // nothing left: no copy made only of surplus
        {50, 1, 2, -3},  // one part needed: 3 surplus (30 %) accepted once
    };
    for (const Case& c : cases) {
        e.settings.overQuantityPercent = c.overQuantity;
        // `StackRepetitions` counts the repetitions it grants into the stock's `used` and
        // decrements the remaining quantity in `q`. Both are reset so every case starts from the
        // same state, and the check on `used` confirms it matches the returned count.
        e.rec.stock[0].used = 0;
        e.stackLimit = 1;
        // Index 0 is unused and index 1 is part type 1, the only entry in the plan. With 40 parts
        // remaining below, quantity never limits the count, so only the stack limit, single
        // cutting or stock can.
        std::vector<int32_t> q = {0, c.remainingAfterFirst};
        EXPECT_EQ(e.StackRepetitions(plan, q, A), c.expected) << c.overQuantity << " " << c.remainingAfterFirst;
        EXPECT_EQ(q[1], c.remainingAfter);
        EXPECT_EQ(e.rec.stock[0].used, c.expected);
    }
    // A stack limit of 2 caps the repetitions; boards cut singly give 1.
    e.settings.overQuantityPercent = 0;
    e.rec.stock[0].used = 0;
    e.stackLimit = 2;
    std::vector<int32_t> q = {0, 40};
    EXPECT_EQ(e.StackRepetitions(plan, q, A), 2);
    e.stackLimit = 1;
    e.settings.boardsSingly = true;
    q = {0, 40};
    EXPECT_EQ(e.StackRepetitions(plan, q, A), 1);
    // Only the boards in stock are used.
    e.settings.boardsSingly = false;
    e.rec.stock[0].used = 2; // 3 left: this copy and 2 more
    q = {0, 40};
    // Five boards in stock with 2 used leave 3, so stock rather than the 40 parts is the limit
    // here.
    EXPECT_EQ(e.StackRepetitions(plan, q, A), 3);
}

TEST(ClassicBars, ThirtyPiecesFormOneBlockFifteenAreCutOneByOne)
{
    PlainMasterData md;
    md.bars.append(bar("ALU", 6000, 10, "4"));
    // With the same 6000 bar and 100-long pieces, 30 pieces are expected as one part line with
    // `nx` 30, while 15 pieces give fifteen lines of `nx` 1.
    for (int pieces : {30, 15}) {
        cutsize::PlainOrderRows order;
        addPart(order, "S", pieces, "ALU", "100", "0");
        const RunOut r = run(defaults(), order, md, "ALU", 100);
        ASSERT_TRUE(r.r.ok) << r.r.batchErrors.toStdString();
        ASSERT_EQ(r.parsed.plans.size(), 1);
        const auto& plan = r.parsed.plans[0];
        EXPECT_TRUE(plan.header.isBar());
        EXPECT_EQ(plan.header.thickness, 0);
        // The plan header line carries thickness 0 and the kerf of 4 taken from the bar record.
        EXPECT_TRUE(r.r.lines[0].startsWith(QStringLiteral("P|ALU|0|6000|0|4|")));
        if (pieces == 30) {
            ASSERT_EQ(plan.parts.size(), 1);
            EXPECT_EQ(plan.parts[0].nx, 30);
        } else {
            EXPECT_EQ(plan.parts.size(), 15);
            for (const auto& t : plan.parts)
                EXPECT_EQ(t.nx, 1);
        }
        // The first part line must show length 100 and width 0, as the order row gave them.
        EXPECT_TRUE(r.r.lines.filter(QStringLiteral("T|")).first().contains(QStringLiteral("|100|0|")));
    }
}

TEST(ClassicBars, BlockCountsDoNotWrapAt255)
{
    PlainMasterData md;
    md.bars.append(bar("ALU", 6000, 10, "4"));
    cutsize::PlainOrderRows order;
    addPart(order, "S", 300, "ALU", "10", "0");
    const RunOut r = run(defaults(), order, md, "ALU", 100);
    ASSERT_TRUE(r.r.ok);
    ASSERT_EQ(r.parsed.plans.size(), 1);
    ASSERT_EQ(r.parsed.plans[0].parts.size(), 1);
    // 300 exceeds 255, so a count held in one byte would not come back as 300.
    EXPECT_EQ(r.parsed.plans[0].parts[0].nx, 300);
}
