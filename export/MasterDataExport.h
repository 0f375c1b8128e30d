#pragma once
// The master-data export: the rows of the board, bar or edge table with the
// chosen fields as a spreadsheet, a ";" text file or, for boards, a stock file
// of an outside cutting optimiser (".STD").

#include "export/ListFiles.h"

#include <QString>
#include <QStringList>

class TDatenBank;

// A number text with the decimal separator made "." and the thousands
// separator dropped (of the number format in force); every other character
// stays ("5-10" stays "5-10").
QString PointDecimalText(const QString& text);

// The rows a master export writes: true when the filter is empty or the row's
// "Gruppe" equals it ignoring case.
bool MasterRowInGroup(TDatenBank* table, const QString& group);

// One exported field: the table's column position, or the "Struktur als 1/0"
// marker; a field the table lacks reads empty.
struct MasterField {
    enum Kind { Column, StructureMarker, Missing } kind = Column;
    int index = -1;
};
QList<MasterField> MasterFields(TDatenBank* table, const QList<ChosenField>& rows);
QString MasterFieldText(TDatenBank* table, const MasterField& field);

// The ".STD" stock file of the boards of the current table rows in the group;
// `name` the target's name without folder and extension, `stackHeight` the
// text of TE_Schnitthoehe.
QStringList StdFileLines(TDatenBank* boards, const QString& group, const QString& name, const QString& stackHeight);
