// The order list with chosen columns, the material-demand list and the rule
// that names them.

#include "tests/export/ListExportFixture.h"
#include "tests/support/OutsideTools.h"

#include "export/DemandList.h"
#include "export/Services.h"
#include "foundation/LibFiles.h"

#include <QStandardPaths>

using listfixture::ListExportTest;

// The order name is the base name of the order path, K123 here, without folder or extension. A
// pattern with no star gets the name and the extension appended; a star is replaced by the name,
// and an extension already in the pattern, as in "*_Z.CSV", wins over the one passed in.
TEST_F(ListExportTest, ExportFileNamesApplyThePattern)
{
    ASSERT_TRUE(QDir(home.path()).mkdir("listen"));
    struct Case {
        const char* folder;
        const char* pattern;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"", "AListe_", ".CSV", "AListe_K123.CSV"},
        {"listen", "*_Z.CSV", ".TXT", "listen/K123_Z.CSV"},
        {"listen", "L*", ".XLS", "listen/LK123.XLS"},
        {"listen", "*", ".TXT", "listen/K123.TXT"},
        {"listen", "A*_B", ".CSV", "listen/AK123_B.CSV"},
    };
    for (const Case& c : cases) {
        QString file;
        // An empty folder goes in as a null string, and that case expects the file directly in the
        // home folder.
        const QString folder = QString(c.folder).isEmpty() ? QString() : home.file(c.folder);
        BuildExportFileName(folder, c.pattern, c.extension, file, "C:\\Auftraege\\K123.WOP");
        EXPECT_EQ(file, home.file(c.expected)) << c.pattern;
    }
    // The name starts as "x" so the checks below show that a folder which does not exist clears it
    // instead of leaving it, and raises the order error flag.
    QString file = "x";
    OrderErrorFlag = false;
    BuildExportFileName(home.file("fehlt"), "A_", ".CSV", file, "K123");
    EXPECT_TRUE(file.isEmpty());
    EXPECT_TRUE(OrderErrorFlag);
}

TEST_F(ListExportTest, OrderListTextFormWritesChosenColumnsPiecesAndEdgeNames)
{
    // The expected lines show the edge columns resolved through the header's KanteN entries: "3"
    // and "3 mm" both give Kante3, "0" gives Kante10, and Eiche, which names no entry, is written
    // as it stands.
    Order().Header.set("Kante3", "ABS Buche");
    Order().Header.set("Kante10", "Umleimer");
    addRow({{1, "A1"}, {2, "2,5"}, {4, "SPAN19"}, {7, "3"}, {8, "3 mm"}, {9, "0"}, {10, "Eiche"}});
    addRow({{1, "A2"}, {2, "0"}, {4, "MDF19"}});
    const QString fields = "\"Lfd. Nr.\",Kennung,Stück,\"Kante vorne\",\"Kante links\",\"Kante hinten\","
                           "\"Kante rechts\",Unbekannt,Barcode";
    // With single pieces, row 1's quantity 2,5 gives three lines of Stück 1 and row 2's 0 gives
    // none; the header loses the quotes and the dot of "Lfd. Nr.", and Unbekannt and Barcode stay
    // empty fields.
    QStringList l = OrderListTextLines(fields, true, true);
    ASSERT_EQ(l.size(), 4); // the header, three pieces of row 1, none of row 2
    EXPECT_EQ(l[0], QStringLiteral("Lfd Nr;Kennung;Stück;Kante vorne;Kante links;Kante hinten;Kante rechts;Unbekannt;Barcode"));
    EXPECT_EQ(l[1], "1;A1;1;ABS Buche;ABS Buche;Umleimer;Eiche;;");
    EXPECT_EQ(l[3], "1;A1;1;ABS Buche;ABS Buche;Umleimer;Eiche;;");
    // One line per row without single pieces, the quantity as it stands.
    l = OrderListTextLines(fields, false, false);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[1], "2;A2;0;;;;;;");

    // Every field: the running number and the columns 1 to 31.
    l = OrderListTextLines("[Alle Felder]", true, false);
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].count(';'), 32);
    EXPECT_TRUE(l[0].startsWith(QStringLiteral("Lfd Nr;Kennung;Stück;")));
    EXPECT_EQ(l[1].count(';'), 32);
    EXPECT_TRUE(l[1].startsWith("1;A1;2,5;;SPAN19;"));

    // With this setting on, the export splits row 1 into three lines as the text form did; each
    // data line ends in a separator the header lacks, and a successful write sets ExportStatus.
    settings::set("AuftragslisteTeileEinzeln", true);
    ASSERT_TRUE(ExportOrderList(1, home.file("auftrag.csv"), "Kennung,Stück"));
    EXPECT_EQ(lines(home.file("auftrag.csv")), (QStringList{QStringLiteral("Kennung;Stück"), "A1;1;", "A1;1;", "A1;1;"}));
    EXPECT_TRUE(Order().Header.checked("ExportStatus"));

    // A failed write leaves the mark alone.
    Order().Header.set("ExportStatus", false);
    // Both calls fail, the first into a folder that does not exist, the second with 5 as its first
    // argument where 0 and 1 succeed in this file.
    EXPECT_FALSE(ExportOrderList(2, home.file("fehlt/a.txt"), "Kennung"));
    EXPECT_FALSE(ExportOrderList(5, home.file("b.txt"), "Kennung"));
    EXPECT_FALSE(Order().Header.checked("ExportStatus"));
}

TEST_F(ListExportTest, OrderListSpreadsheetKeepsNumbersAndCodes)
{
    SKIP_WITHOUT_TOOL("xlsx2csv");
    Order().Header.set("Kante3", "ABS Buche");
    addRow({{1, "A1"}, {2, "2"}, {5, "600,5"}, {7, "3"}});
    settings::set("AuftragslisteOhneKopfzeile", true);
    ASSERT_TRUE(ExportOrderList(0, home.file("auftrag.XLS"), "\"Lfd. Nr.\",Stück,Länge,\"Kante vorne\""));
    const QList<QVariantList> c = cells(home.file("auftrag.XLS"));
    ASSERT_EQ(c.size(), 2);
    EXPECT_FALSE(c[0][0].isValid()); // no header: the first row stays empty
    // Numbers come back as numbers, "600,5" with its German comma as 600.5, while the front edge
    // keeps its code 3 as text instead of the header's ABS Buche.
    EXPECT_EQ(c[1][0], QVariant(1.0));
    EXPECT_EQ(c[1][2], QVariant(600.5));
    EXPECT_EQ(c[1][3], QVariant(QString("3")));
}

TEST_F(ListExportTest, DemandRecordsAddUpAndTakeTheirMasterData)
{
    Order().Header.set("Kante1", "ABS");
    // Column 7 names Kante1, which the header sets to ABS, and columns 8 and 9 give ABS and abs,
    // so all three edges end in one record; the two article lines differ only in case and add up
    // to 5.
    addRow({{2, "4"}, {4, "SPAN19"}, {5, "600"}, {6, "400"}, {7, "1"}, {8, "ABS"}, {9, "abs"}});
    addExtra("GRIFF", "2", "Stk");
    addExtra("griff", "3");
    const QStringList result{
        "P|SPAN19|19|2800|2070|4,4|10;10;10;10;|F|2|F|5S",
        "P|span19|19|2800|2070|4,4|10;10;10;10;|F|1|T|R17|5S",
        "P|MDF19|19|1000|500|4,4|10;10;10;10;|F|3|F|5S",
        "P|ALU20|0|6000|0|4,4|0;0;0;0;|F|2|F|5S",
        "Z|0,001",
    };
    const QList<TDatenRec> list = BuildDemandList(result);
    ASSERT_EQ(list.size(), 5);
    // Edges: front and back 4 x 600, left 4 x 400, one record ignoring case.
    EXPECT_EQ(list[0].Kind, QLatin1Char('K'));
    // Edge lengths count in metres: 2 × 4 × 600 mm = 4.8 m for front and back, plus 4 × 400 mm =
    // 1.6 m for the left edge.
    EXPECT_DOUBLE_EQ(list[0].Amount, 4.8 + 1.6);
    EXPECT_EQ(list[0].Unit, "m");
    EXPECT_EQ(list[1].Kind, QLatin1Char('A'));
    EXPECT_DOUBLE_EQ(list[1].Amount, 5);
    EXPECT_EQ(list[1].Supplier, "Beschlag GmbH");
    EXPECT_EQ(list[1].OrderNumber, "A-77");
    EXPECT_DOUBLE_EQ(list[1].Disposition, 0); // 5 in stock
    // The remnant board adds to the stock board of the same size.
    EXPECT_EQ(list[2].Material, "SPAN19");
    // Amount 3 sums both SPAN19 board lines; the description writes the sizes with a dot as
    // thousands mark.
    EXPECT_DOUBLE_EQ(list[2].Amount, 3);
    EXPECT_EQ(list[2].Description, "SPAN19 2.800 x 2.070");
    EXPECT_EQ(list[2].OrderNumber, "B-2800");
    EXPECT_DOUBLE_EQ(list[2].Stock, 7);
    EXPECT_DOUBLE_EQ(list[2].Weight, 8.4);
    EXPECT_EQ(list[2].Supplier, "Holz AG");
    // No slot of that size: no order number, stock 0, everything to order.
    EXPECT_EQ(list[3].Material, "MDF19");
    EXPECT_EQ(list[3].OrderNumber, "");
    EXPECT_DOUBLE_EQ(list[3].Disposition, 3);
    EXPECT_EQ(list[4].Kind, QLatin1Char('S'));
    EXPECT_EQ(list[4].Description, "ALU20 6,0");
    EXPECT_DOUBLE_EQ(list[4].Stock, 4);
    EXPECT_EQ(list[4].Supplier, "Metall KG");

    // Kinds in the order boards, bars, articles, edges; remnants only with "Reste".
    QList<TDatenRec> remnant{list[2]};
    // The RemnantId makes the copy a remnant, so the third flag decides: N drops it, J keeps it.
    remnant[0].RemnantId = "17";
    EXPECT_TRUE(DemandRowsInOrder(remnant, "JJNJJ").isEmpty());
    EXPECT_EQ(DemandRowsInOrder(remnant, "JJJJJ").size(), 1);
    QString kinds;
    for (const TDatenRec& r : DemandRowsInOrder(list, "JJNJJ"))
        kinds += r.Kind;
    EXPECT_EQ(kinds, "PPSAK");
    EXPECT_EQ(DemandRowsInOrder(list, "NNNNJ").size(), 1);

    // Lengths carry a dot as thousands mark and one decimal; a record with no length, such as the
    // edge record, gives an empty text.
    EXPECT_EQ(DemandFieldText(list[2], QStringLiteral("Länge")), "2.800,0");
    EXPECT_EQ(DemandFieldText(list[0], QStringLiteral("Länge")), "");
    EXPECT_EQ(DemandFieldText(list[2], "Material"), "SPAN19 2.800 x 2.070");
    EXPECT_EQ(DemandFieldText(list[2], "Disposition"), "0");
}

TEST_F(ListExportTest, DemandListCommandWritesTheChosenFormat)
{
    addRow({{2, "1"}, {4, "MDF19"}, {5, "600"}, {6, "400"}});
    const QStringList result{"P|MDF19|19|1000|500|4,4|10;10;10;10;|F|3|F|5S", "Z|0,001"};
    QString file = home.file("bedarf");
    EXPECT_FALSE(ExportMaterialDemand(file, {}));
    EXPECT_EQ(seam->askedTexts().last(), "Der Auftrag ist noch nicht optimiert");

    // MatListBox2 lists the columns separated by '|', Farbe being one the export does not know;
    // format 1 adds .CSV to the name in file and writes a quoted header line.
    settings::set("MatListbox", "JJJJJ");
    settings::set("MatListBox2", "Materialart|Material|Disposition|Farbe|");
    settings::set("MatDateiformat", 1);
    seam->clearAsked();
    ASSERT_TRUE(ExportMaterialDemand(file, result));
    EXPECT_EQ(file, home.file("bedarf.CSV"));
    EXPECT_EQ(lines(file), (QStringList{"\"Materialart\";\"Material\";\"Disposition\";\"Farbe\";",
                                        "P;MDF19 1.000 x 500;3;;"}));
    // The unknown field is named once per record and field.
    EXPECT_EQ(seam->askedTexts(), QStringList{"Unbekanntes Feld: Farbe"});

    // file still ends in .CSV here, yet format 2 writes bedarf.TXT, so the format's extension
    // replaces the one in the name; this form writes no header line.
    settings::set("MatDateiformat", 2);
    ASSERT_TRUE(ExportMaterialDemand(file, result));
    EXPECT_EQ(lines(home.file("bedarf.TXT")), QStringList{"P;MDF19 1.000 x 500;3;;"});
    OrderErrorFlag = false;
    file = home.file("fehlt/bedarf");
    EXPECT_FALSE(ExportMaterialDemand(file, result));
    EXPECT_TRUE(OrderErrorFlag);
}
