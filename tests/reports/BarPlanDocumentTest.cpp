// The bar cutting plan: the bars of the result, the summary line, colours,
// the picture's scale, dimensions, the key line, the small parts table with
// its counts, page breaks by material and the written document.

#include "tests/reports/PrintFixture.h"
#include "tests/reports/DemoDocuments.h"

#include <QStandardPaths>

#include "platform/Codepage.h"
#include "workspace/ResultLine.h"
#include "tests/reports/BarResultLines.h"
#include "reports/BarPlanDocument.h"
#include "reports/CuttingPlanDocument.h"
#include "tests/support/OutsideTools.h"

#include <QListWidgetItem>
#include <QPainter>
#include <QRegularExpression>

using namespace resultline;

using namespace barlines;

// Fixture for the bar cutting plan. It registers the bar plan document and switches off the
// listing, barcode, centimetre, material-colour and per-part dimension settings. It empties the
// colour settings and sets the done symbol to "#", so each test starts from the same baseline and
// switches on only what it needs.
class BarPlanTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        RegisterBarPlanDocument();
        // The parts-table and barcode tests turn "PRListendruck" and "BarcodeDrucken" back on
        // themselves; every other test relies on them being off here.
        for (const char* name : {"PRListendruck", "BarcodeDrucken", "MassCM", "CB_ProfileFarben", "BemassungProTeil"})
            settings::set(name, false);
        for (const char* name : {"GrundfarbeProfile1", "GrundfarbeProfile2", "HintergrundProfileUeberschrift",
                                 "HintergrundProfileUeberschrift2"})
            settings::set(name, QString());
        // The parts table appends this symbol to a row once all its ordered pieces are printed:
        // "10 / 10#" in the parts-table test.
        MainSettings().FertigSymbol = "#";
    }

    // Bar rows (material, quantity, length) of the order grid.
    void barRows(const QList<std::tuple<QString, int, double>>& list)
    {
        OrderGrid& g = Order().SG_Quorix;
        // Row 0 is the heading, so n bar rows need n + 1 rows and are written to rows 1..n.
        g.SetRowCount(int(list.size()) + 1);
        int r = 0;
        for (const auto& [material, quantity, length] : list) {
            ++r;
            // Columns 1 to 5 hold key, quantity, remark, material and length, so {"ALU", 10, 450}
            // gives row 1 = K1, 10, Bem1, ALU, 450. The parts table later reads "Bem1" and "K1"
            // back from these cells.
            g.SetCell(1, r, QStringLiteral("K%1").arg(r));
            g.SetCell(2, r, QString::number(quantity));
            g.SetCell(3, r, QStringLiteral("Bem%1").arg(r));
            g.SetCell(4, r, material);
            g.SetCell(5, r, QString::number(length));
        }
    }
    void pdfIni(const QString& section)
    {
        // Each call replaces the whole PDF.INI with the section header and the given CRLF lines,
        // converted to the ANSI codepage.
        home.writeFile("PDF.INI", codepage::toAnsi("[Profile Schnittplan]\r\n" + section));
    }
    // Collects the plans as the page does before its first row.
    void collect()
    {
        // The page settings are read with no page first, so the remark and page-break keys from
        // PDF.INI are in force before the columns and plans are built.
        ReadPdfPageSettings("Profile Schnittplan", nullptr);
        AddDefaultBarListColumns();
        BarPlanItems();
        CollectBarPlans();
    }
    QString print()
    {
        PrintBarCuttingPlan(QStringLiteral("$"));
        // The name is fixed to the fixture's order "Meier"; the barcode test sets its own order
        // file and builds its lower-case path itself.
        return QDir(pdfFolder).absoluteFilePath("Meier_SchnittplanProfile.PDF");
    }
    int pages(const QString& file)
    {
        const auto r = testsupport::runTool("pdfinfo", {file});
        // pdfinfo prints a line like "Pages:          2". mid(6) drops "Pages:" and the rest is
        // trimmed and parsed; if no such line exists, the empty value parses to 0.
        return r.output.split('\n').filter(QRegularExpression("^Pages:")).value(0).mid(6).trimmed().toInt();
    }
    // The x of the bar's right edge in its picture (the last dark pixel of its top line).
    static int barRight(int index)
    {
        // 1108 pixels wide, the width that AllBarsShareOneScale compares the longest bar against.
        QImage image(1108, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(12);
            p.setFont(f);
            DrawBar(index, p, image.rect(), clWhite);
            // The bar's top line lies 4 pixels below the text height. The last x on that row with
            // grey below 64 is the right edge, or -1 if nothing dark is drawn there.
            const int y = QFontMetrics(p.font(), p.device()).height() + 4;
            int right = -1;
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 64)
                    right = x;
            return right;
        }
    }
};

TEST_F(BarPlanTest, CollectsTheBarsWithTheirSummaryLineAndColours)
{
    barRows({{"ALU", 10, 450}, {"ALU", 5, 700}, {"HOLZ", 2, 900}});
    // Only the bar plans count. The board plan and its piece are skipped, and STAHL is left out by
    // the unchecked print-list item below, which leaves three plans: ALU 6000, ALU 3000 (remnant
    // 17) and HOLZ.
    Order().OptimisationResult = {boardPlan("SPAN"),      barPiece(9, 1, 500),
                                  barPlan("ALU", 6000, 2, {}, 10, 5), barPiece(12, 3, 450), barRest(820),
                                  barPlan("ALU", 3000, 1, "17"), barPiece(2, 1, 700),
                                  barPlan("HOLZ", 4000),  barPiece(3, 2, 900),
                                  barPlan("STAHL", 5000), barPiece(3, 1, 100)};
    auto* item = new QListWidgetItem("STAHL", FO_Drucken().Druck_platten);
    item->setCheckState(Qt::Unchecked);
    // A plain number is taken as the colour. The two ALU rows share the first colour and HOLZ, the
    // next material, takes this second one.
    settings::set("GrundfarbeProfile2", "255");
    settings::set("GrundfarbeProfile1", "$00FF00"); // not plain digits: the default
    collect();

    const TBarPlanState& s = BarPlanState();
    ASSERT_EQ(s.BarPlans.size(), 3);
    // One entry for the three pieces of row 12 and one for the offcut; the offcut has order row 0
    // and remnant text "0".
    EXPECT_EQ(s.BarPlans[0].Pieces.size(), 2);
    EXPECT_EQ(s.BarPlans[0].Pieces[1].Row, 0);
    EXPECT_EQ(s.BarPlans[0].Pieces[1].RemnantText, "0");
    EXPECT_DOUBLE_EQ(s.LongestBarLength, 6000);
    // 3 x 450 + the remnant 820 over 6000.
    EXPECT_NEAR(BarPlanUtilisation(0), 2170.0 / 60, 1e-9);
    // Only order row 12 is counted; the offcut with row 0 is not.
    EXPECT_EQ(CountPlanPartRows(0), 1);

    const TPRGrid& grid = *BarPlanItems().PR_Grid;
    ASSERT_EQ(grid.RowCount(), 3);
    // A:15,0 is the trims 10 + 5 and S:4,0 the kerf. 36,2 % is 2170 / 6000, and "2x" is the plan's
    // count. For R17, 700 / 3000 gives 23,3 %.
    EXPECT_EQ(grid.Cells(1, 1), "ALU | A:15,0 | S:4,0 | Ü:0,0 | 36,2 %         2x 6,000 m");
    EXPECT_EQ(grid.Cells(1, 2), "R17 ALU | A:0,0 | S:4,0 | Ü:0,0 | 23,3 %         1x 3,000 m");
    EXPECT_EQ(grid.CellColors(2, 1), 0xF0FFF0);
    EXPECT_EQ(grid.CellColors(2, 2), 0xF0FFF0);
    EXPECT_EQ(grid.CellColors(2, 3), 255);
    EXPECT_EQ(grid.RowColors(3), 255);
    EXPECT_EQ(BarPiecesLineText(s.BarPlans[0]), "[12] 3*450,0  [R0] 820,0");
}

TEST_F(BarPlanTest, AllBarsShareOneScale)
{
    barRows({{"ALU", 2, 450}});
    // The bars are 6000 and 3000 long, so on a shared scale the first right edge lies twice as far
    // from the origin as the second.
    Order().OptimisationResult = {barPlan("ALU", 6000), barPiece(1, 1, 450), barPlan("ALU", 3000), barPiece(1, 1, 450)};
    collect();
    const int first = barRight(0), second = barRight(1);
    ASSERT_GT(second, 0);
    EXPECT_NEAR(double(first) / second, 2.0, 0.01);
    // The longest bar fills the picture less its right edge.
    EXPECT_NEAR(first, 1108 - 5, 2);
}

// A remark goes under its dimension also when it is wider than the piece;
// only the length needs room between the dimension lines.
TEST_F(BarPlanTest, RemarksUnderNarrowPiecesArePrinted)
{
    struct Case {
        const char* ini;
        const char* remark;
        bool printed;
    };
    // "Bemerkung1=3" takes the remark from order column 3, and -1 switches the remark line off.
    // The long remark is far wider than a 100 mm piece on a 6000 mm bar, and "U" is narrow.
    for (const Case& c : {Case{"Bemerkung1=3\r\n", "Unterkonstruktion", true},
                          Case{"Bemerkung1=3\r\n", "U", true},
                          Case{"Bemerkung1=-1\r\n", "Unterkonstruktion", false}}) {
        barRows({{"ALU", 1, 100}});
        // Overwrites the "Bem1" that barRows puts in the remark column.
        Order().SG_Quorix.SetCell(3, 1, c.remark);
        pdfIni(c.ini);
        Order().OptimisationResult = {barPlan("ALU", 6000), barPiece(1, 1, 100)};
        collect();
        QImage image(1108, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        int H = 0;
        {
            QPainter p(&image);
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(12);
            p.setFont(f);
            H = QFontMetrics(p.font(), p.device()).height();
            DrawBar(0, p, image.rect(), clWhite);
        }
        // The remark line: 20 below the dimension's text line.
        int dark = 0;
        // The dimension text line sits at H + 30, so the band checked is one text height starting
        // 20 below it. Any pixel darker than 128 there counts as printed.
        for (int y = H + 30 + 20; y < std::min(image.height(), H + 30 + 20 + H); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_EQ(dark > 0, c.printed) << c.ini << c.remark;
    }
}

TEST_F(BarPlanTest, EqualNeighboursShareOneDimensionAndARemnantOnlyAtTheEnd)
{
    TBarPlan plan;
    plan.Kerf = 4;
    // Pieces are row, count, length and remnant text. The offcut with length 300 lies between real
    // pieces; the one with length 820 ends the bar.
    plan.Pieces = {{12, 3, 450, {}}, {0, 1, 300, "0"}, {5, 1, 700, {}}, {0, 1, 820, "0"}};
    const auto merged = BarDimensions(plan, false);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].Row, 12);
    EXPECT_DOUBLE_EQ(merged[0].Length, 450);
    // The three 450 pieces share one dimension ending at 3 * 450 + 2 kerfs = 1358. There is no
    // kerf after the last piece of the group, and the middle offcut gets no dimension of its own.
    EXPECT_DOUBLE_EQ(merged[0].End, 3 * 450 + 2 * 4);
    EXPECT_EQ(merged[1].Row, 5);
    EXPECT_EQ(merged[2].Row, 0); // the remnant at the end
    EXPECT_DOUBLE_EQ(merged[2].Length, 820);
    EXPECT_EQ(BarDimensions(plan, true).size(), 5);
}

TEST_F(BarPlanTest, PartsTableCountsThePiecesPrintedSoFar)
{
    barRows({{"ALU", 10, 450}, {"ALU", 3, 700}});
    // Without this setting the order-row table is not built.
    settings::set("PRListendruck", true);
    pdfIni("Bemerkung1=3 Bemerkung\r\n");
    // Row 1 gets 4 pieces on the first bar plus 3 on each of the two second bars: 4 + 6 = 10, its
    // ordered quantity. Row 2 gets 1 + 2 = 3. These are the totals the table shows at the end.
    Order().OptimisationResult = {barPlan("ALU", 6000), barPiece(1, 4, 450), barPiece(2, 1, 700),
                                  barPlan("ALU", 6000, 2), barPiece(1, 3, 450), barPiece(2, 1, 700)};
    collect();
    const TPRGrid& grid = *BarPlanItems().PR_Grid;
    // The designed height and one remark line: the order rows follow in a
    // table of their own.
    EXPECT_EQ(grid.RowHeights(1), 144 + 20);
    EXPECT_EQ(BarRemarkText("Bemerkung1", 2), "Bem2");
    // Without a Bemerkung9 key the text comes back as "2", the order row passed in.
    EXPECT_EQ(BarRemarkText("Bemerkung9", 2), "2");
    pdfIni("Bemerkung1=99\r\nBemerkung2=-1\r\n");
    ReadPdfPageSettings("Profile Schnittplan", nullptr);
    // Column 99 lies outside the order grid and -1 switches the remark off; both give an empty
    // text.
    EXPECT_EQ(BarRemarkText("Bemerkung1", 2), ""); // beyond the order grid
    EXPECT_EQ(BarRemarkText("Bemerkung2", 2), "");
    // The remark setting is restored and the default columns are added again, so the headings and
    // the table below start from the default definitions.
    pdfIni("Bemerkung1=3 Bemerkung\r\n");
    ReadPdfPageSettings("Profile Schnittplan", nullptr);
    AddDefaultBarListColumns();

    // Five default columns with the order grid's headings.
    const QStringList heading = BarListRowTexts(nullptr);
    ASSERT_EQ(heading.size(), 5);
    EXPECT_FALSE(heading[1].isEmpty());
    // The quantity and length headings come from order columns 2 and 5 of the heading row.
    EXPECT_EQ(heading[1], Order().SG_Quorix.GetCells(2, 0));
    EXPECT_EQ(heading[2], Order().SG_Quorix.GetCells(5, 0));

    TPRImage& image = *BarPlanItems().PR_SchnittPlanImage;
    DrawBarPlanImage(&image);
    // The picture is the designed row height less 24: 144 + 20 - 24 = 140.
    EXPECT_EQ(image.Picture().height(), 144 + 20 - 24);

    // The table of the order rows: the definitions' columns, widths where
    // the fitting starts, "R" right and "Z" centred, the order grid's
    // headings; the pieces are counted as each bar's table is filled.
    SetupBarListColumns();
    const TPRGrid& list = *BarPlanItems().PR_ListGrid;
    ASSERT_EQ(list.Cols(), 5);
    EXPECT_EQ(list.Column(1)->Width(), 48);
    EXPECT_EQ(list.TextColumn(1)->Alignment, taRightJustify);
    EXPECT_EQ(list.TextColumn(2)->Alignment, taCenter);
    EXPECT_EQ(list.TextColumn(4)->Alignment, taLeftJustify);
    EXPECT_EQ(list.Column(4)->Width(), 300);
    // Row 0 reads the column headings, other rows read the cells.
    const auto rowOf = [&](int row) {
        QStringList cells;
        for (int c = 1; c <= list.Cols(); ++c)
            cells << (row == 0 ? list.TextColumn(c)->Text() : list.Cells(c, row));
        return cells;
    };
    TPRPage& page = PDF_Form().SchnittplanProfile;
    PrintBarList(page, 0);
    EXPECT_EQ(rowOf(0), heading);
    ASSERT_EQ(list.RowCount(), 2);
    // "4 / 10": pieces printed up to this bar over the ordered quantity, shown before the row is
    // complete, so it has no done symbol.
    EXPECT_EQ(rowOf(1), QStringList({"1", "4 / 10", "450,0", "Bem1", "K1"}));
    const auto first = BarListEntries(0);
    ASSERT_EQ(first.size(), 2);
    PrintBarList(page, 1);
    const auto second = BarListEntries(1);
    // The second plan's 3 pieces of row 1 times its count 2.
    EXPECT_EQ(second[0].Quantity, 6);
    EXPECT_EQ(list.Cells(2, 1), "10 / 10#");
    EXPECT_EQ(list.Cells(2, 2), "3 / 3#");
}

TEST_F(BarPlanTest, DocumentBreaksThePageByMaterialWhenAsked)
{
    SKIP_WITHOUT_TOOL("pdfinfo");
    SKIP_WITHOUT_TOOL("pdftotext");
    barRows({{"ALU", 3, 450}, {"HOLZ", 1, 900}});
    Order().OptimisationResult = {barPlan("ALU", 6000), barPiece(1, 1, 450), barPlan("ALU", 6000), barPiece(1, 2, 450),
                                  barPlan("HOLZ", 4000), barPiece(2, 1, 900)};
    const QString file = print();
    ASSERT_TRUE(QFile::exists(file));
    // Without a page break setting, the ALU and HOLZ bars share one page.
    EXPECT_EQ(pages(file), 1);
    const QString text = testsupport::runTool("pdftotext", {"-layout", file, "-"}).output;
    // 22,5 % is 900 / 4000.
    EXPECT_TRUE(text.contains("HOLZ | A:0,0 | S:4,0 | Ü:0,0 | 22,5 %")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Schnittplan"));
    // The collected plans are cleared once the document is written.
    EXPECT_TRUE(BarPlanState().BarPlans.isEmpty());

    // With "Seitenumbruch=ja" HOLZ starts a new page after the two ALU bars, which gives two
    // pages.
    pdfIni("Seitenumbruch=ja\r\n");
    print();
    EXPECT_EQ(pages(file), 2);
    if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
        EXPECT_EQ(testsupport::runTool("qpdf", {"--check", file}).exitCode, 0);
    }
}

TEST_F(BarPlanTest, NothingWithoutABarRow)
{
    // The only order row has a width in column 6, so it is no bar row. No document is written even
    // though the result holds a bar plan.
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(2);
    g.SetCell(2, 1, "1");
    g.SetCell(4, 1, "SPAN");
    g.SetCell(5, 1, "500");
    g.SetCell(6, 1, "300");
    Order().OptimisationResult = {barPlan("ALU", 6000), barPiece(1, 1, 450)};
    EXPECT_FALSE(QFile::exists(print()));
    EXPECT_TRUE(asked().isEmpty());
}

TEST_F(BarPlanTest, BarcodeIsReadBackFromTheRenderedPage)
{
    SKIP_WITHOUT_TOOL("zbarimg");
    SKIP_WITHOUT_TOOL("pdftoppm");
    barRows({{"ALU", 1, 450}});
    Order().CurrentOrderFile = "meier.wop";
    // The placeholder takes the order file's name. The scan below expects "MEIER" in upper case,
    // and the PDF carries the lower-case "meier" of "meier.wop".
    MainSettings().SchnittplanBarcode = "<Dateiname>";
    settings::set("BarcodeDrucken", true);
    Order().OptimisationResult = {barPlan("ALU", 6000), barPiece(1, 1, 450)};
    const QString file = print();
    ASSERT_TRUE(QFile::exists(QDir(pdfFolder).absoluteFilePath("meier_SchnittplanProfile.PDF")));
    const QString png = home.file("bars");
    // The page is rendered at 150 dpi to one PNG; -singlefile makes pdftoppm add ".png" to the
    // given name.
    testsupport::runTool("pdftoppm", {"-r", "150", "-png", "-singlefile",
                                      QDir(pdfFolder).absoluteFilePath("meier_SchnittplanProfile.PDF"), png});
    const auto scan = testsupport::runTool("zbarimg", {"-q", png + ".png"});
    EXPECT_TRUE(scan.output.contains("CODE-128:MEIER")) << qPrintable(scan.output);
    Q_UNUSED(file);
}

// The demo order through the print dispatch: the bar plans, the bar cut list,
// the edge parts list (its white edging made a "KSL" banding) and the tablet
// plans.
TEST(BarPlanDemo, DemoOrderDocumentsComeOutOfTheDispatcher)
{
    SKIP_WITHOUT_TOOL("pdftotext");
    SKIP_WITHOUT_TOOL("pdfinfo");
    demodocs::DemoDocuments demo;
    demo.run({}, {});
    QByteArray edges = demo.home.readFile("Kanten.DAT");
    // The white edging's type field becomes "KSL" before the demo order is loaded again, which is
    // what the edge parts list below reports.
    edges.replace("ABS 2MM WEISS|2|0,85|2|0,5|ABS|", "ABS 2MM WEISS|2|0,85|2|0,5|KSL|");
    ASSERT_TRUE(demo.home.writeFile("Kanten.DAT", edges));
    demo.load();
    settings::set("Mit_Uebermass", false);
    auto pdf = [&](const QString& page) { return demo.pdf + "/Kueche_" + page + ".PDF"; };

    // The dispatch codes used here: 30 for the bar plans, 13 for the bar cut list, 31 for the edge
    // parts list and 101 for the tablet plans.
    PrintDocumentByCode("$", 30);
    const QString bars = demodocs::pdfText(pdf("SchnittplanProfile"));
    EXPECT_TRUE(bars.contains("SOCKELLEISTE 60 BUCHE | A:0,0 | S:3,0 | Ü:0,0 |")) << bars.toStdString();
    EXPECT_TRUE(bars.contains("KANTHOLZ 44X44 FICHTE"));
    EXPECT_TRUE(demodocs::qpdfClean(pdf("SchnittplanProfile")));

    PrintDocumentByCode("$", 13);
    const QString cuts = demodocs::pdfText(pdf("Schnittliste"));
    EXPECT_TRUE(cuts.contains("1.800,0")) << cuts.toStdString();
    EXPECT_TRUE(cuts.contains("4*1.200,0"));
    // The cut list holds only bar material, so the board material of the demo does not appear.
    EXPECT_FALSE(cuts.contains("MELAMIN"));

    PrintDocumentByCode("$", 31);
    const QString list = demodocs::pdfText(pdf("KantenStueckliste"));
    // Three drawer fronts 596 x 176,5, the banding's 2 mm added, long sides first.
    EXPECT_TRUE(list.contains(QRegularExpression("ABS 2MM WEISS\\s+6\\s+598,0"))) << list.toStdString();
    EXPECT_LT(list.indexOf("598,0"), list.indexOf("178,5"));

    PrintDocumentByCode("$", 101);
    int boardPlans = 0;
    for (const auto& plan : resultline::parseResult(Order().OptimisationResult).plans)
        boardPlans += plan.header.width >= 10 ? 1 : 0;
    const QString info = testsupport::runTool("pdfinfo", {pdf("MobileSchnittplan")}).output;
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(2 * boardPlans)))) << info.toStdString();
    EXPECT_TRUE(info.contains("600 x 320 pts"));
}
