#pragma once
// What the readers of other programs' order files share: reading a text file
// with the notice for an unreadable one, fields by 1-based number, the
// decimal point of a foreign file, file names written in cells, and the
// next free row of the extra items.

#include <QString>
#include <QStringList>

namespace ExcelZugriffNeu {
class TExcel;
}

// The lines of a text file found without regard to case. A UTF-8 file is
// read as UTF-8; other bytes are taken as Windows-1252, or with oem as the
// DOS code page. A file that cannot be opened gives "Datei # kann nicht
// geöffnet werden" and false; a file that holds no text says so and gives
// false.
bool ReadImportLines(const QString& fileName, QStringList* lines, bool oem = false);
// The notice for a file whose lines are mostly no text (a binary file).
void ShowNoTextFile(const QString& fileName);
// Field n (1-based) of a split line; "" beyond its end.
QString ImportField(const QStringList& fields, int n);
// The first "." of a number written by another program becomes the decimal
// separator of the number format in force.
QString PointToDecimal(const QString& text);
// Every "." the same way.
QString PointsToDecimal(const QString& text);
// A file name written in a cell, without folder ("\" or "/") and extension.
QString BareFileName(const QString& path);
// The cell of the current row by column letters, trimmed.
QString SheetCell(const ExcelZugriffNeu::TExcel& x, const QString& letters);
// The first row of the extra items after the last row holding any text;
// the grid is made long enough for it.
int NextExtraItemRow();
// The row ImportRowCursor (at least 1), and the cursor moved past it.
int ImportRow();
void NextImportRow();
