#pragma once
// Two short order documents: the cutting times ("Zuschnittszeiten": the
// estimated hours per board material, bar material and edge banding) and the
// roll calculation ("Rollenberechnung": per material of the optimisation
// result the length the order needs, the length used up, a surcharge and the
// average length per part, for materials that come on rolls).

#include "foundation/MemoryTable.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TArbeitszeiten_Rec;

// Rows "key", "x,xx Std" of the board, bar and edging blocks.
QList<QStringList> CuttingTimeRows(const TArbeitszeiten_Rec& times);

// The roll table of result lines: columns "Material", "AuftragLänge",
// "MaterialLänge" (metres) and "Teile", one row per material, sorted by
// material ignoring case.
TMemGrid BuildRollTable(const QStringList& resultLines);
// Adds one plan to the roll table; returns its row.
int AddRollPlan(TMemGrid& table, const QString& material, int count, double kerf, double width, double length);
// The seven cells of each row of the roll table; the surcharge comes from
// [Grundwerte] RollenBerechnungAufschlag or, when it is not set, is asked per
// row ("Aufschlag für Rollenberechnung"; cancelled or unattended: 0).
QList<QStringList> RollCalculationRows(const TMemGrid& table);

void PrintCuttingTimes(const QString& letter);
void PrintRollCalculation(const QString& letter);
// Registers codes 116 and 117 with the print dispatch.
void RegisterCuttingTimeDocuments();
