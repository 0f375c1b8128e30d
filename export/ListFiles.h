#pragma once
// What the list exports share: the chosen fields of the settings dialog's
// export pages, and writing a list as a text file.

#include <QString>
#include <QStringList>

// The items of a list box of the settings dialog (ListBox2, MatListBox2), in
// their order.
QStringList SettingsListItems(const QString& listName);

// One row of a field grid of the settings dialog (ZuschnittListbox2,
// Listbox2_Platten, ...): the field name and its own heading.
struct ChosenField {
    QString name;
    QString heading;
};
// The rows in display order.
QList<ChosenField> SettingsFieldRows(const QString& gridName);
// The header of a field grid: per row its trimmed heading, or its trimmed
// name when the heading is empty, each non-empty one followed by ";".
QString FieldRowsHeader(const QList<ChosenField>& rows);

// The comma text of a list (names holding a blank, a comma or a quote in
// double quotes, quotes doubled), as the order list takes its fields.
QString CommaText(const QStringList& items);

// A field of a separated list as spreadsheet programs and the imports read
// it back: in double quotes, a quote doubled, when it holds the separator, a
// quote or a line break; else as it stands.
QString SeparatedListField(const QString& text, QChar separator = QLatin1Char(';'));

// The lines in Windows-1252, each ended by CR LF.
QByteArray ListFileBytes(const QStringList& lines);
// Writes the lines to the file (a path on disk) atomically; false with the
// reason in *error when it could not be written completely.
bool WriteListFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// The home folder (Program().HomeDirectory), else the current folder.
QString ListHomeFolder();
// A target name taken in a folder when it has none, as a path on disk.
QString ListTargetPath(const QString& folder, const QString& fileName);
