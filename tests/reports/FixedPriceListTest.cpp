// Fixed-price list: the price of each order row, extra items, work times and
// the sum.

#include "app/SettingsDialog.h"
#include "foundation/Grid.h"
#include "reports/FixedPriceList.h"
#include "tests/reports/ListDocFixture.h"

namespace {

class FixedPriceListTest : public ListDocTest {
protected:
    void SetUp() override
    {
        ListDocTest::SetUp();
        table("Platten", {{{1, "SP19"}, {12, "40"}, {43, "50"}}});
        table("Stangen", {{{1, "ALU"}, {7, "8"}}});
        table("Artikel", {{{1, "GRIFF"}, {3, "5"}, {9, "7"}}});
        openTables();
    }
};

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

TEST_F(FixedPriceListTest, DocumentWithExtraItemsAndWorkTimes)
{
    SKIP_WITHOUT_TOOL(QStringLiteral("pdftotext"));
    SKIP_WITHOUT_TOOL(QStringLiteral("qpdf"));
    TFO_Grundwerte* form = CreateSettingsDialog();
    GridModel* rates = form->gridModel(QStringLiteral("KalkulationsGrid"));
    ASSERT_NE(rates, nullptr);
    rates->SetCellText(2, 5, QStringLiteral("10 %"));
    rates->SetCellText(2, 6, QStringLiteral("0 %"));
    rates->SetCellText(2, 7, QStringLiteral("20 %"));
    Order().Header.set(QStringLiteral("KalkAuswahl"), 0);
    // The settings dialog now holds the settings: the PDF folder again.
    settings::set(QStringLiteral("PDF_Pfad"), pdf);
    row({{1, "K1"}, {2, "3"}, {3, "Seite"}, {4, "SP19"}, {5, "1000"}, {6, "500"}});
    row({{2, "1"}, {4, "GRIFF"}});
    row({{2, "1"}});  // nothing to price: no row

    QStringList lines = printed(114, "Festpreisliste");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_GE(lineOf(lines, "^\\s*1\\s+3\\s+1.000,0\\s+500,0\\s+SP19\\s+Seite\\s+K1\\s+0,5\\s+44,00.*22,00.*66,00"), 0)
        << dump(lines);
    EXPECT_GE(lineOf(lines, "^\\s*2\\s+1\\s+GRIFF\\s+0,00.*6,00.*6,00"), 0) << dump(lines);
    EXPECT_EQ(lineOf(lines, "^\\s*3\\s+1\\s"), -1) << dump(lines);
    EXPECT_EQ(lineOf(lines, "Einheit"), -1) << "no extra items, no work time: no second table";
    EXPECT_GE(lineOf(lines, "Summe:\\s+72,00"), 0) << dump(lines);

    // An extra item (no overhead) and the bar cuts in cost-per-cut mode.
    extra({"MONTAGE", "2", "Std", "45,5", "S"});
    Order().OptimisationResult = {plan(Plan{"ALU", 6000, 0}), block(Block{1, 0, 0, 3, 1, 1000, 0})};
    settings::set(QStringLiteral("kalk10"), true);
    settings::set(QStringLiteral("KostenProSchnitt"), QStringLiteral("0,25"));
    lines = printed(114, "Festpreisliste");
    EXPECT_GE(lineOf(lines, "^\\s*1\\s+2\\s+Std\\s+MONTAGE\\s+S\\s.*45,50.*91,00"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "Schnittkosten Stangen.*0,75"), 0) << dump(lines);
    EXPECT_GE(lineOf(lines, "Summe:\\s+163,75"), 0) << dump(lines);
    DestroySettingsDialog();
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
