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
#include "masterdata/Services.h"
#include "masterdata/SpreadsheetReading.h"
#include "masterdata/MasterDataEditor.h"
#include "platform/Dialogs.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>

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

bool ReadRestbestand(const QString& fileName)
{
    if (!Rest)
        return false;
    const QString name = fileName.isEmpty() ? MainSettings().ResteDateiname : fileName;
    const QString path = FindFileNoCase(ToDiskPath(name));
    // The file is read whole before the remnants are deleted: one that
    // cannot be opened or read leaves them as they are.
    codepage::OutsideText text;
    if (name.isEmpty() || !codepage::readOutsideFile(path.isEmpty() ? ToDiskPath(name) : path, &text)) {
        ShowCannotOpenFile(name);
        return false;
    }
    if (text.Binary) {
        ShowNoTextFile(name);
        return false;
    }
    const QStringList lines = codepage::splitLines(text.Text);
    if (Rest->DatabaseMode())
        Rest->Open();
    clearTable(Rest);
    for (QString line : lines) {
        line.remove(QLatin1Char('"'));
        const QStringList fields = line.split(QLatin1Char(';'));
        const QString material = fields.value(0).trimmed();
        const int count = ParseInt(fields.value(2), 0);
        const double length = ParseOutsideFloat(fields.value(3), 0);
        const double width = ParseOutsideFloat(fields.value(4), 0);
        const int id = ParseInt(fields.value(5), 0);
        if (!(count > 0 && length > 0 && width > 0))
            continue;
        Rest->Append();
        Rest->SetField(1, QString::number(id));
        Rest->SetField(2, material);
        Rest->SetField(3, FloatToStrGeneral(length));
        Rest->SetField(4, FloatToStrGeneral(width));
        Rest->SetField(5, QString::number(count));
        Rest->SetField(6, QString::number(id));
        try {
            Rest->Post();
        } catch (const SqlError&) {
            if (SqlTable* t = Rest->Table())
                t->Cancel();
            ShowError(QStringLiteral("Material=") + material + QStringLiteral("\r\nID=") + QString::number(id));
        }
    }
    return true;
}

void ConvertAllMasterData()
{
    for (TDatenBank* t : {Artikel, Platten, Stangen, Kanten, Service, Kunden, Rest})
        if (t)
            t->ImportDat();
}
