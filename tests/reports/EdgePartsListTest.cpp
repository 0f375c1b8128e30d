// The edge parts list: "KSL" bandings only, lengths with the oversizes,
// merged and sorted lines, no file without a line.

#include "tests/reports/PrintFixture.h"

#include <QStandardPaths>

#include "foundation/MasterTable.h"
#include "foundation/DataModule.h"
#include "reports/EdgePartsList.h"
#include "tests/workspace/MasterDataFixture.h"
#include "tests/support/OutsideTools.h"

// Tests that an order grid's edge bandings become merged edge-part lines and a printed list. SetUp
// writes a three-row banding table and reopens the tables. The `part` helper appends one grid row
// per call, and `lines` turns the collected pieces into "name length xqty" strings so whole
// results can be compared at once. The last test reads the printed PDF back as text.
class EdgePartsListTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterEdgePartsListDocument();
        settings::set("Mit_Uebermass", false);
        using masterfixture::tableLine;
        // Column 1 holds the name, column 4 the oversize and column 6 the type; "ABS" carries
        // lowercase "ksl", so only Eiche (+20) and buche (+0) qualify.
        home.writeFile("Kanten.DAT", tableLine({{1, "Eiche"}, {4, "20"}, {6, "KSL"}}) +
                                         tableLine({{1, "buche"}, {4, "0"}, {6, "KSL"}}) +
                                         tableLine({{1, "ABS"}, {4, "20"}, {6, "ksl"}}));
        // The tables are freed and recreated so that Kanten opens the file written just above.
        FreeTables();
        CreateTables();
        ASSERT_TRUE(Kanten->Open());
    }
    void TearDown() override
    {
        FreeTables();
        PrintTest::TearDown();
    }
    void part(int qty, const QString& length, const QString& width, const QStringList& edges,
              const QString& material = "SPAN")
    {
        OrderGrid& g = Order().SG_Quorix;
        const int r = g.RowCount();
        g.SetRowCount(r + 1);
        g.SetCell(2, r, QString::number(qty));
        g.SetCell(4, r, material);
        g.SetCell(5, r, length);
        g.SetCell(6, r, width);
        // Edges fill columns 7 to 10; the tests show that the first and third run along the length
        // and the second and fourth along the width.
        for (int i = 0; i < edges.size(); ++i)
            g.SetCell(7 + i, r, edges[i]);
    }
    static QStringList lines(const QList<TEdgePiece>& list)
    {
        QStringList out;
        for (const TEdgePiece& p : list)
            out << p.Banding + ' ' + p.Length + " x" + QString::number(p.Quantity);
        return out;
    }
};

TEST_F(EdgePartsListTest, OnlyKslBandingsWithTheirOversizeLongestFirst)
{
    Order().SG_Quorix.SetRowCount(1);
    part(2, "800", "400", {"Eiche", "Eiche", "Eiche", "Eiche"});
    // Two pieces with two length edges each give 4 at 800+20; two width edges each give 4 at
    // 400+20.
    EXPECT_EQ(lines(CollectEdgeParts()), QStringList({"Eiche 820,0 x4", "Eiche 420,0 x4"}));

    // Not "KSL" (case counts), unknown, bars, quantity 0; sizes meeting after the oversize share a line.
    part(1, "1000", "300", {"ABS", "Kiefer", "", ""});
    part(3, "900", "", {"Eiche", "", "", ""});
    part(0, "900", "500", {"Eiche", "", "", ""});
    part(1, "820", "500", {"buche", "", "", ""});
    part(1, "1000", "800", {"", "Eiche", "", "Buche"});
    // Eiche 820 x5 is the earlier 4 plus the 800-wide Eiche edge, grown by 20 to 820; buche 820 is
    // kept apart from Eiche because its name differs.
    EXPECT_EQ(lines(CollectEdgeParts()),
              QStringList({"buche 820,0 x1", "Buche 800,0 x1", "Eiche 820,0 x5", "Eiche 420,0 x4"}));
}

TEST_F(EdgePartsListTest, HeaderNumbersNameTheOrdersEdgeBandings)
{
    Order().SG_Quorix.SetRowCount(1);
    Order().Header.set(QStringLiteral("Kante1"), QStringLiteral("Eiche"));
    Order().Header.set(QStringLiteral("Kante2"), QStringLiteral("Kiefer"));
    Order().Header.set(QStringLiteral("Kante10"), QStringLiteral("buche"));
    // Numbers name header bandings: Kante1 is Eiche on both length edges (x2 at 820), Kante2 is
    // Kiefer and is dropped, and Kante10 is buche on the 400 width.
    part(1, "800", "400", {"1", "2", "1", "10"});
    EXPECT_EQ(lines(CollectEdgeParts()), QStringList({"buche 400,0 x1", "Eiche 820,0 x2"}));
}

TEST_F(EdgePartsListTest, DocumentOnlyWithLines)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    Order().SG_Quorix.SetRowCount(1);
    part(1, "800", "400", {"ABS", "", "", ""});
    const QString file = QDir(pdfFolder).absoluteFilePath("Meier_KantenStueckliste.PDF");
    PrintEdgePartsList(QStringLiteral("$"));
    EXPECT_FALSE(QFile::exists(file));
    // Nothing written, and said why.
    ASSERT_EQ(home.dialogs.seam->askedTexts().size(), 1);
    EXPECT_TRUE(home.dialogs.seam->askedTexts()[0].startsWith("Keine Kanten-Stückliste geschrieben"))
        << home.dialogs.seam->askedTexts()[0].toStdString();

    part(2, "800", "400", {"Eiche", "Eiche", "", ""});
    PrintEdgePartsList(QStringLiteral("$"));
    ASSERT_TRUE(QFile::exists(file));
    const QString text = testsupport::runTool("pdftotext", {"-layout", file, "-"}).output;
    EXPECT_TRUE(text.contains("Kanten-Stückliste")) << qPrintable(text);
    // In the printed text the longer line must come before the shorter one.
    EXPECT_LT(text.indexOf("820,0"), text.indexOf("420,0"));
}
