/*
 * Helpers the list exports share: reading the chosen list items and field rows from the settings,
 * quoting fields for comma or separated lists, encoding lines as Windows-1252 with CR LF before
 * WriteExportFile, and finding the folder and path a list goes to.
 */
#include "export/ListFiles.h"

#include "workspace/SettingsFiles.h"
#include "export/ExportFiles.h"
#include "platform/Codepage.h"
#include "foundation/LibFiles.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"

#include <algorithm>
#include <QDir>
#include <QListWidget>
#include <QWidget>

QStringList SettingsListItems(const QString& listName)
{
    // The list is kept as one text joined by "|". A trailing "|" leaves an empty last item, which
    // is dropped, so "a|b|" gives a and b, and an empty setting gives no items at all.
    QStringList items = settings::text(listName).split(QLatin1Char('|'));
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QList<ChosenField> SettingsFieldRows(const QString& gridName)
{
    QList<ChosenField> rows;
    // Cell 1 is the name and cell 2 the heading; a missing cell gives an empty text.
    for (const QStringList& cells : settings::rows(gridName))
        rows << ChosenField{cells.value(1), cells.value(2)};
    return rows;
}

QString FieldRowsHeader(const QList<ChosenField>& rows)
{
    QString header;
    for (const ChosenField& f : rows) {
        QString title = f.heading.trimmed();
        if (title.isEmpty())
            title = f.name.trimmed();
        // A row with neither heading nor name adds no column: rows with name "Länge" and no
        // heading, and with name " x " and heading "Breite ", give "Länge;Breite;".
        if (!title.isEmpty())
            header += title + QLatin1Char(';');
    }
    return header;
}

// For example, a b becomes "a b" and x"y becomes "x""y"; an empty item stays empty.
QString CommaText(const QStringList& items)
{
    QStringList out;
    for (const QString& item : items) {
        if (item.contains(QLatin1Char(' ')) || item.contains(QLatin1Char(',')) || item.contains(QLatin1Char('"')))
            out << QLatin1Char('"') + QString(item).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
        else
            out << item;
    }
    return out.join(QLatin1Char(','));
}

QString SeparatedListField(const QString& text, QChar separator)
{
    const bool quoted = std::any_of(text.begin(), text.end(), [separator](QChar c) {
        return c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (!quoted)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QByteArray ListFileBytes(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return codepage::toAnsi(text);
}

bool WriteListFile(const QString& path, const QStringList& lines, QString* error)
{
    return WriteExportFile(path, ListFileBytes(lines), error);
}

QString ListHomeFolder()
{
    const QString home = Program().HomeDirectory;
    if (!home.isEmpty()) {
        const QString disk = FindFileNoCase(home);
        if (!disk.isEmpty())
            return disk;
    }
    return QDir::currentPath();
}

QString ListTargetPath(const QString& folder, const QString& fileName)
{
    if (IsRelativePath(fileName))
        return ToDiskPath(JoinPath(folder, fileName));
    return ToDiskPath(fileName);
}
