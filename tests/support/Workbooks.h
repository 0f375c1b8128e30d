#pragma once

#include <QByteArray>
#include <QString>
// The two-sheet order workbook of tests/data/sheets/Auftrag.xls (written by
// make_xls.py), as the program's own writer writes it: the spreadsheet tests
// read both and expect the same cells.

namespace platform {
class XlsxWriter;
}

namespace testsupport {

// Fills the sheets "Teile" (the first, started by the caller) and "Kanten";
// the writer is left on "Kanten".
void FillOrderWorkbook(platform::XlsxWriter& w);

// Writes an .xlsx file no program writes (made to cost, or wrong): one sheet
// "Tabelle1" whose <sheetData> holds `sheetData`, and, when given, a
// shared-string table of `sharedItems` (its <si> elements). Zipped by
// python3; false when it cannot be written (python3 missing).
bool WriteRawXlsx(const QString& path, const QByteArray& sheetData, const QByteArray& sharedItems = {});

} // namespace testsupport
