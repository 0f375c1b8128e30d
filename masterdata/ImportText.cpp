/*
 * Helpers shared by the readers of other programs' order files. ReadImportLines finds the file
 * regardless of case, reads it through codepage::readOutsideLines, turns down binary content and
 * converts DOS text on request. The other functions pick fields by number, put the decimal
 * separator in force in place of dots, strip file names, find the next free row of the extra
 * items, and move the import row cursor kept in ImportState.
 */
#include "masterdata/ImportText.h"
#include "platform/OutsideText.h"

#include "workspace/OrderModel.h"
#include "workspace/Translation.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "masterdata/OrderImport.h"
#include "masterdata/SpreadsheetReading.h"
#include "platform/Dialogs.h"

bool ReadImportLines(const QString& fileName, QStringList* lines, bool oem)
{
    lines->clear();
    QString found = FindFileNoCase(fileName);
    codepage::OutsideText info;
    // A file that is not found gives an empty name and so the same notice as a file that cannot be
    // read.
    if (found.isEmpty() || !codepage::readOutsideLines(found, lines, &info)) {
        ShowCannotOpenFile(fileName);
        return false;
    }
    if (info.Binary) {
        // The lines are cleared so that a caller gets no lines from a binary file, not even when
        // it ignores the return value.
        lines->clear();
        ShowNoTextFile(fileName);
        return false;
    }
    // DOS conversion happens only when the caller asks for it and the reader found neither UTF-8,
    // UTF-16 nor an OEM flag.
    if (oem && !info.Utf8 && !info.Utf16 && !info.Oem)
        for (QString& line : *lines)
            line = OemToAnsiText(line);
    return true;
}

void ShowNoTextFile(const QString& fileName)
{
    platform::showMessage(QStringLiteral("Die Datei ") + fileName
                          + QStringLiteral(" ist keine Textdatei. Es wurde nichts importiert."));
}

QString ImportField(const QStringList& fields, int n)
{
    // With fields ["a", "b"], n = 2 gives "b", while n = 0 or n = 3 gives "".
    return n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString();
}

QString PointToDecimal(const QString& text)
{
    QString s = text;
    // Only the first dot changes. With "," in force, "1.250.5" becomes "1,250.5".
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = CurrentNumberFormat().DecimalSeparator;
    return s;
}

QString PointsToDecimal(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('.'), CurrentNumberFormat().DecimalSeparator);
    return s;
}

QString BareFileName(const QString& path)
{
    const QString name = FileNameOnly(path.trimmed());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot ends the name. If FileNameOnly gives "plan.v2.csv", the result is "plan.v2"; a
    // name without a dot is returned whole.
    return dot < 0 ? name : name.left(dot);
}

QString SheetCell(const ExcelZugriffNeu::TExcel& x, const QString& letters)
{
    return x.CellTextByLetters(letters).trimmed();
}

int NextExtraItemRow()
{
    OrderGrid& extra = Order().SG_Zusatz;
    int target = 1;
    // The scan runs up from the last row and skips row 0 and column 0. Text only in row 2 gives
    // row 3, and the grid is grown to at least 4 rows. An empty grid gives row 1.
    for (int r = extra.GetRowCount() - 1; r >= 1; --r) {
        bool filled = false;
        for (int c = 1; c < extra.GetColCount() && !filled; ++c)
            filled = !extra.GetCells(c, r).trimmed().isEmpty();
        if (filled) {
            target = r + 1;
            break;
        }
    }
    if (extra.GetRowCount() < target + 1)
        extra.SetRowCount(target + 1);
    return target;
}

// A cursor of 0 or less counts as row 1, so NextImportRow sets it to 2.
int ImportRow() { return std::max(1, ImportState().ImportRowCursor); }

void NextImportRow() { ImportState().ImportRowCursor = ImportRow() + 1; }
