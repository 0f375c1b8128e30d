#pragma once
// Order files of separated fields: AO/TP and Vectorworks interiorcad (";"),
// DYNALOG (";", UTF-8, with its accessory file), OSD (tab-separated position
// and parts files) and Palette CAD (tab-separated, quoted).

#include <QMap>
#include <QString>

void ImportAoTpCsv(const QString& fileName);
void ImportInteriorcadCsv(const QString& fileName);
void ImportDynalog(const QString& fileName, int number);
void ImportDynalogProject(const QString& fileName);
// The counts of the positions ("KAPos.TXT"): position key, its count.
using OsdPositionCounts = QMap<QString, QString>;
void ImportOsdParts(const QString& fileName, const OsdPositionCounts* counts);
void ImportOsdPositions(const QString& fileName);
void ImportPaletteCad(const QString& fileName);
