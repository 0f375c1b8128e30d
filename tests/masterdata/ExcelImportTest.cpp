// Spreadsheet import by an Excel definition: expressions, units and
// accuracy, kinds of rows, default materials, sheets in suffix order and
// articles moved to the extra items.

#include "masterdata/ExcelImport.h"
#include "masterdata/ImportForm.h"
#include "masterdata/ImportProgress.h"
#include "masterdata/OrderImport.h"
#include "masterdata/Services.h"
#include "workspace/OrderErrors.h"
#include "masterdata/SpreadsheetReading.h"
#include "platform/Memory.h"
#include "platform/ProgramState.h"
#include "platform/Spreadsheet.h"
#include "tests/support/UmlautDots.h"
#include "tests/support/Workbooks.h"
#include "tests/workspace/MasterDataFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

class ExcelImportTest : public masterfixture::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        ImportState() = TImportState();
        ImportQuantityFactor() = 1;
    }
    void TearDown() override
    {
        ImportState() = TImportState();
        ImportQuantityFactor() = 0;
        MasterDataTest::TearDown();
    }
    QString cell(int column, int row) const { return Order().SG_Quorix.GetCells(column, row); }
    QString extra(int column, int row) const { return Order().SG_Zusatz.GetCells(column, row); }
};

// Rows of a sheet: texts, and numbers where a cell reads as one with ".".
void fillSheet(platform::XlsxWriter& w, const QList<QStringList>& rows)
{
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            bool number = false;
            const double d = rows[r][c].toDouble(&number);
            if (number)
                w.setNumber(r, c, d);
            else
                w.setText(r, c, rows[r][c]);
        }
}

} // namespace

TEST_F(ExcelImportTest, ExpressionsUnitsAndAccuracy)
{
    platform::XlsxWriter w;
    w.start(home.file("werte.xlsx"));
    w.setNumber(0, 0, 12);
    w.setText(0, 1, QStringLiteral("Tür"));
    w.setText(0, 2, QStringLiteral("1,5"));
    w.setNumber(0, 3, 2);
    ASSERT_TRUE(w.finish());
    ExcelZugriffNeu::TExcel x;
    ASSERT_TRUE(x.OpenWorkbook(home.file("werte.xlsx")));
    ASSERT_TRUE(x.SelectSheetByIndex(0));
    EXPECT_EQ(ExcelExpressionValue(x, QStringLiteral("C+D")), QStringLiteral("3,5"));
    EXPECT_EQ(ExcelExpressionValue(x, QStringLiteral("C+E")), QStringLiteral("1,5"));
    EXPECT_EQ(ExcelExpressionValue(x, QStringLiteral("A&\" - \"&B")), QStringLiteral("12 - Tür"));
    EXPECT_EQ(ExcelExpressionValue(x, QStringLiteral("B")), QStringLiteral("Tür"));
    EXPECT_EQ(ExcelExpressionValue(x, QStringLiteral("\"fest\"")), QStringLiteral("fest"));
    EXPECT_EQ(ExcelExpressionValue(x, QStringLiteral("D+\" mm\"")), QStringLiteral("2 mm"));

    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("60,55"), 1, 0), 606);      // cm, whole mm
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("60,55"), 1, 1), 605.5);    // cm, tenths
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("0,6055"), 0, -1), 605.5);  // m, unrounded
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("1.234,5"), 2, 0), 1235);
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("abc"), 2, 0), 0);

    const TExcelDefinition d = TExcelDefinition::Parse(QStringLiteral("1|U|Teil|0\r\n3-|\r\nA|x\n"));
    EXPECT_EQ(d.Unit, 1);
    EXPECT_EQ(d.ArticleMode, QLatin1Char('U'));
    EXPECT_EQ(d.SheetFilter, QStringLiteral("Teil"));
    EXPECT_EQ(d.Accuracy, 0);
    ASSERT_EQ(d.RowCount(), 2);
    EXPECT_EQ(d.RowAt(2).Default, QStringLiteral("x"));
    const TExcelDefinition empty = TExcelDefinition::Parse(QStringLiteral("|||"));
    EXPECT_EQ(empty.Unit, 0);
    EXPECT_EQ(empty.ArticleMode, QLatin1Char(' '));
    EXPECT_EQ(empty.Accuracy, -1);
}

TEST_F(ExcelImportTest, SheetsInSuffixOrderWithKindsDefaultsAndArticles)
{
    platform::XlsxWriter w;
    w.start(home.file("Auftrag.xlsx"), QStringLiteral("Eins"));
    fillSheet(w, {{"Kopf1", "Menge", "Text", "Material", "L", "B", "Profil"},
                  {"Tür", "2", "", "", "60.55", "40"},
                  {"Leiste", "1", "x|y", "", "120"},
                  {"Griff", "3", "", "Griff"},
                  {},
                  {"Null", "0", "", "SP19", "10", "10"},
                  {"Profil", "1", "", "P1", "200", "", "ALU20"}});
    w.addSheet(QStringLiteral("Zwei"));
    fillSheet(w, {{"Kopf2"}, {"Boden", "1", "", "MDF19", "50", "30"}, {"Knopf", "2", "", "Knopf"}});
    ASSERT_TRUE(w.finish());
    const QString definition = QStringLiteral("1|U||0\n"
                                              "2-|\n"
                                              "A|\n"
                                              "B|\n"
                                              "C|-\n"
                                              "D|Platte [A1] SwissPearl") + QChar(0x2022) + QStringLiteral("Stange [B2]\n"
                                              "E|\n"
                                              "F|\n"
                                              "G|\n");
    Order().SG_Zusatz.SetRowCount(3);
    Order().SG_Zusatz.SetCells(1, 1, QStringLiteral("Montage"));
    ImportExcelWithDefinition(home.file("Auftrag.xlsx#1#0"), definition);

    // Sheet 1 first, then sheet 0.
    EXPECT_EQ(cell(1, 1), QStringLiteral("Boden"));
    EXPECT_EQ(cell(4, 1), QStringLiteral("MDF19"));
    EXPECT_EQ(cell(5, 1), QStringLiteral("500"));
    EXPECT_EQ(cell(6, 1), QStringLiteral("300"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Tür"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(3, 2), QStringLiteral("-"));                     // the default of an empty cell
    EXPECT_EQ(cell(4, 2), QStringLiteral("Platte Kopf1 SP"));       // board default, [A1] of this sheet
    EXPECT_EQ(cell(5, 2), QStringLiteral("606"));                   // 60,55 cm to whole mm
    EXPECT_EQ(cell(6, 2), QStringLiteral("400"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Leiste"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("x") + QChar(0x00A6) + QStringLiteral("y"));
    EXPECT_EQ(cell(4, 3), QStringLiteral("Stange [B2]"));           // the bar default as written
    EXPECT_EQ(cell(6, 3), QString());
    EXPECT_EQ(cell(1, 4), QStringLiteral("Profil"));
    EXPECT_EQ(cell(4, 4), QStringLiteral("ALU20"));                 // bar material of the last row
    EXPECT_EQ(cell(1, 5), QString());                               // quantity 0 and blank rows left out
    EXPECT_EQ(ImportState().ImportRowCursor, 5);

    // Articles below: each sheet's once, after the existing extra items.
    EXPECT_EQ(extra(1, 1), QStringLiteral("Montage"));
    EXPECT_EQ(extra(1, 2), QStringLiteral("Knopf"));
    EXPECT_EQ(extra(2, 2), QStringLiteral("2"));
    EXPECT_EQ(extra(1, 3), QStringLiteral("Griff"));
    EXPECT_EQ(extra(2, 3), QStringLiteral("3"));
    EXPECT_EQ(extra(1, 4), QString());
    // Column 6: the identification of the row that brought the item.
    EXPECT_EQ(extra(6, 2), QStringLiteral("Knopf"));
    EXPECT_EQ(extra(6, 3), QStringLiteral("Griff"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Auftragsdatei")), QStringLiteral(".WOP"));
}

TEST_F(ExcelImportTest, RowsOfTheDefinitionAndArticleModes)
{
    platform::XlsxWriter w;
    w.start(home.file("Zeilen.xlsx"));
    fillSheet(w, {{"a", "1"}, {"b", "1"}, {"c", "1"}, {"Griff", "1"}, {"e", "1", "", "SP19", "10", "10"}});
    ASSERT_TRUE(w.finish());
    // From row 3 to the end (a last row smaller than the first reads to the end too); articles skipped.
    ImportExcelWithDefinition(home.file("Zeilen.xlsx"), QStringLiteral("2|N||\n3-2|\nA|\nB|\nC|\nD|\nE|\nF|\nG|"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("e"));
    EXPECT_EQ(cell(1, 2), QString());
    // Mode J imports the articles as rows.
    Order().Reset();
    ImportState() = TImportState();
    ImportExcelWithDefinition(home.file("Zeilen.xlsx"), QStringLiteral("2|J||\n4-4|\nA|\nB|\nC|\nD|\nE|\nF|\nG|"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("Griff"));
    EXPECT_EQ(cell(1, 2), QString());
}

TEST_F(ExcelImportTest, DefinitionsOfAddresses)
{
    home.writeFile("Kunden.DAT", masterfixture::tableLine({{1, "1"}, {5, "Meier"}}));
    ASSERT_TRUE(Kunden->Open());
    platform::XlsxWriter w;
    w.start(home.file("a.xlsx"));
    w.setText(0, 0, QStringLiteral("x"));
    ASSERT_TRUE(w.finish());
    ImportState().ImportCustomerText = QStringLiteral("Meier");
    ImportExcelByDefinition(home.file("a.xlsx"), 1);
    EXPECT_EQ(seam->askedTexts().last(), QStringLiteral("Für diese Adresse wurde kein Import-Format eingegeben"));
    EXPECT_EQ(Order().Header.text(QStringLiteral("Kunde")), QStringLiteral("Meier"));
    ImportExcelByDefinition(home.file("a.xlsx"), 2);
    EXPECT_EQ(seam->askedTexts().last(), QStringLiteral("Es sind keine Adressen mit Import-Definition vorhanden"));
    // A workbook that cannot be opened asks for no definition.
    seam->clearAsked();
    ImportExcelByDefinition(home.file("fehlt.xlsx"), 2);
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().startsWith(QStringLiteral("Fehler beim Öffnen der EXECL-Tabelle ")));
    EXPECT_EQ(cell(1, 1), QString());
}

// The same parts list saved by another spreadsheet program as .xls and as
// .xlsx, its sizes, quantities and names worked out by formulas: both give
// the same order rows, formula results included.
TEST_F(ExcelImportTest, FormulaWorkbookImportsAlikeFromBothFormats)
{
    // Name, quantity, text (the number), material, length, width; millimetres, unrounded.
    const QString definition = QStringLiteral("2|J||\n2-|\nA|\nB|\nG|\nE|\nC|\nD|\nE|\n");
    QList<QStringList> rows[2];
    const char* files[] = {"Formeln.xlsx", "Formeln.xls"};   // the rows below are those of the .xls
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(files[f]);
        QFile source(testsupport::dataPath(QStringLiteral("sheets/") + QString::fromLatin1(files[f])));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ASSERT_TRUE(home.writeFile(files[f], source.readAll()));
        Order().Reset();
        ImportState() = TImportState();
        ImportExcelWithDefinition(home.file(files[f]) + QStringLiteral("#0"), definition);
        const OrderGrid& grid = Order().SG_Quorix;
        for (int r = 1; r < grid.GetRowCount() && !grid.GetCells(1, r).isEmpty(); ++r) {
            QStringList cells;
            for (int c = 1; c < grid.GetColCount(); ++c)
                cells << grid.GetCells(c, r);
            rows[f] << cells;
        }
    }
    ASSERT_EQ(rows[0].size(), 4);   // the row of quantity 0 is left out
    EXPECT_EQ(rows[0], rows[1]);
    // The rows worked out by formulas.
    EXPECT_EQ(cell(1, 2), QStringLiteral("Seite links"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("4"));
    EXPECT_EQ(cell(3, 2), QStringLiteral("716"));
    EXPECT_EQ(cell(4, 2), QStringLiteral("SP19"));
    EXPECT_EQ(cell(5, 2), QStringLiteral("682"));
    EXPECT_EQ(cell(6, 2), QStringLiteral("560"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Boden"));
    EXPECT_EQ(cell(2, 3), QStringLiteral("2"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("717"));
    EXPECT_EQ(cell(4, 3), QStringLiteral("MDF19"));
    EXPECT_EQ(cell(6, 3), QStringLiteral("400"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("Fachboden"));
    EXPECT_EQ(cell(2, 4), QStringLiteral("1"));
    EXPECT_EQ(cell(5, 4), QStringLiteral("2401"));
}

// One part, and far from it cells that hold nothing a part needs: a stray
// "x" at XFD1048576, and 2,000 rows that each hold one value in column XFD.
// Only the cells there are are looked at: the part imports, the stray cells
// make no part, and the sheet's empty rows and columns cost nothing.
TEST_F(ExcelImportTest, FarAwayCellsCostNothing)
{
    const QString definition = QStringLiteral("2|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n");
    auto part = [](platform::XlsxWriter& w) {
        fillSheet(w, {{"Teil", "Anzahl", "Material", "L", "B"}, {"Seite", "2", "SP19", "720", "560"}});
    };
    {
        platform::XlsxWriter w;
        w.start(home.file("streu.xlsx"));
        part(w);
        w.setText(1048575, 16383, QStringLiteral("x"));
        ASSERT_TRUE(w.finish());
    }
    {
        platform::XlsxWriter w;
        w.start(home.file("breit.xlsx"));
        part(w);
        for (int r = 2; r < 2002; ++r)
            w.setNumber(r, 16383, r);
        ASSERT_TRUE(w.finish());
    }
    for (const char* file : {"streu.xlsx", "breit.xlsx"}) {
        SCOPED_TRACE(file);
        Order().Reset();
        ImportState() = TImportState();
        ImportExcelWithDefinition(home.file(file), definition);
        EXPECT_EQ(cell(1, 1), QStringLiteral("Seite"));
        EXPECT_EQ(cell(2, 1), QStringLiteral("2"));
        EXPECT_EQ(cell(4, 1), QStringLiteral("SP19"));
        EXPECT_EQ(cell(5, 1), QStringLiteral("720"));
        EXPECT_EQ(cell(6, 1), QStringLiteral("560"));
        EXPECT_EQ(cell(1, 2), QString());
        EXPECT_EQ(ImportState().ImportRowCursor, 2);
    }
    // The reading cursor walks to the stray cell's row in one step.
    ExcelZugriffNeu::TExcel x;
    ASSERT_TRUE(x.OpenWorkbook(home.file("streu.xlsx")));
    ASSERT_TRUE(x.SelectSheetByIndex(0));
    ASSERT_TRUE(x.Next() && x.Next());
    EXPECT_TRUE(x.RowIsEmpty());
    ASSERT_TRUE(x.SkipEmptyRows());
    EXPECT_EQ(x.CurrentRow(), 1048576);
    EXPECT_EQ(x.CellText(16383), QStringLiteral("x"));
    x.FreeCursor();
}

// Text cells of thousands grouped by blanks come in whole, as the same texts
// do in a separated file; a text a blank divides otherwise is no number.
TEST_F(ExcelImportTest, BlankThousandsComeInWhole)
{
    platform::XlsxWriter w;
    w.start(home.file("leer.xlsx"));
    fillSheet(w, {{"Teil", "Anzahl", "Material", "Länge", "Breite"},
                  {"Seite", "1 000", "MDF 19", "2 400", "1 200,5"},
                  {"Boden", "2", "MDF 19", QString::fromUtf8("2\u00A0400"), "600"},
                  {"Sockel", "1 2", "MDF 19", "720", "100"}});
    ASSERT_TRUE(w.finish());
    ImportExcelWithDefinition(home.file("leer.xlsx"), QStringLiteral("2|J||\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(ColMenge, 1), QStringLiteral("1000"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("2400"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("1200,5"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("2400"));
    EXPECT_EQ(cell(ColKennung, 3), QString());
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().contains(
        QStringLiteral("Blatt-Zeile 4: Menge \"1 2\" ist keine Zahl; die Zeile wurde ausgelassen.")))
        << seam->askedTexts().first().toStdString();
}

// A negative size is a size typed wrong: the row keeps its kind and its
// material (a board, not a bar without material), the size stays as the sheet
// gives it, and the row is named, as a quantity the run will not cut is. So
// is a length of 0 ("-0", "0,0") beside a width: a part no engine cuts keeps
// its "0"; 0 x 0 is an article, a width of 0 a bar.
TEST_F(ExcelImportTest, NegativeAndZeroSizesAndQuantitiesAreNamed)
{
    platform::XlsxWriter w;
    w.start(home.file("negativ.xlsx"));
    fillSheet(w, {{"Teil", "Anzahl", "Material", "Länge", "Breite", "Profil"},
                  {"Seite", "2", "MDF 19", "720", "-560", "ALU 20"},
                  {"Boden", "-2", "MDF 19", "600", "400", "ALU 20"},
                  {"Leiste", "1", "MDF 19", "-900", "", "ALU 20"},
                  {"Sockel", "1", "MDF 19", "900", "", "ALU 20"},
                  {"Null", "2", "MDF 19", "0", "560", "ALU 20"},
                  {"Minusnull", "1", "MDF 19", "-0", "400", "ALU 20"},
                  {"Griff", "3", "Griff", "0", "0", "ALU 20"},
                  {"Stab", "1", "MDF 19", "900", "0", "ALU 20"},
                  {"Fach", "1", "MDF 19", "0,0", "300", "ALU 20"},
                  {"Blende", "1", "SP19", "500", "0,04", "ALU 20"}});
    ASSERT_TRUE(w.finish());
    ImportExcelWithDefinition(home.file("negativ.xlsx"), QStringLiteral("2|J||\n2-|\nA|\nB|\n|\nC|\nD|\nE|\nF|\n"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("-560"));
    EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("-2"));
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("ALU 20"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("-900"));
    EXPECT_EQ(cell(ColMaterial, 4), QStringLiteral("ALU 20"));
    const struct {
        int row;
        const char *material, *length, *width;
    } zeros[] = {{5, "MDF 19", "0", "560"}, {6, "MDF 19", "0", "400"}, {7, "Griff", "", ""},
                 {8, "ALU 20", "900", ""},  {9, "MDF 19", "0", "300"},
                 // A width that comes out 0 only when rounded stays a board's, as written.
                 {10, "SP19", "500", "0,04"}};
    for (const auto& z : zeros) {
        SCOPED_TRACE(z.row);
        EXPECT_EQ(cell(ColMaterial, z.row), QString::fromUtf8(z.material));
        EXPECT_EQ(cell(ColLaenge, z.row), QString::fromUtf8(z.length));
        EXPECT_EQ(cell(ColBreite, z.row), QString::fromUtf8(z.width));
    }
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')).mid(1),
              (QStringList{"Blatt-Zeile 2: Breite \"-560\" darf nicht negativ sein. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 3: Menge \"-2\" darf nicht negativ sein. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 4: Länge \"-900\" darf nicht negativ sein. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 6: Länge \"0\" muss größer als 0 sein. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 7: Länge \"0\" muss größer als 0 sein. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 10: Länge \"0\" muss größer als 0 sein. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 11: Breite \"0,04\" muss größer als 0 sein. Das Teil wird nicht optimiert."}));
}

// A number cell far past any size (1E+308) is shown as the file holds it,
// in the cell and in the notice, whatever the accuracy: rounding never cuts
// it to another number.
TEST_F(ExcelImportTest, AHugeNumberIsShownAsTheFileHoldsIt)
{
    platform::XlsxWriter w;
    w.start(home.file("gross.xlsx"));
    fillSheet(w, {{"Teil", "Anzahl", "Material", "Länge", "Breite"},
                  {"Seite", "1", "MDF 19", "1e308", "400"},
                  {"Boden", "1e308", "MDF 19", "600", "-1e308"}});
    ASSERT_TRUE(w.finish());
    for (const char* accuracy : {"", "0", "1"}) {
        SCOPED_TRACE(accuracy);
        Order().Reset();
        ImportState() = TImportState();
        seam->clearAsked();
        ImportExcelWithDefinition(home.file("gross.xlsx"),
                                  QStringLiteral("2|J||%1\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n").arg(QLatin1String(accuracy)));
        EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("1E308"));
        EXPECT_EQ(cell(ColMenge, 2), QStringLiteral("1E308"));
        EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("-1E308"));
        ASSERT_EQ(seam->askedTexts().size(), 1);
        EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')).mid(1),
                  (QStringList{"Blatt-Zeile 2: Länge \"1E308\" ist zu groß (höchstens 100.000). Das Teil wird nicht optimiert.",
                               "Blatt-Zeile 3: Menge \"1E308\" ist zu groß (höchstens 1.000.000). Das Teil wird nicht "
                               "optimiert."}));
    }
}

// Quantity and size cells that hold no number, as other programs save
// them: an error value, a word, formulas stored without their result. A row
// without a quantity is no part; a size cell that holds what is no size
// still gives the row its size: the row keeps its kind and material (a
// board stays a board, never a bar or an article without it), the cell
// shows what the sheet holds, and the run refuses the part. Each row left
// out or changed is named with its reason, in one notice; in a batch run
// the lines go to its log.
TEST_F(ExcelImportTest, RowsLeftOutOrChangedAreNamed)
{
    QFile source(testsupport::dataPath(QStringLiteral("sheets/Fehlerzellen.xlsx")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(home.writeFile("Fehlerzellen.xlsx", source.readAll()));
    const QString definition = QStringLiteral("2|J||\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n");
    ImportExcelWithDefinition(home.file("Fehlerzellen.xlsx"), definition);
    EXPECT_EQ(cell(1, 1), QStringLiteral("Seite"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Leiste"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("SP19"));
    EXPECT_EQ(cell(5, 2), QStringLiteral("900"));
    EXPECT_EQ(cell(6, 2), QStringLiteral("#N/A"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("Sockel"));
    EXPECT_EQ(cell(ColMaterial, 3), QStringLiteral("SP19"));
    EXPECT_EQ(cell(5, 3), QStringLiteral("=D2/2"));
    EXPECT_EQ(cell(6, 3), QStringLiteral("=E2"));
    EXPECT_EQ(cell(1, 4), QString());
    const QStringList expected = {
        QStringLiteral("Import aus \"Fehlerzellen.xlsx\":"),
        QStringLiteral("Blatt-Zeile 3: Menge \"#DIV/0!\" ist keine Zahl; die Zeile wurde ausgelassen."),
        QStringLiteral("Blatt-Zeile 4: Menge: die Formel \"=B2*2\" hat kein gespeichertes Ergebnis; die Zeile wurde ausgelassen."),
        QStringLiteral("Blatt-Zeile 5: Menge \"viele\" ist keine Zahl; die Zeile wurde ausgelassen."),
        QStringLiteral("Blatt-Zeile 6: Breite \"#N/A\" ist keine Zahl. Das Teil wird nicht optimiert."),
        QStringLiteral("Blatt-Zeile 7: Länge: die Formel \"=D2/2\" hat kein gespeichertes Ergebnis; Breite: die Formel \"=E2\" hat "
                       "kein gespeichertes Ergebnis; die Zeile wurde als Platte übernommen."),
        QStringLiteral("Blatt-Zeile 7: Länge \"=D2/2\" ist keine Zahl. Das Teil wird nicht optimiert."),
        QStringLiteral("Blatt-Zeile 7: Breite \"=E2\" ist keine Zahl. Das Teil wird nicht optimiert."),
    };
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')), expected);

    // A batch run writes the same lines to its log.
    Order().Reset();
    ImportState() = TImportState();
    seam->clearAsked();
    QStringList logged;
    SetBatchLogWriter([&](const QString& line) { logged << line; });
    Program().BatchRunning = true;
    ImportExcelWithDefinition(home.file("Fehlerzellen.xlsx"), definition);
    Program().BatchRunning = false;
    SetBatchLogWriter(nullptr);
    EXPECT_TRUE(seam->askedTexts().isEmpty());
    for (const QString& line : expected)
        EXPECT_TRUE(logged.contains(line)) << line.toStdString();
}

// A cell that names a shared text the workbook does not hold (a damaged
// file) is no value: in a size cell the row keeps its kind and its material
// (a board stays a board, never a bar of 720 without material), the cell
// shows that its text is missing and the run refuses the part, as for an
// error value; in a text cell the row is named and the value stays empty.
TEST_F(ExcelImportTest, ACellNamingAMissingSharedTextIsNoValue)
{
    auto shared = [](const char* ref, int index) {
        return "<c r=\"" + QByteArray(ref) + "\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
    };
    auto number = [](const char* ref, const char* value) {
        return "<c r=\"" + QByteArray(ref) + "\"><v>" + QByteArray(value) + "</v></c>";
    };
    const QByteArray rows = "<row r=\"1\">" + shared("A1", 0) + shared("B1", 1) + "</row>"
                            "<row r=\"2\">" + shared("A2", 2) + number("B2", "2") + shared("C2", 3) + number("D2", "720")
                            + shared("E2", 9) + "</row>"
                            "<row r=\"3\">" + shared("A3", 2) + number("B3", "1") + shared("C3", 12) + number("D3", "600")
                            + number("E3", "400") + "</row>"
                            "<row r=\"4\">" + shared("A4", 2) + number("B4", "1") + shared("C4", 3) + number("D4", "500")
                            + number("E4", "300") + "</row>";
    if (!testsupport::WriteRawXlsx(home.file("verweis.xlsx"), rows,
                                   "<si><t>Teil</t></si><si><t>Anzahl</t></si><si><t>Seite</t></si><si><t>MDF 19</t></si>"))
        GTEST_SKIP() << "python3 fehlt";
    ImportExcelWithDefinition(home.file("verweis.xlsx"), QStringLiteral("2|J||\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Seite"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("720"));
    EXPECT_EQ(cell(ColBreite, 1), QStringLiteral("(Text 9 fehlt)"));
    EXPECT_EQ(cell(ColMaterial, 2), QString());
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("400"));
    EXPECT_EQ(cell(ColBreite, 3), QStringLiteral("300"));
    // The run reads the row as the import named it: the part is not cut.
    EXPECT_EQ(ImportedRowProblems(1), QStringList{"Breite \"(Text 9 fehlt)\" ist keine Zahl."});
    EXPECT_EQ(ImportedRowProblems(3), QStringList());
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')),
              (QStringList{"Import aus \"verweis.xlsx\":",
                           "Blatt \"Tabelle1\", Zelle E2: verweist auf einen gemeinsamen Text, den die Arbeitsmappe nicht "
                           "hält (Verweis 9, sie hält 4 Texte); die Zelle hat keinen Wert.",
                           "Blatt \"Tabelle1\", Zelle C3: verweist auf einen gemeinsamen Text, den die Arbeitsmappe nicht "
                           "hält (Verweis 12, sie hält 4 Texte); die Zelle hat keinen Wert.",
                           "Blatt-Zeile 2: Breite: die Zelle verweist auf einen gemeinsamen Text, den die Arbeitsmappe "
                           "nicht hält (Verweis 9); die Zeile wurde als Platte übernommen.",
                           "Blatt-Zeile 2: Breite \"(Text 9 fehlt)\" ist keine Zahl. Das Teil wird nicht optimiert.",
                           "Blatt-Zeile 3: die Zelle verweist auf einen gemeinsamen Text, den die Arbeitsmappe nicht hält "
                           "(Verweis 12); ihr Wert fehlt."}));
}

// Text cells of numbers are read with the sheet's decimal mark: a sheet that
// writes "0.6" reads the text "1.250" in metres as 1,25 m (not 1250 m) and
// "2.000" pieces as 2, and names them, since a thousands mark may have
// written them; a sheet that shows no mark reads "1.000" as the number
// format in force does and names it. Number cells are numbers.
TEST_F(ExcelImportTest, TextCellsFollowTheSheetsDecimalMark)
{
    platform::XlsxWriter w;
    w.start(home.file("meter.xlsx"));
    fillSheet(w, {{"Teil", "Anzahl", "Material", "L", "B"}});
    w.setText(1, 0, QStringLiteral("Seite"));
    w.setText(1, 1, QStringLiteral("2.000"));
    w.setText(1, 2, QStringLiteral("SP19"));
    w.setText(1, 3, QStringLiteral("1.250"));
    w.setText(1, 4, QStringLiteral("0.6"));
    w.setText(2, 0, QStringLiteral("Boden"));
    w.setNumber(2, 1, 1);
    w.setText(2, 2, QStringLiteral("SP19"));
    w.setNumber(2, 3, 1.125);     // a number cell: 1,125 m whatever the texts show
    w.setText(2, 4, QStringLiteral("1,234.5"));
    ASSERT_TRUE(w.finish());
    // Metres, whole millimetres.
    ImportExcelWithDefinition(home.file("meter.xlsx"), QStringLiteral("0|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("2"));
    EXPECT_EQ(cell(5, 1), QStringLiteral("1250"));
    EXPECT_EQ(cell(6, 1), QStringLiteral("600"));
    EXPECT_EQ(cell(5, 2), QStringLiteral("1125"));
    EXPECT_EQ(cell(6, 2), QStringLiteral("1234500"));
    // 1.234,5 m is read as written, and named: no board is that wide.
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')).mid(1),
              (QStringList{"Blatt-Zeile 3: Breite \"1234500\" ist zu groß (höchstens 100.000). Das Teil wird nicht optimiert.",
                           "Diese Zahlen können mit einem Tausendertrennzeichen geschrieben sein; nach dem Dezimalzeichen der "
                           "Datei wurden sie so gelesen: \"1.250\" als 1,25 (Blatt-Zeile 2), \"2.000\" als 2 (Blatt-Zeile 2)."}));
    seam->clearAsked();

    platform::XlsxWriter v;
    v.start(home.file("ohne.xlsx"));
    fillSheet(v, {{"Teil", "Anzahl", "Material", "L", "B"}, {"Seite", "", "SP19", "720", "560"}});
    v.setText(1, 1, QStringLiteral("1.000"));
    ASSERT_TRUE(v.finish());
    Order().Reset();
    ImportState() = TImportState();
    ImportExcelWithDefinition(home.file("ohne.xlsx"), QStringLiteral("2|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("1000"));
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().contains(QStringLiteral("\"1.000\" als 1000 (Blatt-Zeile 2)")))
        << seam->askedTexts().first().toStdString();
}

// A sheet chosen behind the file name that the workbook does not have
// ("#99") is named; no other notice says the file has no parts.
TEST_F(ExcelImportTest, ASheetPastTheLastIsNamed)
{
    platform::XlsxWriter w;
    w.start(home.file("drei.xlsx"), QStringLiteral("Eins"));
    fillSheet(w, {{"Teil"}, {"Seite", "2", "", "SP19", "720", "560"}});
    w.addSheet(QStringLiteral("Zwei"));
    w.addSheet(QStringLiteral("Drei"));
    ASSERT_TRUE(w.finish());
    const auto saved = MasterDataCalls().ExcelImportSettingsText;
    MasterDataCalls().ExcelImportSettingsText = [] { return QStringLiteral("2|J||0\n2-|\nA|\nB|\nC|\nD|\nE|\nF|\n"); };
    EXPECT_FALSE(RunImportEntry(2, home.file("drei.xlsx#99")));
    MasterDataCalls().ExcelImportSettingsText = saved;
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first(),
              QStringLiteral("Import aus \"drei.xlsx\":\nDie Arbeitsmappe hat kein Blatt #99 (ihre Blätter sind #0 bis #2); "
                             "es wurde übergangen."));
    EXPECT_EQ(cell(1, 1), QString());
}

// The number texts of sheets as English and German programs, and programs
// that write three decimals, leave them in text cells: each sheet's
// quantities and sizes come in as the writing program meant them, decided
// from all its texts (per column where a column shows its own mark); what
// nothing in the sheet decides is read as the number format in force reads
// it and named once in the notice with every row it stands in, and so is a
// text a thousands mark may have written that the sheet's mark reads as a
// fraction ("600.000" as 600). Sizes in millimetres, unrounded.
TEST_F(ExcelImportTest, EachSheetIsReadWithItsOwnDecimalMark)
{
    struct Sheet {
        const char* name;
        QList<QStringList> rows;   // quantity, length, width as texts
        QList<QStringList> grid;   // quantity, length, width as the grid holds them
        QStringList named;         // the texts the notice names
    };
    const Sheet sheets[] = {
        {"englisch", {{"1,000", "1,234.5", "600.000"}, {"2", "2,400.00", "718.125"}},
         {{"1000", "1234,5", "600"}, {"2", "2400", "718,125"}},
         {"\"600.000\" als 600 (Blatt-Zeile 2), \"718.125\" als 718,125 (Blatt-Zeile 3)."}},
        {"deutsch", {{"1.000", "1.234,5", "600,000"}, {"2", "2.400,00", "718,125"}},
         {{"1000", "1234,5", "600"}, {"2", "2400", "718,125"}},
         {"\"600,000\" als 600 (Blatt-Zeile 2), \"718,125\" als 718,125 (Blatt-Zeile 3)."}},
        {"drei Stellen", {{"2.000", "600.000", "12.345"}, {"1", "60.5", "1234.5"}},
         {{"2", "600", "12,345"}, {"1", "60,5", "1234,5"}},
         {"\"600.000\" als 600 (Blatt-Zeile 2), \"12.345\" als 12,345 (Blatt-Zeile 2), \"2.000\" als 2 (Blatt-Zeile 2)."}},
        {"Komma", {{"2,000", "600,000", "60,5"}}, {{"2", "600", "60,5"}},
         {"\"600,000\" als 600 (Blatt-Zeile 2), \"2,000\" als 2 (Blatt-Zeile 2)."}},
        {"ohne Zeichen", {{"2.000", "1.250", "720"}, {"3", "1.250", "560"}},
         {{"2000", "1250", "720"}, {"3", "1250", "560"}},
         {"\"2.000\" als 2000 (Blatt-Zeile 2)", "\"1.250\" als 1250 (Blatt-Zeilen 2, 3)"}},
        // Each column shows its own mark: the length the comma, the width the point.
        {"gemischt", {{"1", "1.234,5", "1.250"}, {"1", "1.250", "60.5"}},
         {{"1", "1234,5", "1,25"}, {"1", "1250", "60,5"}}, {"\"1.250\" als 1,25 (Blatt-Zeile 2)."}},
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.name);
        Order().Reset();
        ImportState() = TImportState();
        seam->clearAsked();
        const QString file = home.file(QString::fromUtf8(s.name) + QStringLiteral(".xlsx"));
        platform::XlsxWriter w;
        w.start(file);
        fillSheet(w, {{"Teil", "Anzahl", "Material", "L", "B"}});
        for (int r = 0; r < s.rows.size(); ++r) {
            w.setText(r + 1, 0, QStringLiteral("T%1").arg(r + 1));
            w.setText(r + 1, 1, s.rows[r][0]);
            w.setText(r + 1, 2, QStringLiteral("SP19"));
            w.setText(r + 1, 3, s.rows[r][1]);
            w.setText(r + 1, 4, s.rows[r][2]);
        }
        ASSERT_TRUE(w.finish());
        ImportExcelWithDefinition(file, QStringLiteral("2|J||-1\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
        for (int r = 0; r < s.grid.size(); ++r) {
            EXPECT_EQ(cell(ColMenge, r + 1), s.grid[r][0]) << "row " << r + 1;
            EXPECT_EQ(cell(ColLaenge, r + 1), s.grid[r][1]) << "row " << r + 1;
            EXPECT_EQ(cell(ColBreite, r + 1), s.grid[r][2]) << "row " << r + 1;
        }
        if (s.named.isEmpty()) {
            EXPECT_TRUE(seam->askedTexts().isEmpty()) << seam->askedTexts().join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(seam->askedTexts().size(), 1);
        const QString notice = seam->askedTexts().first();
        for (const QString& n : s.named)
            EXPECT_TRUE(notice.contains(n)) << notice.toStdString();
        // Each text named once per file, with all its rows.
        EXPECT_EQ(notice.count(QStringLiteral("\"1.250\"")), s.named.join(QString()).count(QStringLiteral("\"1.250\"")));
    }
}

// A long sheet shows its progress; cancelled, it stops at the next row and
// takes nothing of the workbook: the order is as it was, and the notice says so.
TEST_F(ExcelImportTest, ACancelledImportTakesNothing)
{
    platform::XlsxWriter w;
    w.start(home.file("lang.xlsx"));
    fillSheet(w, {{"Teil", "Anzahl", "Material", "L", "B"}});
    for (int r = 1; r <= 50; ++r) {
        w.setText(r, 0, QStringLiteral("T%1").arg(r));
        w.setNumber(r, 1, 1);
        w.setText(r, 2, QStringLiteral("SP19"));
        w.setNumber(r, 3, 600);
        w.setNumber(r, 4, 400);
    }
    ASSERT_TRUE(w.finish());
    OrderGrid& g = Order().SG_Quorix;
    g.SetRowCount(3);
    g.SetCells(ColKennung, 1, QStringLiteral("Alt"));
    ImportState().ImportRowCursor = 2;   // the dialog's place: below the order's rows
    const int rowsBefore = g.GetRowCount();
    const int interval = ImportProgress::IntervalMs();
    ImportProgress::IntervalMs() = 0;
    const auto savedProgress = ImportHooksInForce().Progress;
    QList<qint64> shown;
    ImportHooksInForce().Progress = [&](const QString& file, qint64 done, qint64 total) {
        EXPECT_EQ(file, home.file("lang.xlsx"));
        if (total == 1000)
            return true;   // reading the workbook, in thousandths: its rows come after
        shown << done;
        return done < 20;
    };
    ImportExcelWithDefinition(home.file("lang.xlsx"), QStringLiteral("2|J||0\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    ImportProgress::IntervalMs() = interval;
    ImportHooksInForce().Progress = savedProgress;
    EXPECT_TRUE(shown.contains(19));
    EXPECT_FALSE(shown.contains(40));
    EXPECT_EQ(shown.last(), -1);   // the window is closed
    EXPECT_EQ(g.GetRowCount(), rowsBefore);
    EXPECT_EQ(cell(ColKennung, 1), QStringLiteral("Alt"));
    for (int r = 2; r < g.GetRowCount(); ++r)
        EXPECT_EQ(cell(ColKennung, r), QString()) << r;
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().contains(QStringLiteral("Der Import wurde abgebrochen"))) << seam->askedTexts().first().toStdString();
}

// Reading the workbook is part of the import: it shows its progress and can
// be cancelled (nothing comes in, the notice says so, no error), a workbook
// past the reader's bounds or the memory left is refused by name and takes
// nothing, and a cell the workbook cannot fill is named with the import's
// notice.
TEST_F(ExcelImportTest, ReadingTheWorkbookShowsProgressIsBoundedAndNamesWhatItCannotRead)
{
    const QString path = home.file("verweis.xlsx");
    if (!testsupport::WriteRawXlsx(path,
                                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c><c r=\"B1\"><v>1</v></c>"
                                   "<c r=\"C1\" t=\"s\"><v>0</v></c><c r=\"D1\"><v>600</v></c><c r=\"E1\"><v>400</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>2</v></c>"
                                   "<c r=\"C2\" t=\"s\"><v>0</v></c><c r=\"D2\"><v>700</v></c><c r=\"E2\"><v>300</v></c></row>",
                                   "<si><t>SP19</t></si><si><t>Seite</t></si>"))
        GTEST_SKIP() << "python3 fehlt";
    const QString definition = QStringLiteral("2|J||0\n1-|\nA|\nB|\n|\nC|\nD|\nE|\n");
    const auto savedProgress = ImportHooksInForce().Progress;
    const int interval = ImportProgress::IntervalMs();
    ImportProgress::IntervalMs() = 0;

    // Cancelled while the workbook is read.
    QList<qint64> totals;
    ImportHooksInForce().Progress = [&](const QString& file, qint64 done, qint64 total) {
        EXPECT_EQ(file, path);
        totals << total;
        return done < 0;
    };
    ImportExcelWithDefinition(path, definition);
    ImportHooksInForce().Progress = savedProgress;
    EXPECT_EQ(totals.value(0), 1000);     // the reading, in thousandths
    EXPECT_FALSE(totals.contains(2));     // no row was reached
    EXPECT_EQ(cell(ColLaenge, 1), QString());
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().contains(QStringLiteral("Der Import wurde abgebrochen")))
        << seam->askedTexts().first().toStdString();
    EXPECT_FALSE(seam->askedTexts().first().contains(QStringLiteral("Fehler"))) << seam->askedTexts().first().toStdString();
    seam->clearAsked();

    // Past a bound: refused by name, nothing comes in.
    {
        const platform::WorkbookBounds saved = platform::Workbook::Bounds();
        platform::Workbook::Bounds().cells = 8;
        ImportExcelWithDefinition(path, definition);
        platform::Workbook::Bounds() = saved;
    }
    EXPECT_EQ(cell(ColLaenge, 1), QString());
    ASSERT_EQ(seam->askedTexts().size(), 1) << seam->askedTexts().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(seam->askedTexts().first().contains(QStringLiteral("verweis.xlsx\" wird nicht gelesen: Sie hält mehr "
                                                                   "als 8 gefüllte Zellen")))
        << seam->askedTexts().first().toStdString();
    seam->clearAsked();

    // Rows that would take more memory than is left: refused by name, nothing comes in.
    if (platform::MemoryLeft() >= 0) {
        const long long rowBytes = ImportedRowBytes();
        ImportedRowBytes() = platform::MemoryLeft();
        ImportExcelWithDefinition(path, definition);
        ImportedRowBytes() = rowBytes;
        EXPECT_EQ(cell(ColLaenge, 1), QString());
        ASSERT_FALSE(seam->askedTexts().isEmpty());
        EXPECT_TRUE(seam->askedTexts().first().contains(QStringLiteral("verweis.xlsx\" wird nicht importiert: Ihre 2 "
                                                                       "Zeilen brauchen im Auftrag etwa")))
            << seam->askedTexts().first().toStdString();
        seam->clearAsked();
    }

    // Read: the cell pointing past the shared texts is named, the rows come in.
    ImportExcelWithDefinition(path, definition);
    ImportProgress::IntervalMs() = interval;
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("600"));
    EXPECT_EQ(cell(ColKennung, 1), QString());
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("Seite"));
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_TRUE(seam->askedTexts().first().contains(QStringLiteral("Blatt \"Tabelle1\", Zelle A1: verweist auf einen "
                                                                   "gemeinsamen Text, den die Arbeitsmappe nicht hält")))
        << seam->askedTexts().first().toStdString();
}

// A workbook read before its progress window had time to come up leaves no
// window behind: none comes up later over the notice that follows the
// reading (a message waits in an event loop of its own).
TEST_F(ExcelImportTest, AProgressWindowNotShownDuringTheReadingNeverComesUpAfterIt)
{
    testsupport::AttendedSeam attended;
    ASSERT_FALSE(Unattended());
    const auto progress = ImportHooksInForce().Progress;   // the program's own window
    ASSERT_TRUE(progress);
    auto progressShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ImportProgress") && w->isVisible())
                return true;
        return false;
    };
    bool shownOverTheNotice = true;
    QEventLoop import;
    QTimer::singleShot(0, &import, [&] {
        EXPECT_TRUE(progress(QStringLiteral("klein.xlsx"), 0, 1000));
        progress(QStringLiteral("klein.xlsx"), -1, 1000);
        QEventLoop notice;
        QTimer::singleShot(900, &notice, &QEventLoop::quit);
        notice.exec();
        shownOverTheNotice = progressShown();
        import.quit();
    });
    import.exec();
    EXPECT_FALSE(shownOverTheNotice);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(progressShown());
}

// A text cell whose formula the file holds without its result (a program
// that leaves the computing to the one that opens the file) comes in
// without a value and is named, as number cells are.
TEST_F(ExcelImportTest, ATextFromAFormulaWithoutResultIsNamed)
{
    const QString path = home.file("formeln.xlsx");
    if (!testsupport::WriteRawXlsx(path,
                                   "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>UPPER(F1)</f></c><c r=\"B1\"><v>1</v></c>"
                                   "<c r=\"C1\" t=\"inlineStr\"><is><t>SP19</t></is></c><c r=\"D1\"><v>600</v></c>"
                                   "<c r=\"E1\"><v>400</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Boden</t></is></c><c r=\"B2\"><v>2</v></c>"
                                   "<c r=\"C2\" t=\"str\"><f>C1</f><v>SP19</v></c><c r=\"D2\"><v>700</v></c>"
                                   "<c r=\"E2\"><v>300</v></c></row>"))
        GTEST_SKIP() << "python3 fehlt";
    ImportExcelWithDefinition(path, QStringLiteral("2|J||0\n1-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(ColKennung, 1), QString());
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("600"));
    EXPECT_EQ(cell(ColKennung, 2), QStringLiteral("Boden"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("SP19"));   // a formula with its result reads as before
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Import aus \"formeln.xlsx\":"),
                           QStringLiteral("Blatt-Zeile 1: die Formel \"=UPPER(F1)\" hat kein gespeichertes Ergebnis; ihr Wert fehlt.")}));
}

// A size cell written with a unit is a size in that unit: in a sheet read
// in millimetres "12 cm" and "0,5 m" are no sizes of 12 and 0,5 mm: the
// cell keeps the text, the row keeps its kind and material, and the import
// and the run name it; "600 mm" and "450mm" are sizes. In a sheet read in
// metres "0,5 m" is 500 mm.
TEST_F(ExcelImportTest, ASizeWrittenWithAnotherUnitIsNoSize)
{
    platform::XlsxWriter w;
    w.start(home.file("einheit.xlsx"));
    fillSheet(w, {{"Teil", "Anzahl", "Material", "Länge", "Breite"},
                  {"Seite", "2", "MDF 19", "12 cm", "560"},
                  {"Boden", "1", "MDF 19", "600", "0,5 m"},
                  {"Deckel", "1", "MDF 19", "600 mm", "400"},
                  {"Rücken", "1", "MDF 19", "450mm", "300"}});
    ASSERT_TRUE(w.finish());
    ImportExcelWithDefinition(home.file("einheit.xlsx"), QStringLiteral("2|J||\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("12 cm"));
    EXPECT_EQ(cell(ColMaterial, 1), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("0,5 m"));
    EXPECT_EQ(cell(ColMaterial, 2), QStringLiteral("MDF 19"));
    EXPECT_EQ(cell(ColLaenge, 3), QStringLiteral("600"));
    EXPECT_EQ(cell(ColLaenge, 4), QStringLiteral("450"));   // the sheet's own unit, without a blank
    ASSERT_EQ(seam->askedTexts().size(), 1);
    EXPECT_EQ(seam->askedTexts().first().split(QLatin1Char('\n')).mid(1),
              (QStringList{"Blatt-Zeile 2: Länge \"12 cm\" ist in \"cm\" angegeben; Größen des Auftrags sind in mm. Das "
                           "Teil wird nicht optimiert.",
                           "Blatt-Zeile 3: Breite \"0,5 m\" ist in \"m\" angegeben; Größen des Auftrags sind in mm. Das "
                           "Teil wird nicht optimiert."}))
        << seam->askedTexts().first().toStdString();

    Order().Reset();
    ImportState() = TImportState();
    seam->clearAsked();
    ImportExcelWithDefinition(home.file("einheit.xlsx"), QStringLiteral("0|J||\n2-|\nA|\nB|\n|\nC|\nD|\nE|\n"));
    EXPECT_EQ(cell(ColBreite, 2), QStringLiteral("500"));
    EXPECT_EQ(cell(ColLaenge, 2), QStringLiteral("600000"));
    EXPECT_EQ(cell(ColLaenge, 1), QStringLiteral("12 cm"));
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("12 cm"), 1, 0), 120);
    EXPECT_DOUBLE_EQ(ExcelSize(QStringLiteral("12 cm"), 2, 0), 0);
}

// The import dialog's "Platten-Auswahl" lists the boards of the master table
// with the dots of their umlauts whole ("HDF 8 RÜCKWAND WEISS", not
// "RUCKWAND"); its rows were the font's line, 14 pixels in the program font.
TEST_F(ExcelImportTest, TheBoardChoiceOfTheImportDialogDrawsTheDotsOfUmlautsWhole)
{
    QByteArray boards;
    for (const char* key : {"ARBEITSPLATTE 38 BUCHE", "HDF 8 RÜCKWAND WEISS", "MDF 19", "MELAMIN 19 ANTHRAZIT",
                            "SPAN 19 WEISS", "SPAN 25 WEISS"})
        boards += masterfixture::tableLine({{1, QString::fromUtf8(key)}});
    ASSERT_TRUE(Platten->Close());
    home.writeFile("Platten.DAT", boards);
    ASSERT_TRUE(Platten->Open());

    TImportForm form;
    form.resize(500, 400);
    form.show();
    form.ExcelMaterial->showPopup(); // fills the list from the board table
    ASSERT_EQ(form.ExcelMaterial->count(), 6);
    ASSERT_EQ(form.ExcelMaterial->itemText(1), QStringLiteral("HDF 8 RÜCKWAND WEISS"));
    const testsupport::DotsDrawn dots = testsupport::UmlautDotsDrawn(*form.ExcelMaterial->view(), 1);
    form.ExcelMaterial->hidePopup();
    EXPECT_GT(dots.whole, 0);
    EXPECT_EQ(dots.inRow, dots.whole);
    EXPECT_EQ(form.ExcelMaterial->itemText(1), QStringLiteral("HDF 8 RÜCKWAND WEISS"));
}
