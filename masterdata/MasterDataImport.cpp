#include "masterdata/MasterDataImport.h"
#include "platform/OutsideText.h"

#include "foundation/Grid.h"
#include "workspace/SettingsFiles.h"
#include "workspace/Translation.h"
#include "platform/Codepage.h"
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

void clearTable(TDatenBank* table)
{
    QProgressBar* bar = progress();
    int count = 0;
    if (SqlTable* t = table->Table())
        count = t->RecordCount();
    else
        count = table->Memory()->RecordCount();
    if (bar) {
        bar->setMaximum(count);
        bar->setValue(count);
    }
    while (table->First()) {
        const int before = table->Table() ? table->Table()->RecordCount() : table->Memory()->RecordCount();
        if (before == 0)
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

// What a row's text reads as for a field: the text to write, or why the
// field takes nothing from it.
struct FieldValue {
    QString text;
    QString problem;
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
FieldValue lengthValue(const QString& shown, const QString& text, int importUnit)
{
    const QString written = NumberUnit(text);
    int unit = importUnit >= 0 ? importUnit : Millimetres;
    if (!written.isEmpty() && ExcelNumberOf(TrimText(text).chopped(written.size()))) {
        const int own = lengthUnitOf(written);
        if (importUnit >= 0 && own != importUnit)
            return {{}, QStringLiteral("%1 ist in \"%2\" angegeben, eingelesen werden Größen in %3; nicht eingelesen.")
                            .arg(shown, written, ExcelUnitName(importUnit))};
        if (own < 0)
            return {{}, QStringLiteral("%1 ist in \"%2\" angegeben, eingelesen werden Längen in m, cm oder mm; nicht eingelesen.")
                            .arg(shown, written)};
        unit = own;
    }
    const std::optional<double> mm = ExcelSizeOf(text, unit, -1);
    if (!mm)
        return {{}, shown + QStringLiteral(" ist keine Zahl; nicht eingelesen.")};
    // No size is written as empty, as the table writes it.
    return {*mm == 0 && importUnit >= 0 ? QString() : FloatToStrGeneral(*mm), {}};
}

// A trim as a text table holds it: one length, or a minimum and a normal
// trim joined by "-" ("5-10"; a leading "-" is a sign).
FieldValue trimValue(TDatenBank* table, const QString& shown, const QString& text)
{
    const QString t = TrimText(text);
    const qsizetype dash = t.indexOf(QLatin1Char('-'), 1);
    if (dash < 0)
        return lengthValue(shown, text, -1);
    if (table->DatabaseMode())
        return {{}, shown + QStringLiteral(" nennt Mindest- und Normalanschnitt; die Datenbank hält einen Anschnitt als eine "
                                           "Zahl; nicht eingelesen.")};
    const FieldValue least = lengthValue(shown, t.left(dash), -1);
    const FieldValue normal = lengthValue(shown, t.mid(dash + 1), -1);
    if (!least.problem.isEmpty() || !normal.problem.isEmpty())
        return {{}, least.problem.isEmpty() ? normal.problem : least.problem};
    return {least.text + QLatin1Char('-') + normal.text, {}};
}

FieldValue importedValue(TDatenBank* table, int index, const QString& name, const QString& text, int unit)
{
    const QString shown = QStringLiteral("%1 \"%2\"").arg(name, text.trimmed());
    const QString field = databaseNameOf(table, index);
    // The unit of the import goes for a size without one; a size written
    // in another unit is no size of this import.
    if (isSizeField(field))
        return lengthValue(shown, text, unit);
    const TDatenBank::FieldKind kind = table->KindOfField(index);
    switch (kind) {
    case TDatenBank::FieldKind::Length:
        if (field.compare(QLatin1String("Anschnitt"), Qt::CaseInsensitive) == 0)
            return trimValue(table, shown, text);
        return lengthValue(shown, text, -1);
    case TDatenBank::FieldKind::Number:
    case TDatenBank::FieldKind::Whole: {
        // A price, a weight or a count carries no unit the import could
        // honour: the cell is named rather than its unit dropped.
        if (const QString written = NumberUnit(text);
            !written.isEmpty() && ExcelNumberOf(TrimText(text).chopped(written.size())))
            return {{}, QStringLiteral("%1 trägt eine Einheit (\"%2\"), das Feld nimmt nur eine Zahl; nicht eingelesen.")
                            .arg(shown, written)};
        const std::optional<double> number = ExcelNumberOf(text);
        if (!number || !std::isfinite(*number))
            return {{}, shown + QStringLiteral(" ist keine Zahl; nicht eingelesen.")};
        if (kind == TDatenBank::FieldKind::Whole) {
            if (*number != std::round(*number) || std::abs(*number) > 2e9)
                return {{}, shown + QStringLiteral(" ist keine ganze Zahl; nicht eingelesen.")};
            return {QString::number(qint64(*number)), {}};
        }
        return {FloatToStrGeneral(*number), {}};
    }
    case TDatenBank::FieldKind::Flag:
    case TDatenBank::FieldKind::Text:
        break;
    }
    return {ImportCellText(text), {}};
}

// Writes the value into the field; what it cannot take leaves the field as
// it was and comes back as the reason.
QString writeImportedValue(TDatenBank* table, int index, const QString& name, const QString& text, int unit)
{
    const FieldValue v = importedValue(table, index, name, text, unit);
    if (v.problem.isEmpty())
        table->SetFieldByIndex(index, v.text);
    return v.problem;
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
    s.FileName = settings::text(bars ? QStringLiteral("SDStangenDateiname") : QStringLiteral("SDPlattenDateiname"));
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
    const QString path = ToDiskPath(s.FileName);
    const QString found = FindFileNoCase(path);
    if (s.FileName.isEmpty() || found.isEmpty()) {
        platform::showMessage(QStringLiteral("Import-Datei existiert nicht: ") + s.FileName);
        return false;
    }
    const QString ext = QFileInfo(found).suffix().toUpper();
    // A ";"-separated list (as the master-data export writes one) is read
    // as a sheet whose columns are its fields.
    const bool list = ext == QLatin1String("CSV") || ext == QLatin1String("TXT");
    if (ext != QLatin1String("XLS") && ext != QLatin1String("XLSX") && !list) {
        platform::showMessage(QStringLiteral("Die Import-Datei %1 ist weder eine Excel-Datei (.xls, .xlsx) noch eine "
                                             "Liste (.csv, .txt); es wurde nichts eingelesen.")
                                  .arg(s.FileName));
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
    table->First();
    QProgressBar* bar = progress();
    if (StammdatenFormExists())
        StammdatenForm().ShowTablePage();
    if (bar)
        bar->show();
    if (s.ClearFirst)
        clearTable(table);
    if (bar) {
        bar->setValue(0);
        bar->setMaximum(list ? 1000 : reader.RowCount());
    }
    // The keys this import wrote, upper-cased, with the row and the key as
    // the sheet writes it: two keys cut to one are not one record.
    QHash<QString, QPair<int, QString>> written;
    auto importRow = [&](int row, const std::function<QString(const QString& letters)>& cell) {
        const QString where = QStringLiteral("Zeile %1").arg(row);
        ImportReport::setPlace(where);
        QStringList values;
        for (const TImportMapping& f : s.Fields) {
            QString v = f.Column.isEmpty() ? QString() : cell(f.Column).trimmed();
            if (v.isEmpty())
                v = f.Default;
            values.append(v);
        }
        if (values.first().trimmed().isEmpty())
            return;
        QString keyProblem;
        const QString key = ImportedKeyText(values.first(), &keyProblem);
        if (key.isEmpty()) {
            ImportReport::row(where, QStringLiteral("Der Schlüssel \"%1\" enthält nichts, was ein Schlüssel halten kann; "
                                                    "die Zeile wurde nicht eingelesen.")
                                         .arg(values.first().trimmed()));
            return;
        }
        const QString full = TrimText(values.first());
        if (const auto it = written.constFind(UpperText(key)); it != written.constEnd() && UpperText(it->second) != UpperText(full)) {
            ImportReport::row(where, QStringLiteral("Der Schlüssel \"%1\" ist gekürzt derselbe wie der aus Zeile %2; "
                                                    "die Zeile wurde nicht eingelesen.")
                                         .arg(key)
                                         .arg(it->first));
            return;
        }
        if (!keyProblem.isEmpty())
            ImportReport::row(where, keyProblem);
        written.insert(UpperText(key), {row, full});
        // A key found in another spelling keeps the spelling the table holds.
        const bool found = LocateKey(key, table);
        if (!found) {
            table->Append();
            table->SetFieldByIndex(keyIndex, key);
        }
        for (int i = 1; i < s.Fields.size(); ++i) {
            if (values.at(i).isEmpty() || targets.at(i) <= 0)
                continue;
            const QString problem = writeImportedValue(table, targets.at(i), s.Fields.at(i).Field, values.at(i), s.Unit);
            if (!problem.isEmpty())
                ImportReport::row(where, problem);
        }
        try {
            table->Post();
        } catch (const SqlError& e) {
            if (SqlTable* t = table->Table())
                t->Cancel();
            ImportReport::row(where, QStringLiteral("Der Datensatz \"%1\" konnte nicht gespeichert werden: %2").arg(key, e.text));
        }
    };
    if (list) {
        codepage::SeparatedRecords records(text, QStringLiteral(";"));
        QStringList fields;
        while (records.next(&fields)) {
            if (records.record() >= s.StartRow)
                importRow(records.firstLine(), [&fields](const QString& letters) {
                    return fields.value(ExcelZugriff::TExcel::ColumnNumber(letters) - 1);
                });
            if (bar && text.size() > 0)
                bar->setValue(int(text.position() * 1000 / text.size()));
        }
        if (records.fault() == codepage::SeparatedRecords::Fault::LineTooLong)
            ImportReport::note(QStringLiteral("Zeile %1 ist länger als %2 Zeichen und keine Zeile einer Liste; "
                                              "sie und die Zeilen nach ihr wurden nicht eingelesen.")
                                   .arg(records.faultLine())
                                   .arg(codepage::SeparatedRecords::MaxLine));
        else if (text.failed())
            ImportReport::note(QStringLiteral("Die Datei konnte nicht zu Ende gelesen werden."));
    } else if (reader.First()) {
        bool more = true;
        for (int r = 1; r < s.StartRow && more; ++r) {
            more = reader.Next();
            if (bar)
                bar->setValue(bar->value() + 1);
        }
        while (more) {
            ExcelZugriff::TExcel* cursor = reader.Cursor();
            const int row = cursor->CurrentRow;
            importRow(row, [cursor, row](const QString& letters) { return cursor->CellByLetters(letters, row); });
            if (bar)
                bar->setValue(bar->value() + 1);
            more = reader.Next();
        }
    }
    if (bar)
        bar->hide();
    if (s.RenameAfter) {
        const QString target = ImportedFileName(found);
        if (QFileInfo::exists(target))
            QFile::remove(target);
        if (!QFile::rename(found, target))
            platform::showMessage(QStringLiteral("Die Datei %1 konnte nicht umbenannt werden.").arg(found));
    }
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

TRemnantList ParseRemnantList(const QStringList& lines)
{
    TRemnantList list;
    QList<QStringList> fields;
    fields.reserve(lines.size());
    // The decimal mark of the sizes is the one the whole list writes.
    OutsideNumbers numbers;
    for (const QString& line : lines) {
        QString text = line;
        text.remove(QLatin1Char('"'));
        QStringList f = text.split(QLatin1Char(';'));
        for (QString& v : f)
            v = v.trimmed();
        numbers.observe(f.value(3), 3);
        numbers.observe(f.value(4), 4);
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
        r.Material = f.value(0);
        r.Count = ParseInt(f.value(2), 0);
        r.Length = numbers.parse(f.value(3), 0, 3);
        r.Width = numbers.parse(f.value(4), 0, 4);
        if (!(r.Count > 0 && r.Length > 0 && r.Width > 0)) {
            list.NoRemnant.append(line);
            continue;
        }
        const QString id = f.value(5);
        if (!id.isEmpty() && !whole.match(id).hasMatch()) {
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
    }
    int next = 1;
    for (int k : std::as_const(withoutId)) {
        while (ids.contains(next))
            ++next;
        list.Remnants[k].Id = next;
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
        parts.append(linesText(list.BadId) + QStringLiteral(": die ID ist keine ganze Zahl."));
    if (!list.TakenId.isEmpty())
        parts.append(linesText(list.TakenId) + QStringLiteral(": die ID steht schon in einer Zeile davor."));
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
    const QString name = fileName.isEmpty() ? MainSettings().ResteDateiname : fileName;
    // A name without a folder is one of the home folder.
    QString disk = ToDiskPath(name);
    if (!name.isEmpty() && IsRelativePath(name) && !Program().HomeDirectory.isEmpty())
        disk = QDir(ToDiskPath(Program().HomeDirectory)).filePath(disk);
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
    const TRemnantList list = ParseRemnantList(codepage::splitLines(text.Text));
    const QString report = RemnantListReport(list, name);
    if (list.Remnants.isEmpty()) {
        platform::showMessage(report);
        return false;
    }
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
    SqlTable* t = Rest->DatabaseMode() ? Rest->Table() : nullptr;
    if (!t) {
        // A text table is written whole when it is saved.
        clearTable(Rest);
        for (const TListedRemnant& r : list.Remnants) {
            append(r);
            Rest->TryPost();
        }
    } else {
        Rest->Open();
        Rest->TryPost();
        // The remnants are replaced in one transaction: a remnant the
        // database refuses, or a failure on the way, leaves them all as
        // they were.
        QString failure;
        MasterDataWriteTransaction transaction;
        if (!transaction.Begin(&failure, t->TableName())) {
            failure = QStringLiteral("Datenbank: ") + failure;
        } else {
            try {
                t->First();
                while (!t->IsEmpty()) {
                    t->First();
                    t->Delete();
                }
                for (const TListedRemnant& r : list.Remnants) {
                    failure = QStringLiteral("Material=%1, ID=%2").arg(r.Material).arg(r.Id);
                    append(r);
                    Rest->Post();
                }
                failure.clear();
                if (!transaction.Commit(&failure))
                    failure = QStringLiteral("Datenbank: ") + failure;
            } catch (const SqlError& e) {
                if (t->HasPendingChange())
                    t->Cancel();
                failure = (failure.isEmpty() ? QString() : failure + QStringLiteral(": ")) + e.text;
                transaction.Rollback();
            }
        }
        if (!failure.isEmpty()) {
            // The rows as the database holds them again.
            try {
                t->Refresh();
            } catch (const SqlError&) {
            }
            platform::showMessage(QStringLiteral("Der Restbestand aus %1 wurde nicht eingelesen: %2\n"
                                                 "Die Reste bleiben, wie sie waren.")
                                      .arg(name, failure));
            return false;
        }
    }
    if (!report.isEmpty())
        platform::showMessage(report);
    return true;
}

QStringList ConvertAllMasterData()
{
    QStringList problems;
    for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten, Service, Kunden, Rest}) {
        if (!t)
            continue;
        if (!t->DatabaseMode()) {
            problems << QStringLiteral("Die Tabelle %1 liegt in keiner Datenbank; nicht übernommen.").arg(t->TableName());
            continue;
        }
        t->ImportDat(&problems);
    }
    return problems;
}

QString ConvertAllMasterDataText(const QStringList& problems)
{
    if (problems.isEmpty())
        return QStringLiteral("Konvertieren beendet!");
    constexpr int shown = 30;
    QStringList lines{QStringLiteral("Konvertieren beendet, aber nicht alles wurde übernommen:")};
    lines << problems.mid(0, shown);
    if (problems.size() > shown)
        lines << QStringLiteral("... und %1 weitere.").arg(problems.size() - shown);
    return lines.join(QStringLiteral("\r\n"));
}
