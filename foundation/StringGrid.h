#pragma once
// String-grid access to a grid model, and small helpers for any grid.
//
// TMyStringGrid addresses a grid like a plain string grid: 0-based column
// indexes (data column k is grid data column k+1), row 0 is the heading and
// RowCount counts the heading row. It is the model of the order grids; it
// works without any window, and a TMyGrid view shows it.
//
// Format code of a column, one byte: bits 0-1 alignment (0 right, 1 left,
// 2 centred, 3 read as left); bits 2-3 kind (2 check box; 0 and 3 ordinary;
// 1 leaves the control type unchanged); bits 4-5 decimals of a number
// column, or the letter kind of a check box (0 "J"/"N", 1 "Y"/"N",
// 2 "N"/"J", 3 "v"/"X").

#include "foundation/Grid.h"

#include <QStringList>

class TMyStringGrid : public GridModel {
    Q_OBJECT
public:
    explicit TMyStringGrid(QObject* parent = nullptr);

    QString GetCells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    QString GetDisplayCell(int col, int row) const;
    void SetDisplayCell(int col, int row, const QString& text);

    int GetColCount() const { return Cols(); }
    void SetColCount(int n) { SetCols(n); }
    int GetRowCount() const { return Rows() + 1; }
    void SetRowCount(int n) { SetRows(n - 1); }
    int GetRow() const;          // current data row
    void SetRow(int row);
    int GetCol() const;          // current display position
    void SetCol(int col);

    int DataColOf(int displayIndex) const;   // -1 when invalid
    int DisplayColOf(int dataIndex) const;   // -1 when invalid
    // Display row and display position under a point of the view (-1 outside).
    bool MouseToCell(int x, int y, int& row, int& col) const;

    int GetColumnFormat(int col) const;
    void SetColumnFormat(int col, int code);
    int GetColumnWidth(int col) const;
    void SetColumnWidth(int col, double width);
    quint32 GetColumnColor(int col) const;
    void SetColumnColor(int col, quint32 color);
    // Checked letter of a column's letter kind (grid data column, 1-based).
    QString CheckedLetter(int dataCol) const;
    // Decimals of a column (grid data column); 0 for check boxes.
    int ColumnDecimals(int dataCol) const;

    QString GetColumnOrder() const;
    void SetColumnOrder(const QString& order);
    // After the user moved rows: data row n becomes display row n. Every cell
    // keeps its text, colour and format; the current row stays.
    void CommitRowOrder();

    // Row colour of an order row: the cells of columns 1 to the last (the
    // running-number column 0 keeps its own).
    void SetRowColor(int row, quint32 color) { GridModel::SetRowColor(row, color, 2); }

    // Stores a typed text (grid data column, 1-based) by the column's format.
    void StoreCellText(int dataCol, int row, const QString& text);

    // A damaged column order never grows a grid beyond this many columns.
    static constexpr int kMaxColumns = 256;

protected:
    void EndCellEditHook(int dataCol, int dataRow) override;
};

// Rewrites a number typed into a column with decimals: exactly `decimals`
// places, the decimal separator of the number format, no thousands
// separators. "" and " " are accepted unchanged; a text that is no number
// gives false and stays as it is.
bool NormalizeDecimalText(QString& s, int decimals);

// The letters of a check-box letter kind: checked, unchecked.
QString CheckBoxLetters(int kind);

// Keys for rows in any grid: Ctrl+Delete, Insert, Shift+Up, Shift+Down.
// True when the key was used.
bool GridKeyDown(GridModel& grid, int key, Qt::KeyboardModifiers shift);
// Width that shows every column.
int GridTotalWidth(const GridModel& grid);
// One line per data row in display order: [Prefix Sep] then every column's
// text followed by Sep.
void GridToStrings(const GridModel& grid, QStringList& list, const QString& prefix, const QString& sep);
// Appends a row per line (only lines whose first field is Key, when Key is
// not empty) and fills its columns from the fields.
void StringsToGrid(GridModel& grid, const QStringList& list, const QString& key, const QString& sep);
