/*
 * Implements the string-grid view of a GridModel: each call shifts the 0-based column index to the
 * model's 1-based data column, and the display calls first map a display position to a data column
 * through DataColAt, so moved columns keep their data. Text written to a cell goes through
 * StoreCellText, which reads the column's format (check-box letters or decimal places);
 * EndCellEditHook runs it again after each edit. The format code, the column order string and the
 * row order are translated to and from the column settings the model keeps. The free helpers
 * handle row keys, the total width, and the conversion between grid rows and separated text lines.
 */
#include "foundation/StringGrid.h"
#include "platform/LibText.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <cmath>

namespace {

// Packs a column's alignment into bits 0-1 of the format code. Right wins over centre when both
// flags are set, and anything else, including no horizontal flag, reads as left (1).
int alignmentBits(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 0;
    if (a & Qt::AlignHCenter)
        return 2;
    return 1;
}

// Inverse of alignmentBits. Only the low two bits count, and 3 reads as left like 1, so
// alignmentOf(alignmentBits(a)) keeps right, centre and left.
Qt::Alignment alignmentOf(int bits)
{
    switch (bits & 3) {
    case 0: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Lets queued events be handled before GridKeyDown returns. Without an application object, as for
// a grid used with no window, nothing is processed.
void processPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Takes the text before Sep and removes it and Sep from S.
QString takeField(QString& s, const QString& sep)
{
    // An empty separator never splits: the whole rest is the field and S is left empty, so a loop
    // that takes fields always ends.
    const int p = sep.isEmpty() ? -1 : s.indexOf(sep);
    if (p < 0) {
        const QString all = s;
        s.clear();
        return all;
    }
    const QString f = s.left(p);
    s.remove(0, p + sep.size());
    return f;
}

} // namespace

QString CheckBoxLetters(int kind)
{
    // Only the low two bits select the pair, so the bits 4-5 value of a format code can be passed
    // straight in; the first letter is the checked one.
    switch (kind & 3) {
    case 1: return QStringLiteral("YN");
    case 2: return QStringLiteral("NJ");
    case 3: return QStringLiteral("vX");
    default: return QStringLiteral("JN");
    }
}

bool NormalizeDecimalText(QString& s, int decimals)
{
    // Blank cells are allowed in a number column and stay as typed, without a value.
    if (s.isEmpty() || s == QLatin1String(" "))
        return true;
    double v = 0;
    // A text that strictFloat rejects is left untouched, so the caller can mark the cell.
    if (!grid::strictFloat(s, v))
        return false;
    // The decimal typed is rounded half away from zero ("0,15" to one place
    // is "0,2"), as every reader of a size rounds it, never by the binary
    // value's digits ("0,1").
    const int places = std::max(0, decimals);
    // Negative decimals count as 0, and above six places the parsed value is formatted without
    // RoundDecimals.
    s = FloatToStrFixed(places <= 6 ? RoundDecimals(v, places) : v, places);
    return true;
}

TMyStringGrid::TMyStringGrid(QObject* parent) : GridModel(parent) {}

QString TMyStringGrid::GetCells(int col, int row) const
{
    // GetCells addresses data columns, not display positions: col 0 is data column 1 wherever it
    // is shown. Row 0 gives the heading, which is empty for a column the grid does not have.
    if (row == 0)
        return ValidCol(col + 1) ? Column(col + 1).heading : QString();
    return CellText(col + 1, row);
}

void TMyStringGrid::SetCells(int col, int row, const QString& text)
{
    Q_ASSERT_X(col >= 0 && col < GetColCount(), "TMyStringGrid::SetCells", "write to a column the grid does not have");
    // The text is stored by the column's format, as if it had been typed.
    StoreCellText(col + 1, row, text);
}

QString TMyStringGrid::GetDisplayCell(int col, int row) const
{
    // The 0-based display position is turned into the data column shown there; 0 or less means no
    // such position, and the read gives empty text.
    const int dc = DataColAt(col + 1);
    if (dc <= 0)
        return {};
    if (row == 0)
        return Column(dc).heading;
    return CellText(dc, row);
}

void TMyStringGrid::SetDisplayCell(int col, int row, const QString& text)
{
    const int dc = DataColAt(col + 1);
    if (dc <= 0)
        return;
    if (row == 0) {
        SetHeading(dc, text);
        return;
    }
    // A check-box cell takes only "1" or "0"; any other text leaves the box as it was.
    if (Column(dc).checkBox) {
        if (text == QLatin1String("1"))
            SetCellBool(dc, row, true);
        else if (text == QLatin1String("0"))
            SetCellBool(dc, row, false);
        return;
    }
    SetCellText(dc, row, text);
}

int TMyStringGrid::GetRow() const
{
    // Selection holds display rows; the result is the data row shown there, so it stays right
    // after rows are moved.
    return DataRowAt(Selection().currentRow);
}

void TMyStringGrid::SetRow(int row)
{
    // A data row that is not shown (display row 0 or below) leaves the current cell where it is.
    const int d = GridModel::DisplayRowOf(row);
    if (d > 0)
        SetCurrentCell(Selection().currentCol, d);
}

int TMyStringGrid::GetCol() const
{
    return Selection().currentCol - 1;
}

void TMyStringGrid::SetCol(int col)
{
    // Positions outside 0..Cols()-1 are ignored.
    if (col >= 0 && col < Cols())
        SetCurrentCell(col + 1, Selection().currentRow);
}

int TMyStringGrid::DataColOf(int displayIndex) const
{
    return DataColAt(displayIndex + 1) - 1;
}

int TMyStringGrid::DisplayColOf(int dataIndex) const
{
    return GridModel::DisplayColOf(dataIndex + 1) - 1;
}

bool TMyStringGrid::MouseToCell(int x, int y, int& row, int& col) const
{
    // Both outputs are -1 whenever false is returned, including when no view is attached.
    row = col = -1;
    TMyGrid* v = View();
    if (!v)
        return false;
    int c = 0, r = 0;
    if (!v->CellAt(QPoint(x, y), c, r))
        return false;
    row = r;
    // The row stays a display row; only the column is made 0-based.
    col = c - 1;
    return true;
}

int TMyStringGrid::GetColumnFormat(int col) const
{
    const int dc = DataColAt(col + 1);
    if (dc <= 0)
        return 0;
    const GridColumn& c = Column(dc);
    // A column with formatKind 2 that is no longer a check box is reported as ordinary (0).
    // Example: a centred check box with letter kind 3 gives 2 + 4*2 + 16*3 = 58; a left-aligned
    // number column with 2 decimals gives 1 + 0 + 32 = 33.
    const int kind = c.checkBox ? 2 : (c.formatKind == 2 ? 0 : c.formatKind);
    return alignmentBits(c.alignment) + 4 * kind + 16 * (c.spinIncrement & 3);
}

void TMyStringGrid::SetColumnFormat(int col, int code)
{
    const int dc = DataColAt(col + 1);
    if (dc <= 0)
        return;
    GridColumn& c = Column(dc);
    c.alignment = alignmentOf(code & 3);
    // Bits 4-5 serve both as decimals of a number column and as letter kind of a check box;
    // ColumnDecimals ignores them for check boxes.
    c.spinIncrement = (code >> 4) & 3;
    const int kind = (code >> 2) & 3;
    c.formatKind = kind;
    // Kind 2 makes a check box and sets its values from the letter kind, so code 58 gives a
    // centred box with values "v|X". Kind 1 keeps the check-box flag as it was.
    if (kind == 2) {
        c.checkBox = true;
        const QString letters = CheckBoxLetters(c.spinIncrement);
        c.checkBoxValues = letters.left(1) + QLatin1Char('|') + letters.mid(1, 1);
    } else if (kind == 0 || kind == 3) {
        c.checkBox = false;
    }
    ColumnChanged(dc);
}

int TMyStringGrid::GetColumnWidth(int col) const
{
    const int dc = DataColAt(col + 1);
    return dc > 0 ? Column(dc).width : 0;
}

void TMyStringGrid::SetColumnWidth(int col, double width)
{
    const int dc = DataColAt(col + 1);
    // Non-finite widths are ignored; other widths are rounded to the nearest whole number.
    if (dc > 0 && std::isfinite(width))
        GridModel::SetColumnWidth(dc, int(std::lround(width)));
}

quint32 TMyStringGrid::GetColumnColor(int col) const
{
    const int dc = DataColAt(col + 1);
    if (dc <= 0)
        return grid::kColorWhite;
    const quint32 c = Column(dc).color;
    // A column without its own colour (kColorNone) reads as white.
    return c == grid::kColorNone ? grid::kColorWhite : c;
}

void TMyStringGrid::SetColumnColor(int col, quint32 color)
{
    const int dc = DataColAt(col + 1);
    if (dc > 0)
        GridModel::SetColumnColor(dc, color);
}

QString TMyStringGrid::CheckedLetter(int dataCol) const
{
    // For letter kind 2 this gives "N", so a checked box in such a column reads as "N".
    return CheckBoxLetters(Column(dataCol).spinIncrement).left(1);
}

int TMyStringGrid::ColumnDecimals(int dataCol) const
{
    if (!ValidCol(dataCol) || Column(dataCol).checkBox)
        return 0;
    return Column(dataCol).spinIncrement & 3;
}

QString TMyStringGrid::GetColumnOrder() const
{
    QString out;
    // Display position 0 is not written. For each display position from 1 to Cols()-1, the string
    // lists the 0-based data column shown there, each followed by '|', e.g. "2|1|3|".
    for (int p = 1; p < Cols(); ++p)
        out += QString::number(DataColOf(p)) + QLatin1Char('|');
    return out;
}

void TMyStringGrid::SetColumnOrder(const QString& order)
{
    QString rest = order;
    int n = 0;
    // Field n names the data column to place at display position n. A field that is not a number,
    // is 0 or below, or reaches kMaxColumns is skipped but still counts as a position. Example on
    // 4 columns: "3|1|" moves data column 3 to position 1, then data column 1 to position 2.
    while (!rest.isEmpty()) {
        const QString field = takeField(rest, QStringLiteral("|"));
        ++n;
        bool ok = false;
        const int num = field.trimmed().toInt(&ok);
        if (!ok || num <= 0 || num >= kMaxColumns)
            continue;
        // A column number beyond the grid grows the grid so the column exists; kMaxColumns bounds
        // this.
        if (num >= Cols())
            SetCols(num + 1);
        if (n >= Cols())
            continue;
        const int from = DisplayColOf(num);
        // MoveColumn takes 1-based display positions, hence the +1 on both.
        if (from >= 0 && from != n)
            MoveColumn(from + 1, n + 1);
    }
}

void TMyStringGrid::CommitRowOrder()
{
    CommitRowOrderKeepingCells();
}

void TMyStringGrid::StoreCellText(int dataCol, int row, const QString& text)
{
    if (!ValidCol(dataCol) || !ValidRow(row))
        return;
    const GridColumn& c = Column(dataCol);
    // A check box stores a boolean. A non-empty text is checked exactly when it equals the
    // column's checked letter; an empty text counts as checked only where the checked letter is
    // "N" (letter kind 2).
    if (c.checkBox) {
        const QString checked = CheckedLetter(dataCol);
        if (!text.isEmpty())
            SetCellBool(dataCol, row, text == checked);
        else
            SetCellBool(dataCol, row, checked == QLatin1String("N"));
        return;
    }
    const int d = ColumnDecimals(dataCol);
    // In a number column the text is rewritten to the column's decimals. Text that is no number is
    // kept as typed and its cell is marked silver; a later valid text clears the silver mark but
    // leaves any other cell colour.
    if (d > 0) {
        QString t = text;
        if (NormalizeDecimalText(t, d)) {
            if (CellColor(dataCol, row) == grid::kColorSilver)
                SetCellColor(dataCol, row, grid::kColorNone);
        } else {
            SetCellColor(dataCol, row, grid::kColorSilver);
        }
        SetCellText(dataCol, row, t);
        return;
    }
    SetCellText(dataCol, row, text);
}

void TMyStringGrid::EndCellEditHook(int dataCol, int dataRow)
{
    GridModel::EndCellEditHook(dataCol, dataRow);
    // After the base hook, the cell's text is stored again through StoreCellText, so it gets the
    // column's format and marking.
    if (ValidCol(dataCol) && ValidRow(dataRow))
        StoreCellText(dataCol, dataRow, CellText(dataCol, dataRow));
}

// ---------------------------------------------------------------------------
// Helpers for any grid

bool GridKeyDown(GridModel& g, int key, Qt::KeyboardModifiers shift)
{
    GridSelection& s = g.Selection();
    // Other modifiers, such as the keypad flag, are masked off so they do not stop a key from
    // matching.
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
        s.clearBlock();
        g.DeleteSelection(); // the selected rows, else the current row
        processPending();
        return true;
    }
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        // With no current row, the new row goes in at display row 1.
        g.InsertRowAt(s.currentRow > 0 ? s.currentRow : 1, s.currentCol);
        processPending();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::ShiftModifier) {
        // The current row moves only when rows are selected, and never past the first or last
        // display row; afterwards the current row alone is selected.
        if (!s.rows.isEmpty()) {
            const int next = s.currentRow + (key == Qt::Key_Up ? -1 : 1);
            if (next >= 1 && next <= g.Rows())
                s.currentRow = next;
        }
        if (s.currentRow > 0) {
            s.clearBlock();
            s.rows.insert(s.currentRow);
        }
        if (TMyGrid* v = g.View())
            v->syncSelectionToView();
        processPending();
        return true;
    }
    return false;
}

int GridTotalWidth(const GridModel& g)
{
    // The margin of 4 is added whether or not the row bar is shown; a hidden scroll bar adds
    // nothing.
    int w = g.RowBarOn() ? g.RowBarWidth() + 4 : 4;
    for (int c = 1; c <= g.Cols(); ++c)
        w += g.Column(c).width;
    if (TMyGrid* v = g.View())
        if (v->verticalScrollBar()->isVisible())
            w += v->verticalScrollBar()->width();
    return w;
}

void GridToStrings(const GridModel& g, QStringList& list, const QString& prefix, const QString& sep)
{
    for (int r = 1; r <= g.Rows(); ++r) {
        // Rows are walked in display order, and the cells come from the data row shown at each
        // position.
        const int dr = g.DataRowAt(r);
        QString line;
        if (!prefix.isEmpty())
            line = prefix + sep;
        for (int c = 1; c <= g.Cols(); ++c)
            line += g.CellText(c, dr) + sep;
        list.append(line);
    }
}

void StringsToGrid(GridModel& g, const QStringList& list, const QString& key, const QString& sep)
{
    for (const QString& l : list) {
        QString line = l;
        // With a key, the first field must equal it exactly and is removed before the columns are
        // filled; lines with other keys are skipped.
        if (!key.isEmpty()) {
            QString probe = line;
            if (takeField(probe, sep) != key)
                continue;
            line = probe;
        }
        const int r = g.AppendRow();
        int c = 1;
        // Fields beyond the last column are dropped, and columns without a field stay as AppendRow
        // left them.
        while (!line.isEmpty() && c <= g.Cols()) {
            const QString field = takeField(line, sep);
            if (g.IsCheckBoxCell(c, r)) {
                // "J" is true; so are the column's checked letter and "1",
                // which this grid writes for a checked box itself.
                const QString values = g.ColumnCheckBoxValues(c);
                const bool on = field == QLatin1String("J") || field == QLatin1String("1")
                    || (!values.isEmpty() && field == values.left(1));
                g.SetCell(c, r, qint64(on ? 1 : 0));
            } else {
                g.SetCellText(c, r, field);
            }
            ++c;
        }
    }
}
