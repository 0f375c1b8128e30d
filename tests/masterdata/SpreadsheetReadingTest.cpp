// The importers' workbook cursor and facade: the same workbook as .xls and as
// .xlsx reads alike; columns by letters and addresses; the row walk; a
// workbook that cannot be opened.

#include "masterdata/SpreadsheetReading.h"
#include "platform/Spreadsheet.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Workbooks.h"

#include <gtest/gtest.h>

namespace {

// The order workbook with one more cell, B12 of the second sheet.
void writeOrderWorkbook(const QString& path, bool inlineStrings)
{
    platform::XlsxWriter w;
    w.start(path, QStringLiteral("Teile"));
    // Strings go either inline in the cells or into the shared-string table; the test writes and
    // reads both, labelled "inline" and "shared".
    w.setInlineStrings(inlineStrings);
    testsupport::FillOrderWorkbook(w);
    // Row and column are zero-based here: row 11, column 1 is cell B12, which the walk later
    // prints as "12: |B12||||".
    w.setText(11, 1, QStringLiteral("B12"));
    ASSERT_TRUE(w.finish());
}

// Every sheet as the facade reads it: one line per row walked, cells joined by "|".
QStringList readAll(const QString& path)
{
    ExcelZugriffNeu::TExcel x;
    QStringList out;
    // A workbook that will not open yields this single line, so the comparison shows it instead of
    // an empty list.
    if (!x.OpenWorkbook(path))
        return {QStringLiteral("nicht geöffnet")};
    for (int s = 0; s < x.SheetNames.size(); ++s) {
        out << QStringLiteral("Blatt ") + x.SheetNames[s];
        // A sheet that cannot be selected keeps only its heading line.
        if (!x.SelectSheetByIndex(s))
            continue;
        // Selecting leaves the cursor on row 1, so the row is read before Next moves; Next turns
        // false after the last row holding data.
        do {
            QStringList cells;
            // The facade counts columns from 0, and six are read against five headings, so every
            // line ends in an empty cell after the last "|".
            for (int c = 0; c < 6; ++c)
                cells << x.CellText(c);
            // For example, the third row of "Teile" holds nothing and prints as "3 leer: |||||".
            out << QStringLiteral("%1%2: ").arg(x.CurrentRow()).arg(x.RowIsEmpty() ? QStringLiteral(" leer") : QString())
                       + cells.join(QLatin1Char('|'));
        } while (x.Next());
    }
    x.FreeCursor();
    return out;
}

} // namespace

TEST(SpreadsheetReading, BothFormatsReadTheSame)
{
    testsupport::ProgramHome home;   // number format ",."
    const QStringList biff = readAll(testsupport::dataPath(QStringLiteral("sheets/Auftrag.xls")));
    const QStringList expected = {
        QStringLiteral("Blatt Teile"),
        QStringLiteral("1: Bezeichnung|Menge|Länge|Breite|Text|"),
        QStringLiteral("2: Tür|2|1234,5|600|1.234,5|"),
        QStringLiteral("3 leer: |||||"),
        QStringLiteral("4: Größe Ü|3|60,55|0,5|ohne|"),
        QStringLiteral("5 leer: |||||"),   // blanks only
        QStringLiteral("6: Seite|1|-7|1E-5|12345678901234|"),
        QStringLiteral("7: 12.12.2026|1||||"),   // a yes/no cell reads 1 or 0
        QStringLiteral("Blatt Kanten"),
        QStringLiteral("1: ABS weiß|2||||"),
        QStringLiteral("2: |||||"),
    };
    // Joined into one string so that a mismatch prints the whole listing at once.
    const auto lines = [](const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(lines(biff), lines(expected));
    for (const bool inlineStrings : {false, true}) {
        // The same file is written over in each round.
        const QString path = home.file(QStringLiteral("Auftrag.xlsx"));
        writeOrderWorkbook(path, inlineStrings);
        QStringList xml = readAll(path);
        // The .xlsx has one more cell (B12) on the second sheet.
        ASSERT_GE(xml.size(), expected.size());
        // Only the lines the .xls also has are compared; the extra cell's row must be the last
        // line.
        EXPECT_EQ(lines(xml.mid(0, expected.size())), lines(expected)) << (inlineStrings ? "inline" : "shared");
        EXPECT_EQ(xml.last(), QStringLiteral("12: |B12||||"));
    }
}

TEST(SpreadsheetReading, ColumnsByLettersAndAddresses)
{
    using ExcelZugriff::TExcel;
    // Letters count in base 26 from 1: "BA" is 2*26+1 = 53, "AB" is 1*26+2 = 28; an empty text or
    // a digit gives -1.
    const struct {
        const char* letters;
        int column;
    } cases[] = {{"A", 1}, {"Z", 26}, {"AA", 27}, {"BA", 53}, {"AB", 28}, {"", -1}, {"1", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TExcel::ColumnNumber(QString::fromLatin1(c.letters)), c.column) << c.letters;

    testsupport::ProgramHome home;
    const QString path = home.file(QStringLiteral("Adressen.xlsx"));
    writeOrderWorkbook(path, false);
    TExcel x;
    ASSERT_TRUE(x.Open(path));
    ASSERT_TRUE(x.SelectSheet(QStringLiteral("Kanten")));
    EXPECT_EQ(x.CellByAddress(QStringLiteral("B12")), QStringLiteral("B12"));
    EXPECT_EQ(x.CellByAddress(QStringLiteral("AB2")), QStringLiteral("AB2"));
    EXPECT_EQ(x.CellByLetters(QStringLiteral("A"), 1), QStringLiteral("ABS weiß"));
    // An address beyond the written cells reads empty, as does one without a row number.
    EXPECT_EQ(x.CellByAddress(QStringLiteral("AB3")), QString());
    EXPECT_EQ(x.CellByAddress(QStringLiteral("B")), QString());
    // The facade's sheet index is zero-based, so 1 selects "Kanten"; the letters read the current
    // row, row 1, whose column B holds 2.
    ExcelZugriffNeu::TExcel f;
    ASSERT_TRUE(f.OpenWorkbook(path));
    ASSERT_TRUE(f.SelectSheetByIndex(1));
    EXPECT_EQ(f.CellTextByLetters(QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(f.CellByAddress(QStringLiteral("AB2")), QStringLiteral("AB2"));
}

TEST(SpreadsheetReading, NumbersSheetsAndTheRowWalk)
{
    testsupport::ProgramHome home;
    ExcelZugriff::TExcel x;
    ASSERT_TRUE(x.Open(testsupport::dataPath(QStringLiteral("sheets/Auftrag.xls"))));
    EXPECT_EQ(x.SheetNames(), (QStringList{QStringLiteral("Teile"), QStringLiteral("Kanten")}));
    EXPECT_EQ(x.SheetIndex(QStringLiteral("Kanten")), 1);
    EXPECT_LT(x.SheetIndex(QStringLiteral("Fehlt")), 0);
    EXPECT_FALSE(x.SelectSheet(QStringLiteral("Fehlt")));
    // Headings are read only when a sheet is selected.
    EXPECT_TRUE(x.HeadingTexts.isEmpty());
    ASSERT_TRUE(x.SelectSheet(QStringLiteral("Teile")));
    EXPECT_EQ(x.HeadingTexts.size(), 5);
    // Selection leaves the cursor on the heading row; on this class CurrentRow is a field, on the
    // facade a method.
    EXPECT_EQ(x.CurrentRow, 1);
    EXPECT_EQ(x.RowCount(), 7);
    ASSERT_TRUE(x.Next());
    // This class counts columns from 1: column 3 is Länge, column 5 the text "1.234,5", read with
    // the ",." number format.
    EXPECT_DOUBLE_EQ(x.CellFloat(3), 1234.5);
    EXPECT_DOUBLE_EQ(x.CellFloat(5), 1234.5);   // the text 1.234,5
    EXPECT_EQ(x.CellInt(2), 2);
    EXPECT_EQ(x.CellInt(3), 0);                 // 1234,5 is no whole number
    // Text that is no number reads 0 as a float and as an int.
    EXPECT_DOUBLE_EQ(x.CellFloat(1), 0);        // Tür
    EXPECT_EQ(x.CellInt(1), 0);
    // The first Next already stood on row 2, so counting starts there.
    int rows = 2;
    while (x.Next())
        ++rows;
    EXPECT_EQ(rows, 7);                         // false after the last row holding data
    EXPECT_TRUE(x.Eof());

    ExcelZugriffNeu::TExcel f;
    ASSERT_TRUE(f.OpenWorkbook(testsupport::dataPath(QStringLiteral("sheets/Auftrag.xls"))));
    // With two sheets, 2 and -1 are out of range and refused.
    EXPECT_FALSE(f.SelectSheetByIndex(2));
    EXPECT_FALSE(f.SelectSheetByIndex(-1));
    ASSERT_TRUE(f.SelectSheetByIndex(0));
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.CurrentRow(), 2);
    // The facade counts from 0, so 4 is the Text column and 0 the designation.
    EXPECT_DOUBLE_EQ(f.CellFloat(4), 1234.5);
    EXPECT_EQ(f.CellText(0), QStringLiteral("Tür"));
    f.FreeCursor();
    // Freeing the cursor closes the workbook; cells read afterwards are empty.
    EXPECT_FALSE(f.IsOpen);
    EXPECT_EQ(f.CellText(0), QString());
}

TEST(SpreadsheetReading, AWorkbookThatCannotBeOpenedIsReported)
{
    testsupport::ProgramHome home;
    // Plain text under an .xls name, so opening fails on the content rather than on a missing
    // file.
    ASSERT_TRUE(home.writeFile(QStringLiteral("kaputt.xls"), "kein Arbeitsblatt"));
    ExcelZugriffNeu::TExcel f;
    EXPECT_FALSE(f.OpenWorkbook(home.file(QStringLiteral("kaputt.xls"))));
    ASSERT_EQ(home.dialogs.seam->asked().size(), 1);
    const QString text = home.dialogs.seam->asked().first().text;
    // The message begins with the fixed text, the path and CRLF; the reason that follows is not
    // pinned.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Fehler beim Öffnen der EXECL-Tabelle ") + home.file(QStringLiteral("kaputt.xls"))
                                + QStringLiteral("\r\n")))
        << text.toStdString();
    EXPECT_FALSE(f.LastError.isEmpty());
    EXPECT_FALSE(f.IsOpen);

    home.dialogs.seam->clearAsked();
    // With ShowErrors off no dialog appears, but LastError still names the file.
    f.ShowErrors = false;
    EXPECT_FALSE(f.OpenWorkbook(home.file(QStringLiteral("fehlt.xlsx"))));
    EXPECT_TRUE(home.dialogs.seam->asked().isEmpty());
    EXPECT_TRUE(f.LastError.contains(QStringLiteral("fehlt.xlsx")));
}
