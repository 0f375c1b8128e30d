// The order list and the edge and coating list on the demo order.

#include "reports/OrderListDocument.h"
#include "tests/reports/DemoDocuments.h"

#include <QRegularExpression>

namespace {

using demodocs::pdfText;
using demodocs::qpdfClean;

TEST(OrderListDocument, DemoOrderListAndEdgeCoatingList)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfinfo"));
    demodocs::DemoDocuments demo;
    // PDF.INI is written between run and load, so the printing below uses this Kanten/Belag
    // section.
    demo.run({}, {});
    ASSERT_TRUE(demo.home.writeFile(QStringLiteral("PDF.INI"), "[Kanten/Belag]\r\nFormat=QUER\r\n0=Nr:60\r\n1=Kennung:240\r\n4=Plattenart:300\r\n7=Kante vorne:240\r\n"));
    demo.load();
    PrintDocumentsByName(QStringLiteral("A"), QStringLiteral("Auftragsliste"));
    const QString list = demo.pdf + QStringLiteral("/Kueche_Auftragsliste.PDF");
    ASSERT_TRUE(QFile::exists(list));
    EXPECT_TRUE(qpdfClean(list));
    const QString text = pdfText(list);
    // The part rows, then the extra items as a second table.
    for (const char* expected : {"Stückliste", "MELAMIN 19 ANTHRAZIT", "KA 1=ABS 2MM", "TOPFBAND 110", "MONTAGE"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Part rows are printed before the extra items.
    EXPECT_LT(text.indexOf(QStringLiteral("MELAMIN")), text.indexOf(QStringLiteral("TOPFBAND 110")));

    PrintDocumentByCode(QStringLiteral("A"), 100);
    const QString edges = demo.pdf + QStringLiteral("/Kueche_Kanten_BelagListe.PDF");
    ASSERT_TRUE(QFile::exists(edges));
    EXPECT_TRUE(qpdfClean(edges));
    // The section's Format=QUER must give the page size reported here, wider than high.
    EXPECT_TRUE(testsupport::runTool(QStringLiteral("pdfinfo"), {edges}).output.contains(QStringLiteral("842 x 596")));
    const QString edgeText = pdfText(edges);
    // The section's column definitions, in their order.
    EXPECT_TRUE(edgeText.contains(QRegularExpression(QStringLiteral("Nr\\s+Kennung\\s+Plattenart\\s+Kante vorne"))))
        << edgeText.toStdString();
    // Bemerkung is not among the section's four column definitions, so it is not printed.
    EXPECT_FALSE(edgeText.contains(QStringLiteral("Bemerkung")));
    // Rows without edge banding or coating are left out: fewer rows than the order list.
    int rowsWithEdges = 0, rows = 0;
    const OrderGrid& g = Order().SG_Quorix;
    // Row 0 is skipped; a row counts as a part when cell 4 is filled, and as edged when any of
    // cells 7 to 12 is filled.
    for (int r = 1; r < g.RowCount(); ++r) {
        if (g.Cell(4, r).isEmpty())
            continue;
        ++rows;
        for (int c = 7; c <= 12; ++c)
            if (!g.Cell(c, r).isEmpty()) {
                ++rowsWithEdges;
                break;
            }
    }
    ASSERT_LT(rowsWithEdges, rows) << "the demo needs a row without edges";
    // A table row is a line starting with a one- or two-digit number followed by text.
    const QRegularExpression tableRow(QStringLiteral("^\\d{1,2}\\s+\\S"), QRegularExpression::MultilineOption);
    EXPECT_EQ(int(edgeText.count(tableRow)), rowsWithEdges) << edgeText.toStdString();
    // The order list has every part row plus five extra items, the edge list only the edged rows.
    EXPECT_EQ(int(text.count(tableRow)), rows + 5) << "all part rows and the five extra items\n" << text.toStdString();
}

} // namespace
