#pragma once
// Editing the order grids SG_Quorix (parts) and SG_Zusatz (extra items):
// what a finished cell edit does, the keys for new rows, the type-ahead
// lists and the pop-up calculator in the cells, the edge assignment code,
// the context-menu commands (copy, paste, split, swap, colour, merge equal
// parts, master data), the veneer size marks, the material line of the
// status bar and the check for edges missing from the master data.
//
// Everything works on the order model (Order()); the views only pass their
// events on. InstallOrderGridEditing connects the main window's grid views.

#include <QChar>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class OrderGrid;
class QKeyEvent;
class QWidget;
class TMyGrid;

// ---- the edge assignment code (column 16) -----------------------------------

// The text the code writes into the edge columns: [Grundwerte] "Umleimer"
// of the main settings file, "Uml" when it is not set.
QString LastEdgeText();
// Applies the code in column 16 of a data row: an empty code does nothing;
// else the four edge columns are cleared, "A" stands for "LLBB", the first
// "L" fills the front edge and every later one the back edge, the first "B"
// the left edge and every later one the right edge. Letters compare without
// regard to case. True when the code was applied.
bool ApplyEdgeCode(OrderGrid& grid, int row, const QString& edgeText);

// ---- status bar and master-data checks --------------------------------------

// The material line of a key: a board, a bar, an article or a service of
// the master data, else the key in double quotes and " ist nicht vorhanden";
// "" for an empty key.
QString MaterialInfoText(const QString& key);
// Shows the material line of a data row of SG_Quorix in the status bar.
void ShowMaterialInfo(int row);
// Where ShowMaterialInfo writes (the main window's second status panel).
void SetMaterialInfoSink(std::function<void(const QString&)> sink);

// With "Neue Platten automatisch erfassen" checked: asks for every edge name
// of a data row that the edge table lacks (once per name within the order up
// to this cell) whether to create it; Yes appends the edge record. Returns
// the number of records created.
int CheckNewEdges(int row);

// ---- row commands of SG_Quorix -----------------------------------------------

// Splits the current row into rows of 1, 1 and the rest; a quantity below 2
// (rounded) gives the notice and changes nothing. True when split.
bool SplitOrderRow();
// Swaps length and width of the given data rows that have a width; the
// order is marked modified with the result discarded when a row changed.
// Returns the number of rows that changed.
int SwapLengthWidth(const QList<int>& dataRows);
// The data rows the user selected as whole rows (display order).
QList<int> SelectedDataRows(const OrderGrid& grid);
// The rows a colour goes to: those of a selected cell block, else the
// selected rows, else the current row.
QList<int> RowsToColour(const OrderGrid& grid);
// Colours those rows and marks the order modified (the result stays).
void ColourRows(const QColor& colour);
// The custom colours of the row-colour dialog ("ColorA=C8C8C8", ...).
QStringList RowColourDialogColours();
// Chooses a colour for "Zeile farbig markieren"; nullopt when cancelled.
// Without a person to ask nothing is chosen unless a chooser is set.
void SetRowColourChooser(std::function<std::optional<QColor>()> chooser);

// Merging equal parts into one row with the summed quantity.
enum class MergeScope { Row, All, Selected };
// Two rows are equal parts when length and width (as numbers) and the texts
// of material, edges, coatings, veneer group, "not optimised" flag, rotation,
// both oversizes and the column named by ZusammenfassenSpalteBeruecksichtigen
// agree. Returns the number of rows removed; removing rows discards the
// result, since result lines refer to row numbers.
int MergeEqualParts(MergeScope scope, int row = 0);
bool EqualParts(const OrderGrid& grid, int a, int b, int extraCol);
// The data column of the heading named by ZusammenfassenSpalteBeruecksichtigen
// (the last display column with that heading); -1 when none.
int MergeExtraColumn(const OrderGrid& grid);

// ---- veneer size marks -------------------------------------------------------

// Cache of group letters for one marking pass.
using VeneerCache = QHash<QString, QChar>;
// "T" when every later row of the group has the row's length and width, "L"
// when only the lengths agree, "B" when only the widths agree, else "X".
// The first answer per group is kept in the cache.
QChar VeneerSizeMatch(const OrderGrid& grid, const QString& group, int row, VeneerCache& cache);
// Marks length and width cells of veneer groups with the veneer column's
// colour (nothing when that is the window colour).
void MarkVeneerSizes();

// ---- heading sort ------------------------------------------------------------

// Sorts the data rows of a grid by a data column (texts without regard to
// case, or numbers), keeping equal rows in their order; every cell keeps its
// colour. True when the order of the rows changed.
bool SortGridRows(OrderGrid& grid, int col, bool ascending, bool numeric);
// A left click on the heading of a data column: toggles the column's
// direction and sorts; a change marks the order modified, discarding the
// result. Only with "Tabelle sortieren" checked. True when sorted.
bool HeadingSortClick(OrderGrid& grid, int col);

// ---- keys, paste and entry checks ------------------------------------------

// A key that types a character into a cell (Shift and AltGr allowed).
bool TypesIntoCell(const QKeyEvent& key);
// A key typed into an order grid that has no current cell: a grid without
// rows gets its first row as "Zeile Einfügen" makes it (the order is marked
// modified), and the first row becomes current. True when the grid has a
// current row for the key to go into.
bool StartRowForTyping(OrderGrid& grid);

// Ctrl+Enter (a copy of the row) and Shift+Enter (an empty row) move to the
// next row, appending one behind the last row. True when the key was used.
bool OrderGridEnterKey(OrderGrid& grid, int key, Qt::KeyboardModifiers modifiers);
// "Weiter mit Leerzeile" of the menu: Shift+Enter in the order grid.
void ContinueWithEmptyRow();
// A move on past the last row of an order grid (Down, Return, Tab in the
// row's last cell): an empty row is added to move into, unless the last
// row is empty itself (then the cursor stays in it). True when a row was
// added. What is typed next never replaces a filled row the user did not
// go to.
bool OpenRowPastTheLast(OrderGrid& grid);
// The paste of "Markierte Zeile einfügen": SG_Zusatz always starts in the
// first column, SG_Quorix only when the text holds a tab. A text that the
// order file cannot keep is refused with its message.
void PasteIntoOrderGrid(OrderGrid& grid, const QString& text);
// The message for a text that a cell of the grid refuses; "" when accepted.
QString OrderCellEntryProblem(const OrderGrid& grid, int col, const QString& text);
// The warning after a quantity, length or width of a part row was typed that
// no engine can take ("" when there is none), on a board material a width of
// 0, none or one the plan line cannot hold and a missing length beside a
// width included, and a cut size (edges deducted, oversize added) that is
// none; a length that makes the row a part brings the warning for its
// quantity. The cell keeps the text (an order file may hold it); the run
// names the row again.
QString OrderCellSizeWarning(const OrderGrid& grid, int col, int row);
// Texts shown for cells: column 0 the data row number; nullopt: the cell's
// own text. (The check box of "Teil nicht Optimieren" shows what the run
// does with the row: OrderGrid's check state, PartNotOptimised.)
std::optional<QString> OrderCellDisplayText(const OrderGrid& grid, int col, int row);

// ---- the order font ----------------------------------------------------------

// Gives the order grids a font: SG_Quorix gets it with a row height of twice
// the font's pixel height and its column widths scaled by the ratio of the
// new to the old size; SG_Zusatz gets the font, the heading font and the row
// height. The font is kept in the main settings ([Schriftart]) and shown in
// the settings dialog.
void ApplyOrderFont(TMyGrid* quorix, TMyGrid* zusatz, const QFont& font);
// The font dialog of "Schriftart"; false when cancelled.
bool ChooseOrderFont(TMyGrid* quorix, TMyGrid* zusatz);
// Replaces the font dialog (tests); an empty function restores it.
void SetOrderFontChooser(std::function<std::optional<QFont>(const QFont& current)> chooser);

// ---- cell events ---------------------------------------------------------------

// End of a cell edit in SG_Quorix (edge code in column 16, veneer marks) and
// in SG_Zusatz (category "A" after the key, the hand-price colour after the
// price).
void OrderCellEditEnded(int col, int row);
void ExtraCellEditEnded(int col, int row);
// Entering SG_Quorix or a new current cell: the material line, and the edge
// code of the row when column 16 is current.
void OrderCellEntered(int col, int row);
// The columns with a type-ahead list, and the columns of the calculator.
bool IsOrderLookupColumn(int col);

// Connects the main window's grid views: key, edit, mouse and row events,
// the context menus QuorixPopupMenu and ZusatzPopupMenu and the hooks of the
// order file (veneer marks and the edge check after loading).
void InstallOrderGridEditing(QWidget* window, TMyGrid* quorix, TMyGrid* zusatz);
