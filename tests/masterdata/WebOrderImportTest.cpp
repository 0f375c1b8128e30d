// Online orders: rows named by part numbers, order keys in the notes, the
// field table, the board question once per row, a stop at an empty value;
// the CNC widening; the cutting-service sheet with its sections.

#include "workspace/SettingsFiles.h"
#include "masterdata/WebOrderImport.h"
#include "tests/masterdata/ForeignImportFixture.h"

namespace {

using foreignfixture::ForeignImportTest;

class WebOrderImportTest : public ForeignImportTest {
protected:
    void TearDown() override
    {
        MainSettings().BAZUebermass = 0;
        ForeignImportTest::TearDown();
    }
    QString note(int column, int row) const { return Order().Notiz1.GetCells(column, row); }
};

} // namespace

TEST_F(WebOrderImportTest, PartFieldsNotesAndOneQuestionPerRow)
{
    testsupport::AttendedSeam person;
    int boardQuestions = 0;
    SetToolDialogRunner([&](QDialog& d) {
        if (dynamic_cast<TPlattenAbfrageForm*>(&d))
            ++boardQuestions;
        return 4; // "Platte nicht erfassen"
    });
    const QString file = writeAnsi(QStringLiteral("BESTELL.WEB"),
                                   {QStringLiteral("Plattentyp=SP19"),
                                    QStringLiteral("Farbe=Weiss"),
                                    QStringLiteral(".Version=2"),
                                    QStringLiteral("TotalBohrungen=7"),
                                    QStringLiteral("Anzahl_3=2"),
                                    QStringLiteral("Laenge_3=600.5"),
                                    QStringLiteral("Breite_3=400"),
                                    QStringLiteral("Material_3=NEU19"),
                                    QStringLiteral("KanteV_3=ABS2"),
                                    QStringLiteral("Cell8_1=x"),
                                    QStringLiteral("Cell6_1=700.25"),
                                    QStringLiteral("Cell7_1=300"),
                                    QStringLiteral("Cell2_1=#abc"),
                                    QStringLiteral("WelleBohrung05_1=X"),
                                    QStringLiteral("CellW1_1=20"),
                                    QStringLiteral("CellWGes_1=5"),
                                    QStringLiteral("CellH2_1=30"),
                                    QStringLiteral("Anzahl_1_Color=rot"),
                                    QStringLiteral("Anzahl_0=5"),
                                    QStringLiteral("Bemerkung_2="),
                                    QStringLiteral("Anzahl_4=9")});
    ImportQuantityFactor() = 3; // not used
    runImport(QStringLiteral("Online (.WEB)"), file);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(ColMenge, 3), QStringLiteral("2"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("600,5"));
    EXPECT_EQ(cell(ColPosition, 3), QStringLiteral("3"));
    EXPECT_EQ(cell(ColPosition, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(ColPosition, 2), QString());
    EXPECT_EQ(cell(ColKanteVorne, 3), QStringLiteral("ABS2"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("SP19"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("700,25"));
    EXPECT_EQ(cell(ColInfo, 1), QStringLiteral("#abc"));
    EXPECT_EQ(cell(ColNichtOptimieren, 1), QStringLiteral("J"));
    EXPECT_EQ(cell(ColFlags, 1), QStringLiteral("    X"));
    EXPECT_EQ(cell(ColCnc, 1), QStringLiteral("CellW1=20;CellH2=30;"));
    EXPECT_EQ(cell(ColMenge, 1), QString()); // "_Color" keys are ignored
    // NEU19 is asked for once at row 3, though two more fields follow its sizes.
    EXPECT_EQ(boardQuestions, 1);
    EXPECT_EQ(ImportState().ImportRowCursor, 1); // the cursor is not moved
    // Notes: display rows, then the keys appended.
    EXPECT_EQ(note(1, 1), QStringLiteral("Weiss"));
    EXPECT_EQ(note(2, 1), QStringLiteral("Farbe"));
    EXPECT_EQ(Order().Notiz1.GetRowCount(), 14);
    EXPECT_EQ(note(1, 9), QStringLiteral("Plattentyp=SP19"));
    EXPECT_EQ(note(1, 10), QStringLiteral("Farbe=Weiss"));
    EXPECT_EQ(note(1, 11), QStringLiteral(".Version=2"));
    EXPECT_EQ(note(1, 12), QStringLiteral("TotalBohrungen=7"));
    EXPECT_EQ(note(1, 13), QStringLiteral("TotalBohrungen=7")); // listed twice
    // The reading stopped at the empty value and says where.
    bool told = false;
    for (const QString& t : person.seam->askedTexts())
        told = told || t.contains(QStringLiteral("Zeile 20"));
    EXPECT_TRUE(told);
    expectDump(QStringLiteral("web"));
}

// A file without part 1 keeps every part in the row its number names; row 1
// holds only its number.
// Parts the file skips (1 and 4 of 2, 3 and 5) keep their rows, empty, so
// that every part stands in the row its number names; the import's notice
// names each such row.
TEST_F(WebOrderImportTest, WithoutPartOneEveryPartStaysInItsRow)
{
    const QString file = writeAnsi(QStringLiteral("OHNE1.WEB"),
                                   {QStringLiteral("Anzahl_2=2"), QStringLiteral("Laenge_2=600"), QStringLiteral("Breite_2=400"),
                                    QStringLiteral("Anzahl_3=1"), QStringLiteral("Laenge_3=500"), QStringLiteral("Breite_3=300"),
                                    QStringLiteral("Anzahl_5=3"), QStringLiteral("Laenge_5=400"), QStringLiteral("Breite_5=200")});
    seam->clearAsked();
    runImport(QStringLiteral("Online (.WEB)"), file);
    EXPECT_EQ(seam->askedTexts().join("\n---\n").toStdString(),
              "Import aus \"OHNE1.WEB\":\n"
              "Teil 1: Die Datei enthält kein Teil mit dieser Nummer; Auftragszeile 1 bleibt leer.\n"
              "Teil 4: Die Datei enthält kein Teil mit dieser Nummer; Auftragszeile 4 bleibt leer.");
    ASSERT_EQ(rows(), 5);
    EXPECT_EQ(cell(ColMenge, 4), QString());
    EXPECT_EQ(cell(ColMenge, 5), QStringLiteral("3"));
    EXPECT_EQ(cell(ColPosition, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(ColMenge, 1), QString());
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("600"));
    EXPECT_EQ(cell(ColPosition, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(ColMenge, 3), QStringLiteral("1"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("500"));
}

// Part numbers name order rows up to 99999; the fields of larger numbers are
// left out, and the user is told which parts (in a batch the log says so).
TEST_F(WebOrderImportTest, PartNumbersBeyondTheLastRowAreReported)
{
    testsupport::AttendedSeam person;
    const QString file = writeAnsi(QStringLiteral("GROSS.WEB"),
                                   {QStringLiteral("Anzahl_1=1"), QStringLiteral("Laenge_1=600"), QStringLiteral("Breite_1=400"),
                                    QStringLiteral("Anzahl_100000=4"),
                                    QStringLiteral("Laenge_100000=500"), QStringLiteral("Anzahl_123456789012=2"),
                                    QStringLiteral("Anzahl_99999x=3")});
    runImport(QStringLiteral("Online (.WEB)"), file);
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("1"));
    EXPECT_EQ(rows(), 1);
    QStringList told;
    for (const QString& t : person.seam->askedTexts())
        if (t.contains(QStringLiteral("Teilenummer")))
            told << t;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().endsWith(QStringLiteral("nicht übernommen: 100000, 123456789012"))) << told.first().toStdString();
}

TEST_F(WebOrderImportTest, CncPartsAreWidenedAndMarked)
{
    MainSettings().BAZUebermass = 2;
    Order().SG_Quorix.ReplaceRows({QStringList{"A", "1", "", "SP19", "600", "400"},
                                   QStringList{"B", "1", "", "SP19", "500", "300"}});
    Order().SG_Quorix.SetCells(ColCnc, 1, QStringLiteral("CAT 12"));
    Order().SG_Quorix.SetCells(ColCnc, 2, QStringLiteral("flach /(BAZ)"));
    MarkCncParts();
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("604,0"));
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColLaenge, 1), 0), 604);
    EXPECT_DOUBLE_EQ(ParseFloat(cell(ColBreite, 1), 0), 404);
    EXPECT_EQ(cell(ColCnc, 1), QStringLiteral("CAT 12 /(BAZ)"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("500"));
    EXPECT_EQ(cell(ColCnc, 2), QStringLiteral("flach"));
    // Once more (a second import into the order): the marked row keeps its sizes.
    MarkCncParts();
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("604,0"));
    EXPECT_EQ(cell(ColCnc, 1), QStringLiteral("CAT 12 /(BAZ)"));
    {
        ScopedNumberFormat point(QStringLiteral(".,"));
        Order().SG_Quorix.SetCells(ColLaenge, 2, QStringLiteral("100"));
        Order().SG_Quorix.SetCells(ColCnc, 2, QStringLiteral("CAT 1"));
        MarkCncParts();
        EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("104.0"));
        EXPECT_DOUBLE_EQ(ParseFloat(cell(ColLaenge, 2), 0), 104);
    }

    // The widening runs after a web import, also when it stopped early.
    Order().Reset();
    const QString file = writeAnsi(QStringLiteral("CNC.WEB"), {QStringLiteral("Laenge_1=600"), QStringLiteral("Breite_1=400"),
                                                              QStringLiteral("Material_1=SP19"), QStringLiteral("CAT_1=CAT 7"),
                                                              QStringLiteral("Bemerkung_1=")});
    runImport(QStringLiteral("Online (.WEB)"), file);
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("604,0"));
    EXPECT_EQ(cell(ColCnc, 1), QStringLiteral("CAT 7 /(BAZ)"));
}

// A web order added to an open order: its parts follow the order's rows,
// numbered from there, and the order's rows, notes and widened parts stay
// as they were; the order is modified and nothing says that nothing came.
TEST_F(WebOrderImportTest, AddedToAnOpenOrderItsPartsFollowTheOrdersRows)
{
    testsupport::AttendedSeam person;
    MainSettings().BAZUebermass = 2;
    OrderGrid& grid = Order().SG_Quorix;
    grid.ReplaceRows({QStringList{"Front", "8", "", "SP19", "720", "560"},
                      QStringList{"Seite", "2", "", "MDF19", "600", "300"}});
    grid.SetCells(ColCnc, 2, QStringLiteral("CAT 3"));   // not widened by the order's own import
    Order().Notiz1.SetRowCount(13);
    Order().Notiz1.SetCells(1, 1, QStringLiteral("Lieferung Montag"));
    Order().Notiz1.SetCells(1, 11, QStringLiteral("Anruf vorher"));
    Order().CurrentOrderFile = QStringLiteral("Kueche.WOP");
    Order().OrderModified = false;
    const int first = grid.GetRowCount();
    const QList<QStringList> before = orderRows(first - 1);
    const QString file = writeAnsi(QStringLiteral("W1.WEB"),
                                   {QStringLiteral("Farbe=Weiss"), QStringLiteral("Anzahl_1=99"),
                                    QStringLiteral("Material_1=MDF19"), QStringLiteral("Laenge_1=500"),
                                    QStringLiteral("Breite_1=300"), QStringLiteral("Anzahl_3=2"),
                                    QStringLiteral("Material_3=SP19"), QStringLiteral("Laenge_3=400"),
                                    QStringLiteral("Breite_3=200"), QStringLiteral("CAT_3=CAT 7")});
    addToOrder(QStringLiteral("Online (.WEB)"), file);

    EXPECT_EQ(orderRows(first - 1), before);
    EXPECT_EQ(Order().CurrentOrderFile, QStringLiteral("Kueche.WOP"));
    ASSERT_EQ(grid.GetRowCount(), first + 3);
    EXPECT_EQ(cell(ColMenge, first), QStringLiteral("99"));
    EXPECT_EQ(cell(ColMaterial, first), QStringLiteral("MDF19"));
    EXPECT_EQ(cell(ColPosition, first), QStringLiteral("1"));
    EXPECT_EQ(cell(ColMenge, first + 1), QString());
    EXPECT_EQ(cell(ColMenge, first + 2), QStringLiteral("2"));
    EXPECT_EQ(cell(ColPosition, first + 2), QStringLiteral("3"));
    EXPECT_EQ(cell(ColLaenge, first + 2), QStringLiteral("404,0"));   // the file's CNC part widened
    EXPECT_EQ(cell(ColCnc, first + 2), QStringLiteral("CAT 7 /(BAZ)"));
    // The order's notes stay; the file's value comes after them.
    EXPECT_EQ(note(1, 1), QStringLiteral("Lieferung Montag"));
    EXPECT_EQ(note(1, 11), QStringLiteral("Anruf vorher"));
    EXPECT_EQ(note(1, Order().Notiz1.GetRowCount() - 1), QStringLiteral("Farbe=Weiss"));
    EXPECT_TRUE(Order().OrderModified);
    EXPECT_TRUE(person.seam->askedTexts().filter(QStringLiteral("enthält keine Teile")).isEmpty())
        << person.seam->askedTexts().join('\n').toStdString();

    // A file of order values alone brings no part: the order stays as it
    // was, notes and all, and is not modified.
    Order().OrderModified = false;
    const QList<QStringList> now = orderRows(grid.GetRowCount() - 1);
    const int notes = Order().Notiz1.GetRowCount();
    const QString values = writeAnsi(QStringLiteral("W2.WEB"), {QStringLiteral("Farbe=Rot"), QStringLiteral("Projekt=Bad")});
    addToOrder(QStringLiteral("Online (.WEB)"), values);
    EXPECT_EQ(orderRows(grid.GetRowCount() - 1), now);
    EXPECT_EQ(Order().Notiz1.GetRowCount(), notes);
    EXPECT_FALSE(Order().OrderModified);
    ASSERT_FALSE(person.seam->askedTexts().isEmpty());
    EXPECT_TRUE(person.seam->askedTexts().last().contains(QStringLiteral("enthält keine Teile. Es wurde nichts importiert.")));
}

TEST_F(WebOrderImportTest, CuttingServiceSheet)
{
    platform::XlsxWriter w;
    w.start(home.file("pello.xlsx"));
    fillSheet(w, {{"Morvi-Pellomar 2.1"},
                  {"Materialdaten:"},
                  {"NEU19", 2800.0, 2070.0, "", "J", 10.0, 4.4},
                  {"", 2500.0, 1250.0, "", "J", 10.0, 4.4},
                  {"", 2000.0, 1000.0, "", "J", 10.0, 4.4},
                  {"PROF", 6000.0, 0.0, "", "N", 5.0, 3.0},
                  {"Zuschnittsliste:"},
                  {"", 500.0, 0.0, 2.0, "Leiste", "ID1"},
                  {"NEU19", 700.5, 400.0, 1.0, "Seite", "ID2"},
                  {"MDF19", 0.0, 100.0, 1.0}});
    ASSERT_TRUE(w.finish());
    ImportQuantityFactor() = 5; // not used
    runImport(QStringLiteral("Pellomar"), home.file("pello.xlsx"));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("PROF")); // the previous material, from the other section
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("2"));
    EXPECT_EQ(cell(ColBreite, 1), QString());
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("700,5"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("ID2"));
    EXPECT_EQ(cell(ColBemerkung, 2), QStringLiteral("Seite"));
    EXPECT_TRUE(seam->askedTexts().isEmpty());
    // Three rows of one board fill its slots 1 to 3 with stock 9999.
    ASSERT_TRUE(hasKey(Platten, QStringLiteral("NEU19")));
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(Platten->GetField(BoardSlotColumns(slot).Stock), QStringLiteral("9999")) << slot;
    EXPECT_EQ(Platten->GetField(BoardSlotColumns(2).Length), QStringLiteral("2500"));
    EXPECT_EQ(Platten->GetField(BoardSlotColumns(3).Width), QStringLiteral("1000"));
    EXPECT_EQ(Platten->GetField(6), QStringLiteral("4,4"));
    ASSERT_TRUE(hasKey(Stangen, QStringLiteral("PROF")));
    EXPECT_EQ(Stangen->GetField(2), QStringLiteral("6000"));
    expectDump(QStringLiteral("pellomar"));
    // The same cells in a BIFF workbook read alike.
    Order().Reset();
    ImportState().ImportRowCursor = 1;
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("foreign/PELLO.XLS")), home.file("PELLO.XLS")));
    runImport(QStringLiteral("Pellomar"), home.file("PELLO.XLS"));
    expectDump(QStringLiteral("pellomar"));
    EXPECT_TRUE(seam->askedTexts().isEmpty());

    // A wrong tag still imports the list and then says so; a sheet without a list says that.
    platform::XlsxWriter v;
    v.start(home.file("fremd.xlsx"));
    fillSheet(v, {{"Etwas anderes"}, {"Zuschnittsliste:"}, {"SP19", 300.0, 200.0, 1.0}});
    ASSERT_TRUE(v.finish());
    Order().Reset();
    ImportState().ImportRowCursor = 1;
    runImport(QStringLiteral("Pellomar"), home.file("fremd.xlsx"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("SP19"));
    EXPECT_TRUE(seam->askedTexts().contains(
        QStringLiteral("Fehler beim Einlesen der Datei:\r\nFalsche Datei-Version: Etwas anderes")));
    platform::XlsxWriter u;
    u.start(home.file("leer.xlsx"));
    fillSheet(u, {{"Verschnittoptimierung Ver 1.0"}, {"Materialdaten:"}, {"SP19", 300.0, 200.0}});
    ASSERT_TRUE(u.finish());
    runImport(QStringLiteral("Pellomar"), home.file("leer.xlsx"));
    EXPECT_TRUE(seam->askedTexts().contains(
        QStringLiteral("Fehler beim Einlesen der Datei:\r\nKeine Zuschnittsliste gefunden")));
}

// A part left out for want of a size leaves its row as empty as the row of
// a number the file skips: no flag of "Vorrang" or "Teil nicht Optimieren"
// stays in it, in the grid or in the order file.
TEST_F(WebOrderImportTest, ThePartLeftOutLeavesAnEmptyRowWithoutFlags)
{
    const QString file = writeAnsi(QStringLiteral("BREITE.WEB"),
                                   {QStringLiteral("Anzahl_1=2"), QStringLiteral("Laenge_1=600"), QStringLiteral("Breite_1=400"),
                                    QStringLiteral("Anzahl_2=1"), QStringLiteral("Cell2_2=#Muster"),
                                    QStringLiteral("Laenge_2=300"), QStringLiteral("Anzahl_4=3"),
                                    QStringLiteral("Laenge_4=400"), QStringLiteral("Breite_4=200")});
    // The flags are check boxes, as the program's layout makes them ("J"/"N").
    for (const int col : {int(ColVorrang), int(ColNichtOptimieren)})
        Order().SG_Quorix.SetColumnFormat(Order().SG_Quorix.DisplayColOf(col), 10);
    seam->clearAsked();
    runImport(QStringLiteral("Online (.WEB)"), file);
    EXPECT_TRUE(seam->askedTexts().join('\n').contains(
        QStringLiteral("Teil 2: die Breite fehlt; das Teil wurde nicht übernommen, Auftragszeile 2 bleibt leer.")))
        << seam->askedTexts().join('\n').toStdString();
    ASSERT_EQ(rows(), 4);
    const auto rowText = [](int row) {
        QStringList cells;
        const OrderGrid& g = Order().SG_Quorix;
        for (int c = 1; c < g.ColCount(); ++c)
            if (c != ColPosition)
                cells << g.Cell(c, row);
        return cells.join(QLatin1Char('|'));
    };
    // The row of the part left out is as empty as the row of part 3, which the file skips.
    EXPECT_EQ(rowText(2), rowText(3));
    EXPECT_EQ(rowText(2), QString(Order().SG_Quorix.ColCount() - 3, QLatin1Char('|')));
    EXPECT_FALSE(PartNotOptimised(Order().SG_Quorix.Cell(ColNichtOptimieren, 2)));
}
