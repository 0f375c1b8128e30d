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
#include "platform/Settings.h"
#include "platform/ProgramState.h"
#include "masterdata/Services.h"
#include "masterdata/SpreadsheetReading.h"
#include "masterdata/MasterDataEditor.h"
#include "platform/Dialogs.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>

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

} // namespace

int ImportFieldIndex(TDatenBank* table, const QString& name)
{
    const int n = table->FieldCount();
    const QString wanted = UpperText(name);
    for (int i = 1; i <= n; ++i)
        if (UpperText(table->FieldName(i)) == wanted)
            return i;
    if (table->DatabaseMode())
        return -1;
    // Text tables name the columns in German with umlauts, the first size
    // without its number.
    auto plain = [](const QString& s) { return UpperText(TransliterateUmlauts(s)); };
    const QString p = plain(name);
    for (int i = 1; i <= n; ++i) {
        const QString f = plain(table->FieldName(i));
        if (f.isEmpty())
            continue;
        if (f == p || f + QLatin1Char('1') == p)
            return i;
    }
    return -1;
}

void SetImportedField(TDatenBank* table, const QString& name, const QString& text, int unit)
{
    QString value = text;
    if (isSizeField(name)) {
        double mm = ParseFloat(text, 0);
        if (unit == 0)
            mm *= 1000;
        else if (unit == 1)
            mm *= 10;
        value = FormatNumber(mm, 1, true);
    }
    const int i = ImportFieldIndex(table, name);
    if (i > 0)
        table->SetFieldByIndex(i, value);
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
    if (ext != QLatin1String("XLS") && ext != QLatin1String("XLSX"))
        return false;
    // The workbook is opened before anything is cleared: a file that cannot
    // be read leaves the table as it was.
    ExcelZugriffNeu::TExcel reader;
    if (!reader.OpenWorkbook(found))
        return false;
    if (!s.SheetFilter.isEmpty() ? !reader.SelectSheet(s.SheetFilter) : !reader.SelectSheetByIndex(0)) {
        platform::showMessage(QStringLiteral("Tabellenblatt \"%1\" nicht gefunden in %2").arg(s.SheetFilter, found));
        return false;
    }
    if (table->DatabaseMode())
        table->Open();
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
        bar->setMaximum(reader.RowCount());
    }
    if (reader.First()) {
        bool more = true;
        for (int r = 1; r < s.StartRow && more; ++r) {
            more = reader.Next();
            if (bar)
                bar->setValue(bar->value() + 1);
        }
        while (more) {
            if (!s.Fields.isEmpty()) {
                ExcelZugriff::TExcel* cursor = reader.Cursor();
                QStringList values;
                for (const TImportMapping& f : s.Fields) {
                    QString v = f.Column.isEmpty() ? QString() : cursor->CellByLetters(f.Column, cursor->CurrentRow).trimmed();
                    if (v.isEmpty())
                        v = f.Default;
                    values.append(v);
                }
                if (!values.first().isEmpty()) {
                    if (!LocateKey(values.first(), table))
                        table->Append();
                    for (int i = 0; i < s.Fields.size(); ++i)
                        if (!values.at(i).isEmpty())
                            SetImportedField(table, s.Fields.at(i).Field, values.at(i), s.Unit);
                    table->TryPost();
                }
            }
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
    if (Rest->DatabaseMode())
        Rest->Open();
    clearTable(Rest);
    for (const TListedRemnant& r : list.Remnants) {
        const QString id = QString::number(r.Id);
        Rest->Append();
        Rest->SetField(1, id);
        Rest->SetField(2, r.Material);
        Rest->SetField(3, FloatToStrGeneral(r.Length));
        Rest->SetField(4, FloatToStrGeneral(r.Width));
        Rest->SetField(5, QString::number(r.Count));
        Rest->SetField(6, id);
        try {
            Rest->Post();
        } catch (const SqlError&) {
            if (SqlTable* t = Rest->Table())
                t->Cancel();
            ShowError(QStringLiteral("Material=") + r.Material + QStringLiteral("\r\nID=") + id);
        }
    }
    if (!report.isEmpty())
        platform::showMessage(report);
    return true;
}

void ConvertAllMasterData()
{
    for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten, Service, Kunden, Rest})
        if (t)
            t->ImportDat();
}
