#include "masterdata/ExcelImport.h"
#include "platform/OutsideText.h"

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "masterdata/ImportDefinition.h"
#include "masterdata/Services.h"
#include "masterdata/ImportText.h"
#include "masterdata/ImportProgress.h"
#include "masterdata/ImportReport.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "masterdata/SpreadsheetReading.h"
#include "platform/Dialogs.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <new>
#include <optional>

namespace {

// The separator of the board and bar default materials: 0x95 of Windows-1252.
bool isMaterialSeparator(QChar c)
{
    return c == QChar(0x2022) || c == QChar(0x95);
}

QStringList splitMaterials(const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
        if (isMaterialSeparator(text.at(i)))
            return {text.left(i), text.mid(i + 1)};
    return {text, QString()};
}

QString definitionOfSource(int source)
{
    if (source == 0)
        return MasterDataCalls().ExcelImportSettingsText ? MasterDataCalls().ExcelImportSettingsText() : QString();
    if (!Kunden)
        return {};
    if (source == 1) {
        const QString customer = ImportState().ImportCustomerText;
        QString definition;
        if (!customer.isEmpty() && LocateKey(customer, Kunden))
            definition = Kunden->GetField(13);
        Order().Header.set(QStringLiteral("Kunde"), customer);
        if (definition.trimmed().isEmpty())
            platform::showMessage(QStringLiteral("Für diese Adresse wurde kein Import-Format eingegeben"));
        return definition;
    }
    QStringList names, definitions;
    if (Kunden->First() && !Kunden->Eof()) {
        do {
            const QString definition = Kunden->GetField(13);
            if (!definition.trimmed().isEmpty()) {
                names << Kunden->GetField(5);
                definitions << definition;
            }
        } while (Kunden->Next());
    }
    if (names.isEmpty()) {
        platform::showMessage(QStringLiteral("Es sind keine Adressen mit Import-Definition vorhanden"));
        return {};
    }
    const int chosen = ChooseFromList(-1, names, QStringLiteral("Adresse auswählen"));
    return chosen >= 0 ? definitions.at(chosen) : QString();
}

// Cell addresses in brackets ("[B2]") replaced by the texts of those cells.
QString replaceCellAddresses(const ExcelZugriffNeu::TExcel& x, QString text)
{
    static const QRegularExpression address(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    QString out;
    int at = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += x.CellByAddress(m.captured(1));
        at = int(m.capturedEnd());
    }
    return out + text.mid(at);
}

enum class Kind { Article, Bar, Board };

} // namespace

TExcelDefinition TExcelDefinition::Parse(const QString& text)
{
    TExcelDefinition d;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    const QStringList head = lines.value(0).split(QLatin1Char('|'));
    d.Unit = ParseInt(head.value(0), 0);
    const QString mode = head.value(1).trimmed().toUpper();
    d.ArticleMode = mode.isEmpty() ? QLatin1Char(' ') : mode.at(0);
    d.SheetFilter = head.value(2);
    d.Accuracy = head.value(3).trimmed().isEmpty() ? -1 : ParseInt(head.value(3), -1);
    for (int i = 1; i < lines.size(); ++i) {
        const QString& l = lines.at(i);
        const int bar = int(l.indexOf(QLatin1Char('|')));
        d.Rows.push_back({bar < 0 ? l : l.left(bar), bar < 0 ? QString() : l.mid(bar + 1)});
    }
    // Trailing lines of nothing are no definition rows.
    while (!d.Rows.isEmpty() && d.Rows.last().Expression.isEmpty() && d.Rows.last().Default.isEmpty()
           && lines.last().isEmpty()) {
        d.Rows.removeLast();
        lines.removeLast();
    }
    return d;
}

namespace {

// The number of a text of the sheet or of the definition, read as every
// import reads a number; none when it is no number.
std::optional<double> excelNumberOf(const QString& text)
{
    const double value = ParseOutsideFloat(text.trimmed(), std::nan(""));
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// How the number rows of a definition read the sheet: a text cell by the
// decimal mark of its column, a number cell as it is; what is no number is
// noted, and so is a reading nothing in the sheet decided.
struct NumberReading {
    const OutsideNumbers* numbers = nullptr;
    QString where;
    QStringList problems;
    // A text row: its cells are read as texts; only a cell without a value
    // (a formula without its result, a missing shared text) is noted.
    bool text = false;
    // What the first cell read without a value shows in its place (the
    // formula as the file holds it, "(Text 7 fehlt)").
    QString withoutValue;
};

// A cell's text for the expressions; with a number reading, a text cell in
// the form of the number format in force.
QString expressionCell(const ExcelZugriffNeu::TExcel& x, int column, NumberReading* reading)
{
    if (!reading)
        return x.CellText(column);
    const QVariant v = x.CellValue(column);
    if (const QString shown = platform::CellWithoutValueText(v); !shown.isEmpty()) {
        reading->problems << platform::CellWithoutValueReason(v);
        if (reading->withoutValue.isEmpty())
            reading->withoutValue = shown;
        return {};
    }
    const QString text = x.CellText(column);
    if (v.typeId() != QMetaType::QString || !reading->numbers)
        return text;
    NumberDoubt doubt = NumberDoubt::None;
    const QString local = reading->numbers->localText(text, column, &doubt);
    ImportReport::number(doubt, text, FloatToStrGeneral(ParseFloat(local, 0)), reading->where);
    return local;
}

QString expressionValue(const ExcelZugriffNeu::TExcel& x, const QString& expression, NumberReading* reading)
{
    auto isLiteral = [](const QString& term) { return term.trimmed().startsWith(QLatin1Char('"')); };
    auto literal = [](QString term) { return term.remove(QLatin1Char('"')); };
    auto column = [](const QString& term) { return ExcelZugriff::TExcel::ColumnNumber(term.trimmed()) - 1; };
    auto cell = [&](const QString& term) {
        const int c = column(term);
        return c < 0 ? QString() : expressionCell(x, c, reading);
    };
    if (expression.contains(QLatin1Char('&'))) {
        QString value;
        for (const QString& term : expression.split(QLatin1Char('&')))
            value += isLiteral(term) ? literal(term) : cell(term);
        return value;
    }
    if (expression.contains(QLatin1Char('+'))) {
        QString value;
        for (const QString& term : expression.split(QLatin1Char('+'))) {
            if (isLiteral(term)) {
                value = FloatToStrGeneral(ExcelNumber(value)) + literal(term);
                continue;
            }
            double add = 0;
            if (const int c = column(term); c >= 0 && (!reading || reading->text)) {
                add = x.CellFloat(c);
            } else if (c >= 0) {
                const QString text = cell(term);
                const auto number = excelNumberOf(text);
                if (!text.trimmed().isEmpty() && !number)
                    reading->problems << QStringLiteral("\"%1\" ist keine Zahl").arg(text.trimmed());
                add = number.value_or(0);
            }
            value = FloatToStrGeneral(ExcelNumber(value) + add);
        }
        return value;
    }
    return isLiteral(expression) ? literal(expression) : cell(expression);
}

// The 0-based columns an expression reads.
QList<int> columnsOf(const QString& expression)
{
    QList<int> columns;
    const QChar op = expression.contains(QLatin1Char('&')) ? QLatin1Char('&') : QLatin1Char('+');
    for (const QString& term : expression.split(op))
        if (!term.trimmed().startsWith(QLatin1Char('"')))
            if (const int c = ExcelZugriff::TExcel::ColumnNumber(term.trimmed()); c >= 1)
                columns << c - 1;
    return columns;
}

} // namespace

double ExcelNumber(const QString& text)
{
    return excelNumberOf(text).value_or(0.0);
}

namespace {

// The unit a definition reads its sizes in: 0 metres, 1 centimetres, 2 millimetres.
QString unitName(int unit)
{
    return unit == 0 ? QStringLiteral("m") : unit == 1 ? QStringLiteral("cm") : QStringLiteral("mm");
}

// A size text written with a unit other than the definition's ("12 cm" in
// a sheet read in millimetres): no size is taken from it.
bool foreignUnit(const QString& text, int unit)
{
    const QString written = NumberUnit(text);
    return !written.isEmpty() && written.compare(unitName(unit), Qt::CaseInsensitive) != 0;
}

// A size in millimetres; none when the text is no number in the definition's unit.
std::optional<double> excelSizeOf(const QString& text, int unit, int accuracy)
{
    if (foreignUnit(text, unit))
        return std::nullopt;
    // The sheet's own unit goes before the number is read: "450mm" is 450 as "450 mm" is.
    const QString written = NumberUnit(text);
    const auto number = excelNumberOf(written.isEmpty() ? text : TrimText(text).chopped(written.size()));
    if (!number)
        return std::nullopt;
    const double factor = unit == 0 ? 1000.0 : unit == 1 ? 10.0 : 1.0;
    const double size = *number * factor;
    return accuracy == 0 || accuracy == 1 ? RoundDecimals(size, accuracy) : size;
}

} // namespace

double ExcelSize(const QString& text, int unit, int accuracy)
{
    return excelSizeOf(text, unit, accuracy).value_or(0.0);
}

std::optional<double> ExcelNumberOf(const QString& text)
{
    return excelNumberOf(text);
}

std::optional<double> ExcelSizeOf(const QString& text, int unit, int accuracy)
{
    return excelSizeOf(text, unit, accuracy);
}

QString ExcelUnitName(int unit)
{
    return unitName(unit);
}

QString ExcelExpressionValue(const ExcelZugriffNeu::TExcel& x, const QString& expression)
{
    return expressionValue(x, expression, nullptr);
}

namespace {

// The definition rows that hold numbers: the quantity, the length, the width.
constexpr int QuantityRow = 3, LengthRow = 6, WidthRow = 7;

QString numberRowName(int k)
{
    return k == QuantityRow ? QStringLiteral("Menge") : k == LengthRow ? QStringLiteral("Länge") : QStringLiteral("Breite");
}

// What reading a number row found wrong: a value that is no number (a size
// in another unit than the definition's), cells that hold no number or a
// cell without a value (a formula without its result, a missing shared
// text); "" when nothing.
QString numberProblem(int k, const QString& value, const NumberReading& reading, int unit = 2)
{
    if (k != QuantityRow && foreignUnit(value, unit))
        return QStringLiteral("%1 \"%2\" ist in \"%3\" angegeben, die Definition liest Größen in %4")
            .arg(numberRowName(k), value.trimmed(), NumberUnit(value), unitName(unit));
    if (!value.trimmed().isEmpty() && !(k == QuantityRow ? excelNumberOf(value) : excelSizeOf(value, unit, -1)))
        return QStringLiteral("%1 \"%2\" ist keine Zahl").arg(numberRowName(k), value.trimmed());
    if (!reading.problems.isEmpty())
        return numberRowName(k) + QStringLiteral(": ") + reading.problems.join(QStringLiteral("; "));
    return {};
}

// The sheet's texts where the number rows read them decide its decimal mark.
OutsideNumbers sheetNumbers(const ExcelZugriffNeu::TExcel& x, const TExcelDefinition& d, int first, int last)
{
    OutsideNumbers numbers;
    QSet<int> columns;
    for (int k : {QuantityRow, LengthRow, WidthRow})
        for (int c : columnsOf(d.RowAt(k).Expression))
            columns.insert(c);
    const platform::SheetData* sheet = x.Sheet();
    if (!sheet || columns.isEmpty())
        return numbers;
    for (const platform::SheetData::Cell& cell : sheet->cells()) {
        if (cell.row + 1 < first || (last > 0 && cell.row + 1 > last))
            continue;
        if (cell.value.typeId() == QMetaType::QString && columns.contains(cell.column))
            numbers.observe(cell.value.toString().trimmed(), cell.column);
    }
    return numbers;
}

// The rows of the selected sheet from first to last (1-based; last 0: to
// its end) that hold a cell.
long long rowsWithCells(const ExcelZugriffNeu::TExcel& x, int first, int last)
{
    const platform::SheetData* sheet = x.Sheet();
    if (!sheet)
        return 0;
    long long rows = 0;
    int previous = -1;
    for (const platform::SheetData::Cell& cell : sheet->cells()) {
        if (cell.row == previous || cell.row + 1 < first || (last > 0 && cell.row + 1 > last))
            continue;
        previous = cell.row;
        ++rows;
    }
    return rows;
}

void importSheets(ExcelZugriffNeu::TExcel& x, const QString& file, const QString& suffix, const QString& text)
{
    const TExcelDefinition d = TExcelDefinition::Parse(text);
    const int n = d.RowCount();
    OrderModel& order = Order();
    OrderGrid& grid = order.SG_Quorix;
    TImportState& state = ImportState();
    state.ImportRowCursor = std::max(1, state.ImportRowCursor);
    state.RowsNamed = true;
    const int lastColumn = grid.GetColCount() - 1;
    const int firstRow = state.ImportRowCursor;
    const int rowsBefore = grid.GetRowCount();
    ImportReport report(file);
    ImportReport::nameFile(file);
    OutsideNumbers numbers;

    // The value of definition row k for the current sheet row; empty gives the default (not for row 5).
    // A text row notes its cells without a value in the row's text reading.
    NumberReading* textReading = nullptr;
    auto valueOf = [&](int k, NumberReading* reading = nullptr) {
        const TExcelDefinition::Row row = d.RowAt(k);
        if (row.Expression.trimmed().isEmpty())
            return k == 5 ? QString() : row.Default;
        const QString value = expressionValue(x, row.Expression.trimmed(), reading ? reading : textReading);
        return value.isEmpty() && k != 5 ? row.Default : value;
    };

    bool cancelled = false, refused = false;
    // Running out of memory ends the import, never the program: what came in
    // goes again and the order is as it was.
    try {
        for (const int sheet : SheetIndexesOfSuffix(suffix)) {
            if (cancelled || !x.SelectSheetByIndex(sheet))
                continue;
            const QString rows = d.RowAt(1).Expression;
            const int first = std::max(1, ParseInt(rows.section(QLatin1Char('-'), 0, 0), 0));
            int last = ParseInt(rows.section(QLatin1Char('-'), 1, 1), 0);
            if (last < first)
                last = 0;
            SkipAllMissingBoards() = false;
            const QStringList defaults = splitMaterials(d.RowAt(5).Default);
            QString boardDefault = defaults.value(0);
            const QString barDefault = defaults.value(1);
            if (boardDefault.contains(QLatin1Char('[')))
                boardDefault = replaceCellAddresses(x, boardDefault);
            boardDefault.replace(QStringLiteral("SwissPearl"), QStringLiteral("SP"), Qt::CaseInsensitive);
            // A sheet whose rows do not fit in the memory left takes nothing of the workbook.
            if (!ImportRowsFit(file, rowsWithCells(x, first, last))) {
                refused = true;
                break;
            }
            // The sheet's number texts first: they decide how its ambiguous ones are read.
            numbers = sheetNumbers(x, d, first, last);
            const QString sheetName = x.SheetNames.size() > 1 ? QStringLiteral("Blatt %1, ").arg(x.SheetName()) : QString();
            ImportProgress progress(file, x.RowCount());

            QList<QStringList> articlesBelow;
            if (x.CurrentRow() < first)
                x.Cursor()->CurrentRow = first;
            // Rows without cells are passed over at no cost, however many there are.
            for (; x.SkipEmptyRows(); x.Next()) {
                const int r = x.CurrentRow();
                if (last > 0 && r > last)
                    break;
                if (!progress.step(r)) {
                    cancelled = true;
                    break;
                }
                // The sheet's own row, never to be taken for the order row the run names ("Zeile 4").
                const QString where = sheetName.isEmpty() ? QStringLiteral("Blatt-Zeile %1").arg(r)
                                                          : sheetName + QStringLiteral("Zeile %1").arg(r);
                NumberReading lengthReading{&numbers, where, {}, false, {}}, widthReading{&numbers, where, {}, false, {}},
                    quantityReading{&numbers, where, {}, false, {}};
                NumberReading rowTexts{nullptr, where, {}, true, {}};
                textReading = &rowTexts;
                // A text of the row taken from a cell without a value (a formula without its result) is named.
                auto tellTextFormulas = [&] {
                    rowTexts.problems.removeDuplicates();
                    if (!rowTexts.problems.isEmpty())
                        ImportReport::row(where, rowTexts.problems.join(QStringLiteral("; ")) + QStringLiteral("; ihr Wert fehlt."));
                };
                const QString lengthText = valueOf(LengthRow, &lengthReading);
                const QString widthText = valueOf(WidthRow, &widthReading);
                const QString quantityText = valueOf(QuantityRow, &quantityReading);
                const std::optional<double> lengthRead = excelSizeOf(lengthText, d.Unit, d.Accuracy);
                const std::optional<double> widthRead = excelSizeOf(widthText, d.Unit, d.Accuracy);
                const double length = lengthRead.value_or(0), width = widthRead.value_or(0);
                // A size cell that holds what is no size (an error value, a
                // word, "12 cm" in a sheet of millimetres, a formula without
                // its result, a shared text the workbook lacks) still says
                // that the row has that size: the cell takes that text, the
                // run refuses it by name, and the row keeps its kind and
                // material.
                // So does a size that is not 0 as written but comes out 0 at
                // the definition's accuracy ("0,04"): the run names it as the
                // sheet wrote it, never as a 0 or a missing size.
                auto unreadable = [&d](const QString& text, const std::optional<double>& read, const NumberReading& r) {
                    if (read && *read == 0 && excelSizeOf(text, d.Unit, -1).value_or(0) != 0)
                        return text.trimmed();
                    return !read ? (text.trimmed().isEmpty() ? r.withoutValue : text.trimmed())
                                 : (r.problems.isEmpty() ? QString() : r.withoutValue);
                };
                const QString lengthAsWritten = unreadable(lengthText, lengthRead, lengthReading);
                const QString widthAsWritten = unreadable(widthText, widthRead, widthReading);
                const double quantity = ExcelNumber(quantityText);
                if (quantity == 0) {
                    // A row without a quantity is no part; one whose quantity is no number is named, and so is
                    // one that gives a size but leaves its quantity empty.
                    if (const QString problem = numberProblem(QuantityRow, quantityText, quantityReading); !problem.isEmpty())
                        ImportReport::row(where, problem + QStringLiteral("; die Zeile wurde ausgelassen."));
                    else if (quantityText.trimmed().isEmpty() && (!lengthText.trimmed().isEmpty() || !widthText.trimmed().isEmpty()))
                        NameLineWithoutCount(where);
                    continue;
                }
                // What the size cells cannot show is named here; a text the
                // cell takes as it stands is named by the run's own reading
                // of the row (NameImportedRowProblems).
                QStringList sizeProblems;
                if (lengthAsWritten.isEmpty() || lengthAsWritten != lengthText.trimmed())
                    sizeProblems << numberProblem(LengthRow, lengthText, lengthReading, d.Unit);
                if (widthAsWritten.isEmpty() || widthAsWritten != widthText.trimmed())
                    sizeProblems << numberProblem(WidthRow, widthText, widthReading, d.Unit);
                sizeProblems.removeAll(QString());
                // A size given makes the kind, a negative one too: "-560" wide is
                // a board's width typed wrong, never a bar without material. The
                // run refuses such a size, and the import names it.
                Kind kind = Kind::Article;
                if (length != 0 || !lengthAsWritten.isEmpty())
                    kind = Kind::Bar;
                if (width != 0 || !widthAsWritten.isEmpty())
                    kind = Kind::Board;
                auto tellSizes = [&](const QString& outcome) {
                    if (!sizeProblems.isEmpty())
                        ImportReport::row(where, sizeProblems.join(QStringLiteral("; ")) + QStringLiteral("; ") + outcome);
                };
                if (kind == Kind::Article && d.ArticleMode == QLatin1Char('U')) {
                    QStringList values;
                    for (int k = 2; k <= lastColumn + 1; ++k)
                        values << (k == QuantityRow ? quantityText : valueOf(k));
                    articlesBelow << values;
                    tellSizes(QStringLiteral("die Zeile wurde als Artikel zu den Zusatzartikeln gestellt."));
                    tellTextFormulas();
                    continue;
                }
                if (kind == Kind::Article && d.ArticleMode == QLatin1Char('N')) {
                    tellSizes(QStringLiteral("die Zeile wurde als Artikel ausgelassen."));
                    continue;
                }
                tellSizes(kind == Kind::Bar ? QStringLiteral("die Zeile wurde als Stange übernommen.")
                          : kind == Kind::Board ? QStringLiteral("die Zeile wurde als Platte übernommen.")
                                                : QStringLiteral("die Zeile wurde als Artikel übernommen."));
                EnsureImportRow();
                const int row = state.ImportRowCursor;
                for (int i = 1; i <= lastColumn; ++i) {
                    QString value;
                    if (i == ColMenge)
                        value = FloatToStrGeneral(quantity * ImportQuantityFactor());
                    else if (i == ColMaterial)
                        value = kind == Kind::Bar && !d.RowAt(n).Expression.trimmed().isEmpty() ? valueOf(n) : valueOf(5);
                    else if (i == ColLaenge)
                        // A length of 0 written beside a width keeps its "0": a part no engine cuts, which the run names.
                        value = !lengthAsWritten.isEmpty()            ? lengthAsWritten
                                : length != 0                         ? FloatToStrGeneral(length)
                                : lengthRead && kind == Kind::Board   ? QStringLiteral("0")
                                                                      : QString();
                    else if (i == ColBreite)
                        value = !widthAsWritten.isEmpty() ? widthAsWritten : width != 0 ? FloatToStrGeneral(width) : QString();
                    else if (i + 1 < n)
                        value = valueOf(i + 1);
                    SetImportCell(i, value);
                }
                tellTextFormulas();
                QString material = grid.GetCells(ColMaterial, row).trimmed();
                if (material.isEmpty()) {
                    material = kind == Kind::Board ? boardDefault : kind == Kind::Bar ? barDefault : QString();
                    SetImportCell(ColMaterial, material);
                    material = grid.GetCells(ColMaterial, row).trimmed();
                }
                if (kind == Kind::Board)
                    CreateBoardOnRequest(material, QString(), QString());
                else if (kind == Kind::Bar)
                    EnsureBar(material);
                else
                    EnsureArticle(material);
                NameImportedRowProblems(row, where);
                CheckRowMasterData(row, true, true, QStringList());
                CheckRowEdges(row, QString());
                ++state.ImportRowCursor;
            }
            if (cancelled)
                break;

            // Articles moved below the parts: each sheet's once.
            if (!articlesBelow.isEmpty()) {
                OrderGrid& extra = order.SG_Zusatz;
                for (const QStringList& values : articlesBelow) {
                    const int target = NextExtraItemRow();
                    extra.SetCells(6, target, ImportCellText(values.value(0)));
                    extra.SetCells(2, target, FloatToStrGeneral(ExcelNumber(values.value(1)) * ImportQuantityFactor()));
                    extra.SetCells(1, target, ImportCellText(values.value(3)));
                }
                articlesBelow.clear();
            }
            const QString edition = Program().IniVersion;
            if (edition == QLatin1String("KORVANT") || edition == QLatin1String("VURIVEV")) {
                order.CurrentOrderFile = FolderPart(file) + FileNameNoExt(FileNameOnly(file)) + QStringLiteral(".WOP");
                OrderFileWrite(false, false, false);
            }
        }
    } catch (const std::bad_alloc&) {
        x.FreeCursor();
        DropImportedRows(firstRow, rowsBefore);
        TellImportOutOfMemory(file);
        return;
    }
    x.FreeCursor();
    if (refused) {
        DropImportedRows(firstRow, rowsBefore);
        return;
    }
    if (cancelled) {
        DropImportedRows(firstRow, rowsBefore);
        ImportReport::note(QStringLiteral("Der Import wurde abgebrochen; aus der Datei wurde nichts übernommen "
                                          "(neu angelegte Stammdaten bleiben)."));
        return;
    }
    ShowImportedFileName(order.CurrentOrderFile);
}

} // namespace

void ImportExcelByDefinition(const QString& fileName, int source)
{
    QString suffix;
    const QString file = SplitSheetSuffix(fileName, &suffix);
    // The report is open before the workbook is read: what the reading finds
    // wrong in it is told with the rest.
    ImportReport report(file);
    ExcelZugriffNeu::TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(file)))
        return;
    const QString text = definitionOfSource(source);
    if (text.trimmed().isEmpty()) {
        x.FreeCursor();
        return;
    }
    importSheets(x, file, suffix, text);
}

void ImportExcelWithDefinition(const QString& fileName, const QString& definition)
{
    QString suffix;
    const QString file = SplitSheetSuffix(fileName, &suffix);
    // The report is open before the workbook is read: what the reading finds
    // wrong in it is told with the rest.
    ImportReport report(file);
    ExcelZugriffNeu::TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(file)))
        return;
    importSheets(x, file, suffix, definition);
}
