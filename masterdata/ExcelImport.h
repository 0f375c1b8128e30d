#pragma once
// Spreadsheet order import by an Excel definition: which rows of the sheet
// are read, and for each order-grid column an expression over the sheet's
// columns ("C", "C+D", "A&\" - \"&B") with a default.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A parsed definition.
struct TExcelDefinition {
    int Unit = 0;              // 0 metres, 1 centimetres, 2 millimetres
    QChar ArticleMode = QLatin1Char(' ');   // "J" import, "N" skip, "U" to the extra items; blank acts as "J"
    QString SheetFilter;
    int Accuracy = -1;         // 0 whole mm, 1 tenths, -1 no rounding
    struct Row {
        QString Expression;
        QString Default;
    };
    QList<Row> Rows;           // definition row k is Rows[k - 1]

    static TExcelDefinition Parse(const QString& text);
    int RowCount() const { return int(Rows.size()); }
    // Row k (1-based); an empty row when there is none.
    Row RowAt(int k) const { return k >= 1 && k <= Rows.size() ? Rows.at(k - 1) : Row(); }
};

// The workbook named (with its sheet suffix) read by the definition of a
// source: 0 the settings, 1 the customer's address, 2 an address the user picks.
void ImportExcelByDefinition(const QString& fileName, int source);
// The same with a definition text at hand.
void ImportExcelWithDefinition(const QString& fileName, const QString& definition);

// The value of an expression for the current row of the open workbook
// (exposed for the tests of the expression rules).
namespace ExcelZugriffNeu {
class TExcel;
}
QString ExcelExpressionValue(const ExcelZugriffNeu::TExcel& sheet, const QString& expression);
// A number of the sheet: trimmed, thousands separators removed; 0 when it is none.
double ExcelNumber(const QString& text);
// A size in millimetres from the sheet's unit, rounded to the accuracy.
double ExcelSize(const QString& text, int unit, int accuracy);
// The same readings for a reader that names what is no number: none for a
// text that is no number, and for a size written in another unit than the
// sheet's ("12,5cm" read in millimetres).
std::optional<double> ExcelNumberOf(const QString& text);
std::optional<double> ExcelSizeOf(const QString& text, int unit, int accuracy);
// "m", "cm" or "mm" for the units 0, 1 and 2.
QString ExcelUnitName(int unit);
