// Coating planning: blocks, their rows and coating sizes, the order of the
// blocks, the drawing, and the document.

#include "reports/CoatingPlanning.h"
#include "tests/reports/ListDocFixture.h"

namespace {

class CoatingPlanningTest : public ListDocTest {
protected:
    void SetUp() override
    {
        ListDocTest::SetUp();
        openTables();
    }
    // A coated row: quantity, length, width, top coating, group.
    int coated(const QString& qty, const QString& length, const QString& width, const QString& top,
               const QString& group)
    {
        // Column 4 is always "SP19", so every coated row shares one material; the return value is
        // the new row's number, as given by row().
        return row({{2, qty}, {4, "SP19"}, {5, length}, {6, width}, {11, top}, {14, group}});
    }
    void oversize10()
    {
        // Enables oversize and gives the grid one line for "FURNIER" with 10 in both its size
        // cells, which later shows up as +10 mm on the coating sizes.
        settings::set(QStringLiteral("Mit_Uebermass"), true);
        settings::set(QStringLiteral("UebermassGrid"),
                      QVariantList{QStringList{QString(), QStringLiteral("FURNIER"), QStringLiteral("10"),
                                               QStringLiteral("10")}});
    }
};

TEST_F(CoatingPlanningTest, GroupBlockWithAreaCoatingAndPieces)
{
    oversize10();
    coated("2", "600", "400", "FURNIER", "A");
    coated("1", "800", "400", "FURNIER", "A");
    ASSERT_EQ(CoatingBlockRows(), QList<int>{1});
    const TCoatingBlock block = BuildCoatingBlock(1);
    // Rows[0] and [1] are the part rows, [2] the area row and [3] the coating row.
    ASSERT_EQ(block.Rows.size(), 4) << "two part rows, the area row and one coating row: no filler";
    // The area 0,480 is 2 x 0,6 m x 0,4 m, and 0,800 at [2][4] adds 1 x 0,8 x 0,4.
    EXPECT_EQ(block.Rows[0], (QStringList{"1", "2", "600,0", "400,0", "0,480", "", "", "A"}));
    EXPECT_EQ(block.Rows[2][4], "0,800");
    // 1420 matches (600 + 10) + (800 + 10), one oversize per row, and 410 matches 400 + 10.
    EXPECT_EQ(block.Rows[3][2], "1.420,0");
    EXPECT_EQ(block.Rows[3][3], "410,0");
    EXPECT_EQ(block.Rows[3][5], Order().SG_Quorix.Heading(11) + " = FURNIER");
    ASSERT_EQ(block.Rects.size(), 3);
    // There is one rect per piece, and each offset is the running sum of the lengths before it: 0,
    // 600, 1200, for 2000 in all.
    EXPECT_EQ(block.Rects[1].Offset, 600);
    EXPECT_EQ(block.Rects[2].Offset, 1200);
    EXPECT_EQ(block.Rects[2].Length, 800);

    settings::set(QStringLiteral("UebermassNurErstesFUGTeil"), true);
    // With this setting the sum becomes 600 + 800 + 10.
    EXPECT_EQ(BuildCoatingBlock(1).Rows[3][2], "1.410,0") << "\"Ohne Zwischenübermaß\": oversize on the first only";
}

TEST_F(CoatingPlanningTest, GroupsAsTheOptimiserReadsThem)
{
    coated("5", "500", "300", "FURNIER", "");   // 1: alone, one piece drawn
    coated("1", "500", "300", "FURNIER", "a");  // 2
    coated("1", "500", "300", "FURNIER", "A");  // 3: a group of its own
    coated("1", "500", "300", "FURNIER", "a");  // 4: with 2
    coated("1", "500", "300", "FURNIER", "J");  // 5: run 5, 6
    coated("1", "500", "300", "FURNIER", "J");  // 6
    coated("3", "500", "300", "FURNIER", "N");  // 7: no group
    coated("1", "500", "300", "FURNIER", "J");  // 8: a new run
    row({{2, "1"}, {5, "500"}, {6, "300"}, {14, "A"}}); // 9: uncoated member of "A"
    // A block starts at row 1 (empty group, alone), row 2 ("a", joined by 4 and kept apart from
    // "A"), row 3 ("A", joined by the uncoated row 9), row 5 (the consecutive "J" rows 5 and 6),
    // row 7 ("N") and row 8 ("J" again after the run is broken).
    EXPECT_EQ(CoatingBlockRows(), (QList<int>{1, 2, 3, 5, 7, 8}));
    EXPECT_EQ(CoatingBlockMembers(2), (QList<int>{2, 4}));
    EXPECT_EQ(CoatingBlockMembers(3), (QList<int>{3, 9}));
    EXPECT_EQ(CoatingBlockMembers(5), (QList<int>{5, 6}));
    EXPECT_EQ(CoatingBlockMembers(8), QList<int>{8});
    EXPECT_EQ(BuildCoatingBlock(1).Rects.size(), 1);
    EXPECT_EQ(BuildCoatingBlock(7).Rects.size(), 1) << "\"N\" is no group";
    const TCoatingBlock alone = BuildCoatingBlock(1);
    ASSERT_EQ(alone.Rows.size(), 4);
    EXPECT_EQ(alone.Rows[3][0], " ") << "one filler row";
}

TEST_F(CoatingPlanningTest, BlocksBySizeOrByRow)
{
    coated("1", "1200", "300", "FURNIER", "");
    coated("1", "1200", "300", "FURNIER", "G");
    coated("1", "1200", "300", "FURNIER", "G");
    coated("1", "700", "300", "FURNIER", "");
    TCoatingScale scale;
    // "Größe" orders the blocks by group length, longest first: block 2 at 2400 (1200 + 1200),
    // then 1 at 1200, then 4 at 700.
    EXPECT_EQ(OrderCoatingEntries(CoatingBlockRows(), "Größe", scale), (QList<int>{2, 1, 4}));
    EXPECT_EQ(scale.MaxGroupLength, 2400);
    EXPECT_EQ(scale.MaxPartWidth, 300);
    // "LFD" orders the blocks by their first row number.
    EXPECT_EQ(OrderCoatingEntries(CoatingBlockRows(), "LFD", scale), (QList<int>{1, 2, 4}));
}

TEST_F(CoatingPlanningTest, DrawingKeepsEveryPieceInside)
{
    coated("2", "600", "400", "FURNIER", "A");
    coated("1", "800", "400", "FURNIER", "A");
    TCoatingScale scale;
    OrderCoatingEntries(CoatingBlockRows(), "Größe", scale);
    const QImage image = DrawCoatingBlock(BuildCoatingBlock(1), scale, 191);
    ASSERT_FALSE(image.isNull());
    // Box 181 x 240 for 400 x 2000 mm: 48 x 240 at 0,12 per mm, four pixels per unit.
    EXPECT_EQ(image.size(), QSize(58 * 4, 260 * 4));
    // Samples the column 20 units from the left at pixel row y.
    const auto black = [&](int y) { return image.pixelColor(20 * 4, y) == QColor(Qt::black); };
    // At 0,12 units per mm with a 10-unit margin, the boundary after 600 mm lies at 10 + 72.
    EXPECT_TRUE(black((10 + 72) * 4)) << "the line between the first two pieces";
    EXPECT_TRUE(black((10 + 144) * 4)) << "the line above the third piece";
    EXPECT_TRUE(black((10 + 240) * 4 - 2)) << "the bottom of the third piece lies inside";
    // 190 falls inside the third piece (144 to 240), where no line is drawn.
    EXPECT_FALSE(black((10 + 190) * 4));

    TCoatingScale none;
    none.MaxGroupLength = 2000;
    // A scale whose MaxPartWidth stays zero yields a null image.
    EXPECT_TRUE(DrawCoatingBlock(BuildCoatingBlock(1), none, 191).isNull()) << "no width: no drawing";
}

TEST_F(CoatingPlanningTest, DocumentOfTheBlocks)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    oversize10();
    // Width 0 and a coating only in column 12 give a second block with the coating "BELAG2".
    row({{2, "1"}, {4, "SP19"}, {5, "300"}, {6, "0"}, {12, "BELAG2"}});
    coated("2", "600", "400", "FURNIER", "A");
    coated("1", "800", "400", "FURNIER", "A");
    QStringList lines = printed(15, "Belagplanung");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_GE(lineOf(lines, "Belagplanung"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "0,800"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "1.420,0\\s+410,0\\s+.*= FURNIER"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "= BELAG2"), 0) << dump(lines);
    // "1.420,0" is the coating row of the 2000 mm group, which sorts ahead of the BELAG2 block.
    EXPECT_LT(lineOf(lines, "1.420,0"), lineOf(lines, "= BELAG2")) << "the longer block first";

    // "Sortierung=LFD" in the section named "Belagplanung" switches the document to row order, so
    // the BELAG2 block, which starts at row 1, comes first.
    home.writeFile("PDF.INI", "[Belagplanung]\r\nSortierung=LFD\r\n");
    lines = printed(15, "Belagplanung");
    EXPECT_GT(lineOf(lines, "1.420,0"), lineOf(lines, "= BELAG2")) << "by row number";
}

} // namespace
