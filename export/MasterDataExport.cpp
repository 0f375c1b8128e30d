/*
 * Exports a master data table (boards, bars or edges) as an Excel sheet, a semicolon list or, for
 * boards, a stock file. ExportMasterData reads the chosen fields, file format and group from the
 * settings. MasterFields maps each chosen row to a column once, and then each record of the group
 * becomes a row through MasterFieldText. For text output, texts Windows-1252 cannot hold are
 * listed by record and field before the file is written. The file goes to the home folder unless
 * its name carries a folder.
 */
#include "export/MasterDataExport.h"

#include "export/ExcelOutput.h"
#include "export/ExportFiles.h"
#include "export/Services.h"
#include "platform/Clock.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "masterdata/MasterDataImport.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Codepage.h"
#include "workspace/OrderErrors.h"

#include <QDateTime>
#include <QDir>

// Turns a number written in the current format into point-decimal text: with "." for thousands and
// "," for decimals, "1.234,5" becomes "1234.5". Where both separators are the same character, it
// is taken as the decimal one. Every other character passes unchanged.
QString PointDecimalText(const QString& text)
{
    const NumberFormat& f = CurrentNumberFormat();
    QString out;
    for (QChar c : text) {
        if (c == f.ThousandSeparator && c != f.DecimalSeparator)
            continue;
        out += c == f.DecimalSeparator ? QLatin1Char('.') : c;
    }
    return out;
}

// Reads the table's current record, so callers test it while walking the table. An empty group
// takes every record; otherwise "Gruppe" must match regardless of case.
bool MasterRowInGroup(TDatenBank* table, const QString& group)
{
    return group.isEmpty()
        || table->GetFieldByName(QStringLiteral("Gruppe")).compare(group, Qt::CaseInsensitive) == 0;
}

// Yields exactly one field per row, in the same order, which the text export relies on when it
// names rows.at(k) for value k. An index of 0 or less counts as missing, so such a field exports
// as an empty cell.
QList<MasterField> MasterFields(TDatenBank* table, const QList<ChosenField>& rows)
{
    QList<MasterField> fields;
    for (const ChosenField& row : rows) {
        const QString name = row.name.trimmed();
        if (name == QLatin1String("Struktur als 1/0")) {
            fields << MasterField{MasterField::StructureMarker, -1};
            continue;
        }
        // Either name of a field serves, as for the import: a choice made on
        // text tables still exports after their conversion into a database.
        int index = ImportFieldIndex(table, name);
        if (index <= 0)
            index = table->FieldIndexByName(name);   // names the field it cannot find
        fields << MasterField{index <= 0 ? MasterField::Missing : MasterField::Column, index};
    }
    return fields;
}

QString MasterFieldText(TDatenBank* table, const MasterField& field)
{
    switch (field.kind) {
    case MasterField::StructureMarker:
        return table->GetFieldByName(QStringLiteral("Struktur")) == QLatin1String("J") ? QStringLiteral("1")
                                                                                       : QStringLiteral("0");
    case MasterField::Missing: return QString();
    case MasterField::Column: break;
    }
    return table->GetFieldByIndex(field.index);
}

QStringList StdFileLines(TDatenBank* boards, const QString& group, const QString& name, const QString& stackHeight)
{
    QStringList lines{QStringLiteral("[ISTDALG]"),
                      QStringLiteral("ALGREF=") + name,
                      QStringLiteral("ALGMACH=PS80-4300"),
                      QStringLiteral("DATUM=") + wallclock::Now().date().toString(QStringLiteral("ddMMyy")),
                      QStringLiteral("[ISTDALG]"),
                      QString(),
                      QStringLiteral("[ISTDALG$FORM]"),
                      QStringLiteral("[ISTDALG$FORM]"),
                      QString()};
    // A trim whose own column is empty or parses as 0 takes the value of column 5 instead; either
    // way it is written with a point decimal.
    auto trim = [&](int column) {
        const QString own = boards->GetField(column);
        return PointDecimalText(ParseFloat(own, 0) == 0 ? boards->GetField(5) : own);
    };
    // n counts only the records of the group, so the [ISTD-n] blocks run 1, 2, ... without gaps
    // and the form blocks after them match: three records give [ISTD$FORM-1] to [ISTD$FORM-3].
    int n = 0;
    for (bool more = boards->First(); more && !boards->Eof(); more = boards->Next()) {
        if (!MasterRowInGroup(boards, group))
            continue;
        const QString tag = QStringLiteral("[ISTD-") + QString::number(++n) + QLatin1Char(']');
        lines << tag << QStringLiteral("MATERIAAL=") + boards->GetField(1) << QStringLiteral("DIKTE=") + boards->GetField(4)
              << QStringLiteral("RICHTING=") + (boards->GetField(7) == QLatin1String("J") ? QStringLiteral("1") : QString())
              << QStringLiteral("LENGTE=") + boards->GetField(2) << QStringLiteral("BREEDTE=") + boards->GetField(3)
              << QStringLiteral("AANT=") + boards->GetField(15) << QStringLiteral("NOLIMIT=1")
              << QStringLiteral("PRIJS=") + boards->GetField(12) << QStringLiteral("REFER=") + boards->GetField(1)
              << QStringLiteral("BEM=") << QStringLiteral("MINBRDBOVEN=") + trim(62)
              << QStringLiteral("MINBRDRECHTS=") + trim(60) << QStringLiteral("MINBRDONDER=") + trim(61)
              << QStringLiteral("MINBRDLINKS=") + trim(59) << QStringLiteral("STPH=") + PointDecimalText(stackHeight)
              << tag << QString();
    }
    for (int i = 1; i <= n; ++i) {
        const QString tag = QStringLiteral("[ISTD$FORM-") + QString::number(i) + QLatin1Char(']');
        lines << tag << QStringLiteral("PRIJS==SheetRemark*1.3") << tag << QString();
    }
    return lines;
}

bool ExportMasterData(int kind, const QString& fileName)
{
    static const struct {
        const char* suffix;
        TDatenBank** table;
    } kinds[] = {{"Platten", &Platten}, {"Stangen", &Stangen}, {"Kanten", &Kanten}};
    // Kinds 1 to 3 are boards, bars and edges. Any other kind, or a null table, returns false
    // without a notice.
    if (kind < 1 || kind > 3)
        return false;
    const QString suffix = QLatin1String(kinds[kind - 1].suffix);
    TDatenBank* table = *kinds[kind - 1].table;
    if (!table)
        return false;
    const QList<ChosenField> rows = SettingsFieldRows(QStringLiteral("Listbox2_") + suffix);
    const int format = settings::index(QStringLiteral("Dateiformat_") + suffix, 0);
    const QString group = settings::text(QStringLiteral("Gruppe_") + suffix);
    const QString header = FieldRowsHeader(rows);
    const QList<MasterField> fields = MasterFields(table, rows);
    QString file = fileName;
    QString error;
    bool ok = false;
    auto rowValues = [&]() {
        QStringList values;
        for (const MasterField& f : fields)
            values << MasterFieldText(table, f);
        return values;
    };
    // Format 0 forces the extension .XLS. The header goes in the first row, and each record of the
    // group goes in the next row, with value k in column k.
    if (format == 0) {
        file = WithExtension(file, QStringLiteral(".XLS"));
        ExcelStart(ListTargetPath(ListHomeFolder(), file));
        ExcelSetRowFromText(header);
        for (bool more = table->First(); more && !table->Eof(); more = table->Next()) {
            if (!MasterRowInGroup(table, group))
                continue;
            ExcelNextRow();
            const QStringList values = rowValues();
            for (int k = 0; k < values.size(); ++k)
                ExcelSetValue(k, values.at(k));
        }
        ok = ExcelFinish(&error);
    } else {
        // A text file is Windows-1252: a text it cannot hold is named with
        // its record and field before the file is written, and written in
        // its close Latin form, as an order file writes it.
        QStringList lines, lost;
        const int key = table->KeyFieldIndex();
        auto check = [&](const QString& where, const QString& text) {
            if (const QString line = TextNotKeptLine(where, text); !line.isEmpty())
                lost << line;
        };
        // Only boards have a stock file. Format 3 for bars or edges falls through to the semicolon
        // list, whose file name keeps the extension it was given.
        const bool stockFile = format == 3 && kind == 1;
        if (stockFile) {
            file = WithExtension(file, QStringLiteral(".STD"));
            lines = StdFileLines(table, group, FileNameNoExt(file), settings::text(QStringLiteral("TE_Schnitthoehe")));
            // StdFileLines builds its own lines, so here only each group record's key field is
            // checked. The check runs on the text as stored, before the whole lines are converted
            // after the check.
            for (bool more = table->First(); more && !table->Eof(); more = table->Next())
                if (MasterRowInGroup(table, group))
                    check(QStringLiteral("Datensatz \"%1\"").arg(table->GetFieldByIndex(key)), table->GetFieldByIndex(key));
        } else {
            // Texts are checked in their stored form but written in their converted form; checking
            // after ansiForm would find nothing lost.
            lines << codepage::ansiForm(header);
            check(QStringLiteral("Kopfzeile"), header);
            for (bool more = table->First(); more && !table->Eof(); more = table->Next()) {
                if (!MasterRowInGroup(table, group))
                    continue;
                const QStringList values = rowValues();
                QString line;
                // Every value, like every heading, is followed by ";", so each line ends in a
                // separator.
                for (int k = 0; k < values.size(); ++k) {
                    check(QStringLiteral("Datensatz \"%1\", %2").arg(table->GetFieldByIndex(key), rows.at(k).name.trimmed()),
                          values.at(k));
                    // Each value in its own form, so that no character of it
                    // becomes a separator or a quote.
                    line += SeparatedListField(codepage::ansiForm(values.at(k))) + QLatin1Char(';');
                }
                lines << line;
            }
        }
        // The texts not kept are handed over before the file is written, whatever the write then
        // does.
        TellTextsNotKept(QStringLiteral("Die Liste ") + FileNameOnly(file), lost);
        if (stockFile)
            for (QString& line : lines)
                line = codepage::ansiForm(line);
        ok = WriteListFile(ListTargetPath(ListHomeFolder(), file), lines, &error);
    }
    // The message rebuilds the target path the same way the writers got it, while the closing
    // notice names the file only as it was given.
    if (!ok) {
        ReportExportError(QStringLiteral("Fehler beim Export von ")
                          + QDir::toNativeSeparators(ListTargetPath(ListHomeFolder(), file)) + QStringLiteral("\r\n")
                          + error);
        return false;
    }
    platform::showMessage(table->TableName() + QStringLiteral(" wurde exportiert\r\n") + file);
    return true;
}
