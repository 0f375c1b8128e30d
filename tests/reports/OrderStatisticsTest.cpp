#include "foundation/MemoryTable.h"
#include "reports/OrderStatistics.h"
#include "tests/reports/CalcFixture.h"

namespace {

class StatisticsTest : public CalcTest {
protected:
    static QStringList rowTexts(int r)
    {
        QStringList cells;
        for (int c = 1; c <= 12; ++c)
            cells << StatisticsTable().GetText(c, r);
        return cells;
    }
};

TEST(BlockCutLength, WorkedOutFromTheRules)
{
    const struct {
        const char* what;
        FreeRegion region;
        double x, y;
        int nx, ny;
        double strip;
        bool alongY, left, top, add;
        double expected;
    } cases[] = {
        // 2800 x 2070 without trims, kerf 4, one 1000 x 500 block at the
        // corner, direction "T": the region's "+ 1" gives 2071 + 1000.
        {"across", {0, 0, 2801, 2071}, 0, 0, 1, 1, 0, true, false, false, true, 3071},
        {"along", {0, 0, 2801, 2071}, 0, 0, 1, 1, 0, false, false, false, true, 500 + 2801},
        // No region at the block's corner: nx x Bx + ny x By.
        {"no region", {0, 0, 2801, 2071}, 10, 0, 2, 3, 0, true, false, false, true, 2 * 2004 + 3 * 1508},
        // Left trim with the setting: the strip size, or By when it is 0.
        {"trim strip", {0, 0, 2781, 2061}, 0, 0, 1, 1, 300, true, true, false, true, 300 + 2061 + 1000},
        {"trim no strip", {0, 0, 2781, 2061}, 0, 0, 1, 1, 0, true, true, false, true, 500 + 2061 + 1000},
        {"trim off", {0, 0, 2781, 2061}, 0, 0, 1, 1, 0, true, true, false, false, 2061 + 1000},
        // 2 x 3 pieces: (nx - 1) x By and (ny - 1) x Bx inside the block.
        {"block", {0, 0, 2801, 2071}, 0, 0, 2, 3, 0, true, false, false, true, 1508 + 2071 + 2 * 2004 + 2004},
    };
    for (const auto& c : cases) {
        QVector<FreeRegion> regions{c.region};
        EXPECT_DOUBLE_EQ(BlockCutLength(regions, c.x, c.y, c.nx, c.ny, 1000, 500, 4, c.strip, c.alongY, c.left,
                                        c.top, c.add),
                         c.expected)
            << c.what;
    }
    // The split leaves the free regions beside and below the block.
    QVector<FreeRegion> regions{FreeRegion{0, 0, 2801, 2071}};
    BlockCutLength(regions, 0, 0, 1, 1, 1000, 500, 4, 0, true, false, false, true);
    ASSERT_EQ(regions.size(), 3);
    EXPECT_DOUBLE_EQ(regions[1].X1, 1004);
    EXPECT_DOUBLE_EQ(regions[2].Y1, 504);
    EXPECT_DOUBLE_EQ(regions[2].X2, 1000);
    EXPECT_DOUBLE_EQ(BlockCutLength(regions, 1004, 0, 1, 1, 1000, 500, 4, 0, true, false, false, true), 3071);
}

TEST_F(StatisticsTest, BoardsAndBarsRows)
{
    openTables();
    part("8", "SPAN", "1000", "500");
    row({{2, "6"}, {4, "ALU"}, {5, "1000"}});
    Plan p("SPAN");
    p.count = 2;
    Block b;
    b.nx = 4;
    b.length = 1000;
    b.width = 500;
    Block bar;
    bar.nx = 3;
    bar.length = 1000;
    bar.width = 0;
    Plan pb("ALU", 6000, 0);
    pb.count = 2;
    Order().OptimisationResult = {plan(p), block(b), plan(pb), block(bar)};
    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("P"), StatisticsSettings()));
    ASSERT_EQ(StatisticsTable().Rows(), 1);
    const QStringList r = rowTexts(1);
    EXPECT_EQ(r[0], "P");
    EXPECT_EQ(r[2], "2");
    EXPECT_EQ(r[3], "11,59");
    EXPECT_EQ(r[4], "4,00");
    EXPECT_EQ(r[7], "34,5%");
    EXPECT_EQ(r[8], "8");
    EXPECT_EQ(r[9], "0,50");
    EXPECT_EQ(r[6], "24,0"); // 2 boards x 4 x 3000 mm
    EXPECT_EQ(r[10], "");
    EXPECT_EQ(r[11], "7,59");

    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("S"), StatisticsSettings()));
    ASSERT_EQ(StatisticsTable().Rows(), 1);
    EXPECT_EQ(rowTexts(1), QStringList({"S", "ALU", "2", "12,0", "6,0", "6", "12", "50,0%", "6", "1,00", "",
                                        "6,00"}));
    EXPECT_FALSE(BuildStatisticsTable(QStringLiteral("A"), StatisticsSettings()));
}

// A board cut from a remnant that this order's R line produced: boards and
// stock are not counted, its parts are.
TEST_F(StatisticsTest, BoardFromOwnRemnantCountsOnlyParts)
{
    openTables();
    part("2", "SPAN", "1000", "500");
    Block b;
    b.length = 1000;
    b.width = 500;
    Plan reuse("SPAN", 1500, 800);
    reuse.remnant = true;
    reuse.remnantId = "17";
    Order().OptimisationResult = {plan(Plan("SPAN")), block(b), offcut("17", 1500, 800), plan(reuse), block(b)};
    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("P"), StatisticsSettings()));
    const QStringList r = rowTexts(1);
    EXPECT_EQ(r[2], "1");
    EXPECT_EQ(r[3], "5,80");
    EXPECT_EQ(r[7], "17,3%"); // 1,0 m² of parts on 5,796 m²
    // Waste: stock - the kept remnant - both parts.
    EXPECT_EQ(r[11], "3,60");
}

// Coatings: one row per text as typed; a material that is its own coating
// counts the row twice.
TEST_F(StatisticsTest, CoatingRows)
{
    openTables();
    Order().Header.set(QStringLiteral("Belag1"), QStringLiteral("CPL"));
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {11, "CPL"}, {12, "1"}});
    row({{2, "3"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {11, "CPL"}});
    row({{2, "4"}, {4, "FURNIER"}, {5, "1000"}, {6, "500"}, {11, "FURNIER"}});
    Block b;
    b.length = 1000;
    b.width = 500;
    Order().OptimisationResult = {plan(Plan("CPL")), block(b), plan(Plan("1")), block(b),
                                  plan(Plan("FURNIER")), block(b)};
    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("B"), StatisticsSettings()));
    ASSERT_EQ(StatisticsTable().Rows(), 3);
    EXPECT_EQ(rowTexts(1).mid(0, 2), QStringList({"B", "CPL"}));
    EXPECT_EQ(rowTexts(1)[8], "5");
    EXPECT_EQ(rowTexts(2).mid(0, 2), QStringList({"B", "1"}));
    EXPECT_EQ(rowTexts(2)[8], "2");
    EXPECT_EQ(rowTexts(3)[1], "FURNIER");
    EXPECT_EQ(rowTexts(3)[8], "8");
}

// Sealing: processed and unprocessed part edges, worked out by hand.
TEST_F(StatisticsTest, SealingEdges)
{
    openTables();
    part("1", "SPAN", "1000", "500");
    Block whole;
    whole.length = 1000;
    whole.width = 500;
    Plan p("SPAN", 1000, 500);
    p.kerf = 0;
    Order().OptimisationResult = {plan(p), block(whole)};
    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("R"), StatisticsSettings()));
    // The whole board: every edge is a board edge.
    EXPECT_EQ(rowTexts(1)[0], "P");
    EXPECT_EQ(rowTexts(1)[5], "0,0");
    EXPECT_EQ(rowTexts(1)[6], "3,0");
    EXPECT_EQ(rowTexts(1)[10], "3,0");
    EXPECT_EQ(rowTexts(1)[11], "");

    // 400 x 200 in the corner, strip 400: top 400 and left 200 unprocessed;
    // the strip 400, the right side 200 processed.
    Block small;
    small.length = 400;
    small.width = 200;
    small.strip = 400;
    Order().OptimisationResult = {plan(p), block(small)};
    StatisticsSettings s;
    s.AnschnittZurSchnittlaenge = true;
    s.Anschnitt_oben = true; // plus the top trim cut: 1000
    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("R"), s));
    EXPECT_EQ(rowTexts(1)[5], "1,6");
    EXPECT_EQ(rowTexts(1)[10], "0,6");
}

// Edge bandings by name with their extra length; a quantity of 0 gives 0
// instead of a division by zero.
TEST_F(StatisticsTest, EdgeStatistics)
{
    table("Kanten", {{{1, "ABS"}, {4, "20"}}});
    openTables();
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("ABS"));
    row({{2, "2"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {7, "1"}});
    row({{2, "0"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {8, "PVC"}});
    row({{2, "1"}, {4, "SPAN"}, {5, "1000"}, {6, "500"}, {9, " "}});
    ASSERT_TRUE(BuildEdgeStatistics());
    ASSERT_EQ(StatisticsTable().Rows(), 2);
    EXPECT_EQ(rowTexts(1), QStringList({"K", "ABS", "", "2,0", "2,0", "", "", "98,0% ", "2 ", "1,0", "", ""}));
    EXPECT_EQ(rowTexts(2), QStringList({"K", "PVC", "", "0,0", "0,0", "", "", "0,0% ", "0 ", "0,0", "", ""}));
}

// Articles: order rows and extra items summed, the unit of the last extra.
// A board material's width without a length is a board part the run does
// not optimise, whatever its width reads: never a row of the article
// statistics. A width without a length of a material that is no board
// keeps the kind its width gives.
TEST_F(StatisticsTest, ABoardWidthWithoutALengthIsNoArticle)
{
    table("Platten", {{{1, "SPAN"}}});
    openTables();
    const struct {
        const char *material, *length, *width;
        bool article;
    } cases[] = {{"SPAN", "", "500", false}, {"SPAN", "", "abc", false}, {"SPAN", "", "-5", false},
                 {"SPAN", "", "", true},     {"GRIFF", "", "abc", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.material) + ": " + c.length + " x " + c.width);
        Order().SG_Quorix.SetRowCount(1);
        part("3", QString::fromUtf8(c.material), QString::fromUtf8(c.length), QString::fromUtf8(c.width));
        EXPECT_EQ(BuildStatisticsTable(QStringLiteral("A"), StatisticsSettings()), c.article);
    }
}

TEST_F(StatisticsTest, ArticleRows)
{
    openTables();
    row({{2, "3"}, {4, "GRIFF"}});
    extra({"griff", "2", "Stk", "", "A"});
    extra({"MONTAGE", "1,5", "Std", "", "S"});
    ASSERT_TRUE(BuildStatisticsTable(QStringLiteral("A"), StatisticsSettings()));
    ASSERT_EQ(StatisticsTable().Rows(), 2);
    EXPECT_EQ(rowTexts(1).mid(0, 5), QStringList({"A", "GRIFF", "5", "Stk ", ""}));
    EXPECT_EQ(rowTexts(2).mid(0, 4), QStringList({"A", "MONTAGE", "1,5", "Std "}));
}

} // namespace
