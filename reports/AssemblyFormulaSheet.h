#pragma once
// The formula sheet of the assemblies tab: the formula grid with the name of
// its file, always A4 landscape.

#include <QString>

class GridModel;
class TPRGrid;

// Copies a screen grid into a report table: one column per grid column at
// 1.3 times its screen width, its heading and alignment, 7 pt, word wrap;
// the rows in the order the screen shows them.
void CopyFormulaGrid(TPRGrid& table, const GridModel& grid);
// The document (output letter as everywhere).
void PrintAssemblyFormulaDocument(const QString& letter);
