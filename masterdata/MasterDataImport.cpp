#include "masterdata/MasterDataImport.h"
#include "platform/OutsideText.h"

#include "foundation/CutSize.h"
#include "foundation/Grid.h"
#include "workspace/SettingsFiles.h"
#include "workspace/Translation.h"
#include "platform/Codepage.h"
#include "platform/FileHandle.h"
#include "masterdata/ImportText.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/MasterTableFile.h"
#include "foundation/SharedDatabase.h"
#include "platform/Settings.h"
#include "platform/ProgramState.h"
#include "masterdata/Services.h"
#include "masterdata/SpreadsheetReading.h"
#include "masterdata/MasterDataEditor.h"
#include "platform/Dialogs.h"
#include "masterdata/ExcelImport.h"
#include "masterdata/ImportReport.h"
#include "masterdata/OrderImport.h"
#include "masterdata/RecordForm.h"
#include "workspace/OrderErrors.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include <cmath>

namespace {

QProgressBar* progress()
{
    return StammdatenFormExists() ? StammdatenForm().ProgressBar : nullptr;
}

// The records the table holds.
int recordsOf(const TDatenBank* table)
{
    return table->Table() ? table->Table()->RecordCount() : table->Memory()->RecordCount();
}

void clearTable(TDatenBank* table)
{
    QProgressBar* bar = progress();
    const int count = recordsOf(table);
    if (bar) {
        bar->setMaximum(count);
        bar->setValue(count);
    }
    while (table->First()) {
        if (recordsOf(table) == 0)
            break;
        table->Delete();
        if (bar)
            bar->setValue(bar->value() - 1);
    }
}

bool isSizeField(const QString& name)
{
    auto between = [&name](const char* from, const char* to) {
        return name.compare(QLatin1String(from)) >= 0 && name.compare(QLatin1String(to)) <= 0;
    };
    return between("Laenge1", "Laenge9") || between("Breite1", "Breite9");
}

// A name as the text tables and the database both may write it: upper-cased,
// umlauts spelt out ("Stärke" and "STAERKE" are one name).
QString plainName(const QString& s)
{
    return UpperText(TransliterateUmlauts(s.trimmed()));
}

// The 1-based text-table column of a name of the text table ("Länge" is
// "Laenge1" too); -1 when none.
int datColumnOf(const QString& tableName, const QString& name)
{
    const QStringList names = TDatenBank::DatColumnNames(tableName);
    const QString p = plainName(name);
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 1; c <= names.size(); ++c) {
            const QString f = plainName(names.at(c - 1));
            if (!f.isEmpty() && (pass == 0 ? f == p : f + QLatin1Char('1') == p))
                return c;
        }
    return -1;
}

// The 1-based database position of a database field name; -1 when none.
int databaseFieldOf(const QString& tableName, const QString& name)
{
    const QStringList names = TDatenBank::DatabaseFieldNames(tableName);
    const QString p = plainName(name);
    for (int i = 0; i < names.size(); ++i)
        if (plainName(names.at(i)) == p)
            return i + 1;
    return -1;
}

// The database name of a field of the table ("Laenge1" for the text
// table's "Länge"); for a text-table column the database has no field for,
// its own name spelt without umlauts ("Laenge11" for the bars' "Länge11").
QString databaseNameOf(TDatenBank* table, int index)
{
    if (table->DatabaseMode())
        return table->FieldName(index);
    const int position = table->MapColumn(index, false);
    const QString name = TDatenBank::DatabaseFieldNames(table->TableName()).value(position - 1);
    return name.isEmpty() ? TransliterateUmlauts(table->FieldName(index).trimmed()) : name;
}

// What a text reads as for a field: the text to write, or why the field
// takes nothing from it (worded to follow the value: "ist keine Zahl").
struct FieldValue {
    QString text;
    QString reason;
};

constexpr int Millimetres = 2;

// The unit index (0 m, 1 cm, 2 mm) of a unit written after a number; -1
// when it is none of them.
int lengthUnitOf(const QString& written)
{
    for (int unit = 0; unit <= Millimetres; ++unit)
        if (written.compare(ExcelUnitName(unit), Qt::CaseInsensitive) == 0)
            return unit;
    return -1;
}

// A length in millimetres, written as the table writes its own. A size
// (`importUnit` >= 0) is read in the import's unit, and a unit written in
// the cell must be that one; any other length is in millimetres unless the
// cell says "m", "cm" or "mm".
FieldValue lengthValue(const QString& text, int importUnit)
{
    const QString written = NumberUnit(text);
    int unit = importUnit >= 0 ? importUnit : Millimetres;
    if (!written.isEmpty() && ExcelNumberOf(TrimText(text).chopped(written.size()))) {
        const int own = lengthUnitOf(written);
        if (importUnit >= 0 && own != importUnit)
            return {{}, QStringLiteral("ist in \"%1\" angegeben, eingelesen werden Größen in %2")
                            .arg(written, ExcelUnitName(importUnit))};
        if (own < 0)
            return {{}, QStringLiteral("ist in \"%1\" angegeben, eingelesen werden Längen in m, cm oder mm").arg(written)};
        unit = own;
    }
    const std::optional<double> mm = ExcelSizeOf(text, unit, -1);
    if (!mm)
        return {{}, QStringLiteral("ist keine Zahl")};
    // No size is written as empty, as the table writes it.
    return {*mm == 0 && importUnit >= 0 ? QString() : FloatToStrGeneral(*mm), {}};
}

// A trim as a text table holds it: one length, or a minimum and a normal
// trim joined by "-" ("5-10"; a leading "-" is a sign).
FieldValue trimValue(TDatenBank* table, const QString& text)
{
    const QString t = TrimText(text);
    const qsizetype dash = t.indexOf(QLatin1Char('-'), 1);
    if (dash < 0)
        return lengthValue(text, -1);
    if (table->DatabaseMode())
        return {{}, QStringLiteral("nennt Mindest- und Normalanschnitt; die Datenbank hält einen Anschnitt als eine Zahl")};
    const FieldValue least = lengthValue(t.left(dash), -1);
    const FieldValue normal = lengthValue(t.mid(dash + 1), -1);
    if (!least.reason.isEmpty() || !normal.reason.isEmpty())
        return {{}, least.reason.isEmpty() ? normal.reason : least.reason};
    return {least.text + QLatin1Char('-') + normal.text, {}};
}

// How a field of the table takes a text, as every bulk load reads it:
// sizes in `unit` (-1: millimetres unless the text says "m", "cm" or "mm"),
// other lengths in millimetres unless the text says so, numbers and whole
// numbers without a unit, a flag as "J" or "N"; a text as it stands.
FieldValue fieldValue(TDatenBank* table, int index, const QString& text, int unit)
{
    const QString field = databaseNameOf(table, index);
    // The unit of the import goes for a size without one; a size written
    // in another unit is no size of this import.
    if (isSizeField(field))
        return lengthValue(text, unit);
    const TDatenBank::FieldKind kind = table->KindOfField(index);
    switch (kind) {
    case TDatenBank::FieldKind::Length:
        if (field.compare(QLatin1String("Anschnitt"), Qt::CaseInsensitive) == 0)
            return trimValue(table, text);
        return lengthValue(text, -1);
    case TDatenBank::FieldKind::Number:
    case TDatenBank::FieldKind::Whole: {
        // A price, a weight or a count carries no unit the import could
        // honour: the cell is named rather than its unit dropped.
        if (const QString written = NumberUnit(text);
            !written.isEmpty() && ExcelNumberOf(TrimText(text).chopped(written.size())))
            return {{}, QStringLiteral("trägt eine Einheit (\"%1\"), das Feld nimmt nur eine Zahl").arg(written)};
        const std::optional<double> number = ExcelNumberOf(text);
        if (!number || !std::isfinite(*number))
            return {{}, QStringLiteral("ist keine Zahl")};
        if (kind == TDatenBank::FieldKind::Whole) {
            if (*number != std::round(*number) || std::abs(*number) > 2e9)
                return {{}, QStringLiteral("ist keine ganze Zahl")};
            return {QString::number(qint64(*number)), {}};
        }
        return {FloatToStrGeneral(*number), {}};
    }
    case TDatenBank::FieldKind::Flag:
        // A flag is yes or no: any other word is no answer to take as "no".
        if (!IsFlagText(text))
            return {{}, QStringLiteral("ist weder \"J\" noch \"N\"")};
        return {text.trimmed().toUpper(), {}};
    case TDatenBank::FieldKind::Text:
        break;
    }
    return {text, {}};
}

// An imported value: the text to write, or the sentence naming the cell and
// why it was not read (problem).
struct ImportedValue {
    QString text;
    QString problem;
};

ImportedValue importedValue(TDatenBank* table, int index, const QString& name, const QString& text, int unit)
{
    const FieldValue v = fieldValue(table, index, text, unit);
    if (!v.reason.isEmpty())
        return {{}, QStringLiteral("%1 \"%2\" %3; nicht eingelesen.").arg(name, text.trimmed(), v.reason)};
    const TDatenBank::FieldKind kind = table->KindOfField(index);
    const bool isText = !isSizeField(databaseNameOf(table, index)) && kind == TDatenBank::FieldKind::Text;
    return {isText ? ImportCellText(v.text) : v.text, {}};
}

// Writes the value into the field; what it cannot take leaves the field as
// it was and comes back as the reason.
QString writeImportedValue(TDatenBank* table, int index, const QString& name, const QString& text, int unit)
{
    const ImportedValue v = importedValue(table, index, name, text, unit);
    if (v.problem.isEmpty())
        table->SetFieldByIndex(index, v.text);
    return v.problem;
}

// A field that holds a number (a size, a length, a price, a count).
bool isNumberField(TDatenBank* table, int index)
{
    if (isSizeField(databaseNameOf(table, index)))
        return true;
    const TDatenBank::FieldKind kind = table->KindOfField(index);
    return kind == TDatenBank::FieldKind::Length || kind == TDatenBank::FieldKind::Number
        || kind == TDatenBank::FieldKind::Whole;
}

// A cell of the file: its text, and whether it came as a text (a number
// cell of a workbook is a number, whatever decimal mark the file shows).
struct SourceCell {
    QString text;
    bool isText = false;
};

// A row of the file as the mapping reads it: per mapping row its cell, the
// default where the cell is empty.
struct SourceRow {
    int row = 0;
    QList<SourceCell> cells;
};

// A record the file gives, checked: its key and the values its fields take.
struct CheckedRecord {
    int row = 0;
    QString key;
    QList<QPair<int, QString>> fields;
};

// How a list separates its fields: ";", as the program writes its lists;
// a list whose records ";" does not split, by the tab or the "," that
// splits most of them, as spreadsheet programs take such a file; "" when
// nothing splits any record (each line one field). A "," is the decimal
// comma of many lists too: it splits a ";" or tab list's lines wherever a
// number has a decimal, so it is the separator only when it splits more
// than twice as many records as ";" or the tab does. faultLine: a line too
// long for a list (0 when none).
struct ListSeparator {
    QString text;
    int faultLine = 0;
};

ListSeparator listSeparator(codepage::OutsideTextStream& text)
{
    ListSeparator found;
    qint64 best = 0;
    for (const char* c : {";", "\t", ","}) {
        const QString candidate = QString::fromLatin1(c);
        if (!text.rewind())
            return found;
        codepage::SeparatedRecords records(text, candidate);
        QStringList fields;
        qint64 split = 0;
        while (records.next(&fields))
            if (fields.size() > 1)
                ++split;
        if (records.fault() == codepage::SeparatedRecords::Fault::LineTooLong) {
            found.faultLine = records.faultLine();
            return found;
        }
        if (split > (candidate == QLatin1String(",") ? 2 * best : best)) {
            best = split;
            found.text = candidate;
        }
    }
    return found;
}

// A list separator as a message names it.
QString separatorName(const QString& separator)
{
    return separator == QLatin1String("\t") ? QStringLiteral("Tabulatoren") : QStringLiteral("\"%1\"").arg(separator);
}

// Row numbers for a message: the first eight, "..." for more.
QString rowNumbersText(const QList<int>& rows)
{
    constexpr int shown = 8;
    QStringList numbers;
    for (int i = 0; i < std::min<int>(shown, int(rows.size())); ++i)
        numbers.append(QString::number(rows.at(i)));
    if (rows.size() > shown)
        numbers.append(QStringLiteral("..."));
    return numbers.join(QStringLiteral(", "));
}

// Writes records into a master table as one step, after they were read and
// checked: with clearFirst every record of the table goes first. In a
// database it is one transaction: a record the database refuses, or a
// failure on the way, leaves the table as it was (its rows read again) and
// *failure says what was being done ("*doing" as write set it) and why. A
// text table is written whole when it is saved: it is saved here, and a
// save that fails gives the table back what it held before (unsaved
// changes included) and *failure the reason, so nothing is told done that
// its file does not hold.
bool writeAsOneStep(TDatenBank* table, bool clearFirst, const std::function<void(QString* doing)>& write,
                    QString* failure)
{
    failure->clear();
    QString doing;
    SqlTable* t = table->DatabaseMode() ? table->Table() : nullptr;
    if (!t) {
        TMemoryDataBase* memory = table->Memory();
        const QStringList before = mastertable::tableLines(*memory, table->TableName() == QLatin1String("Rest"));
        const bool wasModified = table->Modified();
        if (clearFirst)
            clearTable(table);
        write(&doing);
        if (table->Close(false))
            return true;
        *failure = table->LastSaveError();
        memory->ClearRows();
        for (const QString& line : before)
            memory->AppendLine(line);
        memory->First();
        table->SetModified(wasModified);
        return false;
    }
    table->Open();
    table->TryPost();
    MasterDataWriteTransaction transaction;
    if (!transaction.Begin(failure, t->TableName())) {
        *failure = QStringLiteral("Datenbank: ") + *failure;
    } else {
        try {
            if (clearFirst) {
                t->First();
                while (!t->IsEmpty()) {
                    t->First();
                    t->Delete();
                }
            }
            write(&doing);
            doing.clear();
            if (!transaction.Commit(failure))
                *failure = QStringLiteral("Datenbank: ") + *failure;
        } catch (const SqlError& e) {
            if (t->HasPendingChange())
                t->Cancel();
            *failure = (doing.isEmpty() ? QString() : doing + QStringLiteral(": ")) + e.text;
            transaction.Rollback();
        }
    }
    if (failure->isEmpty())
        return true;
    try {
        t->Refresh();
    } catch (const SqlError&) {
    }
    return false;
}

} // namespace

int ImportFieldIndex(TDatenBank* table, const QString& name)
{
    if (name.trimmed().isEmpty())
        return -1;
    const int n = table->FieldCount();
    const QString wanted = plainName(name);
    for (int i = 1; i <= n; ++i)
        if (plainName(table->FieldName(i)) == wanted)
            return i;
    // The other name of the field: the text table's name in a database, the
    // database's name in a text table.
    const QString tableName = table->TableName();
    if (table->DatabaseMode()) {
        const int column = datColumnOf(tableName, name);
        const int position = column > 0 ? table->MapColumn(column, false) : -1;
        return position > 0 && position <= n ? position : -1;
    }
    if (const int column = datColumnOf(tableName, name); column > 0)
        return column;
    const int position = databaseFieldOf(tableName, name);
    const QStringList columns = TDatenBank::DatColumnNames(tableName);
    for (int c = 1; position > 0 && c <= columns.size(); ++c)
        if (!columns.at(c - 1).isEmpty() && table->MapColumn(c, false) == position)
            return c;
    return -1;
}

QString SetImportedField(TDatenBank* table, const QString& name, const QString& text, int unit)
{
    const int i = ImportFieldIndex(table, name);
    if (i <= 0)
        return QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle %2 nicht.").arg(name, table->TableName());
    return writeImportedValue(table, i, name, text, unit);
}

QString ImportedKeyText(const QString& text, QString* problem)
{
    QString key = CleanText(TrimText(ImportCellText(text)), 2);
    if (key.size() > MasterKeyLength) {
        if (problem)
            *problem = QStringLiteral("Schlüssel \"%1\" ist länger als %2 Zeichen; eingelesen als \"%3\".")
                           .arg(key.size() > 2 * MasterKeyLength ? key.left(2 * MasterKeyLength) + QStringLiteral("...") : key)
                           .arg(MasterKeyLength)
                           .arg(CleanText(key.left(MasterKeyLength), 2));
        key = CleanText(key.left(MasterKeyLength), 2);
    }
    return key;
}

QString ImportedFileName(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const QString suffix = fi.suffix();
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + QStringLiteral("_Eingelesen.") + suffix.toUpper();
}

TMasterImportSettings MasterImportSettings(const QString& prefix)
{
    TMasterImportSettings s;
    const bool bars = prefix == QLatin1String("SDStangen");
    s.FileName = namegate::Named::setting(bars ? QStringLiteral("SDStangenDateiname") : QStringLiteral("SDPlattenDateiname"));
    s.SheetFilter = settings::text(bars ? QStringLiteral("SDStangenSheetFilter") : QStringLiteral("SDPlattenSheetFilter"));
    const QString options = settings::text(bars ? QStringLiteral("SDStangenOptionen") : QStringLiteral("SDPlattenOptionen"));
    s.ClearFirst = options.size() > 0 && options.at(0).toUpper() == QLatin1Char('J');
    s.RenameAfter = options.size() > 1 && options.at(1).toUpper() == QLatin1Char('J');
    if (const int unit = settings::index(bars ? QStringLiteral("SDStangenEinheit") : QStringLiteral("SDPlattenEinheit"));
        unit >= 0)
        s.Unit = unit;
    const settings::Rows rows = settings::rows(bars ? QStringLiteral("SDStangenGrid") : QStringLiteral("SDPlattenGrid"));
    if (!rows.isEmpty()) {
        s.StartRow = std::max(1, ParseInt(rows.first().value(2), 1));
        for (int r = 1; r < rows.size(); ++r)
            s.Fields.append({rows.at(r).value(1).trimmed(), rows.at(r).value(2).trimmed(), rows.at(r).value(3)});
    }
    return s;
}

bool ImportStammdatenExcel(TDatenBank* table, const TMasterImportSettings& s)
{
    const QString path = ToDiskPath(s.FileName.text());
    // A file a settings file names is read (and renamed) only where each
    // of its writers could, whether it is there or not.
    if (const QString refused = namegate::refusal(s.FileName, path, namegate::Use::Read); !refused.isEmpty()) {
        platform::showMessage(refused);
        return false;
    }
    const QString found = FindFileNoCase(path);
    if (s.FileName.isEmpty() || found.isEmpty()) {
        platform::showMessage(QStringLiteral("Import-Datei existiert nicht: ") + s.FileName.text());
        return false;
    }
    const QString ext = QFileInfo(found).suffix().toUpper();
    // A ";"-separated list (as the master-data export writes one) is read
    // as a sheet whose columns are its fields.
    const bool list = ext == QLatin1String("CSV") || ext == QLatin1String("TXT");
    if (ext != QLatin1String("XLS") && ext != QLatin1String("XLSX") && !list) {
        platform::showMessage(QStringLiteral("Die Import-Datei %1 ist weder eine Excel-Datei (.xls, .xlsx) noch eine "
                                             "Liste (.csv, .txt); es wurde nichts eingelesen.")
                                  .arg(s.FileName.text()));
        return false;
    }
    ImportReport report(found);
    // The file is opened before anything is cleared: a file that cannot be
    // read leaves the table as it was.
    ExcelZugriffNeu::TExcel reader;
    codepage::OutsideTextStream text;
    if (list) {
        if (!text.open(found)) {
            if (!text.stopped())
                ShowCannotOpenFile(found);
            return false;
        }
        if (text.info().Binary) {
            ShowNoTextFile(found);
            return false;
        }
    } else {
        if (!reader.OpenWorkbook(found))
            return false;
        if (!s.SheetFilter.isEmpty() ? !reader.SelectSheet(s.SheetFilter) : !reader.SelectSheetByIndex(0)) {
            platform::showMessage(QStringLiteral("Tabellenblatt \"%1\" nicht gefunden in %2").arg(s.SheetFilter, found));
            return false;
        }
    }
    if (table->DatabaseMode())
        table->Open();
    // The mapping is read against the table before anything changes: its
    // first row must reach the key, the others name fields of the table.
    if (s.Fields.isEmpty()) {
        platform::showMessage(QStringLiteral("Für %1 ist keine Zuordnung der Spalten eingestellt; es wurde nichts eingelesen.")
                                  .arg(table->TableName()));
        return false;
    }
    const int keyIndex = ImportFieldIndex(table, s.Fields.first().Field);
    if (keyIndex <= 0 || keyIndex != table->KeyFieldIndex()) {
        platform::showMessage(QStringLiteral("Die erste Zeile der Zuordnung (\"%1\") ist nicht das Schlüsselfeld \"%2\" "
                                             "der Tabelle %3; es wurde nichts eingelesen.")
                                  .arg(s.Fields.first().Field, table->FieldName(table->KeyFieldIndex()), table->TableName()));
        return false;
    }
    // Each field once; a mapped field the table cannot hold is named once.
    QList<int> targets;
    QStringList missing;
    for (int i = 0; i < s.Fields.size(); ++i) {
        const TImportMapping& f = s.Fields.at(i);
        const int index = i == 0 ? keyIndex : ImportFieldIndex(table, f.Field);
        targets << index;
        if (index <= 0 && (!f.Column.isEmpty() || !f.Default.isEmpty()))
            missing << (f.Column.isEmpty() ? QStringLiteral("\"%1\"").arg(f.Field)
                                           : QStringLiteral("\"%1\" (Spalte %2)").arg(f.Field, f.Column));
    }
    if (!missing.isEmpty())
        ImportReport::note(QStringLiteral("Diese Felder der Zuordnung gibt es in der Tabelle %1 nicht; sie wurden nicht "
                                          "eingelesen: %2.")
                               .arg(table->TableName(), missing.join(QStringLiteral(", "))));
    // The whole file is read and checked before the table changes: a file
    // that gives no record leaves the table as it was.
    QProgressBar* bar = progress();
    if (StammdatenFormExists())
        StammdatenForm().ShowTablePage();
    if (bar) {
        bar->setValue(0);
        bar->setMaximum(1000);
        bar->show();
    }
    struct BarHider {
        QProgressBar* bar;
        ~BarHider()
        {
            if (bar)
                bar->hide();
        }
    } hideBar{bar};
    const QString shownFile = FileNameOnly(found);
    auto refuse = [&](const QString& why) {
        ImportReport::note(QStringLiteral("Es wurde nichts eingelesen: %1\nDie Tabelle %2 bleibt, wie sie war.")
                               .arg(why, table->TableName()),
                           true);
        return false;
    };
    // The mapped columns holding numbers: their texts tell the file's decimal mark.
    QSet<int> numberColumns;
    for (int i = 1; i < s.Fields.size(); ++i)
        if (targets.at(i) > 0 && isNumberField(table, targets.at(i)))
            numberColumns.insert(ExcelZugriff::TExcel::ColumnNumber(s.Fields.at(i).Column));
    OutsideNumbers numbers;
    QList<SourceRow> rows;
    // The lines of a list its separator does not split: left out.
    QList<int> unsplit;
    auto takeRow = [&](int row, const std::function<SourceCell(int column)>& cell) {
        SourceRow r;
        r.row = row;
        for (const TImportMapping& f : s.Fields) {
            const int column = f.Column.isEmpty() ? -1 : ExcelZugriff::TExcel::ColumnNumber(f.Column);
            SourceCell c = column > 0 ? cell(column) : SourceCell{};
            c.text = c.text.trimmed();
            if (c.text.isEmpty())
                c = {f.Default, false};
            else if (c.isText && numberColumns.contains(column))
                numbers.observe(c.text, column);
            r.cells << c;
        }
        rows << r;
    };
    if (list) {
        // The fields are separated as the file separates them.
        const ListSeparator separator = listSeparator(text);
        if (separator.faultLine > 0)
            return refuse(QStringLiteral("Zeile %1 ist länger als %2 Zeichen und keine Zeile einer Liste.")
                              .arg(separator.faultLine)
                              .arg(codepage::SeparatedRecords::MaxLine));
        if (text.failed() || !text.rewind()) {
            ShowCannotOpenFile(found);
            return false;
        }
        if (!separator.text.isEmpty() && separator.text != QLatin1String(";"))
            ImportReport::note(QStringLiteral("Die Liste trennt ihre Felder durch %1; sie wurde so gelesen.")
                                   .arg(separatorName(separator.text)));
        codepage::SeparatedRecords records(text, separator.text.isEmpty() ? QStringLiteral(";") : separator.text);
        QStringList fields;
        while (records.next(&fields)) {
            const bool blank = std::all_of(fields.begin(), fields.end(), [](const QString& f) { return TrimText(f).isEmpty(); });
            if (records.record() < s.StartRow || blank) {
                // Not read.
            } else if (fields.size() == 1 && !separator.text.isEmpty()) {
                // A line that the list's separator does not split is no
                // record of the list (one written with another separator
                // would come in as a key holding the whole line).
                ImportReport::row(QStringLiteral("Zeile %1").arg(records.firstLine()),
                                  QStringLiteral("Die Zeile trennt ihre Felder nicht durch %1 wie die Liste; sie wurde "
                                                 "nicht eingelesen.")
                                      .arg(separatorName(separator.text)));
                unsplit << records.firstLine();
            } else {
                takeRow(records.firstLine(), [&fields](int column) { return SourceCell{fields.value(column - 1), true}; });
            }
            if (bar && text.size() > 0)
                bar->setValue(int(text.position() * 500 / text.size()));
        }
        if (text.failed()) {
            ShowCannotOpenFile(found);
            return false;
        }
        if (separator.text.isEmpty() && !rows.isEmpty()) {
            // A line without a separator is one field: the mapping's other
            // columns would be read from nothing, its key a whole line.
            QStringList beyond;
            for (const TImportMapping& f : s.Fields)
                if (ExcelZugriff::TExcel::ColumnNumber(f.Column) > 1 && !beyond.contains(f.Column))
                    beyond << f.Column;
            if (!beyond.isEmpty())
                return refuse(QStringLiteral("%1 trennt in keiner Zeile Felder durch \";\", \",\" oder einen Tabulator; "
                                             "die Zuordnung liest aber die Spalten %2.")
                                  .arg(shownFile, beyond.join(QStringLiteral(", "))));
        }
    } else if (reader.First()) {
        bool more = true;
        for (int r = 1; r < s.StartRow && more; ++r)
            more = reader.Next();
        const int last = std::max(1, reader.RowCount());
        while (more) {
            ExcelZugriff::TExcel* cursor = reader.Cursor();
            const int row = cursor->CurrentRow;
            if (!cursor->RowIsEmpty())
                takeRow(row, [cursor](int column) {
                    const QVariant v = cursor->CellValue(column);
                    return SourceCell{cursor->CellText(column), v.typeId() == QMetaType::QString};
                });
            if (bar)
                bar->setValue(int(qint64(row) * 500 / last));
            more = reader.Next();
        }
    }

    // The key of each row: as the file writes it (full), as it was read
    // (given) and as the table holds it (key). Two keys cut to one, or held
    // alike by a text table, are not one record: of the rows whose keys the
    // table holds alike, those spelt as the first row written plainly (the
    // table holds its key as written) are taken, else those spelt as the
    // first row; each other row is named and left out, whichever comes
    // first in the file.
    struct FileKey {
        QString full, given, key, problem;
        bool plain = false;
    };
    QList<FileKey> rowKeys;
    rowKeys.reserve(rows.size());
    QHash<QString, qsizetype> chosenKeys; // the held key upper-cased -> the row taken for it
    for (const SourceRow& r : std::as_const(rows)) {
        FileKey k;
        k.full = TrimText(r.cells.first().text);
        k.given = ImportedKeyText(r.cells.first().text, &k.problem);
        // The key as the table holds it: a text table's in Windows-1252.
        k.key = CleanText(table->HeldText(k.given).left(MasterKeyLength), 2);
        k.plain = table->HeldText(k.given) == k.given;
        // A key the table cannot hold is refused on its own; it takes no
        // other row's place.
        if (!k.full.isEmpty() && !k.given.isEmpty() && KeyLettersNotHeld(table, k.given).isEmpty()) {
            const auto it = chosenKeys.find(UpperText(k.key));
            if (it == chosenKeys.end())
                chosenKeys.insert(UpperText(k.key), rowKeys.size());
            else if (k.plain && !rowKeys.at(*it).plain)
                *it = rowKeys.size();
        }
        rowKeys << k;
    }

    // Each row checked: its key, and every value as the field takes it.
    QList<CheckedRecord> records;
    // The texts a text table holds in another form, each with its row.
    QStringList notKept;
    QList<int> withoutKey, leftOut = unsplit;
    for (qsizetype n = 0; n < rows.size(); ++n) {
        const SourceRow& r = rows.at(n);
        const QString where = QStringLiteral("Zeile %1").arg(r.row);
        ImportReport::setPlace(where);
        const QString keyText = r.cells.first().text;
        if (keyText.trimmed().isEmpty()) {
            withoutKey << r.row;
            continue;
        }
        const QString keyProblem = rowKeys.at(n).problem;
        const QString given = rowKeys.at(n).given;
        const QString key = rowKeys.at(n).key;
        if (given.isEmpty()) {
            ImportReport::row(where, QStringLiteral("Der Schlüssel \"%1\" enthält nichts, was ein Schlüssel halten kann; "
                                                    "die Zeile wurde nicht eingelesen.")
                                         .arg(keyText.trimmed()));
            leftOut << r.row;
            continue;
        }
        if (const QString notHeld = KeyNotHeldMessage(table, given); !notHeld.isEmpty()) {
            ImportReport::row(where, notHeld + QStringLiteral(" Die Zeile wurde nicht eingelesen."));
            leftOut << r.row;
            continue;
        }
        if (const qsizetype c = chosenKeys.value(UpperText(key), n);
            UpperText(rowKeys.at(c).full) != UpperText(rowKeys.at(n).full)) {
            // Two keys of the file that the table would hold as one are
            // never one record: this row is left out.
            const FileKey& taken = rowKeys.at(c);
            const QString why = key == given && taken.given == key
                                    ? QStringLiteral("Der Schlüssel \"%1\" ist gekürzt derselbe wie der aus Zeile %2; "
                                                     "die Zeile wurde nicht eingelesen.")
                                          .arg(key)
                                          .arg(rows.at(c).row)
                                    : QStringLiteral("Der Schlüssel \"%1\" wird in der Tabelle als \"%2\" gespeichert wie "
                                                     "\"%3\" aus Zeile %4; die Zeile wurde nicht eingelesen.")
                                          .arg(given, key, taken.given)
                                          .arg(rows.at(c).row);
            ImportReport::row(where, why);
            leftOut << r.row;
            continue;
        }
        if (!keyProblem.isEmpty())
            ImportReport::row(where, keyProblem);
        if (const QString line = TextNotKeptInTable(table, key, keyIndex, given); !line.isEmpty())
            notKept << where + QStringLiteral(", ") + line;
        CheckedRecord record{r.row, key, {}};
        for (int i = 1; i < s.Fields.size(); ++i) {
            const SourceCell& c = r.cells.at(i);
            if (c.text.isEmpty() || targets.at(i) <= 0)
                continue;
            QString value = c.text;
            const int column = ExcelZugriff::TExcel::ColumnNumber(s.Fields.at(i).Column);
            if (c.isText && numberColumns.contains(column)) {
                // Read by the decimal mark the file shows; named where that leaves a doubt.
                NumberDoubt doubt = NumberDoubt::None;
                value = numbers.localText(c.text, column, &doubt);
                ImportReport::number(doubt, c.text, FloatToStrGeneral(ParseFloat(value, 0)), where);
            }
            const ImportedValue v = importedValue(table, targets.at(i), s.Fields.at(i).Field, value, s.Unit);
            if (!v.problem.isEmpty()) {
                ImportReport::row(where, v.problem);
                continue;
            }
            record.fields << qMakePair(targets.at(i), table->HeldText(v.text));
            if (const QString line = TextNotKeptInTable(table, key, targets.at(i), v.text); !line.isEmpty())
                notKept << where + QStringLiteral(", ") + line;
        }
        records << record;
        if (bar)
            bar->setValue(500 + int(records.size() * 250 / std::max<qsizetype>(rows.size(), 1)));
    }
    ImportReport::setPlace(QString());
    if (records.isEmpty()) {
        QString why;
        if (rows.isEmpty() && unsplit.isEmpty())
            why = QStringLiteral("%1 hat ab Zeile %2 keine Zeile mit Werten.").arg(shownFile).arg(s.StartRow);
        else if (!withoutKey.isEmpty() && leftOut.isEmpty())
            why = QStringLiteral("Keine Zeile ab Zeile %1 hat einen Schlüssel (%2, Spalte %3).")
                      .arg(s.StartRow)
                      .arg(s.Fields.first().Field, s.Fields.first().Column.isEmpty() ? QStringLiteral("keine") : s.Fields.first().Column);
        else
            why = QStringLiteral("%1 ergibt keinen Datensatz.").arg(shownFile);
        return refuse(why);
    }

    // Now the table: cleared when asked, then each record written, as one step.
    int added = 0, updated = 0;
    QSet<QString> writtenKeys;
    QString failure;
    const bool written = writeAsOneStep(table, s.ClearFirst, [&](QString* doing) {
        int done = 0;
        if (bar)
            bar->setMaximum(1000); // clearing a text table counted its records
        for (const CheckedRecord& r : std::as_const(records)) {
            *doing = QStringLiteral("Zeile %1, Datensatz \"%2\"").arg(r.row).arg(r.key);
            // A key found in another spelling keeps the spelling the table holds.
            if (LocateKey(r.key, table)) {
                if (!writtenKeys.contains(UpperText(r.key)))
                    ++updated;
            } else {
                table->Append();
                table->SetFieldByIndex(keyIndex, r.key);
                ++added;
            }
            writtenKeys.insert(UpperText(r.key));
            for (const auto& [index, value] : r.fields)
                table->SetFieldByIndex(index, value);
            table->Post();
            if (bar)
                bar->setValue(750 + int(++done * 250 / std::max<qsizetype>(records.size(), 1)));
        }
    }, &failure);
    if (!written) {
        ImportReport::note(QStringLiteral("Es wurde nichts eingelesen: %1\nDie Tabelle %2 bleibt, wie sie war.")
                               .arg(failure, table->TableName()));
        return false;
    }
    if (!notKept.isEmpty())
        ImportReport::note(TextsNotKeptLines(QStringLiteral("Die Tabelle ") + table->TableName(), notKept).join(QLatin1Char('\n')));
    QStringList counts{QStringLiteral("%1 neu").arg(added), QStringLiteral("%1 aktualisiert").arg(updated)};
    const int skipped = int(withoutKey.size() + leftOut.size());
    if (skipped > 0)
        counts << QStringLiteral("%1 %2 ausgelassen").arg(skipped).arg(skipped == 1 ? QStringLiteral("Zeile") : QStringLiteral("Zeilen"));
    QString summary = QStringLiteral("%1 aus %2 eingelesen: %3.").arg(table->TableName(), shownFile, counts.join(QStringLiteral(", ")));
    if (s.ClearFirst)
        summary += QStringLiteral(" Die Tabelle wurde vorher geleert.");
    if (!withoutKey.isEmpty())
        summary += QStringLiteral("\n%1 ohne Schlüssel: %2.")
                       .arg(withoutKey.size() == 1 ? QStringLiteral("Zeile") : QStringLiteral("Zeilen"), rowNumbersText(withoutKey));
    if (s.RenameAfter) {
        const QString target = ImportedFileName(found);
        QString refused = namegate::refusal(s.FileName, found, namegate::Use::Replace);
        if (refused.isEmpty())
            refused = namegate::refusal(s.FileName.withText(ImportedFileName(s.FileName.text())), target,
                                        namegate::Use::Replace);
        if (!refused.isEmpty())
            ImportReport::note(QStringLiteral("Die Datei %1 wird nicht umbenannt:\n%2").arg(s.FileName.text(), refused));
        else if (filehandle::renameFile(found, target) != 0)
            ImportReport::note(QStringLiteral("Die Datei %1 konnte nicht umbenannt werden.").arg(found));
    }
    // What came in is told with what was named, in one notice.
    if (report.text().isEmpty())
        platform::showMessage(summary);
    else
        ImportReport::note(summary, true);
    return true;
}

void ImportStammdatenExcel(const QString& prefix)
{
    const QString tableName = prefix == QLatin1String("SDStangen") ? QStringLiteral("Stangen") : QStringLiteral("Platten");
    TDatenBank* table = MasterTableByName(tableName);
    TDatenBank* twin = MasterTableByName(tableName + QStringLiteral("Lookup"));
    if (!table)
        return;
    if (!twin || table->DatabaseMode() != twin->DatabaseMode() || !table->DatabaseMode())
        twin = table; // text tables: one table in memory
    table->TryPost();
    if (twin != table)
        table->Close();
    ImportStammdatenExcel(twin, MasterImportSettings(prefix));
    if (twin != table) {
        twin->TryPost();
        if (SqlTable* t = table->Table()) {
            try {
                if (t->Active())
                    t->Refresh();
            } catch (const SqlError&) {
            }
        }
        table->Open();
    }
}

TRemnantList ParseRemnantList(const QStringList& lines, const TDatenBank* table)
{
    TRemnantList list;
    QList<QStringList> fields;
    fields.reserve(lines.size());
    // The decimal mark of the numbers is the one the whole list writes.
    OutsideNumbers numbers;
    for (const QString& line : lines) {
        QString text = line;
        text.remove(QLatin1Char('"'));
        QStringList f = text.split(QLatin1Char(';'));
        for (QString& v : f)
            v = v.trimmed();
        for (int column : {2, 3, 4})
            numbers.observe(f.value(column), column);
        fields.append(f);
    }
    static const QRegularExpression whole(QStringLiteral("^\\d+$"));
    QSet<int> ids;
    QList<int> withoutId;
    for (int i = 0; i < int(fields.size()); ++i) {
        const QStringList& f = fields.at(i);
        const int line = i + 1;
        if (f.join(QString()).trimmed().isEmpty() && f.size() == 1)
            continue;
        list.Blank = false;
        TListedRemnant r;
        r.Line = line;
        r.Material = table ? table->HeldText(f.value(0)) : f.value(0);
        // The count and the sizes are read alike: by the decimal mark the
        // list shows, a reading it leaves in doubt named with its line.
        QList<std::tuple<NumberDoubt, QString, QString>> doubts;
        auto number = [&](int column) {
            const QString text = f.value(column);
            NumberDoubt doubt = NumberDoubt::None;
            const double value = numbers.parse(text, 0, column, &doubt);
            if (doubt != NumberDoubt::None)
                doubts.append({doubt, text, FloatToStrGeneral(value)});
            return value;
        };
        // A size is read with the unit written after it ("2,8 m", "12 cm"),
        // as the master-data imports read lengths; a size without one is
        // in millimetres. Any other unit gives no size.
        QString sizeProblem;
        auto size = [&](int column, const QString& caption) {
            const QString text = f.value(column);
            const QString written = NumberUnit(text);
            double factor = 1;
            QString digits = text;
            if (!written.isEmpty() && std::isfinite(ParseOutsideFloat(TrimText(text).chopped(written.size()), std::nan("")))) {
                const int unit = lengthUnitOf(written);
                if (unit < 0) {
                    if (sizeProblem.isEmpty())
                        sizeProblem = QStringLiteral("%1 \"%2\" ist in \"%3\" angegeben, eingelesen werden Längen in m, cm "
                                                     "oder mm.")
                                          .arg(caption, text.trimmed(), written);
                    return std::nan("");
                }
                factor = unit == 0 ? 1000 : unit == 1 ? 10 : 1;
                digits = TrimText(text).chopped(written.size());
            }
            NumberDoubt doubt = NumberDoubt::None;
            const double value = numbers.parse(digits, 0, column, &doubt) * factor;
            if (doubt != NumberDoubt::None)
                doubts.append({doubt, text, FloatToStrGeneral(value)});
            return value;
        };
        const double count = number(2);
        r.Length = size(3, QStringLiteral("Länge"));
        r.Width = size(4, QStringLiteral("Breite"));
        if (!sizeProblem.isEmpty()) {
            list.Refused << QStringLiteral("Zeile %1: %2").arg(line).arg(sizeProblem);
            continue;
        }
        const bool wholeCount = std::isfinite(count) && count == std::round(count) && count <= 2e9;
        r.Count = wholeCount ? int(count) : 0;
        if (!(count > 0 && r.Length > 0 && r.Width > 0)) {
            list.NoRemnant.append(line);
            continue;
        }
        if (!wholeCount) {
            list.FractionCount.append(line);
            continue;
        }
        // Sizes are held to a tenth: a width below the narrowest board part
        // ("0,1", "0,04") is no board, a length that rounds to nothing none
        // either, and nothing is longer or wider than any board.
        const auto tooSmall = [&](int column, const QString& caption, double value, int leastTenths) {
            if (RoundHalfAway(value * 10) >= leastTenths)
                return QString();
            return QStringLiteral("%1 \"%2\" ist zu klein (mindestens %3).")
                .arg(caption, f.value(column).trimmed(), FormatNumber(leastTenths / 10.0, 1));
        };
        for (const auto& [column, caption, value] :
             {std::tuple{3, QStringLiteral("Länge"), r.Length}, std::tuple{4, QStringLiteral("Breite"), r.Width}}) {
            if (sizeProblem.isEmpty())
                sizeProblem = tooSmall(column, caption, value, column == 4 ? cutsize::MinBoardPartWidthTenths : 1);
            if (sizeProblem.isEmpty() && value > cutsize::MaxSizeMm)
                sizeProblem = QStringLiteral("%1 \"%2\" ist zu groß (höchstens %3 mm).")
                                  .arg(caption, f.value(column).trimmed(), FormatNumber(cutsize::MaxSizeMm, 0));
        }
        if (!sizeProblem.isEmpty()) {
            list.Refused << QStringLiteral("Zeile %1: %2").arg(line).arg(sizeProblem);
            continue;
        }
        const QString id = f.value(5);
        // Digits beyond what an ID holds are no ID either.
        if (!id.isEmpty() && (!whole.match(id).hasMatch() || ParseInt(id, -1) < 0)) {
            list.BadId.append(line);
            continue;
        }
        r.Id = id.isEmpty() ? 0 : ParseInt(id, 0);
        if (r.Id != 0) {
            if (ids.contains(r.Id)) {
                list.TakenId.append(line);
                continue;
            }
            ids.insert(r.Id);
        } else {
            withoutId.append(int(list.Remnants.size()));
        }
        list.Remnants.append(r);
        const QString where = QStringLiteral("Zeile %1").arg(line);
        for (const auto& [doubt, text, readAs] : std::as_const(doubts))
            list.Doubts.add(doubt, text, readAs, where);
        if (table && r.Material != f.value(0))
            list.NotKept << TextNotKeptLine(where + QStringLiteral(", Material"), f.value(0));
    }
    int next = 1;
    for (int k : std::as_const(withoutId)) {
        while (ids.contains(next))
            ++next;
        list.Remnants[k].Id = next;
        list.NewIds << QStringLiteral("Zeile %1: ID %2").arg(list.Remnants.at(k).Line).arg(next);
        ids.insert(next);
    }
    return list;
}

namespace {

QString linesText(const QList<int>& lines)
{
    constexpr int shown = 8;
    QStringList numbers;
    for (int i = 0; i < std::min<int>(shown, int(lines.size())); ++i)
        numbers.append(QString::number(lines.at(i)));
    QString text = lines.size() == 1 ? QStringLiteral("1 Zeile ergibt keinen Rest (Zeile %1)").arg(numbers.join(QString()))
                                     : QStringLiteral("%1 Zeilen ergeben keinen Rest (Zeilen %2%3)")
                                           .arg(lines.size())
                                           .arg(numbers.join(QStringLiteral(", ")),
                                                lines.size() > shown ? QStringLiteral(", ...") : QString());
    return text;
}

} // namespace

QString RemnantListReport(const TRemnantList& list, const QString& fileName)
{
    QStringList parts;
    if (!list.NoRemnant.isEmpty())
        parts.append(linesText(list.NoRemnant) +
                     QStringLiteral(": Anzahl, Länge und Breite müssen Zahlen über 0 sein, die Felder durch \";\" getrennt "
                                    "(Material;;Anzahl;Länge;Breite;ID)."));
    if (!list.BadId.isEmpty())
        parts.append(linesText(list.BadId) + QStringLiteral(": die ID ist keine ganze Zahl (höchstens 2147483647)."));
    if (!list.FractionCount.isEmpty())
        parts.append(linesText(list.FractionCount) + QStringLiteral(": die Anzahl ist keine ganze Zahl."));
    if (!list.TakenId.isEmpty())
        parts.append(linesText(list.TakenId) + QStringLiteral(": die ID steht schon in einer Zeile davor."));
    if (!list.Refused.isEmpty()) {
        constexpr int shown = 8;
        parts.append((list.Refused.size() == 1 ? QStringLiteral("Diese Zeile ergibt keinen Rest:")
                                               : QStringLiteral("Diese Zeilen ergeben keinen Rest:")));
        parts.append(list.Refused.mid(0, shown));
        if (list.Refused.size() > shown)
            parts.append(QStringLiteral("... und %1 weitere.").arg(list.Refused.size() - shown));
    }
    if (!list.Remnants.isEmpty()) {
        parts.append(list.Doubts.lines());
        if (!list.NewIds.isEmpty())
            parts.append(QStringLiteral("Ohne ID (leer oder 0) bekam %1: %2.")
                             .arg(list.NewIds.size() == 1 ? QStringLiteral("dieser Rest eine neue ID")
                                                          : QStringLiteral("jeder dieser Reste eine neue ID"),
                                  list.NewIds.mid(0, 8).join(QStringLiteral(", "))
                                      + (list.NewIds.size() > 8 ? QStringLiteral(" und %1 weitere").arg(list.NewIds.size() - 8)
                                                                : QString())));
        parts.append(TextsNotKeptLines(QStringLiteral("Die Tabelle Rest"), list.NotKept));
    }
    if (list.Remnants.isEmpty()) {
        if (list.Blank)
            parts.append(QStringLiteral("Die Datei ist leer."));
        return QStringLiteral("Der Restbestand wurde nicht eingelesen: %1 ergibt keinen Rest.\n").arg(fileName) +
               parts.join(QLatin1Char('\n')) + QStringLiteral("\nDie Reste bleiben, wie sie waren.");
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Restbestand aus %1 eingelesen: %2 %3.\n")
               .arg(fileName)
               .arg(list.Remnants.size())
               .arg(list.Remnants.size() == 1 ? QStringLiteral("Rest") : QStringLiteral("Reste")) +
           parts.join(QLatin1Char('\n'));
}

bool ReadRestbestand(const QString& fileName)
{
    if (!Rest)
        return false;
    const namegate::Named named = fileName.isEmpty() ? MainSettings().ResteDateiname : namegate::Named::own(fileName);
    const QString name = named.text();
    // A name without a folder is one of the home folder.
    QString disk = ToDiskPath(name);
    if (!name.isEmpty() && IsRelativePath(name) && !Program().HomeDirectory.isEmpty())
        disk = QDir(ToDiskPath(Program().HomeDirectory)).filePath(disk);
    // A list a settings file names is read only where each of its writers
    // could read it, whether it is there or not.
    if (const QString refused = namegate::refusal(named, disk, namegate::Use::Read); !refused.isEmpty()) {
        platform::showMessage(refused);
        return false;
    }
    const QString path = FindFileNoCase(disk);
    // The file is read and checked whole before the remnants are deleted:
    // one that cannot be read, or gives no remnant, leaves them as they are.
    codepage::OutsideText text;
    if (name.isEmpty() || !codepage::readOutsideFile(path.isEmpty() ? disk : path, &text)) {
        ShowCannotOpenFile(name);
        return false;
    }
    if (text.Binary) {
        ShowNoTextFile(name);
        return false;
    }
    const TRemnantList list = ParseRemnantList(codepage::splitLines(text.Text), Rest);
    const QString report = RemnantListReport(list, name);
    if (list.Remnants.isEmpty()) {
        platform::showMessage(report);
        return false;
    }
    // The list replaces the remnants: the user is asked first, with what
    // goes and what comes; "Nein" (and a run no one can answer) keeps them.
    const auto remnants = [](qsizetype n) {
        return n == 1 ? QStringLiteral("1 Rest") : QStringLiteral("%1 Reste").arg(n);
    };
    const int standing = recordsOf(Rest);
    if (standing > 0 &&
        platform::confirm(QStringLiteral("Restbestand einlesen: %1 der Tabelle Rest %2 gelöscht und durch %3 aus %4 "
                                         "ersetzt.\r\nSoll der Restbestand ersetzt werden?")
                              .arg(standing == 1 ? QStringLiteral("Der Rest") : QStringLiteral("Die %1 Reste").arg(standing),
                                   standing == 1 ? QStringLiteral("wird") : QStringLiteral("werden"),
                                   remnants(list.Remnants.size()), name),
                          platform::Icon::Question, {platform::Button::Yes, platform::Button::No},
                          platform::Button::No) != platform::Button::Yes)
        return false;
    auto append = [](const TListedRemnant& r) {
        const QString id = QString::number(r.Id);
        Rest->Append();
        Rest->SetField(1, id);
        Rest->SetField(2, r.Material);
        Rest->SetField(3, FloatToStrGeneral(r.Length));
        Rest->SetField(4, FloatToStrGeneral(r.Width));
        Rest->SetField(5, QString::number(r.Count));
        Rest->SetField(6, id);
    };
    // The remnants are replaced as one step: a remnant the database
    // refuses, or a failure on the way, leaves them all as they were.
    QString failure;
    if (!writeAsOneStep(Rest, true, [&](QString* doing) {
            for (const TListedRemnant& r : list.Remnants) {
                *doing = QStringLiteral("Material=%1, ID=%2").arg(r.Material).arg(r.Id);
                append(r);
                Rest->Post();
            }
        }, &failure)) {
        platform::showMessage(QStringLiteral("Der Restbestand aus %1 wurde nicht eingelesen: %2\n"
                                             "Die Reste bleiben, wie sie waren.")
                                  .arg(name, failure));
        return false;
    }
    // What the list brought, and how many remnants it replaced.
    if (standing > 0) {
        QStringList lines = report.isEmpty() ? QStringList{QStringLiteral("Restbestand aus %1 eingelesen: %2.")
                                                               .arg(name, remnants(list.Remnants.size()))}
                                             : report.split(QLatin1Char('\n'));
        lines.insert(1, QStringLiteral("%1 vorher in der Tabelle Rest %2 dadurch ersetzt.")
                            .arg(standing == 1 ? QStringLiteral("Der Rest, der") : QStringLiteral("Die %1 Reste, die").arg(standing),
                                 standing == 1 ? QStringLiteral("stand, wurde") : QStringLiteral("standen, wurden")));
        platform::showMessage(lines.join(QLatin1Char('\n')));
    } else if (!report.isEmpty()) {
        platform::showMessage(report);
    }
    return true;
}

QStringList ConvertAllMasterData(QStringList* notes)
{
    QStringList problems;
    for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten, Service, Kunden, Rest}) {
        if (!t)
            continue;
        if (!t->DatabaseMode()) {
            problems << QStringLiteral("Die Tabelle %1 liegt in keiner Datenbank; nicht übernommen.").arg(t->TableName());
            continue;
        }
        // Each value is read as the imports read it: a length with its unit,
        // a number without one, a flag as "J" or "N"; a number by the
        // decimal mark its column, else its file, shows, a reading that
        // leaves a doubt named with its line, as the remnant list names it.
        OutsideNumbers numbers;
        NumberDoubts doubts;
        TDatenBank::ConvertValue convert;
        convert.observe = [&numbers, t](int column, int position, const QString& text) {
            if (isNumberField(t, position))
                numbers.observe(text.trimmed(), column);
        };
        convert.convert = [&numbers, &doubts, t](int column, int position, const QString& text, const QString& where,
                                                 QString* problem) {
            NumberDoubt doubt = NumberDoubt::None;
            const bool number = isNumberField(t, position);
            const FieldValue v = fieldValue(t, position, number ? numbers.localText(text.trimmed(), column, &doubt) : text, -1);
            *problem = v.reason;
            if (v.reason.isEmpty())
                doubts.add(doubt, text.trimmed(), v.text, where);
            return v.text;
        };
        t->ImportDat(&problems, notes, convert);
        if (notes)
            *notes << doubts.lines();
    }
    return problems;
}

QString ConvertAllMasterDataText(const QStringList& problems, const QStringList& notes)
{
    constexpr int shown = 30;
    QStringList lines{problems.isEmpty() ? QStringLiteral("Konvertieren beendet!")
                                         : QStringLiteral("Konvertieren beendet, aber nicht alles wurde übernommen:")};
    const QStringList all = problems + notes;
    lines << all.mid(0, shown);
    if (all.size() > shown)
        lines << QStringLiteral("... und %1 weitere.").arg(all.size() - shown);
    return lines.join(QStringLiteral("\r\n"));
}
