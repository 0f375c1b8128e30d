// The cut tree of a plan: straight cuts that free every placed piece, with
// waste cut off where it lies and failure where no straight cut frees them.

#include "export/CutTree.h"

#include <gtest/gtest.h>

using namespace cuttree;

namespace {

Layout layout(double length, double width, double kerf, const QList<Rect>& pieces)
{
    Layout l;
    l.length = length;
    l.width = width;
    l.kerf = kerf;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        l.items.append(Item{pieces[i], int(i), false});
    return l;
}

// The items of a tree's leaves, each leaf exactly the size of its item.
void collectLeaves(const Node& n, const Tree& t, QList<int>& items)
{
    if (n.leaf()) {
        if (n.item >= 0) {
            const Rect& r = t.items[n.item].r;
            EXPECT_NEAR(n.r.x, r.x, 0.05);
            EXPECT_NEAR(n.r.y, r.y, 0.05);
            EXPECT_NEAR(n.r.w, r.w, 0.05);
            EXPECT_NEAR(n.r.h, r.h, 0.05);
            items << n.item;
        }
        return;
    }
    for (const Node& c : n.children)
        collectLeaves(c, t, items);
}

// The sizes of a node's pieces along its axis, "w" marking waste.
QStringList sizes(const Node& n)
{
    QStringList out;
    for (const Node& c : n.children)
        out << QString::number(c.size(n.alongX)) + (c.waste ? "w" : "");
    return out;
}

} // namespace

TEST(CutTree, WasteBetweenRunsNarrowRestsAndTheRestAtTheEnd)
{
    // Along x: a piece at 0, one 4 mm (a kerf) after it, one 6 mm after
    // that (the rest goes with the piece before), one 200 mm further (a waste
    // piece of its own); the board's rest after the last piece is left over.
    const std::optional<Tree> t = BuildCutTree(
        layout(2000, 500, 4,
               {{0, 0, 300, 500}, {304, 0, 300, 500}, {610, 0, 300, 500}, {1110, 0, 300, 500}}),
        true);
    ASSERT_TRUE(t);
    EXPECT_EQ(sizes(t->root), (QStringList{"300", "302", "300", "192w", "300"}));
    // The piece with the rest is cut once more, one level down, across.
    const Node& withRest = t->root.children[1];
    EXPECT_FALSE(withRest.leaf());
    EXPECT_FALSE(withRest.alongX);
    EXPECT_EQ(t->depth, 3);
}

TEST(CutTree, APieceFillingTheBoardIsStillCut)
{
    const std::optional<Tree> t = BuildCutTree(layout(2780, 2050, 4.4, {{0, 0, 2780, 2050}}), true);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->root.children.size(), 1);
    EXPECT_EQ(t->root.children[0].item, 0);
}

TEST(CutTree, NoTreeWhereNoStraightCutFrees)
{
    // Four pieces turning around an empty middle.
    EXPECT_FALSE(BuildCutTree(layout(1000, 1000, 0,
                                     {{0, 0, 600, 400}, {600, 0, 400, 600}, {400, 600, 600, 400}, {0, 400, 400, 600}}),
                              true));
    // Waste before a piece narrower than the kerf cannot be cut off.
    EXPECT_FALSE(BuildCutTree(layout(1000, 500, 4, {{2, 0, 300, 500}}), true));
    // Pieces nested deeper than allowed.
    const Layout nested = layout(1000, 1000, 0, {{0, 0, 500, 500}, {0, 500, 250, 500}, {250, 500, 250, 250}});
    EXPECT_TRUE(BuildCutTree(nested, true));
    EXPECT_FALSE(BuildCutTree(nested, true, 2));
}

TEST(CutTree, PiecesCutAlikeAreTheSame)
{
    const std::optional<Tree> t =
        BuildCutTree(layout(1000, 500, 0, {{0, 0, 300, 500}, {300, 0, 300, 500}, {600, 0, 300, 500}}), true);
    ASSERT_TRUE(t);
    auto key = [](int item) { return item == 2 ? 1 : 0; };
    EXPECT_TRUE(SameCuts(t->root.children[0], t->root.children[1], *t, key));
    EXPECT_FALSE(SameCuts(t->root.children[1], t->root.children[2], *t, key));
}

TEST(CutTree, RegionsSideBySideWithTheirOwnPitch)
{
    // Two series regions side by side, kerf 3,2: rows of pieces 100 x 1
    // with a pitch of 4,2 across three columns, and beside them one piece
    // 33,3 x 21,7 whose top lies 2,4 below the start of a row of the other
    // region. A cut at that row's start would leave it a sliver narrower
    // than the kerf; the tree cuts the rows there no further and frees
    // every piece by either first axis.
    QList<Rect> pieces;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 27; ++row)
            pieces << Rect{column * 103.2, row * 4.2, 100, 1};
    pieces << Rect{309.6, 20 * 4.2 + 2.4, 33.3, 21.7};
    const Layout l = layout(500, 200, 3.2, pieces);
    for (const bool firstAlongX : {true, false}) {
        SCOPED_TRACE(firstAlongX);
        const std::optional<Tree> t = BuildCutTree(l, firstAlongX);
        ASSERT_TRUE(t);
        QList<int> items;
        collectLeaves(t->root, *t, items);
        std::sort(items.begin(), items.end());
        QList<int> all;
        for (int i = 0; i < pieces.size(); ++i)
            all << i;
        EXPECT_EQ(items, all);
    }
}
