#pragma once
// The grid of the program's forms.
//
// Cells live in GridModel, a table model that code reads and writes without
// any window: data columns 1..Cols and data rows 1..Rows address the cells,
// and two orders map display positions (what the user sees, after moving
// columns or rows) onto data positions. TMyGrid is the view that shows a
// model; every typed accessor of the view passes on to its model, so code
// that holds only the model (batch runs, tests) behaves the same.
//
// Qt row r / column c of the model is display row r+1 / display column c+1;
// the view therefore never keeps an order of its own.

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <QVector>
#include <functional>

class QMenu;
class QAction;
class TMyGrid;

namespace grid {

// Colours are numeric colour values with red in the low byte.
constexpr quint32 kColorNone = 0x1FFFFFFF;
constexpr quint32 kColorWhite = 0xFFFFFF;
constexpr quint32 kColorSilver = 0xC0C0C0;
// The raw currency value 1e18 (value x 10000) stands for an undefined amount.
constexpr double kUndefinedAmount = 1e14;
extern const QString kUndefinedAmountText; // "---,-- €"

// Colour value <-> QColor (red in the low byte).
QColor toQColor(quint32 value);
quint32 fromQColor(const QColor& c);

// Number hooks used by the grid. They follow the routine library's number
// format (decimal and thousands separator, money format).
QChar decimalSeparator();
QChar thousandSeparator();
// Strict conversion: blanks around, sign, digits, one decimal separator,
// optional exponent; nothing else.
bool strictFloat(const QString& text, double& value);
bool strictInt(const QString& text, qint64& value);
// Formats one value by a format pattern such as "%0.2f", "%.1n", "%3d", "%m",
// literal text around the directive is kept.
QString formatPattern(const QString& pattern, double value);
QString formatPatternInt(const QString& pattern, qint64 value);
// General float text: up to 15 significant digits, no trailing zeros.
QString generalFloat(double value);
// Money text ("%m").
QString moneyText(double value);

} // namespace grid

// The colour of a colour field of the settings: a decimal colour value (red in
// the low byte) in the text; an empty or unreadable text gives the built-in
// colour (kColorNone: the button colour of the style).
QColor FieldColour(const QString& text, quint32 builtIn);

enum class TMyGridOption {
    opSelectLine = 0x01,
    opAlwaysSelectCell = 0x02,
    opDragDrop = 0x04,
    opPopupMenu = 0x08,
    opAutoWidth = 0x10,
    opAutoHeight = 0x20,
    opInsertLine = 0x40,
    opDeleteLine = 0x80,
    // A grid the user fills row by row: it always ends in an empty row to
    // type into, Insert adds a row and Ctrl+Delete removes one. Rows left
    // empty are no rows of its content (FilledRows).
    opEmptyLastRow = 0x100,
};
using TMyGridOptions = unsigned;
inline constexpr unsigned operator|(TMyGridOption a, TMyGridOption b) { return unsigned(a) | unsigned(b); }
inline constexpr unsigned operator|(unsigned a, TMyGridOption b) { return a | unsigned(b); }

// A currency property value (value x 10000), for property binding.
struct GridCurrency {
    qint64 raw = 0;
};
Q_DECLARE_METATYPE(GridCurrency)

// Everything the grid knows about one data column.
struct GridColumn {
    QString heading;
    int width = 64;                    // pixels
    quint32 color = grid::kColorNone;  // column colour
    int fontSize = 0;                  // 0 = the grid's
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool checkBox = false;             // control type: check box or text
    QString checkBoxValues;            // "J|N"; empty = the grid's
    QString maskName;                  // format text of the column
    QString fieldName;                 // for property binding
    int spinIncrement = 0;             // carrier of the letter kind or the decimals
    bool readOnly = false;
    QString hint;
    // Kind of the column's format code: 0 text, 1 row number, 2 check box, 3 number.
    int formatKind = 0;
};

// Selection state of a grid, in display positions (1-based).
struct GridSelection {
    int currentRow = 0;   // display row, 0 = none
    int currentCol = 0;   // display column, 0 = none
    QSet<int> rows;       // selected display rows (row selection)
    // A selected cell block (display positions), valid when blockRows > 0.
    int blockTop = 0, blockLeft = 0, blockBottom = 0, blockRight = 0;
    bool hasBlock() const { return blockTop > 0 && blockLeft > 0 && blockBottom >= blockTop && blockRight >= blockLeft; }
    void clearBlock() { blockTop = blockLeft = blockBottom = blockRight = 0; }
};

// A cell a paste or a drop puts into a grid: its display position and text.
struct GridCellPut {
    int displayCol = 0;
    int displayRow = 0;
    QString text;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    GridModel(int cols, int rows, QObject* parent = nullptr);
    ~GridModel() override;

    // ---- size ----
    int Cols() const { return int(columns_.size()); }
    int Rows() const { return int(rows_.size()); }
    void SetCols(int n);
    void SetRows(int n);

    // ---- columns ----
    GridColumn& Column(int dataCol);             // 1-based; out of range: a scratch column
    const GridColumn& Column(int dataCol) const;
    bool ValidCol(int dataCol) const { return dataCol >= 1 && dataCol <= Cols(); }
    bool ValidRow(int dataRow) const { return dataRow >= 1 && dataRow <= Rows(); }
    void SetHeading(int dataCol, const QString& text);
    void SetColumnWidth(int dataCol, int width);
    void SetColumnColor(int dataCol, quint32 color);
    void ColumnChanged(int dataCol); // after changing Column() fields directly

    // ---- raw cells ----
    QVariant Cell(int dataCol, int dataRow) const;
    void SetCell(int dataCol, int dataRow, const QVariant& value);
    quint32 CellColor(int dataCol, int dataRow) const;      // kColorNone without one
    void SetCellColor(int dataCol, int dataRow, quint32 color);
    QString CellMask(int dataCol, int dataRow) const;       // the cell's own format text
    void SetCellMask(int dataCol, int dataRow, const QString& mask);
    QString RowMask(int dataRow) const;
    void SetRowMask(int dataRow, const QString& mask);
    // Row colour: the colour of the cells of data columns firstCol to the last.
    void SetRowColor(int dataRow, quint32 color, int firstCol = 1);

    // ---- grid-wide settings ----
    QString CheckBoxValues() const { return checkBoxValues_; }
    void SetCheckBoxValues(const QString& v) { checkBoxValues_ = v; }
    bool DrawRowOnTop() const { return drawRowOnTop_; }
    void SetDrawRowOnTop(bool on) { drawRowOnTop_ = on; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int h) { defaultRowHeight_ = h; }
    int HeadingHeight() const { return headingHeight_; }
    void SetHeadingHeight(int h) { headingHeight_ = h; }
    int FontSize() const { return fontSize_; }
    void SetFontSize(int s) { fontSize_ = s; }
    bool RowBarOn() const { return rowBarOn_; }
    void SetRowBarOn(bool on) { rowBarOn_ = on; }
    int RowBarWidth() const { return rowBarWidth_; }
    void SetRowBarWidth(int w) { rowBarWidth_ = w; }
    // Leading display columns that the user cannot move.
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int n) { fixedCols_ = n; }
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int n) { fixedRows_ = n; }
    TMyGridOptions Options() const { return options_; }
    void SetOptions(TMyGridOptions o);
    bool HasOption(TMyGridOption o) const { return options_ & unsigned(o); }

    // ---- display order ----
    int DataColAt(int displayCol) const;   // 0 when invalid
    int DisplayColOf(int dataCol) const;   // 0 when invalid
    int DataRowAt(int displayRow) const;
    int DisplayRowOf(int dataRow) const;
    // Moves the column at display position `from` to display position `to`.
    void MoveColumn(int fromDisplay, int toDisplay);
    void MoveRow(int fromDisplay, int toDisplay);
    // Called when the user moved rows or columns (after the move).
    std::function<void(int fromDisplay, int toDisplay)> OnRowMoved;
    std::function<void(int fromDisplay, int toDisplay)> OnColMoved;

    // ---- rows ----
    // Appends an empty data row and returns its number.
    int AppendRow();
    // Whether every cell of the data row is empty.
    bool IsEmptyRow(int dataRow) const;
    // The data rows in display order that hold something: the content of a
    // grid the user fills, without the row it offers to type into.
    QList<int> FilledRows() const;
    // Adds a data row and shows it at the display position; returns the data row.
    int InsertRowAt(int displayRow, int displayCol = 0);
    void DeleteDataRow(int dataRow);
    // Rewrites the rows so that data row n is display row n; every cell keeps
    // its value, colour and format.
    void CommitRowOrderKeepingCells();

    // ---- typed cell access (data column, data row) ----
    QString CellText(int dataCol, int dataRow) const;
    double CellFloat(int dataCol, int dataRow) const;
    qint64 CellInt(int dataCol, int dataRow) const;
    double CellCurrency(int dataCol, int dataRow) const;
    bool CellBool(int dataCol, int dataRow) const;
    void SetCellText(int dataCol, int dataRow, const QString& text);
    void SetCellFloat(int dataCol, int dataRow, double value);
    void SetCellInt(int dataCol, int dataRow, qint64 value);
    void SetCellBool(int dataCol, int dataRow, bool value);
    static QString CurrencyCellText(double value);
    // The format text that applies to a cell.
    QString CellFormat(int dataCol, int dataRow) const;
    // Check-box values of a column, else the grid's.
    QString ColumnCheckBoxValues(int dataCol) const;
    bool IsCheckBoxCell(int dataCol, int dataRow) const;

    // ---- selection and editing ----
    GridSelection& Selection() { return selection_; }
    const GridSelection& Selection() const { return selection_; }
    void SetCurrentCell(int displayCol, int displayRow);
    int CurrentDataRow() const { return DataRowAt(selection_.currentRow); }
    int CurrentDataCol() const { return DataColAt(selection_.currentCol); }
    void SelectRows(const QList<int>& displayRows);
    void SelectBlock(int top, int left, int bottom, int right);
    void ClearSelection();

    QString SelectionText() const;
    void DeleteSelection();
    void CopyToClipboard();
    void PasteFromClipboard();
    // The paste of a text (what PasteFromClipboard does after reading it).
    void PasteText(QString text);
    // The cells a paste of the text puts in, from the current cell on, in
    // the order they are stored (row by row); *insertsRows: whether a row is
    // inserted for each line first (rows copied with CR LF). Cells may lie
    // beyond the grid's rows or columns.
    QList<GridCellPut> PastedCells(const QString& text, bool* insertsRows) const;
    // The cells a drop of the source's selected block (or current cell) puts
    // in from the target cell on (display positions); cells beyond the last
    // row are in it, those beyond the last column are not.
    QList<GridCellPut> DroppedCells(const GridModel& source, int targetDisplayCol, int targetDisplayRow) const;
    void InsertEmptyRow();
    void DuplicateRow();
    // Caption of context item 0 for the present selection.
    QString DeleteCaption() const;

    // Ends the edit of a cell: fires OnEndCellEdit, reformats, writes bindings.
    void EndCellEdit(int dataCol, int dataRow);
    // Copies cells into this grid from the target cell on (display positions),
    // growing the rows when needed; each stored cell ends its edit.
    void DropCellsFrom(const GridModel& source, int targetDisplayCol, int targetDisplayRow);
    void DropText(const QString& text, int targetDisplayCol, int targetDisplayRow);

    // ---- events ----
    // A cell the user may not change though its column can be edited.
    std::function<bool(int dataCol, int dataRow)> CellReadOnly;
    std::function<void()> OnDuplicate;
    // When set, these replace the built-in deletion (context item 0) and
    // the insertion of an empty row (item 3), as OnDuplicate replaces the
    // built-in duplication.
    std::function<void()> OnDeleteSelection;
    std::function<void()> OnInsertEmptyRow;
    // A key that moves on past the last row (Down, or Tab in the last cell
    // of a row): when set, it may add a row to move into (true when it did).
    // Without one the cursor stays in the last row.
    std::function<bool()> OnMovePastLastRow;
    // When set, a paste or a drop changes no cell and adds no row itself:
    // the cells it would store go to the hook, which stores or refuses them
    // (insertsRows: each pasted line goes into a row inserted for it;
    // otherwise cells below the last row lie in rows that would be added).
    std::function<void(const QList<GridCellPut>& cells, bool insertsRows)> OnPutCells;
    std::function<void(QString& data)> OnCopyToClipboard;
    std::function<void(QString& data)> OnPasteFromClipboard;
    std::function<void(int dataCol, int dataRow)> OnEndCellEdit;
    // Property binding: names an object and optionally a property.
    std::function<void(int dataCol, int dataRow, QObject*& object, QString& property)> OnPropertyValue;
    // Variable binding: a pointer and a type code (3, 5, 6, 11, 256).
    std::function<void(int dataCol, int dataRow, void*& variable, int& type)> OnVariableValue;
    // Loads a cell from its bindings (what the view does before showing it).
    void LoadBoundCell(int dataCol, int dataRow);
    void StoreBoundCell(int dataCol, int dataRow);

    // The view that shows this model last (null without one).
    TMyGrid* View() const;
    void SetView(TMyGrid* view);

    // ---- scaling ----
    void ChangeScale(int numerator, int denominator);

    // ---- Qt model interface ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int dataColOfIndex(int qtCol) const { return DataColAt(qtCol + 1); }
    int dataRowOfIndex(int qtRow) const { return DataRowAt(qtRow + 1); }

signals:
    void optionsChanged();
    void columnLayoutChanged();

protected:
    // End of an edit beyond the grid's own reformatting; string grids add theirs.
    virtual void EndCellEditHook(int dataCol, int dataRow);
    void ReformatCell(int dataCol, int dataRow);
    void cellsChanged(int dataCol, int dataRow);

private:
    struct CellData {
        QVariant value;
        quint32 color = grid::kColorNone;
        QString mask;
    };
    struct RowData {
        QVector<CellData> cells;
        QString mask;
    };
    const CellData* cellAt(int dataCol, int dataRow) const;
    CellData* cellAt(int dataCol, int dataRow);
    // The value of a cell the row holds, its bindings loaded first; null
    // where the row holds no such cell.
    const QVariant* boundValue(int dataCol, int dataRow) const;
    RowData emptyRow() const;
    // With opEmptyLastRow: appends an empty row when the last one is not.
    void offerEmptyRow();

    QVector<GridColumn> columns_;
    QVector<RowData> rows_;
    QVector<int> colOrder_; // display index (0-based) -> data column (1-based)
    QVector<int> rowOrder_; // display index (0-based) -> data row (1-based)
    mutable QVector<int> colPos_; // data column -> display column, rebuilt when stale
    mutable QVector<int> rowPos_; // data row -> display row, rebuilt when stale
    GridSelection selection_;
    QString checkBoxValues_;
    bool drawRowOnTop_ = false;
    int defaultRowHeight_ = 20;
    int headingHeight_ = 20;
    int fontSize_ = 9;
    bool rowBarOn_ = true;
    int rowBarWidth_ = 12;
    int fixedCols_ = 0;
    int fixedRows_ = 0;
    TMyGridOptions options_ = 0;
    mutable GridColumn scratch_;
    QPointer<TMyGrid> view_;
    bool loadingBound_ = false;
};

// The cell delegate of every grid view (delegates of special cells derive
// from it). An editor's event may open a modal window: the pop-up
// calculator, a message about the entry typed, a question of the cell's end
// of edit. That window takes the focus from the editor, and a plain delegate
// would then write the entry and close the editor, which is deleted while
// its event is still running, and the entry would be written a second time.
// While another modal window than the editor's own is open, losing the focus
// leaves the editor as it is; it is written and closed as usual once the
// user goes on.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// True while a modal window or a pop-up is open that is not the window of
// the widget (a message, dialog or calculator opened from one of its events).
bool ModalWindowAbove(const QWidget* widget);

// The view. Shows a model (its own or a shared one) and adds the context
// menu, the clipboard, dropping, row selection with the keyboard, moving of
// columns and rows by the user, and the selection of the editor content.
class TMyGrid : public QTableView {
    Q_OBJECT
public:
    explicit TMyGrid(QWidget* parent = nullptr);
    // Shows an existing model (the grid does not take ownership).
    explicit TMyGrid(GridModel* model, QWidget* parent = nullptr);
    ~TMyGrid() override;

    GridModel* Model() const { return model_; }
    void SetModel(GridModel* model);

    TMyGridOptions Options() const { return model_->Options(); }
    void SetOptions(TMyGridOptions o) { model_->SetOptions(o); }

    // Typed access, passed on to the model.
    QString CellText(int c, int r) const { return model_->CellText(c, r); }
    double CellFloat(int c, int r) const { return model_->CellFloat(c, r); }
    qint64 CellInt(int c, int r) const { return model_->CellInt(c, r); }
    double CellCurrency(int c, int r) const { return model_->CellCurrency(c, r); }
    bool CellBool(int c, int r) const { return model_->CellBool(c, r); }
    void SetCellText(int c, int r, const QString& t) { model_->SetCellText(c, r, t); }
    void SetCellFloat(int c, int r, double v) { model_->SetCellFloat(c, r, v); }
    void SetCellInt(int c, int r, qint64 v) { model_->SetCellInt(c, r, v); }
    void SetCellBool(int c, int r, bool v) { model_->SetCellBool(c, r, v); }

    // Context menu (null without opPopupMenu) and its operations.
    QMenu* PopupMenu() const { return popup_; }
    void PopupMenuPopup();                 // retitles item 0, then OnPopup
    void MenuItemClick(int index);
    void DeleteSelection() { model_->DeleteSelection(); syncSelectionToView(); }
    void CopyToClipboard() { model_->CopyToClipboard(); }
    void PasteFromClipboard() { model_->PasteFromClipboard(); syncSelectionToView(); }
    void InsertEmptyRow() { model_->InsertEmptyRow(); syncSelectionToView(); }
    void DuplicateRow() { model_->DuplicateRow(); syncSelectionToView(); }
    QString SelectionText() const { return model_->SelectionText(); }
    std::function<void()> OnPopup;

    // Drops cells of another grid, or the text of an edit field, at a point.
    void DropCells(QObject* source, const QPoint& pos);
    // Display row and column under a point (0 when outside the cells).
    bool CellAt(const QPoint& pos, int& displayCol, int& displayRow) const;

    // Keyboard row selection of a key press (Shift+Up/Down); true when handled.
    bool SelectLineKey(int key, Qt::KeyboardModifiers mods);
    // Brings the view's selection in line with the model's.
    void syncSelectionToView();
    // Applies column widths, fonts and heights of the model to the view.
    // Widths and heights are kept in the units they were stored in (pixels of
    // the smaller screen font the layouts were made with) and shown times
    // LayoutScale(), so a layout read and written unchanged stays the same.
    void applyLayout();
    // How much wider or taller this view's font draws than that screen font
    // (8 points, or the grid's font size when one is set); never below 1.
    double LayoutScale() const;
    static int ScaledUnits(int units, double scale);
    // Width the view needs to show all its shown columns side by side:
    // row bar, frame and a vertical scroll bar included.
    int ColumnsWidth() const;
    // The width (in the model's units, see applyLayout) a column needs to
    // show its heading, with room for a sort mark, and the texts of its
    // first 2000 rows whole; never more than `widestPixels` on screen.
    int TextWidthUnits(int dataCol, int widestPixels) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The fixed leading columns (the row number) take no typing: the keys
    // that move the cursor pass over them, and a row is added for a move
    // past the last one where the model says so (OnMovePastLastRow).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void init();
    void rebuildMenu();
    // The first and the last shown column a cursor may stand in for typing
    // (the fixed columns left out); -1 when there is none.
    int firstTypingColumn() const;
    int lastTypingColumn() const;
    void syncSelectionFromView();
    void onSectionMoved(Qt::Orientation o, int logical, int oldVisual, int newVisual);

    QPointer<GridModel> model_;
    GridModel* ownModel_ = nullptr;
    QMenu* popup_ = nullptr;
    bool focusJustArrived_ = false;
    bool syncing_ = false;
    int keptTopRow_ = 0;
    // Whole rows were selected through the row bar or the keyboard (a
    // selection of cells otherwise, even when it spans a whole row).
    bool lineSelection_ = false;
    QList<QMetaObject::Connection> modelConnections_;
};
