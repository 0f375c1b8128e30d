#pragma once
// The Schelling saw file (".SCH"): the parts of the order grid in a fixed
// layout, one header record and per part row a T record (part), a Z record
// (edges and remark) and, for coated rows, O and U records. Texts are in the
// OEM code page; it does not read the optimisation result.

#include <QDate>
#include <QString>
#include <QStringList>

// Text(t, w) of the layout: the first w characters in the OEM code page,
// filled with blanks to w.
QString SchellingText(const QString& text, int width);
// Num(t, w, d): the text read as a number (0 when empty or not a number) in
// w + d + 1 characters (w without decimals) with d decimals and a point.
QString SchellingNum(const QString& text, int width, int decimals);
// The barcode of order row `row` from the [Barcode] definitions "CC LL".
QString SchellingBarcode(int row, const QStringList& definitions);
// "Küche.SCH" -> "KUche.SCH": the chosen name without folder and extension,
// umlauts as plain capitals, and ".SCH".
QString SchellingFileName(const QString& chosenFile);
// The records of the current order (without line ends), dated `today`.
QStringList SchellingLines(const QString& chosenFile, const QDate& today);

// Writes the file into MachineExportWorkingFolder(); unless automatic, says
// "Export für Schelling beendet". False when it could not be written.
bool ExportSchelling(const QString& fileName, bool automatic);
