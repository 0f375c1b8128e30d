#pragma once
// The stock panel under the embedded master-data editor: one row per stock
// size of the editor's current board or bar, or one row for an article or a
// remnant, with the old stock, stock in, stock out and the new stock, which
// is written into the record at once (posted by the editor's next move or
// save).
//
// The widgets ("BestandPanel", "Suchbegriff", "BestandGrid",
// "BestandButton") belong to the main window; they are found by name under
// the stock-panel host.

#include <QString>
#include <QStringList>

class QWidget;

// Where the panel's widgets are looked for (default: the main window).
void SetStockPanelHost(QWidget* host);

void HideStockPanel();
void ShowStockButton(bool shown);
bool StockPanelVisible();

// Columns of BestandGrid.
enum StockColumn { StockLength = 1, StockWidth, StockOld, StockLocked, StockIn, StockOut, StockNew };

// Master-table columns of stock row 1 to 10 of a board or bar (0: none).
struct TStockRowColumns {
    int Length = 0, Width = 0, Stock = 0, Lock = 0;
    bool LockStored = false; // the lock is written back
};
TStockRowColumns StockRowColumns(const QString& table, int row);

void ShowStockPanel();
// Moves the editor's table to the text (the first key not less) and fills the grid.
void FillStockGrid(const QString& text);
// After an edit of cell (col, row), 1-based: recomputes the row and saves the panel.
void UpdateStockRow(int col, int row);
void SaveStockPanel();
// Up to 30 keys of the editor's table beginning with the text, by key.
QStringList StockKeyLookup(const QString& text);
