// The SYKAPLAN file and the priced material list.

#include "tests/export/ListExportFixture.h"
#include "tests/support/OutsideTools.h"

#include "export/Services.h"
#include "export/SykaplanFile.h"
#include "platform/Clock.h"
#include "workspace/ResultLine.h"

#include <QStandardPaths>

using listfixture::ListExportTest;

namespace {

QString part(int row, int nx, int ny, int length, int width, bool turned = false, int strip = 0, bool across = false)
{
    return resultline::partLine(resultline::Engine::Classic, row, "P", "", 0, 0, nx, ny, length * 10, width * 10,
                                turned, strip * 10, across, "", "");
}

QString offcut(int length, int width)
{
    return resultline::remnantLine(resultline::Engine::Classic, "Rest", 0, 0, length * 10, width * 10);
}

// Two boards 2800 x 2070 of MDF19 with 2.6 m² of parts and 0.5 m² of offcuts each.

QStringList twoBoardResult()
{
    return {"P|MDF19|19|2800|2070|4,4|10;10;10;10;|F|2|F|5S", part(1, 2, 1, 1300, 1000), offcut(1000, 500),
            "Z|0,001"};
}

} // namespace

TEST_F(ListExportTest, SykaplanNumbersAndTexts)
{
    struct Case {
        double value;
        int w, d;
        const char* expected;
    } cases[] = {{125, 5, 1, "001250"}, {0, 7, 2, "000000000"}, {6.2, 5, 3, "00006200"},
                 {2.4804, 5, 3, "00002480"}, {7, 4, 0, "0007"}, {1234567, 5, 1, "12345670"}};
    for (const Case& c : cases)
        EXPECT_EQ(SykaplanNumber(c.value, c.w, c.d), c.expected) << c.value;
    EXPECT_EQ(SykaplanFixedText("Müller", 8), QString::fromLatin1("M\x81ller  "));
    EXPECT_EQ(SykaplanFixedText("ABCDEFGHIJ", 4), "ABCD");
}

TEST_F(ListExportTest, MaterialUsageAndCuttingTime)
{
    const MaterialUsageResult u = MaterialUsage(twoBoardResult(), "mdf19", 'P', true, false);
    EXPECT_FALSE(u.bar);
    EXPECT_NEAR(u.total, 11.592, 1e-9);
    EXPECT_NEAR(u.parts, 5.2, 1e-9);
    EXPECT_NEAR(u.offcuts, 1.0, 1e-9);
    EXPECT_NEAR(u.waste, 5.392, 1e-9);
    EXPECT_NEAR(u.charged, 6.2, 1e-9);
    EXPECT_EQ(u.articleNumber, "mdf19"); // no order number in the table: the key as given
    EXPECT_EQ(MaterialUsage(twoBoardResult(), "SPAN19", 'P', true, true).articleNumber, "B-2800");
    const MaterialUsageResult bar =
        MaterialUsage({"P|ALU20|0|6000|0|4,4|0;0;0;0;|F|2|F|5S", part(2, 3, 1, 1500, 0), "Z|0,001"}, "ALU20", 'S', false,
                      true);
    EXPECT_TRUE(bar.bar);
    EXPECT_NEAR(bar.total, 12, 1e-9);
    EXPECT_NEAR(bar.parts, 9, 1e-9);
    EXPECT_NEAR(bar.charged, 12, 1e-9);
    EXPECT_EQ(bar.articleNumber, "ST-ALU");

    // Two board plans of two materials and one bar plan.
    const QStringList result{"P|MDF19|19|2800|2070|4,4|10;10;10;10;|F|2|F|5S",
                             part(1, 2, 1, 1300, 1000, false, 1000, false), // strip 1000: remainder 1000 - 2 x 1300
                             "P|SPAN19|19|2800|2070|4,4|10;10;10;10;|F|1|F|5S",
                             part(1, 1, 2, 500, 400, true, 1000, true), // turned, across: 1000 - 2 x 500
                             "P|ALU20|0|6000|0|4,4|0;0;0;0;|F|2|F|5S", part(2, 3, 1, 1500, 0), "Z|0,001"};
    CuttingTimeSettings s;
    s.setupPerPiece = 10;
    s.perBarPiece = 3;
    s.perMaterial = 100;
    s.perBoard = 50;
    // Board pieces 4 + 2, bar pieces 6, materials 2, boards 3.
    EXPECT_DOUBLE_EQ(CuttingWorkSeconds(result, s), 60 + 18 + 200 + 150);
    s.cutSpeed = 60; // 1000 mm per second
    // Cut length: 2 x (2300 x 2 - 1600) + 1 x (900 x 2 + 0) = 6000 + 1800 mm.
    EXPECT_DOUBLE_EQ(CuttingWorkSeconds(result, s), 60 + 18 + 200 + 150 + 7.8);
}

TEST_F(ListExportTest, SykaplanFileOfTheOrder)
{
    SKIP_WITHOUT_TOOL("iconv");
    wallclock::ScopedFixedClock clock(QDateTime(QDate(2024, 3, 3), QTime(9, 0)));
    Order().Header.set("Adresse", QStringLiteral("Jörg Müller\r\nHauptstraße 1"));
    addRow({{2, "4"}, {4, "MDF19"}, {5, "1300"}, {6, "1000"}});
    addRow({{2, "2"}, {4, "griff"}});
    addRow({{2, "3"}, {4, "Griff"}});
    addRow({{2, "1"}, {4, "SPAN19"}, {5, "100"}, {6, "100"}});
    addExtra("montage", "2");
    addExtra("MONTAGE", "3");
    addExtra("Fracht", "1");
    addExtra("Leer", "0");
    Order().OptimisationResult = twoBoardResult();
    settings::set("Kalk2", true);
    settings::set("kalk10", true);
    settings::set("TE_Zeit_Platte", "3750"); // 2 boards: 7500 s = 125 min
    ASSERT_TRUE(ExportSykaplan(home.file("auftrag.pdf"), home.path()));
    const QStringList l = lines(home.file("auftrag.UGS"));
    ASSERT_EQ(l.size(), 6);
    EXPECT_EQ(l[0].size(), 103);
    EXPECT_TRUE(l[0].startsWith("V 240303"));
    EXPECT_EQ(l[0].mid(88), "001250000000000");
    EXPECT_EQ(l[1], "A     MDF19            00006200    ");
    EXPECT_EQ(l[2], "A     A-77             00005000    ");
    EXPECT_EQ(l[3], "A     B-2800           00000000    "); // no plan: amount 0
    EXPECT_EQ(l[4], "A     M-1              00005000    ");
    EXPECT_EQ(l[5], "A     FRACHT           00001000    ");
    for (const QString& a : l.mid(1))
        EXPECT_EQ(a.size(), 35);
    // The address is in the OEM code page.
    const testsupport::ToolResult r = testsupport::runTool("iconv", {"-f", "CP850", "-t", "UTF-8", home.file("auftrag.UGS")});
    EXPECT_TRUE(r.output.startsWith(QStringLiteral("V 240303Jörg Müller Hauptstraße 1 "))) << r.output.toStdString();

    settings::set("kalk10", false);
    EXPECT_EQ(SykaplanLines(twoBoardResult())[0].mid(88, 6), "000000");
}

// A material is an article, a bar or a board by its sizes read as numbers:
// a first row 298,5 long is a board, booked by area in both lists.
TEST_F(ListExportTest, HalfMillimetreSizesAreBoardsAndBars)
{
    Order().Header.set("Preisauswahl", 0);
    addRow({{2, "13"}, {4, "MDF19"}, {5, "298,5"}, {6, "1000"}});
    addRow({{2, "2"}, {4, "ALU20"}, {5, "1500,5"}});
    addRow({{2, "2"}, {4, "GRIFF"}, {5, "0"}});
    Order().OptimisationResult = twoBoardResult();
    Order().OptimisationResult.insert(Order().OptimisationResult.size() - 1, "P|ALU20|0|6000|0|4,4|0;0;0;0;|F|2|F|5S");
    Order().OptimisationResult.insert(Order().OptimisationResult.size() - 1, part(2, 3, 1, 1500, 0));
    settings::set("Kalk2", true);
    const QStringList ugs = SykaplanLines(Order().OptimisationResult);
    ASSERT_EQ(ugs.size(), 4);
    EXPECT_EQ(ugs[1], "A     MDF19            00006200    "); // 6.2 m², not 13 pieces
    EXPECT_EQ(ugs[2], "A     ST-ALU           00009000    "); // 9 m of bar, not 2 pieces
    EXPECT_EQ(ugs[3], "A     A-77             00002000    ");
    const QStringList csv = OrderCostLines(Order().OptimisationResult);
    ASSERT_GE(csv.size(), 4);
    EXPECT_EQ(csv[1], QStringLiteral("MDF19;MDF19;5,20;m²;5,39;13,95 €;=C2*F2"));
    EXPECT_TRUE(csv[2].startsWith(QStringLiteral("ST-ALU;ALU20;9,00;m;3,00;"))) << csv[2].toStdString();
}

// A board material's first row with a width but no length is a part whose
// length is missing, as the run says: the material is charged by its plans'
// area and at the boards' surcharge in both lists, never as an article
// counted in pieces. A width without a length of a material that is no
// board stays an article.
TEST_F(ListExportTest, ABoardPartWithoutALengthIsNoArticle)
{
    Order().Header.set("Preisauswahl", 0);
    addRow({{2, "13"}, {4, "MDF19"}, {6, "1000"}});
    addRow({{2, "4"}, {4, "MDF19"}, {5, "1300"}, {6, "1000"}});
    addRow({{2, "2"}, {4, "GRIFF"}, {6, "30"}});
    Order().OptimisationResult = twoBoardResult();
    settings::set("Kalk2", true);
    const QStringList ugs = SykaplanLines(Order().OptimisationResult);
    EXPECT_EQ(ugs.mid(1), QStringList({"A     MDF19            00006200    ",    // 6.2 m², not 17 pieces
                                       "A     A-77             00002000    "})); // the article
    const QStringList csv = OrderCostLines(Order().OptimisationResult);
    ASSERT_GE(csv.size(), 3);
    // 9 x 6.2 / 5.2 = 10.73, plus 30 % for boards (not 20 % for articles).
    EXPECT_EQ(csv[1], QStringLiteral("MDF19;MDF19;5,20;m²;5,39;13,95 €;=C2*F2"));
    EXPECT_EQ(csv[2], QStringLiteral("A-77;GRIFF;2,00;Stk;0,00;12,00 €;=C3*F3"));
}

TEST_F(ListExportTest, PricedMaterialListOfTheOrder)
{
    Order().Header.set("Preisauswahl", 0);
    addRow({{2, "4"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}, {7, "1"}, {8, "abs"}, {10, "ABS"}});
    addRow({{2, "4"}, {4, "MDF19"}, {5, "1300"}, {6, "1000"}});
    addRow({{2, "2"}, {4, "GRIFF"}});
    addExtra("MONTAGE", "1,5");
    Order().OptimisationResult = twoBoardResult();
    settings::set("Kalk2", true);
    settings::set("TE_Stundenlohn", "50");
    settings::set("TE_Zeit_Platte", "900");
    ASSERT_TRUE(ExportOrderCostCsv(home.file("preise.xyz"), home.path()));
    const QStringList l = lines(home.file("preise.CSV"));
    // SPAN19 has no plan and no line; the lines after it keep their numbers.
    const QStringList expected{
        "Artikelnummer;Material;Menge;Einheit;Verschnitt;Einzelpreis;Gesamtpreis",
        // 9 x 6.2 / 5.2 = 10.73, plus 30 % for boards.
        QStringLiteral("MDF19;MDF19;5,20;m²;5,39;13,95 €;=C2*F2"),
        // 10 plus 20 % for articles.
        QStringLiteral("A-77;GRIFF;2,00;Stk;0,00;12,00 €;=C3*F3"),
        // An article counted in hours gets no surcharge.
        QStringLiteral("M-1;MONTAGE;1,50;Std;0,00;40,00 €;=C4*F4"),
        // Edge "1": 4 x 600 + 4 x 20 = 2.48 m at 2 plus 20 %.
        QStringLiteral("1;1;2,48;m;0,00;2,40 €;=C5*F5"),
        // "abs" and "ABS": one line under the text met first, 4 x 400 + 4 x 400.
        QStringLiteral("abs;abs;3,20;m;0,00;1,80 €;=C6*F6"),
        // Two boards at 900 s: half an hour.
        QStringLiteral("999999;Arbeitszeit;0,50;Std;0,00;50,00 €;=C7*F7")};
    EXPECT_EQ(l, expected);

    // Without a result: no board line, the rest stays.
    const QStringList bare = OrderCostLines({});
    EXPECT_EQ(bare.size(), 5); // no work time either
    EXPECT_TRUE(bare[1].startsWith("A-77;"));
}
