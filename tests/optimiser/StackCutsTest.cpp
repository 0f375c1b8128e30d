/*
 * Tests GroupStackCuts, which reads the lines of an optimisation result together with per-material
 * board limits. It returns, for each plan index, the later plans that can be stacked onto that
 * plan and cut together. The helpers build matching header, part and closing lines. The tests
 * cover the board-count limit, which differences keep plans apart, how long the returned list is,
 * and the overload that reads the current order.
 */
#include "workspace/ResultLine.h"
#include "optimiser/StackCuts.h"

#include "workspace/OrderModel.h"

#include <gtest/gtest.h>

using namespace resultline;

namespace {

// Every field is fixed except material and board count, so two default boards form identical
// plans.
PlanHeader board(const char* material = "SPAN19", int count = 2)
{
    PlanHeader h;
    h.material = QString::fromLatin1(material);
    h.thickness = 19;
    h.length = 28000;
    h.width = 20700;
    h.kerf = 40;
    for (qint64& t : h.trims)
        t = 100;
    h.turnable = true;
    h.count = count;
    return h;
}

QString part(int row, qint64 x, qint64 y, qint64 length = 6000, qint64 width = 4000)
{
    return partLine(Engine::Classic, row, QStringLiteral("P"), QStringLiteral("ID"), x, y, 2, 1, length, width,
                    false, 0, false, QString(), QString());
}

// A plan of two blocks; `row` only changes the order rows (not compared).
QStringList plan(const PlanHeader& h, int row = 1)
{
    return {planLine(h), part(row, 0, 0), part(row + 1, 0, 4040)};
}

// Plans are concatenated and closed with one closing line, because GroupStackCuts parses a whole
// result rather than single plans.
QStringList result(const QList<QStringList>& plans)
{
    QStringList lines;
    for (const QStringList& p : plans)
        lines += p;
    appendClosingLine(lines, Engine::Classic, 0.001);
    return lines;
}

// The lowercase key still matches SPAN19 boards, as the first test shows: stacks hold at most 5
// SPAN19 boards or 10 MDF boards.
const QStringList limits5 = {QStringLiteral("span19=5"), QStringLiteral("MDF=10")};

} // namespace

TEST(StackCuts, FirstFitStopsAtTheLimit)
{
    // Three identical plans of 2 boards, limit 5: plan 0 takes plan 1 (4 boards), not plan 2 (6).
    const StackCuts s = GroupStackCuts(result({plan(board()), plan(board(), 5), plan(board())}), limits5);
    // Plan 1 is taken although its order rows start at 5. Plan 2 stays alone because no later plan
    // is left for it.
    EXPECT_EQ(s, StackCuts({{1}}));
}

TEST(StackCuts, MaterialWithoutLimitIsNeverGrouped)
{
    EXPECT_TRUE(GroupStackCuts(result({plan(board("EICHE")), plan(board("EICHE"))}), limits5).isEmpty());
    // Empty input yields an empty list.
    EXPECT_TRUE(GroupStackCuts(QStringList(), limits5).isEmpty());
}

TEST(StackCuts, DifferencesThatSeparatePlans)
{
    const PlanHeader base = board();
    PlanHeader otherTrim = base;
    otherTrim.trims[3] = 150; // only the bottom trim differs
    PlanHeader otherGrain = base;
    otherGrain.turnable = false;
    PlanHeader otherKerf = base;
    otherKerf.kerf = 30;
    const QStringList reordered = {planLine(base), part(1, 0, 4040), part(2, 0, 0)};
    // Only the second part's x position differs, by 10.
    const QStringList moved = {planLine(base), part(1, 0, 0), part(2, 10, 4040)};
    const QStringList fewer = {planLine(base), part(1, 0, 0)};
    // Series pieces are cut out as parts are: other series pieces, or none, are another cut.
    const QString series = seriesLine(Engine::Classic, 12080, 0, 3, 2, 3000, 2000, false, 0, false);
    QStringList withSeries = plan(base) << series;
    QStringList otherSeries = plan(base) << seriesLine(Engine::Classic, 12080, 0, 3, 1, 3000, 2000, false, 0, false);
    for (const QStringList& other :
         {plan(otherTrim), plan(otherGrain), plan(otherKerf), reordered, moved, fewer, withSeries})
        EXPECT_TRUE(GroupStackCuts(result({plan(base), other}), limits5).isEmpty()) << other.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(GroupStackCuts(result({withSeries, otherSeries}), limits5).isEmpty());
    // Identical series lines, unlike differing ones, still allow grouping.
    EXPECT_EQ(GroupStackCuts(result({withSeries, withSeries}), limits5), StackCuts({{1}}));
}

TEST(StackCuts, RowsAndRemnantFlagAreNotCompared)
{
    PlanHeader remnant = board();
    remnant.remnant = true;
    remnant.remnantId = QStringLiteral("0012");
    // The two plans differ in their remnant flag, remnant id and rows, yet they still group.
    const StackCuts s = GroupStackCuts(result({plan(board(), 1), plan(remnant, 7)}), limits5);
    EXPECT_EQ(s, StackCuts({{1}}));
}

TEST(StackCuts, ListIsAsLongAsTheLastCollectingPlan)
{
    PlanHeader mdf = board("MDF", 1);
    mdf.length = 25000;
    const StackCuts s = GroupStackCuts(
        result({plan(board("EICHE")), plan(board("EICHE")), plan(board("X")), plan(mdf), plan(mdf), plan(mdf)}),
        limits5);
    // EICHE and X have no limit, so plans 0-2 get empty entries. MDF with 1 board each lets plan 3
    // take 4 and 5, and the list ends at index 3 because plans 4 and 5 collect nothing.
    EXPECT_EQ(s, StackCuts({{}, {}, {}, {4, 5}}));
}

TEST(StackCuts, PlanThatDidNotFitIsCollectedLater)
{
    // 4 boards, then 2, 2, 2 with limit 5: plan 0 takes nothing (4 + 2 > 5);
    // plan 1 takes plan 2 (4 boards), plan 3 stays alone.
    const StackCuts s = GroupStackCuts(
        result({plan(board("SPAN19", 4)), plan(board()), plan(board()), plan(board())}), limits5);
    // The list ends at plan 1 because plan 3 has nothing to collect.
    EXPECT_EQ(s, StackCuts({{}, {2}}));
}

TEST(StackCuts, MoreThan256PlansKeepTheirNumbers)
{
    QList<QStringList> plans;
    for (int i = 0; i < 300; ++i)
        plans.append(plan(board("MDF", 1)));
    PlanHeader odd = board("MDF", 1);
    odd.length = 12345;
    // A different length separates plans 270 and 290 from the rest, so they can only stack with
    // each other.
    plans[270] = plan(odd);
    plans[290] = plan(odd);
    const StackCuts s = GroupStackCuts(result(plans), limits5);
    // Stacks of ten boards: 0-9, ..., 260-269, 271-280, 281-291 without 290, 292-299.
    ASSERT_EQ(s.size(), 293);
    EXPECT_EQ(s[270], QList<int>({290}));
    EXPECT_EQ(s[0], QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(s[260], QList<int>({261, 262, 263, 264, 265, 266, 267, 268, 269}));
    EXPECT_EQ(s[281], QList<int>({282, 283, 284, 285, 286, 287, 288, 289, 291}));
    EXPECT_EQ(s[292], QList<int>({293, 294, 295, 296, 297, 298, 299}));
}

TEST(StackCuts, ReadsTheCurrentOrder)
{
    // This overload reads the global order's result, so it is cleared at the end to keep it from
    // leaking into other tests.
    Order().OptimisationResult = result({plan(board()), plan(board())});
    // Prefilling with a stale entry shows that the output is replaced rather than appended to.
    StackCuts s = {{7}};
    GroupStackCuts(limits5, s);
    EXPECT_EQ(s, StackCuts({{1}}));
    Order().OptimisationResult.clear();
}
