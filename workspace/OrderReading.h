#pragma once
// What the order calculations (work times, cost calculation, statistics,
// quantity lists) read of the current order and the master tables: cells of
// the order grid and the extra-items grid, numbers of cells, fields of a
// master row, and the cut size of a part row.

#include "foundation/CutSize.h"

#include <QString>

class TDatenBank;

namespace orderreading {

// Cells of the order grid SG_Quorix (rows 1 to LastRow()) and of the
// extra-items grid SG_Zusatz (1 key, 2 quantity, 3 unit, 4 price,
// 5 category); "" outside the grid.
int LastRow();
QString Cell(int col, int row);
int LastExtraRow();
QString ExtraCell(int col, int row);

// A cell or setting read as a number: empty or not a number gives 0.
double Number(const QString& text);

// Makes the row of Key current in Table; false for an empty key, a missing
// table or a key that is not there.
bool Locate(TDatenBank* table, const QString& key);
// A field of the current row as a number (Number) or as text.
double FieldNumber(TDatenBank* table, int column);
QString Field(TDatenBank* table, int column);
// The field of Key's row; "" (0) when the key is not found.
QString FieldOf(TDatenBank* table, const QString& key, int column);
double FieldNumberOf(TDatenBank* table, const QString& key, int column);

// The program's lookups for the cut-size rule: edge thickness, board
// oversize and whether a material is a board's from the master tables, edge
// and coating codes of the order header.
const cutsize::Lookup& Lookup();
// The order grid as rows for the cut-size rule.
const cutsize::OrderRows& Rows();
// Cut length and width (mm) of the board part of an order row (its sizes in
// columns 5 and 6, edges deducted and oversize added as the options say).
void CutSizeMm(int row, const cutsize::Options& options, double& length, double& width);

} // namespace orderreading
