// The bar cut list: one row per bar plan, sorted by material and length,
// the pieces of each bar and the written document.

#include "tests/reports/PrintFixture.h"

#include <QStandardPaths>

#include "workspace/ResultLine.h"
#include "tests/reports/BarResultLines.h"
#include "reports/BarCutList.h"
#include "tests/support/OutsideTools.h"

using namespace resultline;

using namespace barlines;

namespace {
QString boardPlan() { return barlines::boardPlan(QStringLiteral("SPAN")); }
QString cut(int row, int n, double length) { return barPiece(row, n, length); }
} // namespace

class BarCutListTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterCutListDocument();
        for (const char* name : {"KennungFeldIDListe", "KennungFeldIDListe2"})
            settings::set(name, QString());
    }
};

TEST_F(BarCutListTest, RowsPerBarSortedByMaterialAndLength)
{
    const QStringList lines = {boardPlan(), cut(9, 4, 300),
                               barPlan("ALU", 6000, 2, {}, 10, 5), cut(3, 1, 450), cut(3, 1, 450), cut(5, 1, 700),
                               barRest(820),
                               barPlan("ALU", 3000), cut(4, 1, 1000),
                               barPlan("alu", 6000), cut(6, 1, 200),
                               barPlan("ALU", 2500, 1, "17"), cut(7, 1, 2400),
                               barPlan("AAA", 6000), cut(8, 1, 10)};
    const QList<TCutListRow> rows = CutListRows(lines);
    ASSERT_EQ(rows.size(), 5);
    QStringList pieces;
    for (const TCutListRow& r : rows)
        pieces << r.Pieces;
    // AAA before ALU; within ALU 2500, 3000, then the two 6000 bars in result order.
    EXPECT_EQ(pieces, QStringList({"[8] 10,0", "[7] 2.400,0", "[4] 1.000,0", "[3] 2*450,0  [5] 700,0  [R] 820,0",
                                   "[6] 200,0"}));
    EXPECT_EQ(rows[3].CountAndLength, "2 * 6000");
    EXPECT_EQ(rows[3].FirstCut, "10 _ 4,0");
    EXPECT_EQ(rows[1].RemnantId, "17");

    // Labels come from the identification for lists when it gives one.
    settings::set("KennungFeldIDListe", "1");
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(6);
    g.SetCell(1, 3, "Leiste");
    EXPECT_EQ(CutListRows(lines)[3].Pieces, "[Leiste] 2*450,0  [5] 700,0  [R] 820,0");

    // A booked remnant piece keeps its number and never takes the row of that number.
    const QStringList booked = {barPlan("ALU", 6000), cut(3, 1, 450),
                                barRest(184, "0003")};
    EXPECT_EQ(CutListRows(booked).value(0).Pieces, "[Leiste] 450,0  [R3] 184,0");
}

TEST_F(BarCutListTest, DocumentListsRemnantBarsWithTheirNumber)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    Order().OptimisationResult = {boardPlan(), cut(9, 4, 333), barPlan("ALU", 2500, 1, "17"), cut(1, 2, 450)};
    PrintCutList(QStringLiteral("$"));
    const QString file = QDir(pdfFolder).absoluteFilePath("Meier_Schnittliste.PDF");
    ASSERT_TRUE(QFile::exists(file));
    const QString text = testsupport::runTool("pdftotext", {"-layout", file, "-"}).output;
    EXPECT_TRUE(text.contains("R17:ALU")) << qPrintable(text);
    EXPECT_TRUE(text.contains("[1] 2*450,0"));
    EXPECT_TRUE(text.contains("ZuschnittsListe"));
    EXPECT_FALSE(text.contains("333"));

    // Without bar plans: the header and an empty table.
    Order().OptimisationResult = {boardPlan(), cut(9, 4, 333)};
    QFile::remove(file);
    PrintCutList(QStringLiteral("$"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(testsupport::runTool("pdftotext", {"-layout", file, "-"}).output.contains("ALU"));
}

// The page's font scale shrinks the table once; the pieces still wrap.
TEST_F(BarCutListTest, ScaledTableKeepsItsWrappingPiecesColumn)
{
    home.writeFile("PDF.INI", "[Schnittliste]\r\nSchriftgr\xf6\xdf" "e=50\r\n");
    Order().OptimisationResult = {barPlan("ALU", 2500), cut(1, 2, 450)};
    TPRGrid* grid = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        PrintCutList(QStringLiteral("$"));
        for (TPRComponent* child : PDF_Form().Schnittliste.Children())
            if (child->Name == "SchnitteGrid")
                grid = dynamic_cast<TPRGrid*>(child);
        ASSERT_NE(grid, nullptr);
        EXPECT_DOUBLE_EQ(grid->TextColumn(1)->FontSize(), 5);
        EXPECT_TRUE(grid->TextColumn(4)->WordWrap);
        EXPECT_TRUE(grid->AutoStretch);
    }
}
