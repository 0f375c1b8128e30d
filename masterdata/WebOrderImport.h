#pragma once
// Orders placed on the web: the "*.WEB" files of the online ordering service
// (one "key=value" per line, part fields named by part number) and the
// spreadsheets of the cutting service (board and bar data for the master
// tables and a cutting list).

#include <QString>
#include <QStringList>

void ImportWebOrder(const QString& fileName);
void ImportPellomarSheet(const QString& fileName);
// Widens every part from firstRow on that needs the machining centre by
// twice [Grundwerte] "BAZ-Übermaß" and marks it "/(BAZ)" in column 24; other
// rows from there lose the mark. An import passes its first row: the rows
// the order held before stay as they are.
void MarkCncParts(int firstRow = 1);
// The order keys appended to the notes as "key=value", in this order.
const QStringList& WebOrderNoteKeys();
