// Fixed-price list: the price of each order row, extra items, work times and
// the sum.

#include "tests/reports/FixedPriceListFixture.h"

namespace {

TEST_F(FixedPriceListTest, PriceOfEachKindOfRow)
{
    const double overheads[3] = {10, 0, 20};
    const struct {
        QList<std::pair<int, QString>> cells;
        double unit, piece, total, size;
    } cases[] = {
        {{{2, "3"}, {4, "SP19"}, {5, "1000"}, {6, "500"}}, 44, 22, 66, 0.5},
        {{{2, "2"}, {4, "ALU"}, {5, "2500"}}, 8, 20, 40, 2.5},
        {{{2, "1"}, {4, "GRIFF"}}, 0, 6, 6, 0},
        {{{2, "4"}, {4, "UNBEKANNT"}, {5, "1000"}, {6, "1000"}}, 0, 0, 0, 1},
        // Money rounded: 0,333 m² x 44 = 14,652 -> 14,65 a piece.
        {{{2, "3"}, {4, "SP19"}, {5, "333"}, {6, "1000"}}, 44, 14.65, 43.95, 0.333},
    };
    for (const auto& c : cases) {
        Order().Reset();
        const int r = row(c.cells);
        const TRowPrice p = PriceOrderRow(r, overheads);
        EXPECT_NEAR(p.UnitPrice, c.unit, 1e-9) << c.cells[1].second.toStdString();
        EXPECT_NEAR(p.Piece, c.piece, 1e-9) << c.cells[1].second.toStdString();
        EXPECT_NEAR(p.LineTotal, c.total, 1e-9) << c.cells[1].second.toStdString();
        EXPECT_NEAR(p.Size, c.size, 1e-9) << c.cells[1].second.toStdString();
    }
    // A price typed for the material in the order comes first; the second price choice.
    Order().Reset();
    const int r = row({{2, "3"}, {4, "SP19"}, {5, "1000"}, {6, "500"}});
    QStringList typed(10);
    typed[1] = "SP19";
    typed[9] = "30";
    settings::set(QStringLiteral("UebermassGrid"), QVariantList{typed});
    TRowPrice p = PriceOrderRow(r, overheads);
    EXPECT_NEAR(p.UnitPrice, 33, 1e-9);
    EXPECT_NEAR(p.Piece, 16.5, 1e-9);
    EXPECT_NEAR(p.LineTotal, 49.5, 1e-9);
    settings::set(QStringLiteral("UebermassGrid"), QVariantList{});
    Order().Header.set(QStringLiteral("Preisauswahl"), 1);
    p = PriceOrderRow(r, overheads);
    EXPECT_NEAR(p.UnitPrice, 55, 1e-9);
}

} // namespace

namespace {

// The picture of the images folder heads the list; without it there is none.
TEST_F(FixedPriceListTest, PictureAboveTheList)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdfimages"));
    row({{2, "1"}, {4, "GRIFF"}});
    const QString file = pdf + QStringLiteral("/Meier_Festpreisliste.PDF");
    const auto images = [&] {
        PrintDocumentByCode(QStringLiteral("A"), 114);
        const QString list = testsupport::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).output;
        return list.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^\\s*1\\s")).size();
    };
    EXPECT_EQ(images(), 0);
    QDir(home.path()).mkdir(QStringLiteral("Images"));
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(home.file(QStringLiteral("Images/festpreisliste.jpg")), "JPG"));
    EXPECT_EQ(images(), 1);
}

} // namespace
