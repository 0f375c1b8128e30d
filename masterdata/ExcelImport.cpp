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
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "masterdata/SpreadsheetReading.h"
#include "platform/Dialogs.h"

#include <QRegularExpression>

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

double ExcelNumber(const QString& text)
{
    QString s = OutsideNumberText(text.trimmed());
    s.remove(CurrentNumberFormat().ThousandSeparator);
    double value = 0;
    return StrictTextToFloat(s.trimmed(), &value) ? value : 0.0;
}

double ExcelSize(const QString& text, int unit, int accuracy)
{
    const double factor = unit == 0 ? 1000.0 : unit == 1 ? 10.0 : 1.0;
    const double size = ExcelNumber(text) * factor;
    return accuracy == 0 || accuracy == 1 ? RoundDecimals(size, accuracy) : size;
}

QString ExcelExpressionValue(const ExcelZugriffNeu::TExcel& x, const QString& expression)
{
    auto isLiteral = [](const QString& term) { return term.trimmed().startsWith(QLatin1Char('"')); };
    auto literal = [](QString term) { return term.remove(QLatin1Char('"')); };
    auto cell = [&](const QString& term) {
        const int column = ExcelZugriff::TExcel::ColumnNumber(term.trimmed());
        return column < 1 ? QString() : x.CellText(column - 1);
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
            } else {
                const int column = ExcelZugriff::TExcel::ColumnNumber(term.trimmed());
                const double add = column < 1 ? 0.0 : x.CellFloat(column - 1);
                value = FloatToStrGeneral(ExcelNumber(value) + add);
            }
        }
        return value;
    }
    return isLiteral(expression) ? literal(expression) : cell(expression);
}

namespace {

void importSheets(ExcelZugriffNeu::TExcel& x, const QString& file, const QString& suffix, const QString& text)
{
    const TExcelDefinition d = TExcelDefinition::Parse(text);
    const int n = d.RowCount();
    OrderModel& order = Order();
    OrderGrid& grid = order.SG_Quorix;
    TImportState& state = ImportState();
    state.ImportRowCursor = std::max(1, state.ImportRowCursor);
    const int lastColumn = grid.GetColCount() - 1;

    // The value of definition row k for the current sheet row; empty gives the default (not for row 5).
    auto valueOf = [&](int k) {
        const TExcelDefinition::Row row = d.RowAt(k);
        if (row.Expression.trimmed().isEmpty())
            return k == 5 ? QString() : row.Default;
        const QString value = ExcelExpressionValue(x, row.Expression.trimmed());
        return value.isEmpty() && k != 5 ? row.Default : value;
    };

    for (const int sheet : SheetIndexesOfSuffix(suffix)) {
        if (!x.SelectSheetByIndex(sheet))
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

        QList<QStringList> articlesBelow;
        if (x.CurrentRow() < first)
            x.Cursor()->CurrentRow = first;
        // Rows without cells are passed over at no cost, however many there are.
        for (; x.SkipEmptyRows(); x.Next()) {
            const int r = x.CurrentRow();
            if (last > 0 && r > last)
                break;
            const double length = ExcelSize(valueOf(6), d.Unit, d.Accuracy);
            const double width = ExcelSize(valueOf(7), d.Unit, d.Accuracy);
            const double quantity = ExcelNumber(valueOf(3));
            if (quantity == 0)
                continue;
            Kind kind = Kind::Article;
            if (length > 0)
                kind = Kind::Bar;
            if (width > 0)
                kind = Kind::Board;
            if (kind == Kind::Article && d.ArticleMode == QLatin1Char('U')) {
                QStringList values;
                for (int k = 2; k <= lastColumn + 1; ++k)
                    values << valueOf(k);
                articlesBelow << values;
                continue;
            }
            if (kind == Kind::Article && d.ArticleMode == QLatin1Char('N'))
                continue;
            EnsureImportRow();
            const int row = state.ImportRowCursor;
            for (int i = 1; i <= lastColumn; ++i) {
                QString value;
                if (i == ColMenge)
                    value = FloatToStrGeneral(quantity * ImportQuantityFactor());
                else if (i == ColMaterial)
                    value = kind == Kind::Bar && !d.RowAt(n).Expression.trimmed().isEmpty() ? valueOf(n) : valueOf(5);
                else if (i == ColLaenge)
                    value = length != 0 ? FloatToStrGeneral(length) : QString();
                else if (i == ColBreite)
                    value = width != 0 ? FloatToStrGeneral(width) : QString();
                else if (i + 1 < n)
                    value = valueOf(i + 1);
                SetImportCell(i, value);
            }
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
            CheckRowMasterData(row, true, true, QStringList());
            CheckRowEdges(row, QString());
            ++state.ImportRowCursor;
        }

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
    x.FreeCursor();
    ShowImportedFileName(order.CurrentOrderFile);
}

} // namespace

void ImportExcelByDefinition(const QString& fileName, int source)
{
    QString suffix;
    const QString file = SplitSheetSuffix(fileName, &suffix);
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
    ExcelZugriffNeu::TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(file)))
        return;
    importSheets(x, file, suffix, definition);
}
