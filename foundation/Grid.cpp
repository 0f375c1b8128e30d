/*
 * Holds an editable table of cells, shows it in a table view, and converts cell values to and from
 * numbers, money, check marks and formatted text. GridModel stores cells by 1-based data column
 * and data row. The display order (colOrder_, rowOrder_) maps each shown position to a data
 * position, so moving a row or column only reorders these lists and never the cells. Typed readers
 * and writers pass through bound QObject properties or raw variables, loading before each read and
 * storing after each edit. TMyGrid mirrors the model's GridSelection to and from Qt's selection
 * model, undoes header drags so that the model alone keeps the order, and scales stored widths to
 * the screen font. The formatting functions at the end turn a number into text using a printf-like
 * pattern with one directive.
 */
#include "foundation/Grid.h"
#include "foundation/StringGrid.h"

#include "foundation/Calculator.h"

#include "platform/LibText.h"

#include <QPalette>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace grid {

// CellCurrency reads this text back as kUndefinedAmount, and CurrencyCellText writes it for any
// amount from kUndefinedAmount - 0.5 upward.
const QString kUndefinedAmountText = QStringLiteral("---,-- €");

// Red is taken from the low byte, green from the next byte and blue from the third; the top byte
// is ignored. For example, 0x0000FF gives pure red and 0xFF0000 gives pure blue.
QColor toQColor(quint32 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// This is the inverse of toQColor in the same byte order. Alpha is dropped, so the top byte is
// always zero.
quint32 fromQColor(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

} // namespace grid

// A field whose trimmed text is an integer from 0 to 0xFFFFFF gives that colour. For example,
// "255" gives red, while "-1", "abc" or an empty field fall back to builtIn. A builtIn of
// kColorNone gives the palette's button colour.
QColor FieldColour(const QString& text, quint32 builtIn)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok && v >= 0 && v <= 0xFFFFFF)
        return grid::toQColor(quint32(v));
    if (builtIn == grid::kColorNone)
        return QPalette().color(QPalette::Button);
    return grid::toQColor(builtIn);
}

namespace {

// Removes only trailing space characters; tabs and line breaks at the end stay.
QString trimRightBlanks(const QString& s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// Keeps the text before the first space, so "12,5 mm" becomes "12,5". A text that starts with a
// space becomes empty, and the readers treat an empty result as 0.
QString cutAtBlank(const QString& s)
{
    const int p = s.indexOf(QLatin1Char(' '));
    return p < 0 ? s : s.left(p);
}

// Covers the signed and unsigned short, int, long and long long kinds. Char kinds are absent, so a
// char value is handled as text.
bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isFloatType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isEmptyValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Rounds a double to an integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
qint64 roundEven(double v)
{
    return qint64(std::nearbyint(v));
}

// Computes v * num / den in 64 bits and rounds half away from zero. For example, mulDiv(13, 3, 2):
// p = 39 and half = 1, so 40 / 2 gives 20. mulDiv(-13, 3, 2) gives (-39 - 1) / 2 = -20. A zero den
// gives -1.
int mulDiv(int v, int num, int den)
{
    if (den == 0)
        return -1;
    const long long p = (long long)v * num;
    const long long half = (den > 0 ? den : -den) / 2;
    return int((p >= 0 ? p + half : p - half) / den);
}

} // namespace

// ---------------------------------------------------------------------------
// GridModel

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // These options are the defaults of every new model: row selection, selecting a cell's text on
    // entry, drag and drop, and the context menu.
    options_ = TMyGridOption::opSelectLine | TMyGridOption::opAlwaysSelectCell | TMyGridOption::opDragDrop
        | TMyGridOption::opPopupMenu;
}

GridModel::GridModel(int cols, int rows, QObject* parent) : GridModel(parent)
{
    // Columns are set before rows because offerEmptyRow appends a row only when Cols() > 0.
    SetCols(cols);
    SetRows(rows);
}

GridModel::~GridModel() = default;

GridModel::RowData GridModel::emptyRow() const
{
    // A row holds its cells up to the last one that was ever set (cellAt):
    // a new row holds none, and an order of 100,000 rows of six cells costs
    // six cells a row, not one for every column.
    return RowData();
}

// Changing the column count resets the whole model. An unchanged count returns early without any
// signal. Rows that held cells beyond the new count lose them, and rows that hold fewer keep their
// short storage.
void GridModel::SetCols(int n)
{
    n = std::max(0, n);
    if (n == Cols())
        return;
    beginResetModel();
    const int old = Cols();
    columns_.resize(n);
    for (auto& r : rows_)
        if (r.cells.size() > n)
            r.cells.resize(n);
    // Shrinking drops the data columns past n from the display order and keeps the others in their
    // shown order. Without this, DataColAt could return a column that no longer exists.
    if (n < old) {
        QVector<int> order;
        for (int c : colOrder_)
            if (c <= n)
                order.append(c);
        colOrder_ = order;
    } else {
        // New data columns are appended at the end of the display order, in data order.
        for (int c = old + 1; c <= n; ++c)
            colOrder_.append(c);
    }
    if (selection_.currentCol > n)
        selection_.currentCol = n;
    // The block could name display columns that no longer exist, so it is cleared.
    selection_.clearBlock();
    endResetModel();
    // The view re-applies widths and hidden columns on this signal (applyLayout).
    emit columnLayoutChanged();
}

// Growing is announced as a row insertion, so the view keeps its state. Shrinking is announced as
// a reset. After offerEmptyRow, Rows() can be n + 1 when opEmptyLastRow is set.
void GridModel::SetRows(int n)
{
    n = std::max(0, n);
    const int old = Rows();
    if (n == old)
        return;
    if (n > old) {
        beginInsertRows({}, old, n - 1);
        for (int r = old + 1; r <= n; ++r) {
            rows_.append(emptyRow());
            rowOrder_.append(r);
        }
        endInsertRows();
        offerEmptyRow();
        return;
    }
    // The view keeps its scroll position over the reset through the modelAboutToBeReset and
    // modelReset handlers that TMyGrid::SetModel connects.
    beginResetModel();
    rows_.resize(n);
    QVector<int> order;
    // Only the data rows at or below n stay in the order, in their shown order, so the order
    // remains a permutation of 1..n.
    for (int r : rowOrder_)
        if (r <= n)
            order.append(r);
    rowOrder_ = order;
    if (selection_.currentRow > n)
        selection_.currentRow = n;
    // Selected display rows may name rows that are gone, so the row selection is dropped entirely
    // rather than filtered.
    selection_.rows.clear();
    selection_.clearBlock();
    endResetModel();
    offerEmptyRow();
}

GridColumn& GridModel::Column(int dataCol)
{
    // An unknown column yields scratch_, reset to defaults on each such call. Writes to it are
    // lost, and the reference is shared with the next invalid call.
    if (!ValidCol(dataCol)) {
        scratch_ = GridColumn();
        return scratch_;
    }
    return columns_[dataCol - 1];
}

const GridColumn& GridModel::Column(int dataCol) const
{
    if (!ValidCol(dataCol)) {
        scratch_ = GridColumn();
        return scratch_;
    }
    return columns_[dataCol - 1];
}

// Repaints the column's heading and every cell in its display position. The layout signal fires
// even when the column is not in the display order (d == 0).
void GridModel::ColumnChanged(int dataCol)
{
    const int d = DisplayColOf(dataCol);
    if (d > 0) {
        emit headerDataChanged(Qt::Horizontal, d - 1, d - 1);
        if (Rows() > 0)
            emit dataChanged(index(0, d - 1), index(Rows() - 1, d - 1));
    }
    emit columnLayoutChanged();
}

void GridModel::SetHeading(int dataCol, const QString& text)
{
    if (!ValidCol(dataCol))
        return;
    columns_[dataCol - 1].heading = text;
    ColumnChanged(dataCol);
}

// Only the layout changes, so no cell is repainted. A negative width is stored as 0, and
// applyLayout hides a column of width 0.
void GridModel::SetColumnWidth(int dataCol, int width)
{
    if (!ValidCol(dataCol))
        return;
    columns_[dataCol - 1].width = std::max(0, width);
    emit columnLayoutChanged();
}

void GridModel::SetColumnColor(int dataCol, quint32 color)
{
    if (!ValidCol(dataCol))
        return;
    columns_[dataCol - 1].color = color;
    ColumnChanged(dataCol);
}

// The view rebuilds its menu and drag mode on optionsChanged. offerEmptyRow adds the empty last
// row at once when opEmptyLastRow has just been switched on.
void GridModel::SetOptions(TMyGridOptions o)
{
    options_ = o;
    emit optionsChanged();
    offerEmptyRow();
}

const GridModel::CellData* GridModel::cellAt(int dataCol, int dataRow) const
{
    // The const lookup never allocates. It gives nullptr outside the grid and a shared empty cell
    // past the row's stored cells, so reading never makes a row grow.
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return nullptr;
    // A cell past the last one the row holds was never set: it is empty.
    static const CellData empty;
    const QVector<CellData>& cells = rows_[dataRow - 1].cells;
    return dataCol <= cells.size() ? &cells[dataCol - 1] : &empty;
}

GridModel::CellData* GridModel::cellAt(int dataCol, int dataRow)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return nullptr;
    QVector<CellData>& cells = rows_[dataRow - 1].cells;
    if (cells.size() < dataCol) {
        // A row takes room for the cell set, or for as many cells as the row
        // above holds when that is more: the rows of an order are alike, so
        // a row of a file or an import is made in one step, and none keeps
        // room rounded up to a block (rows are many: an import brings 100,000).
        if (cells.capacity() < dataCol) {
            // For example, row 3 holds 2 cells and row 2 holds 6. Setting column 4 reserves 6
            // cells and resizes to 4, so columns 5 and 6 later fill without reallocating.
            const qsizetype above = dataRow > 1 ? rows_[dataRow - 2].cells.size() : 0;
            cells.reserve(std::max<qsizetype>(dataCol, above));
        }
        // Storage grows only to dataCol. The cells after it stay absent and read as empty. Growing
        // can move the row's cells, which invalidates pointers handed out earlier.
        cells.resize(dataCol);
    }
    return &cells[dataCol - 1];
}

void GridModel::cellsChanged(int dataCol, int dataRow)
{
    // While a binding is being loaded, this is called from inside data() or a typed read, so no
    // dataChanged is sent then.
    if (loadingBound_)
        return;
    const int c = DisplayColOf(dataCol), r = DisplayRowOf(dataRow);
    // A data position that is not shown maps to 0, and nothing is emitted for it.
    if (c > 0 && r > 0)
        emit dataChanged(index(r - 1, c - 1), index(r - 1, c - 1));
}

QVariant GridModel::Cell(int dataCol, int dataRow) const
{
    const CellData* c = cellAt(dataCol, dataRow);
    return c ? c->value : QVariant();
}

// Writing to a cell outside the grid does nothing.
void GridModel::SetCell(int dataCol, int dataRow, const QVariant& value)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    // Nothing written into a cell the row does not hold leaves it empty, as it was.
    const bool nothing = !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    // Writing an invalid value or an empty string into column 5 of a row that holds 3 cells stores
    // nothing, which keeps the row short. A held cell is overwritten even with nothing.
    if (!nothing || dataCol <= rows_[dataRow - 1].cells.size())
        cellAt(dataCol, dataRow)->value = value;
    cellsChanged(dataCol, dataRow);
    // Filling the last shown row lets offerEmptyRow append a fresh empty row when opEmptyLastRow
    // is set.
    if (DisplayRowOf(dataRow) == Rows())
        offerEmptyRow();
}

quint32 GridModel::CellColor(int dataCol, int dataRow) const
{
    const CellData* c = cellAt(dataCol, dataRow);
    // Outside the grid the colour reads as kColorNone, the same as an unset cell.
    return c ? c->color : grid::kColorNone;
}

void GridModel::SetCellColor(int dataCol, int dataRow, quint32 color)
{
    CellData* c = cellAt(dataCol, dataRow);
    if (!c)
        return;
    c->color = color;
    cellsChanged(dataCol, dataRow);
}

QString GridModel::CellMask(int dataCol, int dataRow) const
{
    const CellData* c = cellAt(dataCol, dataRow);
    return c ? c->mask : QString();
}

void GridModel::SetCellMask(int dataCol, int dataRow, const QString& mask)
{
    // No repaint is signalled. The mask takes effect at the next typed write or reformat, through
    // CellFormat.
    if (CellData* c = cellAt(dataCol, dataRow))
        c->mask = mask;
}

QString GridModel::RowMask(int dataRow) const
{
    return ValidRow(dataRow) ? rows_[dataRow - 1].mask : QString();
}

void GridModel::SetRowMask(int dataRow, const QString& mask)
{
    // As with a cell mask, nothing is repainted; CellFormat reads the row mask at the next write.
    if (ValidRow(dataRow))
        rows_[dataRow - 1].mask = mask;
}

// Uses the growing cellAt, so every column from firstCol to Cols() is allocated in the row. A
// firstCol below 1 counts as 1. The whole display row is repainted, including the columns before
// firstCol.
void GridModel::SetRowColor(int dataRow, quint32 color, int firstCol)
{
    if (!ValidRow(dataRow))
        return;
    for (int c = std::max(1, firstCol); c <= Cols(); ++c)
        cellAt(c, dataRow)->color = color;
    const int r = DisplayRowOf(dataRow);
    if (r > 0 && Cols() > 0)
        emit dataChanged(index(r - 1, 0), index(r - 1, Cols() - 1));
}

// ---- display order ----

int GridModel::DataColAt(int displayCol) const
{
    // Display positions outside 1..Cols() map to data column 0, which every accessor treats as
    // invalid.
    return displayCol >= 1 && displayCol <= colOrder_.size() ? colOrder_[displayCol - 1] : 0;
}

namespace {

// Display position of a data position through a cached inverse of the order;
// an entry is trusted only when the order confirms it, else the cache is
// built again.
int positionOf(const QVector<int>& order, QVector<int>& cache, int data)
{
    // For example, with the order [2, 1, 3], data 1 is at position 2 and the cache holds [2, 1, 3]
    // (data 1 at 2, data 2 at 1, data 3 at 3).
    if (data < 1 || data > order.size())
        return 0;
    auto trusted = [&] {
        const int p = data <= cache.size() ? cache[data - 1] : 0;
        return p >= 1 && p <= order.size() && order[p - 1] == data ? p : 0;
    };
    // With the cache the same size as the order, a confirmed entry answers in constant time. After
    // a move, entries stop being confirmed and fall through to the rebuild.
    if (cache.size() == order.size()) {
        if (const int p = trusted())
            return p;
    } else if (cache.size() < order.size()) {
        // Rows appended one by one: only the new ones are entered.
        const int old = int(cache.size());
        cache.resize(order.size());
        for (int i = old; i < order.size(); ++i)
            if (order[i] >= 1 && order[i] <= order.size())
                cache[order[i] - 1] = i + 1;
        if (const int p = trusted())
            return p;
    }
    // A full rebuild costs one pass over the order. Order entries outside 1..size are skipped, so
    // such a data position reads 0.
    cache.fill(0, order.size());
    for (int i = 0; i < order.size(); ++i)
        if (order[i] >= 1 && order[i] <= order.size())
            cache[order[i] - 1] = i + 1;
    return cache[data - 1];
}

} // namespace

int GridModel::DisplayColOf(int dataCol) const
{
    return positionOf(colOrder_, colPos_, dataCol);
}

int GridModel::DataRowAt(int displayRow) const
{
    return displayRow >= 1 && displayRow <= rowOrder_.size() ? rowOrder_[displayRow - 1] : 0;
}

int GridModel::DisplayRowOf(int dataRow) const
{
    return positionOf(rowOrder_, rowPos_, dataRow);
}

// from and to are display positions. beginMoveColumns wants the index before which the column
// lands, so a move to the right passes t + 1. For example, moving 2 to 5 gives f = 1, t = 4 and a
// destination of 5, and QVector::move(1, 4) leaves the column at index 4. No cell moves.
void GridModel::MoveColumn(int from, int to)
{
    if (from < 1 || from > Cols() || to < 1 || to > Cols() || from == to)
        return;
    const int f = from - 1, t = to - 1;
    beginMoveColumns({}, f, f, {}, t > f ? t + 1 : t);
    colOrder_.move(f, t);
    endMoveColumns();
    selection_.clearBlock();
    emit columnLayoutChanged();
}

// For example, with rows 1 to 5 and current row 3, moving row 1 to 4 shifts rows 2 to 4 up one, so
// the current row becomes 2. A current row of 1 would become 4.
void GridModel::MoveRow(int from, int to)
{
    if (from < 1 || from > Rows() || to < 1 || to > Rows() || from == to)
        return;
    const int f = from - 1, t = to - 1;
    beginMoveRows({}, f, f, {}, t > f ? t + 1 : t);
    rowOrder_.move(f, t);
    endMoveRows();
    // The current row follows its data row.
    if (selection_.currentRow == from)
        selection_.currentRow = to;
    else if (from < to && selection_.currentRow > from && selection_.currentRow <= to)
        --selection_.currentRow;
    else if (from > to && selection_.currentRow >= to && selection_.currentRow < from)
        ++selection_.currentRow;
    // The row selection and the block hold display positions that the move has shifted, so both
    // are cleared.
    selection_.rows.clear();
    selection_.clearBlock();
    offerEmptyRow();
}

// ---- rows ----

int GridModel::AppendRow()
{
    // The row is added at the data end and at the display end. No empty row is offered here,
    // because offerEmptyRow itself calls this.
    const int n = Rows();
    beginInsertRows({}, n, n);
    rows_.append(emptyRow());
    rowOrder_.append(n + 1);
    endInsertRows();
    return n + 1;
}

bool GridModel::IsEmptyRow(int dataRow) const
{
    // A row counts as empty when every stored cell's value has empty text. An integer 0 reads "0"
    // and so fills the row, while colours and masks do not. A row outside the grid is not empty.
    if (!ValidRow(dataRow))
        return false;
    for (const CellData& c : rows_[dataRow - 1].cells)
        if (c.value.isValid() && !c.value.toString().isEmpty())
            return false;
    return true;
}

QList<int> GridModel::FilledRows() const
{
    QList<int> rows;
    // The result holds data row numbers, listed in display order.
    for (int d = 1; d <= Rows(); ++d)
        if (const int r = DataRowAt(d); !IsEmptyRow(r))
            rows.append(r);
    return rows;
}

void GridModel::offerEmptyRow()
{
    // Keeps exactly one empty row at the display end: at most one row is appended per call, and
    // only when the last shown row holds text or the grid has none.
    if (HasOption(TMyGridOption::opEmptyLastRow) && Cols() > 0 && (Rows() == 0 || !IsEmptyRow(DataRowAt(Rows()))))
        AppendRow();
}

// The new row always gets data number Rows() + 1 but is shown at displayRow, clamped to 1..Rows()
// + 1. The data row number is returned. The new row becomes current, and the current column is
// displayCol when it is given.
int GridModel::InsertRowAt(int displayRow, int displayCol)
{
    displayRow = std::clamp(displayRow, 1, Rows() + 1);
    const int dataRow = Rows() + 1;
    beginInsertRows({}, displayRow - 1, displayRow - 1);
    rows_.append(emptyRow());
    rowOrder_.insert(displayRow - 1, dataRow);
    endInsertRows();
    // Selected rows below the insertion move down with their rows.
    QSet<int> moved;
    // For example, with display rows {2, 5} selected, inserting at 3 gives {2, 6}.
    for (int r : std::as_const(selection_.rows))
        moved.insert(r >= displayRow ? r + 1 : r);
    selection_.rows = moved;
    selection_.currentRow = displayRow;
    if (displayCol > 0)
        selection_.currentCol = displayCol;
    else if (selection_.currentCol == 0 && Cols() > 0)
        selection_.currentCol = 1;
    return dataRow;
}

void GridModel::DeleteDataRow(int dataRow)
{
    if (!ValidRow(dataRow))
        return;
    // Deleting a data row shifts every later data number down by one, so rowOrder_ remains a
    // permutation of 1..Rows() and DataRowAt stays valid.
    const int d = DisplayRowOf(dataRow);
    beginRemoveRows({}, d - 1, d - 1);
    rows_.remove(dataRow - 1);
    rowOrder_.remove(d - 1);
    for (int& r : rowOrder_)
        if (r > dataRow)
            --r;
    endRemoveRows();
    // The deleted display position leaves the selection, and the positions after it move up one.
    // For example, {2, 4, 6} after deleting display row 4 becomes {2, 5}.
    QSet<int> moved;
    for (int r : std::as_const(selection_.rows))
        if (r != d)
            moved.insert(r > d ? r - 1 : r);
    selection_.rows = moved;
    if (selection_.currentRow > Rows())
        selection_.currentRow = Rows();
    selection_.clearBlock();
    offerEmptyRow();
}

// Rewrites the stored rows in display order and resets the order to the identity, so data and
// display numbers agree afterwards. For example, the order [3, 1, 2] makes data row 1 hold what
// was row 3. Any data row number kept by a caller then names a different row. An order that is
// already the identity changes nothing.
void GridModel::CommitRowOrderKeepingCells()
{
    bool moved = false;
    for (int i = 0; i < rowOrder_.size(); ++i)
        moved = moved || rowOrder_[i] != i + 1;
    if (!moved)
        return;
    beginResetModel();
    QVector<RowData> rows;
    rows.reserve(rows_.size());
    for (int d : std::as_const(rowOrder_))
        rows.append(rows_[d - 1]);
    rows_ = rows;
    for (int i = 0; i < rowOrder_.size(); ++i)
        rowOrder_[i] = i + 1;
    endResetModel();
}

// ---- typed access ----

QString GridModel::CellFormat(int dataCol, int dataRow) const
{
    // The cell's own mask wins. Otherwise drawRowOnTop_ decides whether the row mask or the column
    // mask is tried first, and the other is the fallback.
    const QString own = CellMask(dataCol, dataRow);
    if (!own.isEmpty())
        return own;
    const QString row = RowMask(dataRow);
    const QString col = Column(dataCol).maskName;
    if (drawRowOnTop_)
        return !row.isEmpty() ? row : col;
    return !col.isEmpty() ? col : row;
}

QString GridModel::ColumnCheckBoxValues(int dataCol) const
{
    const QString own = Column(dataCol).checkBoxValues;
    // A column without its own check-box letters uses the grid's letters.
    return own.isEmpty() ? checkBoxValues_ : own;
}

bool GridModel::IsCheckBoxCell(int dataCol, int /*dataRow*/) const
{
    // Whether a cell is a check box depends on its column alone; the row is not consulted.
    return ValidCol(dataCol) && Column(dataCol).checkBox;
}

const QVariant* GridModel::boundValue(int dataCol, int dataRow) const
{
    if (!cellAt(dataCol, dataRow))
        return nullptr;
    // Every typed read loads the cell from its binding first, so a bound cell always shows the
    // property's or variable's current value. const_cast is needed because loading writes the
    // cell.
    const_cast<GridModel*>(this)->LoadBoundCell(dataCol, dataRow);
    // Loading may have stored the cell (and moved the row's cells).
    return &cellAt(dataCol, dataRow)->value;
}

// Integers are written as decimals, doubles in general format and booleans as "True" or "False".
// Other values convertible to text lose their trailing spaces. An empty value or a cell outside
// the grid gives "".
QString GridModel::CellText(int dataCol, int dataRow) const
{
    const QVariant* value = boundValue(dataCol, dataRow);
    if (!value)
        return {};
    const QVariant& v = *value;
    if (isEmptyValue(v))
        return {};
    if (isIntegerType(v))
        return QString::number(v.toLongLong());
    if (isFloatType(v))
        return grid::generalFloat(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.canConvert<QString>())
        return trimRightBlanks(v.toString());
    return {};
}

// Text is trimmed, cut at the first blank and parsed strictly, so "12,5 mm" reads 12.5 under a
// comma format and "abc" reads 0. A true boolean reads -1.
double GridModel::CellFloat(int dataCol, int dataRow) const
{
    const QVariant* value = boundValue(dataCol, dataRow);
    if (!value)
        return 0;
    const QVariant& v = *value;
    if (isEmptyValue(v))
        return 0;
    if (isIntegerType(v) || isFloatType(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    const QString t = cutAtBlank(v.toString().trimmed());
    double d = 0;
    return t.isEmpty() || !grid::strictFloat(t, d) ? 0 : d;
}

// A double is rounded to the even neighbour, as roundEven shows. Text is parsed through strictInt,
// which reads a 32-bit integer, and a failed parse gives 0.
qint64 GridModel::CellInt(int dataCol, int dataRow) const
{
    const QVariant* value = boundValue(dataCol, dataRow);
    if (!value)
        return 0;
    const QVariant& v = *value;
    if (isEmptyValue(v))
        return 0;
    if (isIntegerType(v))
        return v.toLongLong();
    if (isFloatType(v))
        return roundEven(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    // No trimming first: a text that begins with a blank reads 0.
    const QString t = cutAtBlank(v.toString());
    qint64 i = 0;
    return t.isEmpty() || !grid::strictInt(t, i) ? 0 : i;
}

// Numbers and parsed text are rounded to four decimals: for example, 1.23456 gives 1.2346. The
// undefined-amount text reads kUndefinedAmount, and unparsable text reads 0.
double GridModel::CellCurrency(int dataCol, int dataRow) const
{
    const QVariant* value = boundValue(dataCol, dataRow);
    if (!value)
        return 0;
    const QVariant& v = *value;
    if (isEmptyValue(v))
        return 0;
    if (isIntegerType(v) || isFloatType(v))
        return std::round(v.toDouble() * 10000.0) / 10000.0;
    const QString s = v.toString();
    if (s.trimmed() == grid::kUndefinedAmountText)
        return grid::kUndefinedAmount;
    const QString t = cutAtBlank(s);
    double d = 0;
    if (t.isEmpty() || !grid::strictFloat(t, d))
        return 0;
    return std::round(d * 10000.0) / 10000.0;
}

// Only the integer 1 and boolean true read as checked; an integer 2, any double or an empty cell
// read unchecked.
bool GridModel::CellBool(int dataCol, int dataRow) const
{
    const QVariant* value = boundValue(dataCol, dataRow);
    if (!value)
        return false;
    const QVariant& v = *value;
    if (isIntegerType(v))
        return v.toLongLong() == 1;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString t = v.toString();
    // The column's own letters first (a "Y|N" column reads "Y" as checked),
    // then the grid's.
    const QString values = ColumnCheckBoxValues(dataCol);
    // A value that is neither the first letter nor a known text reads unchecked. For example, with
    // "Y|N", the text "N" and the text "y" both read false.
    if (!values.isEmpty())
        return t == values.left(1);
    return t == QLatin1String("J") || t == QLatin1String("1");
}

// Trailing spaces are removed before storing. In a check-box cell, only "J", "N" or one of the
// column's two letters (the first character and the third, so "Y" and "N" in "Y|N") is kept as
// text. Anything else is stored as the integer it parses to, or 0; for example, "X" stores 0.
void GridModel::SetCellText(int dataCol, int dataRow, const QString& text)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    const QString t = trimRightBlanks(text);
    if (IsCheckBoxCell(dataCol, dataRow)) {
        const QString values = ColumnCheckBoxValues(dataCol);
        const bool letter = t == QLatin1String("J") || t == QLatin1String("N")
            || (!t.isEmpty() && t.size() == 1 && values.size() >= 3 && (t == values.left(1) || t == values.mid(2, 1)));
        if (letter) {
            SetCell(dataCol, dataRow, t);
        } else {
            qint64 i = 0;
            SetCell(dataCol, dataRow, grid::strictInt(t, i) ? i : qint64(0));
        }
        return;
    }
    SetCell(dataCol, dataRow, t);
}

namespace {

// A number's text in a cell of the format `fmt`: by the format's pattern
// (one starting "%0" leaves a zero empty), or without a pattern `plain`.
template <typename Number, typename Pattern, typename Plain>
QString numberInFormat(const QString& fmt, Number value, Pattern pattern, Plain plain)
{
    if (!fmt.startsWith(QLatin1Char('%')))
        return plain(value);
    // For example, the format "%0.2f" turns 0 into "" and 1.5 into "1,50" under a comma format. A
    // format that does not start with "%" uses the plain writer and ignores the pattern.
    if (value == 0 && fmt.startsWith(QLatin1String("%0")))
        return {};
    return pattern(fmt, value);
}

} // namespace

// The cell receives the formatted text, not the double. Later reads parse that text again.
void GridModel::SetCellFloat(int dataCol, int dataRow, double value)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    SetCell(dataCol, dataRow,
            numberInFormat(CellFormat(dataCol, dataRow), value, grid::formatPattern, grid::generalFloat));
}

void GridModel::SetCellInt(int dataCol, int dataRow, qint64 value)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    SetCell(dataCol, dataRow, numberInFormat(CellFormat(dataCol, dataRow), value, grid::formatPatternInt,
                                             [](qint64 v) { return QString::number(v); }));
}

// Without check-box letters, the cell holds the integer 1 or 0. With "Y|N", it holds "Y" or "N",
// which CellBool and SetCellText both recognise.
void GridModel::SetCellBool(int dataCol, int dataRow, bool value)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    const QString values = ColumnCheckBoxValues(dataCol);
    if (values.isEmpty())
        SetCell(dataCol, dataRow, qint64(value ? 1 : 0));
    else
        SetCell(dataCol, dataRow, value ? values.left(1) : values.mid(2, 1));
}

// Zero gives an empty cell, so a zero amount shows nothing. Amounts at or above kUndefinedAmount -
// 0.5 give the undefined text, and everything else is written through moneyText.
QString GridModel::CurrencyCellText(double value)
{
    if (value == 0)
        return {};
    if (value >= grid::kUndefinedAmount - 0.5)
        return grid::kUndefinedAmountText;
    return grid::moneyText(value);
}

// ---- bindings ----

void GridModel::LoadBoundCell(int dataCol, int dataRow)
{
    // A grid without binding callbacks, or a call made while already loading, leaves the cell as
    // it stands.
    if (loadingBound_ || (!OnPropertyValue && !OnVariableValue) || !ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    // The flag makes the reads reached through the typed setters return at once instead of loading
    // again, and keeps cellsChanged quiet while data() is still asking for this cell.
    loadingBound_ = true;
    if (OnPropertyValue) {
        QObject* obj = nullptr;
        QString prop;
        OnPropertyValue(dataCol, dataRow, obj, prop);
        if (obj) {
            // An empty name from the callback falls back to the column's fieldName.
            const QString name = prop.isEmpty() ? Column(dataCol).fieldName : prop;
            const QVariant v = obj->property(name.toUtf8().constData());
            if (isEmptyValue(v))
                SetCell(dataCol, dataRow, QString());
            else if (v.canConvert<GridCurrency>() && v.userType() == qMetaTypeId<GridCurrency>())
                SetCell(dataCol, dataRow, CurrencyCellText(v.value<GridCurrency>().raw / 10000.0));
            else if (isIntegerType(v))
                SetCellInt(dataCol, dataRow, v.toLongLong());
            else if (isFloatType(v))
                SetCellFloat(dataCol, dataRow, v.toDouble());
            else if (v.typeId() == QMetaType::Bool)
                SetCellBool(dataCol, dataRow, v.toBool());
            else
                SetCellText(dataCol, dataRow, v.toString());
        }
    }
    if (OnVariableValue) {
        void* var = nullptr;
        int type = 0;
        OnVariableValue(dataCol, dataRow, var, type);
        if (var) {
            // The type code chooses how the pointer is read, exactly as the casts show: 3 as
            // qint32, 5 as double, 6 as a qint64 scaled by 10000, 11 as bool and 256 as QString.
            // Any other code leaves the cell unchanged.
            switch (type) {
            case 3: SetCellInt(dataCol, dataRow, *static_cast<qint32*>(var)); break;
            case 5: SetCellFloat(dataCol, dataRow, *static_cast<double*>(var)); break;
            case 6: SetCell(dataCol, dataRow, CurrencyCellText(*static_cast<qint64*>(var) / 10000.0)); break;
            case 11: SetCellBool(dataCol, dataRow, *static_cast<bool*>(var)); break;
            case 256: SetCellText(dataCol, dataRow, *static_cast<QString*>(var)); break;
            default: break;
            }
        }
    }
    loadingBound_ = false;
}

// Writes the cell back to its binding. The guard raises loadingBound_ for the whole call and
// lowers it on every return path, so the typed reads below skip LoadBoundCell and see the edited
// text rather than the old property value.
void GridModel::StoreBoundCell(int dataCol, int dataRow)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow) || loadingBound_)
        return;
    // The cell is read as it stands, without loading it from the binding.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(loadingBound_);
    if (OnPropertyValue) {
        QObject* obj = nullptr;
        QString prop;
        OnPropertyValue(dataCol, dataRow, obj, prop);
        if (obj) {
            const QByteArray name = (prop.isEmpty() ? Column(dataCol).fieldName : prop).toUtf8();
            const QVariant old = obj->property(name.constData());
            QVariant v;
            // The property's current type decides how the cell is read. A currency property gets
            // the cell's amount times 10000 rounded, so "1,23" becomes a raw value of 12300.
            if (old.userType() == qMetaTypeId<GridCurrency>())
                v = QVariant::fromValue(GridCurrency{qint64(std::llround(CellCurrency(dataCol, dataRow) * 10000.0))});
            else if (isIntegerType(old))
                v = QVariant(CellInt(dataCol, dataRow)).value<qint64>();
            else if (isFloatType(old))
                v = CellFloat(dataCol, dataRow);
            else if (old.typeId() == QMetaType::Bool)
                v = CellBool(dataCol, dataRow);
            else
                v = CellText(dataCol, dataRow);
            // An integer property gets its value converted back to its own integer type, so an int
            // property receives an int and not a qint64.
            if (isIntegerType(old))
                v.convert(old.metaType());
            obj->setProperty(name.constData(), v);
        }
    }
    if (OnVariableValue) {
        void* var = nullptr;
        int type = 0;
        OnVariableValue(dataCol, dataRow, var, type);
        if (var) {
            switch (type) {
            case 3: *static_cast<qint32*>(var) = qint32(CellInt(dataCol, dataRow)); break;
            case 5: *static_cast<double*>(var) = CellFloat(dataCol, dataRow); break;
            case 256: *static_cast<QString*>(var) = CellText(dataCol, dataRow); break;
            default: break; // currency and boolean variables are only loaded
            }
        }
    }
}

// ---- editing ----

void GridModel::ReformatCell(int dataCol, int dataRow)
{
    // Only a text value in a non-check-box cell whose format starts with "%" is rewritten.
    const CellData* c = cellAt(dataCol, dataRow);
    if (!c || IsCheckBoxCell(dataCol, dataRow))
        return;
    const QString fmt = CellFormat(dataCol, dataRow);
    if (!fmt.startsWith(QLatin1Char('%')) || c->value.typeId() != QMetaType::QString)
        return;
    // An integer or float directive is chosen by whether the format's first five characters
    // contain 'd': "%5d" rewrites the cell as an integer, while "%-8.2f" (first five "%-8.2")
    // rewrites it as a float. For example, "3,5" in a "%.2f" cell becomes "3,50".
    if (fmt.left(5).contains(QLatin1Char('d')))
        SetCellInt(dataCol, dataRow, CellInt(dataCol, dataRow));
    else
        SetCellFloat(dataCol, dataRow, CellFloat(dataCol, dataRow));
}

void GridModel::EndCellEditHook(int dataCol, int dataRow)
{
    ReformatCell(dataCol, dataRow);
}

// The caller's handler runs first, then the reformat, then the store. The binding therefore
// receives the value of the reformatted text.
void GridModel::EndCellEdit(int dataCol, int dataRow)
{
    if (!ValidCol(dataCol) || !ValidRow(dataRow))
        return;
    if (OnEndCellEdit)
        OnEndCellEdit(dataCol, dataRow);
    EndCellEditHook(dataCol, dataRow);
    StoreBoundCell(dataCol, dataRow);
}

void GridModel::SetCurrentCell(int displayCol, int displayRow)
{
    // The position is clamped to the grid, where 0 means no current row or column.
    selection_.currentCol = std::clamp(displayCol, 0, Cols());
    selection_.currentRow = std::clamp(displayRow, 0, Rows());
}

void GridModel::SelectRows(const QList<int>& displayRows)
{
    // Display rows outside the grid are skipped. Selecting rows always clears the block.
    selection_.clearBlock();
    selection_.rows.clear();
    for (int r : displayRows)
        if (r >= 1 && r <= Rows())
            selection_.rows.insert(r);
}

// The block holds display positions. Choosing a block clears the row selection, so at most one of
// the two is set.
void GridModel::SelectBlock(int top, int left, int bottom, int right)
{
    selection_.rows.clear();
    selection_.blockTop = std::clamp(top, 1, std::max(1, Rows()));
    selection_.blockLeft = std::clamp(left, 1, std::max(1, Cols()));
    selection_.blockBottom = std::clamp(bottom, 1, Rows());
    selection_.blockRight = std::clamp(right, 1, Cols());
}

void GridModel::ClearSelection()
{
    selection_.rows.clear();
    selection_.clearBlock();
}

QString GridModel::SelectionText() const
{
    // With a block, each cell is followed by a tab and each row ends with "\r". For example, a 2
    // by 2 block of a, b, c, d gives "a\tb\t\rc\td\t\r".
    QString out;
    if (selection_.hasBlock()) {
        for (int r = selection_.blockTop; r <= selection_.blockBottom; ++r) {
            for (int c = selection_.blockLeft; c <= selection_.blockRight; ++c)
                out += CellText(DataColAt(c), DataRowAt(r)) + QLatin1Char('\t');
            out += QLatin1Char('\r');
        }
        return out;
    }
    if (!selection_.rows.isEmpty()) {
        QList<int> rows = selection_.rows.values();
        std::sort(rows.begin(), rows.end());
        // The fixed columns (the row numbers of the order grids) are the
        // grid's own, not the row's: a row copied is pasted from the first
        // column a row is typed into, and lands in its own columns.
        for (int r : rows) {
            for (int c = std::max(1, FixedCols() + 1); c <= Cols(); ++c) {
                QString t = CellText(DataColAt(c), DataRowAt(r));
                // A line break inside a cell becomes "¶", so each row stays on one text line.
                // PastedCells turns it back into a line break.
                t.replace(QLatin1String("\r\n"), QStringLiteral("¶"));
                out += t + QLatin1Char('\t');
            }
            out += QLatin1String("\r\n");
        }
        return out;
    }
    // With no block and no rows selected, the text is that of the current cell alone, without any
    // separator.
    return CellText(CurrentDataCol(), CurrentDataRow());
}

void GridModel::DeleteSelection()
{
    // A caller's handler replaces all of the deletion below.
    if (OnDeleteSelection) {
        OnDeleteSelection();
        return;
    }
    if (selection_.hasBlock()) {
        // Deleting a block empties its cells but keeps the rows.
        for (int r = selection_.blockTop; r <= selection_.blockBottom; ++r)
            for (int c = selection_.blockLeft; c <= selection_.blockRight; ++c)
                SetCell(DataColAt(c), DataRowAt(r), QString());
    } else if (!selection_.rows.isEmpty()) {
        QList<int> rows = selection_.rows.values();
        // For example, selected display rows mapping to data rows [2, 5]: deleting 2 shifts 5 to 4
        // before it is deleted.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        QList<int> data;
        for (int r : rows)
            data.append(DataRowAt(r));
        // Delete from the last display row on; data numbers shift as rows go.
        for (int i = 0; i < data.size(); ++i) {
            const int d = data[i];
            DeleteDataRow(d);
            for (int j = i + 1; j < data.size(); ++j)
                if (data[j] > d)
                    --data[j];
        }
        selection_.rows.clear();
    } else if (CurrentDataRow() > 0) {
        DeleteDataRow(CurrentDataRow());
    }
    // Pending events are processed before returning, but only when an application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void GridModel::CopyToClipboard()
{
    QString text = SelectionText();
    if (OnCopyToClipboard)
        OnCopyToClipboard(text);
    // The handler receives the text. The system clipboard is written only when a GUI application
    // runs.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
}

void GridModel::PasteFromClipboard()
{
    // Outside a GUI application, or with a clipboard that holds no text, nothing is pasted.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return;
    PasteText(mime->text());
}

QList<GridCellPut> GridModel::PastedCells(const QString& text, bool* insertsRows) const
{
    QList<GridCellPut> cells;
    // Rows are inserted only for a text that has both a tab and a line feed. A text without a tab
    // fills only the current cell, even when it holds line breaks.
    const bool block = text.contains(QLatin1Char('\t'));
    if (insertsRows)
        *insertsRows = block && text.contains(QLatin1Char('\n'));
    if (text.isEmpty())
        return cells;
    // A text without a tab is one cell, the current one.
    if (!block) {
        cells.append({selection_.currentCol, selection_.currentRow, text});
        return cells;
    }
    const int startRow = std::max(1, selection_.currentRow);
    const int startCol = std::max(1, selection_.currentCol);
    // Lines are split at "\r" and a leading "\n" is dropped, so both "\r\n" and "\r" line ends
    // work. A text that ends its lines with "\n" alone stays a single line.
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
        int col = startCol;
        // For example, "a\tb\t\r\nc\t\r\n" pasted at column 2, row 3 gives (2, 3, a), (3, 3, b)
        // and (2, 4, c). The trailing tab adds no empty field, while "a\t\tb" gives an empty
        // middle field. Empty lines still count toward row numbers.
        while (!line.isEmpty()) {
            const int tab = line.indexOf(QLatin1Char('\t'));
            QString field = tab < 0 ? line : line.left(tab);
            line = tab < 0 ? QString() : line.mid(tab + 1);
            field.replace(QStringLiteral("¶"), QLatin1String("\r\n"));
            cells.append({col, startRow + i, field});
            ++col;
        }
    }
    return cells;
}

void GridModel::PasteText(QString text)
{
    // The handler is called before anything else. An empty text after it stops the paste.
    if (OnPasteFromClipboard)
        OnPasteFromClipboard(text);
    if (text.isEmpty())
        return;
    bool insert = false;
    const QList<GridCellPut> cells = PastedCells(text, &insert);
    // A caller's handler receives the cells with their display positions and the insert decision,
    // and does all the writing itself.
    if (OnPutCells) {
        OnPutCells(cells, insert);
        return;
    }
    if (!text.contains(QLatin1Char('\t'))) {
        SetCellText(CurrentDataCol(), CurrentDataRow(), text);
        return;
    }
    const int startRow = std::max(1, selection_.currentRow);
    const int keepCol = selection_.currentCol;
    // insertedRow remembers the line for which a row was already inserted, so each line inserts
    // only once. Without inserting, cells that land past the last row map to data row 0 and are
    // dropped by SetCellText.
    int insertedRow = 0;
    for (const GridCellPut& c : cells) {
        // A row is inserted for each line, before its first cell.
        if (insert && c.displayRow != insertedRow) {
            InsertRowAt(c.displayRow, keepCol);
            insertedRow = c.displayRow;
        }
        SetCellText(DataColAt(c.displayCol), DataRowAt(c.displayRow), c.text);
    }
    // InsertRowAt moved the current cell, so the cursor is put back at the first pasted row, or at
    // the last row if that is fewer.
    selection_.currentRow = std::min(startRow, Rows());
    selection_.currentCol = keepCol;
}

void GridModel::InsertEmptyRow()
{
    if (OnInsertEmptyRow) {
        OnInsertEmptyRow();
        return;
    }
    // With no current row, the empty row goes to the top.
    InsertRowAt(selection_.currentRow > 0 ? selection_.currentRow : 1, selection_.currentCol);
}

void GridModel::DuplicateRow()
{
    const int current = CurrentDataRow();
    if (current <= 0)
        return;
    if (OnDuplicate) {
        OnDuplicate();
        return;
    }
    // The copy is inserted at the current display row, so it appears above the original, which
    // moves down one. Only values are copied; colours and masks are not.
    const int fresh = InsertRowAt(selection_.currentRow, selection_.currentCol);
    for (int c = 1; c <= Cols(); ++c)
        SetCell(c, fresh, Cell(c, current));
}

QString GridModel::DeleteCaption() const
{
    // The caption names what DeleteSelection removes in the same case: the block's cells, the
    // selected rows, or else the current row.
    if (selection_.hasBlock())
        return QStringLiteral("Markierte Zellen löschen");
    if (selection_.rows.isEmpty())
        return QStringLiteral("Zeile löschen");
    return QStringLiteral("Markierte Zeilen löschen");
}

QList<GridCellPut> GridModel::DroppedCells(const GridModel& source, int targetCol, int targetRow) const
{
    QList<GridCellPut> cells;
    // A target outside this grid gives no cells at all.
    if (targetCol < 1 || targetCol > Cols() || targetRow < 1 || targetRow > Rows())
        return cells;
    const GridSelection& s = source.Selection();
    // Without a block, the source's current cell is dropped alone. A source with no current cell
    // gives nothing.
    int top = s.currentRow, left = s.currentCol, bottom = s.currentRow, right = s.currentCol;
    if (s.hasBlock()) {
        top = s.blockTop; left = s.blockLeft; bottom = s.blockBottom; right = s.blockRight;
    }
    if (top < 1 || left < 1)
        return cells;
    // The source block is placed with its top-left corner at the target. For example, rows 2 to 3
    // and columns 1 to 2 dropped at column 4, row 5 give (4, 5), (5, 5), (4, 6) and (5, 6).
    // Columns past this grid's end are skipped, but rows are not checked here.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const int displayCol = targetCol + c - left;
            if (DataColAt(displayCol) <= 0)
                continue;
            cells.append({displayCol, targetRow + r - top, source.CellText(source.DataColAt(c), source.DataRowAt(r))});
        }
    return cells;
}

void GridModel::DropCellsFrom(const GridModel& source, int targetCol, int targetRow)
{
    // The cells are read first: the source may be this grid.
    const QList<GridCellPut> cells = DroppedCells(source, targetCol, targetRow);
    if (OnPutCells) {
        if (!cells.isEmpty())
            OnPutCells(cells, false);
        return;
    }
    // Rows are appended until every cell has a row. Each cell then becomes current, is written and
    // goes through EndCellEdit, as if typed. Only the current column is restored afterwards; the
    // current row stays at the last cell.
    const int keepCol = selection_.currentCol;
    for (const GridCellPut& c : cells) {
        while (c.displayRow > Rows())
            AppendRow();
        const int dc = DataColAt(c.displayCol);
        const int dr = DataRowAt(c.displayRow);
        selection_.currentCol = c.displayCol;
        selection_.currentRow = c.displayRow;
        SetCellText(dc, dr, c.text);
        EndCellEdit(dc, dr);
    }
    selection_.currentCol = keepCol;
}

void GridModel::DropText(const QString& text, int targetCol, int targetRow)
{
    // A drop outside the grid's cells is ignored.
    const int dc = DataColAt(targetCol), dr = DataRowAt(targetRow);
    if (dc <= 0 || dr <= 0)
        return;
    if (OnPutCells) {
        OnPutCells({{targetCol, targetRow, text}}, false);
        return;
    }
    // The target becomes the current cell while its edit ends, so EndCellEdit's handlers find it
    // current. Afterwards only the column is put back.
    const int keepCol = selection_.currentCol;
    selection_.currentCol = targetCol;
    selection_.currentRow = targetRow;
    SetCellText(dc, dr, text);
    EndCellEdit(dc, dr);
    selection_.currentCol = keepCol;
}

TMyGrid* GridModel::View() const
{
    return view_.data();
}

void GridModel::SetView(TMyGrid* view)
{
    view_ = view;
}

void GridModel::ChangeScale(int num, int den)
{
    // A scale of 1 or a zero denominator changes nothing.
    if (num == den || den == 0)
        return;
    // Sizes are scaled with rounding. For example, a width of 100 scaled 120/96 gives mulDiv =
    // 12048 / 96 = 125. Font sizes of 0 stay unset.
    defaultRowHeight_ = mulDiv(defaultRowHeight_, num, den);
    headingHeight_ = mulDiv(headingHeight_, num, den);
    for (auto& c : columns_) {
        c.width = mulDiv(c.width, num, den);
        if (c.fontSize > 0)
            c.fontSize = mulDiv(c.fontSize, num, den);
    }
    emit columnLayoutChanged();
}

// ---- Qt model interface ----

int GridModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : Rows();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Cols();
}

QVariant GridModel::data(const QModelIndex& idx, int role) const
{
    if (!idx.isValid())
        return {};
    // Qt indexes are 0-based display positions; they are mapped to 1-based data positions here.
    const int dc = dataColOfIndex(idx.column()), dr = dataRowOfIndex(idx.row());
    if (!cellAt(dc, dr))
        return {};
    const GridColumn& col = Column(dc);
    switch (role) {
    case Qt::DisplayRole: {
        // A check-box column shows only its check state, never the stored letter or number.
        if (col.checkBox)
            return {};
        // A cell shows no more than fits a screen: drawing an endless value
        // (a damaged table) would take the window for seconds at every paint.
        // Editing and the program read the whole text.
        constexpr int kShownChars = 1000;
        const QString text = CellText(dc, dr);
        if (text.size() > kShownChars)
            return QString(text.left(kShownChars) + QChar(0x2026));
        return text;
    }
    case Qt::EditRole:
        return CellText(dc, dr);
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return {};
        return CellBool(dc, dr) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole: {
        // The cell's own colour comes first and the column's colour second. A colour with any bit
        // of its top byte set, like kColorNone, paints no brush.
        quint32 c = CellColor(dc, dr);
        if (c == grid::kColorNone)
            c = col.color;
        if (c == grid::kColorNone || (c & 0xFF000000u))
            return {};
        return QBrush(grid::toQColor(c));
    }
    case Qt::TextAlignmentRole:
        return int(col.alignment);
    case Qt::FontRole:
        if (col.fontSize > 0) {
            QFont f;
            f.setPointSize(col.fontSize);
            return f;
        }
        return {};
    case Qt::ToolTipRole:
        // The column's hint is the tooltip of every cell in it.
        return col.hint.isEmpty() ? QVariant() : QVariant(col.hint);
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& idx, const QVariant& value, int role)
{
    if (!idx.isValid())
        return false;
    const int dc = dataColOfIndex(idx.column()), dr = dataRowOfIndex(idx.row());
    if (!ValidCol(dc) || !ValidRow(dr))
        return false;
    // The edited cell becomes current before EndCellEdit runs, so the handlers reached through it
    // see this cell as current.
    selection_.currentCol = idx.column() + 1;
    selection_.currentRow = idx.row() + 1;
    if (role == Qt::CheckStateRole) {
        // A check click is stored through SetCellBool, so a column with letters receives its first
        // or third letter.
        SetCellBool(dc, dr, value.toInt() == Qt::Checked);
    } else if (role == Qt::EditRole) {
        SetCellText(dc, dr, value.toString());
    } else {
        return false;
    }
    EndCellEdit(dc, dr);
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal) {
        const int dc = DataColAt(section + 1);
        if (dc <= 0)
            return {};
        if (role == Qt::DisplayRole)
            return Column(dc).heading;
        if (role == Qt::ToolTipRole && !Column(dc).hint.isEmpty())
            return Column(dc).hint;
        return {};
    }
    // Row headers show an empty text rather than Qt's row numbers.
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& idx) const
{
    // The invisible root accepts drops when drag and drop is on, so a drop below the last row is
    // still offered.
    if (!idx.isValid())
        return HasOption(TMyGridOption::opDragDrop) ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& col = Column(dataColOfIndex(idx.column()));
    // The caller's CellReadOnly can lock single cells in addition to whole columns.
    const bool cellReadOnly = CellReadOnly && CellReadOnly(dataColOfIndex(idx.column()), dataRowOfIndex(idx.row()));
    // The fixed leading columns show the row number; nothing is typed there.
    const bool fixed = idx.column() < fixedCols_;
    if (!col.readOnly && !cellReadOnly && !fixed)
        f |= col.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    if (HasOption(TMyGridOption::opDragDrop))
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

// ---------------------------------------------------------------------------
// TGridCellDelegate

bool ModalWindowAbove(const QWidget* widget)
{
    // Reports whether another window now holds the keyboard: a modal window other than the
    // widget's own, the running calculator, or a pop-up that the widget does not contain.
    if (!widget)
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != widget->window())
        return true;
    // A pop-up opened from the widget (the calculator of a cell) takes the
    // keys for a while; the widget keeps its edit meanwhile.
    if (CalculatorRunning())
        return true;
    const QWidget* popup = QApplication::activePopupWidget();
    return popup && popup != widget->window() && !widget->isAncestorOf(popup);
}

bool TGridCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // While such a window is open, a focus loss or hide goes to the editor but not to the base
    // delegate. The base delegate would commit and close the editor on them.
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor && ModalWindowAbove(editor))
            return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TMyGrid

TMyGrid::TMyGrid(QWidget* parent) : QTableView(parent)
{
    ownModel_ = new GridModel(this);
    model_ = ownModel_;
    init();
}

TMyGrid::TMyGrid(GridModel* model, QWidget* parent) : QTableView(parent)
{
    // A null model makes the grid create and own one.
    model_ = model ? model : (ownModel_ = new GridModel(this));
    init();
}

TMyGrid::~TMyGrid() = default;

void TMyGrid::init()
{
    setModel(model_);
    setItemDelegate(new TGridCellDelegate(this));
    // Sections are movable, but onSectionMoved undoes each move and lets the model reorder
    // instead.
    horizontalHeader()->setSectionsMovable(true);
    verticalHeader()->setSectionsMovable(true);
    setAutoScrollMargin(20);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int l, int o, int n) { onSectionMoved(Qt::Horizontal, l, o, n); });
    // A column the user drags wider or narrower keeps its width in the
    // model, in the stored units; sizes set by code stay the view's own.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only a resize made while a mouse button is held, that is, the user dragging, is stored.
        // Widths set by applyLayout never write back.
        if (!model_ || size <= 0 || QGuiApplication::mouseButtons() == Qt::NoButton)
            return;
        const double k = LayoutScale();
        GridColumn& column = model_->Column(model_->DataColAt(logical + 1));
        // The pixel size is divided by the layout scale. For example, 150 pixels at scale 1.25
        // stores a width of 120.
        if (ScaledUnits(column.width, k) != size)
            column.width = std::max(1, int(std::lround(size / k)));
    });
    // Pressing a row header marks a line selection, so syncSelectionFromView reads whole rows.
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this] { lineSelection_ = true; syncSelectionFromView(); });
    connect(verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int l, int o, int n) { onSectionMoved(Qt::Vertical, l, o, n); });
    SetModel(model_);
}

void TMyGrid::SetModel(GridModel* model)
{
    if (!model)
        return;
    // The old model's connections are dropped, so a replaced model no longer drives this view.
    for (const auto& c : std::as_const(modelConnections_))
        disconnect(c);
    modelConnections_.clear();
    model_ = model;
    setModel(model);
    model->SetView(this);
    // The scroll position is kept across a model reset. The two modelReset handlers run in
    // connection order: scroll and selection first, then the layout.
    modelConnections_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { keptTopRow_ = verticalScrollBar()->value(); });
    modelConnections_ << connect(model, &QAbstractItemModel::modelReset, this,
                                 [this] { verticalScrollBar()->setValue(keptTopRow_); syncSelectionToView(); });
    modelConnections_ << connect(model, &GridModel::optionsChanged, this, [this] { rebuildMenu(); });
    modelConnections_ << connect(model, &GridModel::columnLayoutChanged, this, [this] { applyLayout(); });
    modelConnections_ << connect(model, &QAbstractItemModel::modelReset, this, [this] { applyLayout(); });
    modelConnections_ << connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                 [this] { syncSelectionFromView(); });
    modelConnections_ << connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                                 [this] { syncSelectionFromView(); });
    rebuildMenu();
    applyLayout();
}

double TMyGrid::LayoutScale() const
{
    // The stored layouts were made with an 8-point screen font (or the size
    // of the grid's own font when one is set): 13 pixels high and 120 pixels
    // for the lower-case alphabet at 8 points and 96 dpi.
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    // The model's own font size, when set, replaces 8 points as the size the stored layouts
    // assume.
    const int points = model_ && model_->FontSize() > 0 ? model_->FontSize() : 8;
    // size is the point size relative to 8 points at 96 dpi. For example, at 96 dpi and 8 points
    // it is 1, so a font 16 pixels high gives a scale of 16 / 13, about 1.23.
    const double size = points * dpi / 72.0 / (8.0 * 96.0 / 72.0);
    const QFontMetricsF fm(font(), this);
    const double height = fm.height() / (13.0 * size);
    const double width = fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz")) / (120.0 * size);
    // The scale never drops below 1, so stored sizes only grow on a larger font.
    return std::max({1.0, height, width});
}

// Stored units times the scale, rounded to the nearest pixel.
int TMyGrid::ScaledUnits(int units, double scale) { return int(std::lround(units * scale)); }

int TMyGrid::ColumnsWidth() const
{
    // Pixels for the visible columns plus the frame on both sides, the vertical scroll bar and the
    // row header when shown.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    if (!verticalHeader()->isHidden())
        width += verticalHeader()->sizeHint().width();
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    return width;
}

int TMyGrid::TextWidthUnits(int dataCol, int widestPixels) const
{
    const QFontMetrics fm = fontMetrics();
    // The heading gets 28 pixels of padding and each cell 14. Only the first 2000 data rows are
    // measured, and measuring stops once widestPixels is reached. The result is in stored units.
    int px = fm.horizontalAdvance(model_->Column(dataCol).heading) + 28;
    const int rows = std::min(model_->Rows(), 2000);
    for (int r = 1; r <= rows && px < widestPixels; ++r)
        px = std::max(px, fm.horizontalAdvance(model_->CellText(dataCol, r)) + 14);
    px = std::min(px, widestPixels);
    return std::max(1, int(std::lround(px / LayoutScale())));
}

void TMyGrid::applyLayout()
{
    if (!model_)
        return;
    const double k = LayoutScale();
    // Display column c takes the width of the data column shown there. A width of 0 or less hides
    // the column.
    for (int c = 1; c <= model_->Cols(); ++c) {
        const int w = model_->Column(model_->DataColAt(c)).width;
        if (w <= 0) {
            setColumnHidden(c - 1, true);
        } else {
            setColumnHidden(c - 1, false);
            setColumnWidth(c - 1, ScaledUnits(w, k));
        }
    }
    // The default row height is never below 1 pixel.
    verticalHeader()->setDefaultSectionSize(std::max(1, ScaledUnits(model_->DefaultRowHeight(), k)));
    verticalHeader()->setVisible(model_->RowBarOn());
    horizontalHeader()->setMinimumHeight(std::max(0, ScaledUnits(model_->HeadingHeight(), k)));
}

void TMyGrid::rebuildMenu()
{
    const bool want = model_->HasOption(TMyGridOption::opPopupMenu);
    if (!want) {
        delete popup_;
        popup_ = nullptr;
        // The drag mode follows opDragDrop whether or not a menu is wanted.
        setDragDropMode(model_->HasOption(TMyGridOption::opDragDrop) ? QAbstractItemView::DragDrop
                                                                      : QAbstractItemView::NoDragDrop);
        return;
    }
    setDragDropMode(model_->HasOption(TMyGridOption::opDragDrop) ? QAbstractItemView::DragDrop
                                                                  : QAbstractItemView::NoDragDrop);
    // The menu is built once and then kept; only its first caption changes.
    if (popup_)
        return;
    popup_ = new QMenu(this);
    struct Item { const char* caption; QKeySequence keys; };
    // Each action's position here is the index MenuItemClick receives, so this order must match
    // its switch.
    const Item items[] = {
        {"Ausschneiden", QKeySequence(Qt::ALT | Qt::Key_Delete)},
        {"Kopieren", QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {"Einfügen", QKeySequence(Qt::SHIFT | Qt::Key_Insert)},
        {"Leerzeile einfügen", QKeySequence(Qt::ALT | Qt::Key_Insert)},
        {"Zeile duplizieren", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert)},
    };
    for (int i = 0; i < 5; ++i) {
        QAction* a = popup_->addAction(QString::fromUtf8(items[i].caption));
        a->setShortcut(items[i].keys);
        // The shortcuts are added to the grid itself with widget context, so they work while the
        // grid has focus and the menu is closed.
        a->setShortcutContext(Qt::WidgetShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { MenuItemClick(i); });
    }
    connect(popup_, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
}

void TMyGrid::PopupMenuPopup()
{
    if (!popup_)
        return;
    // The selection is read from the view first, so the first item's caption matches what
    // DeleteSelection will remove.
    syncSelectionFromView();
    popup_->actions().at(0)->setText(model_->DeleteCaption());
    if (OnPopup)
        OnPopup();
}

void TMyGrid::MenuItemClick(int index)
{
    // The index is the action's position in the menu that rebuildMenu builds.
    switch (index) {
    case 0: DeleteSelection(); break;
    case 1: CopyToClipboard(); break;
    case 2: PasteFromClipboard(); break;
    case 3: InsertEmptyRow(); break;
    case 4: DuplicateRow(); break;
    default: break;
    }
}

void TMyGrid::contextMenuEvent(QContextMenuEvent* e)
{
    // Without the grid's own menu, the view's default context-menu handling runs.
    if (!popup_) {
        QTableView::contextMenuEvent(e);
        return;
    }
    popup_->popup(e->globalPos());
}

// Returns 1-based display positions, and 0 for both when the point is on no cell.
bool TMyGrid::CellAt(const QPoint& pos, int& displayCol, int& displayRow) const
{
    const QModelIndex idx = indexAt(pos);
    displayCol = idx.isValid() ? idx.column() + 1 : 0;
    displayRow = idx.isValid() ? idx.row() + 1 : 0;
    return idx.isValid();
}

void TMyGrid::DropCells(QObject* source, const QPoint& pos)
{
    int c = 0, r = 0;
    if (!CellAt(pos, c, r))
        return;
    // A source grid's selection is read from its view first, so its model drops what the user
    // marked. Text widgets drop their whole text into one cell.
    if (auto* g = qobject_cast<TMyGrid*>(source)) {
        g->syncSelectionFromView();
        model_->DropCellsFrom(*g->Model(), c, r);
    } else if (auto* le = qobject_cast<QLineEdit*>(source)) {
        model_->DropText(le->text(), c, r);
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(source)) {
        model_->DropText(te->toPlainText(), c, r);
    } else if (auto* tx = qobject_cast<QTextEdit*>(source)) {
        model_->DropText(tx->toPlainText(), c, r);
    }
}

void TMyGrid::dragEnterEvent(QDragEnterEvent* e)
{
    // Qt reports a source only for drags started inside this application, so outside drags go to
    // the default handling.
    if (model_->HasOption(TMyGridOption::opDragDrop) && e->source())
        e->acceptProposedAction();
    else
        QTableView::dragEnterEvent(e);
}

void TMyGrid::dragMoveEvent(QDragMoveEvent* e)
{
    // The base handler runs for auto-scrolling and can ignore the event, so the drag is accepted
    // both before and after it.
    if (model_->HasOption(TMyGridOption::opDragDrop) && e->source())
        e->acceptProposedAction();
    QTableView::dragMoveEvent(e);
    if (model_->HasOption(TMyGridOption::opDragDrop) && e->source())
        e->acceptProposedAction();
}

void TMyGrid::dropEvent(QDropEvent* e)
{
    // Drops from inside the application are handled here, and the base view's mime-data drop is
    // not used.
    if (model_->HasOption(TMyGridOption::opDragDrop) && e->source()) {
        DropCells(e->source(), e->position().toPoint());
        e->acceptProposedAction();
        return;
    }
    QTableView::dropEvent(e);
}

bool TMyGrid::SelectLineKey(int key, Qt::KeyboardModifiers mods)
{
    // Shift+Up and Shift+Down extend the row selection, provided opSelectLine is on.
    if (!model_->HasOption(TMyGridOption::opSelectLine) || mods != Qt::ShiftModifier
        || (key != Qt::Key_Up && key != Qt::Key_Down))
        return false;
    syncSelectionFromView();
    GridSelection& s = model_->Selection();
    // With no rows selected, the first press selects the current row without moving. For example,
    // with current row 3, Shift+Down selects {3}, and the next press moves to 4 and selects {3,
    // 4}.
    if (!s.rows.isEmpty()) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        s.currentRow = std::clamp(s.currentRow + step, std::min(1, model_->Rows()), model_->Rows());
    }
    if (s.currentRow > 0) {
        s.clearBlock();
        s.rows.insert(s.currentRow);
    }
    syncSelectionToView();
    return true;
}

void TMyGrid::keyPressEvent(QKeyEvent* e)
{
    if (SelectLineKey(e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    // A grid the user fills takes Insert and Ctrl+Delete for its rows.
    if (model_->HasOption(TMyGridOption::opEmptyLastRow) && state() != EditingState &&
        ((e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) ||
         (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier))) {
        syncSelectionFromView();
        GridKeyDown(*model_, e->key(), e->modifiers());
        syncSelectionToView();
        e->accept();
        return;
    }
    // A key typed on a fixed column (the row number) goes into the row's
    // first column that takes typing, never into a cell that drops it.
    const QModelIndex current = currentIndex();
    // Shift and keypad keys still type characters, so they do not prevent the move into a typing
    // column.
    const Qt::KeyboardModifiers typingMods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (state() != EditingState && current.isValid() && current.column() < model_->FixedCols() &&
        (typingMods == Qt::NoModifier || typingMods == Qt::GroupSwitchModifier) && !e->text().isEmpty() &&
        e->text().at(0).isPrint() && firstTypingColumn() >= 0)
        setCurrentIndex(model_->index(current.row(), firstTypingColumn()));
    QTableView::keyPressEvent(e);
}

int TMyGrid::firstTypingColumn() const
{
    // Returns the first visible column after the fixed ones, as a 0-based index, or -1 when there
    // is none.
    for (int c = model_->FixedCols(); c < model_->columnCount(); ++c)
        if (!isColumnHidden(c))
            return c;
    return -1;
}

int TMyGrid::lastTypingColumn() const
{
    for (int c = model_->columnCount() - 1; c >= model_->FixedCols(); --c)
        if (!isColumnHidden(c))
            return c;
    return -1;
}

QModelIndex TMyGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int fixed = model_ ? model_->FixedCols() : 0;
    // A grid without fixed columns and without OnMovePastLastRow moves as a plain table view does.
    if (!model_ || !current.isValid() || (fixed == 0 && !model_->OnMovePastLastRow))
        return QTableView::moveCursor(action, modifiers);
    const int first = firstTypingColumn(), last = lastTypingColumn();
    const int lastRow = model_->rowCount() - 1;
    // Down in the last row, and Tab in its last cell, move on into a new
    // row when the model adds one; else the cursor stays in that row (Tab
    // goes back to its first cell): it never wraps to a row above, where
    // what is typed next would replace a filled cell.
    const bool down = action == MoveDown && !(modifiers & Qt::ControlModifier);
    const bool next = action == MoveNext && (current.column() >= last || last < 0);
    if (current.row() == lastRow && (down || next)) {
        const int col = down ? current.column() : std::max(first, 0);
        // A new row is entered only when the handler agrees and the row count has actually grown.
        if (model_->OnMovePastLastRow && model_->OnMovePastLastRow() && model_->rowCount() - 1 > lastRow)
            return model_->index(lastRow + 1, col);
        return down ? current : model_->index(current.row(), col);
    }
    QModelIndex to = QTableView::moveCursor(action, modifiers);
    // The default move is kept unless it landed in a fixed column.
    if (!to.isValid() || to.column() >= fixed || first < 0)
        return to;
    switch (action) {
    case MovePrevious:
        // Shift+Tab in a row's first cell goes to the last cell of the row above.
        if (current.column() > first)
            return model_->index(current.row(), first);
        return current.row() > 0 ? model_->index(current.row() - 1, std::max(last, first)) : current;
    case MoveLeft:
        return current.column() < fixed ? model_->index(current.row(), first) : current;
    default:
        // Home, Tab wrapping into the next row, a move down or up from a
        // fixed column: the row's first column that takes typing.
        return model_->index(to.row(), first);
    }
}

void TMyGrid::mousePressEvent(QMouseEvent* e)
{
    lineSelection_ = false;
    QTableView::mousePressEvent(e);
    // A click that gives the grid focus selects all the text of an open line-edit editor in the
    // current cell. The flag is cleared after every press.
    if (model_->HasOption(TMyGridOption::opAlwaysSelectCell) && focusJustArrived_) {
        if (auto* le = qobject_cast<QLineEdit*>(indexWidget(currentIndex())))
            le->selectAll();
    }
    focusJustArrived_ = false;
}

void TMyGrid::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    focusJustArrived_ = true;
}

void TMyGrid::syncSelectionFromView()
{
    // While syncSelectionToView is writing, the view's signals are not read back into the model.
    if (syncing_ || !selectionModel())
        return;
    GridSelection& s = model_->Selection();
    const QModelIndex cur = selectionModel()->currentIndex();
    if (cur.isValid()) {
        s.currentRow = cur.row() + 1;
        s.currentCol = cur.column() + 1;
    }
    s.rows.clear();
    s.clearBlock();
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return;
    if (lineSelection_) {
        for (int r = 0; r < model_->Rows(); ++r)
            if (selectionModel()->isRowSelected(r, {}))
                s.rows.insert(r + 1);
        if (!s.rows.isEmpty())
            return;
    }
    // A single selected cell is no block. Two or more cells give their bounding rectangle, so a
    // scattered selection becomes the rectangle around it.
    if (sel.size() < 2)
        return;
    int top = INT_MAX, left = INT_MAX, bottom = 0, right = 0;
    for (const QModelIndex& i : sel) {
        top = std::min(top, i.row() + 1);
        bottom = std::max(bottom, i.row() + 1);
        left = std::min(left, i.column() + 1);
        right = std::max(right, i.column() + 1);
    }
    s.blockTop = top; s.blockLeft = left; s.blockBottom = bottom; s.blockRight = right;
}

void TMyGrid::syncSelectionToView()
{
    if (!selectionModel())
        return;
    syncing_ = true;
    const GridSelection& s = model_->Selection();
    // A model holding rows marks the view's selection as a line selection, so reading it back
    // keeps whole rows.
    lineSelection_ = !s.rows.isEmpty();
    QItemSelection sel;
    for (int r : s.rows)
        if (r >= 1 && r <= model_->Rows() && model_->Cols() > 0)
            sel.select(model_->index(r - 1, 0), model_->index(r - 1, model_->Cols() - 1));
    // A block that reaches past the grid is not shown.
    if (s.hasBlock() && s.blockBottom <= model_->Rows() && s.blockRight <= model_->Cols())
        sel.select(model_->index(s.blockTop - 1, s.blockLeft - 1), model_->index(s.blockBottom - 1, s.blockRight - 1));
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    // The current index is set with NoUpdate, so the selection just written stays as it is.
    if (s.currentRow > 0 && s.currentCol > 0)
        selectionModel()->setCurrentIndex(model_->index(s.currentRow - 1, s.currentCol - 1), QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

void TMyGrid::onSectionMoved(Qt::Orientation o, int /*logical*/, int oldVisual, int newVisual)
{
    if (syncing_)
        return;
    // The model keeps the one order: the header's own move is taken back and
    // the model moves the column or row instead.
    QHeaderView* h = o == Qt::Horizontal ? horizontalHeader() : verticalHeader();
    syncing_ = true;
    h->blockSignals(true);
    h->moveSection(newVisual, oldVisual);
    h->blockSignals(false);
    syncing_ = false;
    if (o == Qt::Horizontal) {
        const int fixed = model_->FixedCols();
        // A move into or out of the fixed columns is refused; the header move has already been
        // undone.
        if (oldVisual < fixed || newVisual < fixed)
            return;
        model_->MoveColumn(oldVisual + 1, newVisual + 1);
        applyLayout();
        if (model_->OnColMoved)
            model_->OnColMoved(oldVisual + 1, newVisual + 1);
    } else {
        model_->MoveRow(oldVisual + 1, newVisual + 1);
        syncSelectionToView();
        if (model_->OnRowMoved)
            model_->OnRowMoved(oldVisual + 1, newVisual + 1);
    }
}

// ---------------------------------------------------------------------------
// Number hooks

namespace grid {

namespace {

struct Directive {
    // A width or precision of -1 means none was given. type is lowercased, and start and end stay
    // -1 when the pattern has no directive.
    bool left = false;
    int width = -1;
    int prec = -1;
    QChar type;
    int start = -1, end = -1; // [start, end) in the pattern
};

// Finds the one value directive of a pattern ("%%" is a literal percent).
Directive findDirective(const QString& p)
{
    // For example, "%-8.2f mm" gives left = true, width 8, precision 2, type 'f', start 0 and end
    // 6. An argument index such as "1:" is skipped, and only the first directive counts.
    Directive d;
    for (int i = 0; i < p.size(); ++i) {
        if (p.at(i) != QLatin1Char('%'))
            continue;
        if (i + 1 < p.size() && p.at(i + 1) == QLatin1Char('%')) {
            ++i;
            continue;
        }
        int j = i + 1;
        // optional argument index "n:"
        int k = j;
        while (k < p.size() && p.at(k).isDigit())
            ++k;
        if (k < p.size() && p.at(k) == QLatin1Char(':') && k > j)
            j = k + 1;
        if (j < p.size() && p.at(j) == QLatin1Char('-')) {
            d.left = true;
            ++j;
        }
        int w = -1;
        while (j < p.size() && p.at(j).isDigit())
            w = (w < 0 ? 0 : w * 10) + p.at(j++).digitValue();
        d.width = w;
        if (j < p.size() && p.at(j) == QLatin1Char('.')) {
            ++j;
            int pr = 0;
            while (j < p.size() && p.at(j).isDigit())
                pr = pr * 10 + p.at(j++).digitValue();
            d.prec = pr;
        }
        // A "%" at the very end has no type, so no directive is reported and the pattern is used
        // as plain text.
        if (j < p.size()) {
            d.type = p.at(j).toLower();
            d.start = i;
            d.end = j + 1;
        }
        return d;
    }
    return d;
}

// Collapses "%%" to "%" in the text around the directive.
QString literal(const QString& s)
{
    QString r = s;
    r.replace(QLatin1String("%%"), QLatin1String("%"));
    return r;
}

// Inserts the format's thousands separator before every group of three digits counted from the
// right. For example, "1234567" becomes "1.234.567" with a point separator.
QString groupThousands(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += thousandSeparator();
        out += digits.at(i);
    }
    return out;
}

// Formats the absolute value and adds the sign only if a digit other than 0 remains. So -0.001 at
// two decimals gives "0,00" and not "-0,00". For example, 1234.5 with 2 decimals and grouping
// gives "1.234,50" under a German format.
QString fixedText(double v, int prec, bool thousands)
{
    QString s = QString::number(std::fabs(v), 'f', prec);
    QString intPart = s, frac;
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = s.left(dot);
        frac = s.mid(dot + 1);
    }
    QString out = thousands ? groupThousands(intPart) : intPart;
    if (!frac.isEmpty())
        out += decimalSeparator() + frac;
    bool zero = true;
    for (QChar c : s)
        if (c.isDigit() && c != QLatin1Char('0'))
            zero = false;
    if (v < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString renderFloat(const Directive& d, double v)
{
    const QChar t = d.type;
    QString body;
    // 'd' and 'u' round half to even and pad with zeros to the precision. For example, "%.3d" with
    // 7 gives "007", and -7 gives "-007".
    if (t == QLatin1Char('d') || t == QLatin1Char('u')) {
        qint64 i = qint64(std::nearbyint(v));
        body = QString::number(std::llabs(i));
        if (d.prec > body.size())
            body = QString(d.prec - body.size(), QLatin1Char('0')) + body;
        if (i < 0)
            body.prepend(QLatin1Char('-'));
    } else if (t == QLatin1Char('x')) {
        body = QString::number(qint64(std::nearbyint(v)), 16).toUpper();
        if (d.prec > body.size())
            body = QString(d.prec - body.size(), QLatin1Char('0')) + body;
    } else if (t == QLatin1Char('f')) {
        // 'f' and 'n' default to two decimals; 'n' also groups thousands.
        body = fixedText(v, d.prec < 0 ? 2 : d.prec, false);
    } else if (t == QLatin1Char('n')) {
        body = fixedText(v, d.prec < 0 ? 2 : d.prec, true);
    } else if (t == QLatin1Char('m')) {
        body = moneyText(v);
    } else if (t == QLatin1Char('e')) {
        // For 'e', the precision counts all significant digits, so "%.3e" writes two decimals.
        // Without a precision, 15 are written after the point.
        body = QString::number(v, 'E', d.prec < 0 ? 15 : std::max(0, d.prec - 1));
        body.replace(QLatin1Char('.'), decimalSeparator());
    } else {
        body = generalFloat(v);
    }
    // The width pads with spaces, on the left unless "-" was given. A body longer than the width
    // is never cut.
    if (d.width > body.size()) {
        const QString pad(d.width - body.size(), QLatin1Char(' '));
        body = d.left ? body + pad : pad + body;
    }
    return body;
}

} // namespace

// Both separators come from the program's current number format at each call.
QChar decimalSeparator() { return CurrentNumberFormat().DecimalSeparator; }
QChar thousandSeparator() { return CurrentNumberFormat().ThousandSeparator; }

bool strictFloat(const QString& text, double& value)
{
    return StrictTextToFloat(text, &value);
}

bool strictInt(const QString& text, qint64& value)
{
    // The text is parsed as a 32-bit integer and then widened to qint64.
    int32_t v = 0;
    if (!StrictTextToInt(text, &v))
        return false;
    value = v;
    return true;
}

// A pattern without a directive is returned as literal text. For example, "%0.2f m" with 2.5 gives
// "2,50 m" under a comma format.
QString formatPattern(const QString& pattern, double value)
{
    const Directive d = findDirective(pattern);
    if (d.start < 0)
        return literal(pattern);
    return literal(pattern.left(d.start)) + renderFloat(d, value) + literal(pattern.mid(d.end));
}

QString formatPatternInt(const QString& pattern, qint64 value)
{
    // Integers are formatted through the double path, so "%d" and "%.2f" behave the same as for
    // SetCellFloat.
    return formatPattern(pattern, double(value));
}

QString generalFloat(double value)
{
    return FloatToStrGeneral(value);
}

QString moneyText(double value)
{
    return FormatMoneyText(value);
}

} // namespace grid
