// Recut programs of a board: pieces cut alike share one program, and the
// programs come in an order the saw can run them in.

#include "export/Recuts.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// A square piece of side `side` holding one placed piece of `part` at `at`.
cuttree::Layout square(double side, int part, double at = 0)
{
    cuttree::Layout l;
    l.length = l.width = side;
    l.kerf = 4;
    l.items << cuttree::Item{cuttree::Rect{at, at, 10, 10}, part, false};
    return l;
}

int partKey(const cuttree::Item& item)
{
    return item.block;
}

} // namespace

TEST(Recuts, PiecesCutAlikeShareAProgramThatRunsAfterAllItsSources)
{
    // The board leaves A (record 3) and K (record 9); A leaves D; D leaves
    // two more pieces like K in one record. K is run once the board and D
    // have run, for its piece of each board and D's two of each.
    const cuttree::Layout board = square(1000, 1);
    QMap<int, double> cutSides; // number -> side of the layout cut under it
    auto cut = [&](const cuttree::Layout& l, int number) -> std::optional<QList<cuttree::LeftPiece>> {
        cutSides[number] = l.length;
        if (l.length == 1000)
            return QList<cuttree::LeftPiece>{{square(500, 2), 3, 1}, {square(100, 3), 9, 1}};
        if (l.length == 500)
            return QList<cuttree::LeftPiece>{{square(300, 4), 2, 1}};
        if (l.length == 300)
            return QList<cuttree::LeftPiece>{{square(100, 3), 1, 2}};
        return QList<cuttree::LeftPiece>{};
    };
    const auto programs = cuttree::PlanRecuts(board, 3, partKey, cut);
    ASSERT_TRUE(programs);
    ASSERT_EQ(programs->size(), 4);
    QList<double> sides;
    for (const cuttree::RecutProgram& p : *programs)
        sides << p.layout.length;
    EXPECT_EQ(sides, (QList<double>{1000, 500, 300, 100}));
    EXPECT_EQ(cutSides.size(), 4); // each kind cut once
    const cuttree::RecutProgram& k = (*programs)[3];
    ASSERT_EQ(k.sources.size(), 2);
    EXPECT_EQ(k.sources[0].program, 0);
    EXPECT_EQ(k.sources[0].record, 9);
    EXPECT_EQ(k.sources[1].program, 2);
    EXPECT_EQ(k.sources[1].record, 1);
    EXPECT_EQ(k.runs, 3 * 1 + 3 * 2);
    EXPECT_EQ((*programs)[1].runs, 3);
    EXPECT_EQ((*programs)[2].runs, 3);
    EXPECT_EQ(cutSides[k.number], 100);
}

TEST(Recuts, OneSizeWithOtherContentsIsAProgramOfItsOwnInTheOrderItComesOff)
{
    // Records 2, 5 and 7 leave pieces of one size: 2 and 7 alike, 5 with
    // its part elsewhere.
    auto cut = [&](const cuttree::Layout& l, int) -> std::optional<QList<cuttree::LeftPiece>> {
        if (l.length == 1000)
            return QList<cuttree::LeftPiece>{
                {square(80, 5, 0), 2, 1}, {square(80, 5, 40), 5, 3}, {square(80, 5, 0), 7, 2}};
        return QList<cuttree::LeftPiece>{};
    };
    const auto programs = cuttree::PlanRecuts(square(1000, 1), 2, partKey, cut);
    ASSERT_TRUE(programs);
    ASSERT_EQ(programs->size(), 3);
    EXPECT_EQ((*programs)[1].sources.size(), 2);
    EXPECT_EQ((*programs)[1].sources[1].record, 7);
    EXPECT_EQ((*programs)[1].runs, 2 * 3);
    EXPECT_EQ((*programs)[2].sources.size(), 1);
    EXPECT_EQ((*programs)[2].sources[0].record, 5);
    EXPECT_EQ((*programs)[2].runs, 2 * 3);
    EXPECT_EQ((*programs)[2].layout.items[0].r.x, 40);

    // A cutter that cannot take a layout apart fails the board.
    EXPECT_FALSE(cuttree::PlanRecuts(square(1000, 1), 1, partKey, [](const cuttree::Layout& l, int) {
        return l.length == 1000 ? std::optional{QList<cuttree::LeftPiece>{{square(80, 5), 1, 1}}} : std::nullopt;
    }));
}
