/*
 * Gives the order's two grids, the parts grid SG_Quorix and the extra-items grid SG_Zusatz, their
 * editing behaviour: edge codes, the material line, new edges, splitting, swapping, colouring and
 * merging rows, veneer-size marks, heading sort, pasting, the order font and entry checks.
 * InstallOrderGridEditing ties this together by setting the grids' callbacks and the order hooks,
 * and by giving each view an OrderCellDelegate for its cell editor and a ViewWatcher for keys,
 * focus, clicks and menus. An edit flows from the editor through setModelData into the grid and
 * ends in OrderCellEditEnded. Optional function hooks, when set, take the place of the colour and
 * font dialogs and of the status panel.
 */
#include "app/OrderGridEditing.h"

#include "workspace/ExtraItems.h"
#include "app/SettingsDialogBehaviour.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "app/OrderHeader.h"
#include "workspace/OrderModel.h"
#include "workspace/OrderReading.h"
#include "workspace/PickLists.h"
#include "workspace/SettingsFiles.h"
#include "app/ToolDialogs.h"
#include "app/MainCommands.h"
#include "foundation/Calculator.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/GridDialogs.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/LookupList.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/RecordForm.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QAbstractButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <algorithm>

namespace {

// Every parts-grid operation in this file reaches the grid through this; the extra-items grid is
// named as Order().SG_Zusatz.
OrderGrid& parts() { return Order().SG_Quorix; }

const QString kQuantityNotice = QStringLiteral("Bei Zeile Splitten muß als Menge mindestens 2 eingetragen sein.");

double number(const OrderGrid& grid, int col, int row) { return ParseFloat(grid.Cell(col, row), 0); }

} // namespace

// ------------------------------------------------------------ edge code

QString LastEdgeText() { return MainSettings().Umleimer; }

// Rebuilds the four edge cells from the row's edge code. The cells are cleared, then the first L
// fills the front cell and any further L the back one, and the first B fills the left cell and any
// further B the right one; "A" stands for "LLBB". Example: code "lb" becomes "LB", so front and
// left get edgeText and back and right stay empty; other letters are passed over. Returns false
// without touching the row for an empty code or for a row outside the data rows 1 to RowCount() -
// 1.
bool ApplyEdgeCode(OrderGrid& grid, int row, const QString& edgeText)
{
    QString code = grid.Cell(ColKantencode, row).toUpper();
    if (code.isEmpty() || row < 1 || row >= grid.RowCount())
        return false;
    // Clearing first is what lets a shorter code remove edges that an earlier, longer code had
    // set.
    for (int c = ColKanteVorne; c <= ColKanteRechts; ++c)
        grid.SetCell(c, row, QString());
    if (code == QLatin1String("A"))
        code = QStringLiteral("LLBB");
    bool firstL = true, firstB = true;
    for (const QChar ch : std::as_const(code)) {
        if (ch == QLatin1Char('L')) {
            grid.SetCell(firstL ? ColKanteVorne : ColKanteHinten, row, edgeText);
            firstL = false;
        } else if (ch == QLatin1Char('B')) {
            grid.SetCell(firstB ? ColKanteLinks : ColKanteRechts, row, edgeText);
            firstB = false;
        }
    }
    return true;
}

// ------------------------------------------------------- material line

namespace {
// Empty until SetMaterialInfoSink sets it; while it is empty, ShowMaterialInfo shows nothing.
std::function<void(const QString&)>& infoSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

// A missing table counts as not found, so MaterialInfoText falls through to the next table; after
// a hit, the GetField calls read the record LocateKey found.
bool found(TDatenBank* table, const QString& key) { return table && LocateKey(key, table); }
} // namespace

// The tables are asked in the order Platten, Stangen, Artikel, Service, and the first that holds
// the key gives the text; an empty key gives empty text. For a board the text is "Platte ", the
// key and " = ", then fields 2 and 3 joined by " X ", then the thickness with " mm" when field 4
// holds one, then " Mit Struktur".
QString MaterialInfoText(const QString& key)
{
    if (key.isEmpty())
        return {};
    if (found(Platten, key)) {
        QString s = QStringLiteral("Platte ") + key + QStringLiteral(" = ") + Platten->GetField(2) + QStringLiteral(" X ")
            + Platten->GetField(3);
        const QString thickness = Platten->GetField(4);
        if (!thickness.isEmpty())
            s += QStringLiteral("    ") + thickness + QStringLiteral(" mm");
        // Any field 7 other than "N" in either case, an empty one too, adds the structure note.
        if (Platten->GetField(7).toUpper() != QLatin1String("N"))
            s += QStringLiteral(" Mit Struktur");
        return s;
    }
    if (found(Stangen, key))
        return QStringLiteral("Stange ") + key + QStringLiteral(" = ") + Stangen->GetField(2);
    if (found(Artikel, key))
        return QStringLiteral("Artikel ") + key;
    if (found(Service, key))
        return QStringLiteral("Service ") + key + QStringLiteral("   ") + Service->GetField(2);
    return QLatin1Char('"') + key + QStringLiteral("\" ist nicht vorhanden");
}

void SetMaterialInfoSink(std::function<void(const QString&)> sink) { infoSink() = std::move(sink); }

// No sink, or a row outside the parts grid's data rows, shows nothing; otherwise the sink gets the
// line for the row's material cell.
void ShowMaterialInfo(int row)
{
    if (!infoSink() || row < 1 || row >= parts().RowCount())
        return;
    infoSink()(MaterialInfoText(parts().Cell(ColMaterial, row)));
}

// ----------------------------------------------------------- new edges

namespace {
// True only for 0 to 10 written exactly as QString::number writes them: "7" is one, while "07",
// "+7" and "11" are not, since the text must equal the number's own form. CheckNewEdges passes
// such cells over without asking.
bool isEdgeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 0 && n <= 10 && text == QString::number(n);
}
} // namespace

// For each of the row's four edge cells, asks whether a name that Kanten does not hold is to be
// created, and returns how many records were appended. Without the setting
// StammdatenAutomatischAbfragen, without a Kanten table, or for a row outside the data rows,
// nothing is asked and 0 is returned.
int CheckNewEdges(int row)
{
    if (!settings::checked(QStringLiteral("StammdatenAutomatischAbfragen")) || !Kanten)
        return 0;
    const OrderGrid& g = parts();
    if (row < 1 || row >= g.RowCount())
        return 0;
    // True when the name already stands in an edge cell before this one in reading order: any edge
    // cell of rows 1 to row - 1, or an edge cell left of col in this row. Example: with front and
    // back both "E7" in a new row, only the front cell leads to a question, so one name is not
    // asked about twice.
    auto earlier = [&g, row](int col, const QString& name) {
        for (int r = 1; r <= row; ++r)
            for (int c = ColKanteVorne; c <= ColKanteRechts; ++c) {
                if (r == row && c >= col)
                    return false;
                if (g.Cell(c, r) == name)
                    return true;
            }
        return false;
    };
    int created = 0;
    for (int c = ColKanteVorne; c <= ColKanteRechts; ++c) {
        const QString name = g.Cell(c, row);
        // Passed over: empty cells, plain numbers 0 to 10, names Kanten holds, names used before,
        // and names for which RefuseKeyNotHeld answers true.
        if (name.isEmpty() || isEdgeNumber(name) || LocateKey(name, Kanten) || earlier(c, name)
            || RefuseKeyNotHeld(Kanten, name))
            continue;
        const QString missing = QStringLiteral("Kante \"%1\" nicht vorhanden!").arg(name);
        // No one to answer: the missing edge is reported and nothing is created.
        if (Unattended()) {
            ReportOrderError(missing, QString());
            continue;
        }
        if (!platform::confirmMasterDataChange(missing + QStringLiteral("\r\nSoll die Kante neu erfasst werden?")))
            continue;
        // The new record gets only the name, in field 1.
        Kanten->Append();
        // A text table holds the name in Windows-1252: one it holds in
        // another form is named.
        SetGivenText(Kanten, 1, name);
        Kanten->Post();
        ++created;
    }
    return created;
}

// ------------------------------------------------------------ row split

bool SplitOrderRow()
{
    // Splits the current row into two rows, or into three when the quantity rounds to 3 or more;
    // every row but the last gets 1 and the last gets what is left. Examples: 5 gives 1, 1 and 3;
    // 2.4 rounds to 2 and gives 1 and 1.4; 1.6 also rounds to 2 and gives 1 and 0.6; 1.4 rounds to
    // 1 and only shows the notice.
    OrderGrid& g = parts();
    const int row = g.CurrentRow();
    if (row < 1 || row >= g.RowCount())
        return false;
    const double quantity = number(g, ColMenge, row);
    const qint64 n = RoundHalfAway(quantity);
    if (n < 2) {
        platform::showNotice(kQuantityNotice, platform::Icon::Information);
        return false;
    }
    // The selection's row and column are display positions. The original and its copies are taken
    // as the display rows at, at + 1 and at + 2, each mapped to its data row with DataRowAt.
    const int at = g.Selection().currentRow;
    const int col = g.Selection().currentCol;
    DuplicateCurrentRow(g, col);
    int count = 2;
    if (n >= 3) {
        DuplicateCurrentRow(g, col);
        count = 3;
    }
    // The last row takes what is left, so the rows add up to the quantity
    // also when it is not a whole number.
    for (int i = 0; i < count - 1; ++i)
        g.SetCell(ColMenge, g.DataRowAt(at + i), QStringLiteral("1"));
    g.SetCell(ColMenge, g.DataRowAt(at + count - 1), FloatToStrGeneral(quantity - (count - 1)));
    Order().MarkOrderModified(true);
    return true;
}

// --------------------------------------------------- swap and colours

QList<int> SelectedDataRows(const OrderGrid& grid)
{
    // The selection holds display rows. They are sorted top to bottom and mapped to data rows, and
    // any row that maps to no data row (0 or less) is left out.
    QList<int> displayRows = grid.Selection().rows.values();
    std::sort(displayRows.begin(), displayRows.end());
    QList<int> rows;
    for (int d : std::as_const(displayRows)) {
        const int r = grid.DataRowAt(d);
        if (r > 0)
            rows.append(r);
    }
    return rows;
}

// Swaps the length and width text of each given data row and returns how many rows changed; the
// order is marked modified only when one did. A row with an empty width, or with length equal to
// width, is passed over. Example: 600/400 becomes 400/600, while 600/600 and 600 with no width
// stay as they are.
int SwapLengthWidth(const QList<int>& dataRows)
{
    OrderGrid& g = parts();
    int changed = 0;
    for (int row : dataRows) {
        const QString length = g.Cell(ColLaenge, row);
        const QString width = g.Cell(ColBreite, row);
        if (width.isEmpty() || length == width)
            continue;
        g.SetCell(ColLaenge, row, width);
        g.SetCell(ColBreite, row, length);
        ++changed;
    }
    if (changed > 0)
        Order().MarkOrderModified(true);
    return changed;
}

// A block selection decides first: its display rows from top to bottom, mapped to data rows.
// Otherwise the selected rows are taken, and without those the current row alone; the list is
// empty when there is none.
QList<int> RowsToColour(const OrderGrid& grid)
{
    const GridSelection& s = grid.Selection();
    QList<int> rows;
    if (s.hasBlock()) {
        for (int d = s.blockTop; d <= s.blockBottom; ++d)
            if (grid.DataRowAt(d) > 0)
                rows.append(grid.DataRowAt(d));
        return rows;
    }
    rows = SelectedDataRows(grid);
    if (rows.isEmpty() && grid.CurrentRow() > 0)
        rows.append(grid.CurrentRow());
    return rows;
}

void ColourRows(const QColor& colour)
{
    const QList<int> rows = RowsToColour(parts());
    for (int row : rows)
        Order().ColourOrderRow(row, colour);
    // Row colours are kept in the order file.
    if (!rows.isEmpty())
        Order().MarkOrderModified(false);
}

// Eight entries of the form "name=hex", ColorA to ColorH; askRowColour makes them the dialog's
// custom colours in this order.
QStringList RowColourDialogColours()
{
    return {"ColorA=C8C8C8", "ColorB=C8C8FF", "ColorC=C8FFC8", "ColorD=C8FFFF",
            "ColorE=FFC8C8", "ColorF=FFC8FF", "ColorG=FFFFC8", "ColorH=FFFFFF"};
}

namespace {
// When set, askRowColour returns its answer without showing any dialog, also when no one is there
// to answer.
std::function<std::optional<QColor>()>& colourChooser()
{
    static std::function<std::optional<QColor>()> chooser;
    return chooser;
}

// The colour dialog with the row colours as custom colours. The values are
// written blue-green-red, as colour values are.
std::optional<QColor> askRowColour(QWidget* parent)
{
    if (colourChooser())
        return colourChooser()();
    // Unattended and without a chooser, no colour is returned, so the menu item colours nothing.
    if (Unattended())
        return std::nullopt;
    const QStringList colours = RowColourDialogColours();
    // Only as many entries are used as the dialog has custom colour slots. The text after "=" is
    // read as hexadecimal, and text that is not hexadecimal gives 0.
    for (int i = 0; i < colours.size() && i < QColorDialog::customCount(); ++i) {
        const quint32 bgr = colours[i].section(QLatin1Char('='), 1).toUInt(nullptr, 16);
        QColorDialog::setCustomColor(i, grid::toQColor(bgr));
    }
    QColorDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ZeilenColorDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}
} // namespace

void SetRowColourChooser(std::function<std::optional<QColor>()> chooser) { colourChooser() = std::move(chooser); }

// ---------------------------------------------------------------- merge

int MergeExtraColumn(const OrderGrid& grid)
{
    // The setting names a column heading, and the data column with that heading must also be equal
    // in EqualParts. When several headings match, the last one in display order wins; the result
    // is -1 when the setting is empty or no heading matches.
    const QString heading = settings::text(QStringLiteral("ZusammenfassenSpalteBeruecksichtigen"));
    if (heading.isEmpty())
        return -1;
    int col = -1;
    for (int p = 0; p < grid.ColCount(); ++p) {
        const int c = grid.DataColOf(p);
        if (c >= 0 && grid.Heading(c) == heading)
            col = c;
    }
    return col;
}

// Two parts are equal when their length and width are equal as numbers and the listed columns and
// the extra column are equal as text, case included. A negative extraCol leaves the extra column
// out.
bool EqualParts(const OrderGrid& grid, int a, int b, int extraCol)
{
    if (number(grid, ColLaenge, a) != number(grid, ColLaenge, b) || number(grid, ColBreite, a) != number(grid, ColBreite, b))
        return false;
    // Besides material, edges and coatings, every column that changes what
    // is cut: veneer group, "not optimised", rotation and the oversizes.
    static const int texts[] = {ColMaterial,   ColKanteVorne, ColKanteHinten,     ColKanteLinks,      ColKanteRechts,
                                ColBelagOben,  ColBelagUnten, ColFuge,            ColNichtOptimieren, ColDrehung,
                                ColUebermassLaenge, ColUebermassBreite};
    for (int c : texts)
        if (grid.Cell(c, a) != grid.Cell(c, b))
            return false;
    return extraCol < 0 || grid.Cell(extraCol, a) == grid.Cell(extraCol, b);
}

// Adds the quantities of parts equal to a row into that row, removes the other rows, and returns
// how many were removed. Row: only the given row gathers, from all rows. All: every row still left
// gathers in turn, from the top down. Selected: only selected rows gather and are gathered.
int MergeEqualParts(MergeScope scope, int row)
{
    OrderGrid& g = parts();
    const int extra = MergeExtraColumn(g);
    // Which data rows take part; kept in step as rows go.
    QVector<bool> taking(g.RowCount(), scope != MergeScope::Selected);
    if (scope == MergeScope::Selected)
        for (int r : SelectedDataRows(g))
            taking[r] = true;
    int removed = 0;
    auto mergeInto = [&](int r) {
        QList<int> equal;
        // Equal rows are collected from the bottom up, so removing them in this order never shifts
        // a row still to be removed. Example: rows 2, 5 and 7 are equal with quantities 3, 2 and 1
        // and are gathered into row 2; row 2 becomes 6, then rows 7 and 5 are removed.
        for (int i = g.RowCount() - 1; i >= 1; --i)
            if (i != r && taking[i] && EqualParts(g, r, i, extra))
                equal.append(i);
        if (equal.isEmpty())
            return;
        double sum = number(g, ColMenge, r);
        for (int i : std::as_const(equal))
            sum += number(g, ColMenge, i);
        g.SetCell(ColMenge, r, FloatToStrGeneral(sum));
        for (int i : std::as_const(equal)) { // from the last upwards
            g.RemoveDataRow(i);
            taking.remove(i);
            ++removed;
        }
        return;
    };
    if (scope == MergeScope::Row) {
        if (row >= 1 && row < g.RowCount())
            mergeInto(row);
    } else {
        for (int r = 1; r < g.RowCount(); ++r)
            if (taking[r])
                mergeInto(r);
    }
    if (removed > 0) {
        g.Selection().rows.clear();
        // Result lines refer to row numbers: they no longer fit.
        Order().MarkOrderModified(true);
    }
    return removed;
}

// ----------------------------------------------------------- veneer marks

QChar VeneerSizeMatch(const OrderGrid& grid, const QString& group, int row, VeneerCache& cache)
{
    // One letter per veneer group, worked out at the first row it is asked for (in
    // MarkVeneerSizes, the group's first row) and cached for every other row of the group. The
    // letter is T when every later row of the group has the same length and width as that row, L
    // when only the lengths agree, B when only the widths agree, and X when neither does; a group
    // of one row gives T. Example: group rows of 600×400, 600×300 and 600×200 give L.
    const auto known = cache.constFind(group);
    if (known != cache.constEnd())
        return *known;
    const double length = number(grid, ColLaenge, row), width = number(grid, ColBreite, row);
    bool lengths = true, widths = true;
    for (int r = row + 1; r < grid.RowCount(); ++r) {
        if (grid.Cell(ColFuge, r) != group)
            continue;
        lengths = lengths && number(grid, ColLaenge, r) == length;
        widths = widths && number(grid, ColBreite, r) == width;
    }
    const QChar letter = lengths && widths ? QLatin1Char('T') : lengths ? QLatin1Char('L') : widths ? QLatin1Char('B') : QLatin1Char('X');
    cache.insert(group, letter);
    return letter;
}

namespace {
// Without a QApplication, the window's base colour is taken as white.
QColor windowColour()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QApplication::palette().color(QPalette::Base);
    return QColor(Qt::white);
}
} // namespace

// Colours the length cells of veneer groups whose lengths all agree (L or T) and the width cells
// of groups whose widths agree (B or T) in the veneer column's colour, and takes that colour off
// cells that are no longer marked. When that colour, white if the column has none, equals the
// window's base colour, nothing is marked or unmarked.
void MarkVeneerSizes()
{
    OrderGrid& g = parts();
    QColor mark = g.ColumnColour(ColFuge);
    if (!mark.isValid())
        mark = QColor(Qt::white);
    if (mark.rgb() == windowColour().rgb())
        return;
    auto set = [&g, &mark](int col, int row, bool on) {
        if (on)
            g.SetCellColour(col, row, mark);
        else if (g.CellColour(col, row).isValid() && g.CellColour(col, row).rgb() == mark.rgb())
            g.SetCellColour(col, row, QColor());
    };
    VeneerCache cache;
    for (int r = 1; r < g.RowCount(); ++r) {
        const QString group = g.Cell(ColFuge, r);
        // Rows without a veneer group get a blank letter, which clears both marks.
        const QChar letter = group.isEmpty() ? QLatin1Char(' ') : VeneerSizeMatch(g, group, r, cache);
        set(ColLaenge, r, letter == QLatin1Char('L') || letter == QLatin1Char('T'));
        set(ColBreite, r, letter == QLatin1Char('B') || letter == QLatin1Char('T'));
    }
}

// ---------------------------------------------------------- heading sort

bool SortGridRows(OrderGrid& grid, int col, bool ascending, bool numeric)
{
    // The rows are first fixed in the order the window shows them, so the sort starts from that
    // order.
    grid.CommitRowOrder();
    const int rows = grid.RowCount() - 1;
    QVector<int> order(rows);
    for (int i = 0; i < rows; ++i)
        order[i] = i + 1;
    // Numeric columns compare as numbers, all others as text without regard to case. stable_sort
    // keeps rows with equal keys in their order, so a sort by a second column keeps the first
    // column's order among equal values.
    auto less = [&](int a, int b) {
        if (numeric)
            return number(grid, col, a) < number(grid, col, b);
        return grid.Cell(col, a).compare(grid.Cell(col, b), Qt::CaseInsensitive) < 0;
    };
    if (ascending)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    // When no row moves, nothing is rewritten, and the false result makes HeadingSortClick leave
    // the order unmarked.
    bool changed = false;
    for (int i = 0; i < rows; ++i)
        changed = changed || order[i] != i + 1;
    if (!changed)
        return false;
    // Cells, colours and formats of data columns 2.. (the running number
    // stays where it is) are rewritten in the new order.
    struct Cell {
        QVariant value;
        quint32 colour;
        QString mask;
    };
    // Everything is copied before any writing, because rows are rewritten in place and a row's old
    // contents may still be needed after its place has been overwritten.
    const int cols = grid.Cols();
    QVector<QVector<Cell>> copy(rows);
    QVector<QString> rowMasks(rows);
    for (int i = 0; i < rows; ++i) {
        rowMasks[i] = grid.RowMask(i + 1);
        for (int c = 2; c <= cols; ++c)
            copy[i].append({grid.GridModel::Cell(c, i + 1), grid.CellColor(c, i + 1), grid.CellMask(c, i + 1)});
    }
    for (int i = 0; i < rows; ++i) {
        // order[i] is the data row, counted from 1, whose contents move to row i + 1.
        const int from = order[i] - 1;
        grid.SetRowMask(i + 1, rowMasks[from]);
        for (int c = 2; c <= cols; ++c) {
            const Cell& cell = copy[from][c - 2];
            grid.GridModel::SetCell(c, i + 1, cell.value);
            grid.SetCellColor(c, i + 1, cell.colour);
            grid.SetCellMask(c, i + 1, cell.mask);
        }
    }
    return true;
}

namespace {
// One direction flag per data column (0 to 100) and grid.
bool toggleDirection(const OrderGrid& grid, int col)
{
    // Keyed by grid address, so each grid keeps its own flags. Each flag starts false, so the
    // first click on a column sorts ascending and the next one descending; columns outside 0 to
    // 100 sort ascending on every click.
    static QHash<const OrderGrid*, QVector<bool>> flags;
    QVector<bool>& f = flags[&grid];
    if (f.isEmpty())
        f.resize(101);
    if (col < 0 || col > 100)
        return true;
    f[col] = !f[col];
    return f[col];
}
} // namespace

// Sorts the clicked column when the setting TabelleSortieren is on. The numeric columns are data
// columns 2 and 4 of the extra items and quantity, length and width of the parts; all others sort
// as text. After a parts sort, the veneer marks are worked out again, since another row may now be
// first in its group.
bool HeadingSortClick(OrderGrid& grid, int col)
{
    if (!settings::checked(QStringLiteral("TabelleSortieren")) || col < 0)
        return false;
    const bool extras = &grid == &Order().SG_Zusatz;
    const bool numeric = extras ? (col == 2 || col == 4) : (col == ColMenge || col == ColLaenge || col == ColBreite);
    const bool ascending = toggleDirection(grid, col);
    if (!SortGridRows(grid, col, ascending, numeric))
        return false;
    Order().MarkOrderModified(true);
    if (!extras)
        MarkVeneerSizes();
    return true;
}

// ----------------------------------------------------- keys and pasting

bool OrderGridEnterKey(OrderGrid& grid, int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Enter inserts a copy of the current row after it and Shift+Enter an empty row, with
    // keypad Enter and Return counting alike. Returns true for these keys whether or not a row
    // came in, and false for any other key or modifier so that callers pass it on.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (m != Qt::ControlModifier && m != Qt::ShiftModifier)
        return false;
    const bool copy = m == Qt::ControlModifier;
    const int before = grid.RowCount();
    InsertRowAfter(grid, copy);
    // A copied part is a new part of the order.
    if (copy && grid.RowCount() > before)
        Order().MarkOrderModified(&grid != &Order().SG_Zusatz);
    return true;
}

// Adds a row when the cursor moves past the last one, but only if the last row shown has a
// non-blank cell from column 1 on; an empty grid always gets one. This way, pressing Down on an
// empty last row does not pile up empty rows.
bool OpenRowPastTheLast(OrderGrid& grid)
{
    if (grid.DataRowCount() > 0) {
        const int last = grid.DataRowAt(grid.DataRowCount());
        bool filled = false;
        for (int c = 1; c < grid.ColCount() && !filled; ++c)
            filled = !grid.Cell(c, last).trimmed().isEmpty();
        if (!filled)
            return false;
    }
    grid.AppendRow();
    return true;
}

// Opens an empty row after the current one, as Shift+Enter does, and lets the view's selection
// follow.
void ContinueWithEmptyRow()
{
    OrderGridEnterKey(parts(), Qt::Key_Return, Qt::ShiftModifier);
    if (TMyGrid* view = parts().View())
        view->syncSelectionToView();
}

// The extra items and the parts' identifier column have their own checks, and every other parts
// column is checked as a part cell. PasteIntoOrderGrid passes -1, so every field pasted into the
// parts grid is checked as a part cell.
QString OrderCellEntryProblem(const OrderGrid& grid, int col, const QString& text)
{
    if (&grid == &Order().SG_Zusatz)
        return OrderEntryProblem(OrderEntryKind::ExtraItem, text);
    return OrderEntryProblem(col == ColKennung ? OrderEntryKind::PartIdentifier : OrderEntryKind::PartCell, text);
}

// Works only for the length, width and quantity of the parts grid's data rows and is empty for
// anything else. The checks run in the order below, and the first problem found stops the rest;
// the message then gets the line saying the part will not be optimised.
QString OrderCellSizeWarning(const OrderGrid& grid, int col, int row)
{
    if (&grid != &Order().SG_Quorix || (col != ColLaenge && col != ColBreite && col != ColMenge) || row < 1)
        return {};
    // An article row (no length, or 0 without a width): its width and its
    // quantity are not judged. A width without a length on a board material
    // is a part whose length is missing, no article.
    const QString material = grid.Cell(ColMaterial, row);
    const QString length = grid.Cell(ColLaenge, row), width = grid.Cell(ColBreite, row);
    const cutsize::Lookup& lookup = orderreading::Lookup();
    const bool article = cutsize::IsArticleRow(material, length, width, lookup);
    // In an article row only the length is judged, because a length can turn the row into a part.
    if (col != ColLaenge && article)
        return {};
    QString problem;
    if (col == ColMenge)
        problem = cutsize::OrderQuantityProblem(QStringLiteral("Stück"), grid.Cell(ColMenge, row));
    else
        problem = cutsize::OrderSizeProblem(col == ColLaenge ? QStringLiteral("Länge") : QStringLiteral("Breite"),
                                            grid.Cell(col, row));
    // A length of 0 beside a width, typed in either cell.
    if (problem.isEmpty() && col != ColMenge)
        problem = cutsize::OrderZeroLengthProblem(length, width);
    // A part of a board material without a length: a length emptied beside
    // a width, or a width typed where the length is missing.
    if (problem.isEmpty() && col != ColMenge)
        problem = cutsize::OrderMissingLengthProblem(material, length, width, lookup);
    // A part of a board material without a width the plan line holds: a
    // width of 0 (or one that rounds to a tenth) typed in either cell, a
    // width emptied. A length typed before its width is not.
    if (problem.isEmpty() && (col == ColBreite || (col == ColLaenge && !width.trimmed().isEmpty())))
        problem = cutsize::OrderZeroWidthProblem(material, length, width, lookup);
    // A size whose cut size, edges deducted and oversize added, is none.
    if (problem.isEmpty() && col != ColMenge)
        problem = cutsize::OrderCutSizeProblem(orderreading::Rows(), row, cutsize::Options::fromSettings(), lookup);
    // A length that makes the row a part: its quantity is judged now.
    if (problem.isEmpty() && col == ColLaenge && !article)
        problem = cutsize::OrderQuantityProblem(QStringLiteral("Stück"), grid.Cell(ColMenge, row));
    return problem.isEmpty() ? problem : problem + QStringLiteral("\r\nSo wird das Teil nicht optimiert.");
}

// Checks every field before anything is pasted; the first refused field shows its message and
// leaves the grid unchanged. Lines are split at CR and a leading LF is dropped, so CRLF and CR
// line ends both work; without a tab, the whole text is one field. After the paste, the order is
// marked modified and the parts grid's veneer marks are redone.
void PasteIntoOrderGrid(OrderGrid& grid, const QString& text)
{
    const bool extras = &grid == &Order().SG_Zusatz;
    const bool tab = text.contains(QLatin1Char('\t'));
    // Every field as the paste will store it.
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (QString line : lines) {
        if (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
        const QStringList fields = tab ? line.split(QLatin1Char('\t')) : QStringList{text};
        for (QString field : fields) {
            field.replace(QStringLiteral("¶"), QLatin1String("\r\n"));
            const QString problem = OrderCellEntryProblem(grid, -1, field);
            if (!problem.isEmpty()) {
                platform::showMessage(problem);
                return;
            }
        }
        // Without a tab, the one field was the whole text, so no further line is looked at.
        if (!tab)
            break;
    }
    // Extra items and tab-separated text are pasted from the first column after the fixed ones in
    // the current row, so the fields fill the row's cells from its start.
    if (extras || tab)
        grid.SetCurrentCell(grid.FixedCols() + 1, grid.Selection().currentRow);
    grid.PasteText(text);
    // Rows pasted stand in the order as the window shows them.
    grid.CommitRowOrder();
    Order().MarkOrderModified(true);
    if (!extras)
        MarkVeneerSizes();
    if (TMyGrid* view = grid.View())
        view->syncSelectionToView();
}

// Column 0 of each data row shows the row's number in place of what the cell holds; every other
// cell shows its own text.
std::optional<QString> OrderCellDisplayText(const OrderGrid& /*grid*/, int col, int row)
{
    if (row < 1)
        return std::nullopt;
    if (col == 0)
        return QString::number(row);
    return std::nullopt;
}

// -------------------------------------------------------------- order font

namespace {
// When set, it replaces the font dialog in ChooseOrderFont; it gets the current font and returns
// nothing to cancel.
std::function<std::optional<QFont>(const QFont&)>& fontChooser()
{
    static std::function<std::optional<QFont>(const QFont&)> chooser;
    return chooser;
}

// A pixel size is taken as it is; a point size is converted at 96 pixels per inch, so 9 pt gives
// 12 and 10 pt gives 13.33, rounded to 13.
int pixelHeight(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return int(RoundHalfAway(font.pointSizeF() * 96.0 / 72.0));
}
} // namespace

void SetOrderFontChooser(std::function<std::optional<QFont>(const QFont&)> chooser) { fontChooser() = std::move(chooser); }

// Puts the font on both views and their headings, and sets twice its pixel height as the row
// height (9 pt gives 24) and its point size as the font size. Only the parts grid's column widths
// are scaled, by the new size over the old one: a width of 100 going from 8 pt to 10 pt becomes
// 125. The font is stored in MainSettings and, as "family, size", in the setting ED_Schriftart.
void ApplyOrderFont(TMyGrid* quorix, TMyGrid* zusatz, const QFont& font)
{
    if (!quorix)
        return;
    GridModel* m = quorix->Model();
    const double oldSize = quorix->font().pointSizeF() > 0 ? quorix->font().pointSizeF() : m->FontSize();
    // A font given in pixels is turned back into points: 16 px gives 12 pt.
    const double newSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    const int rowHeight = 2 * pixelHeight(font);
    quorix->setFont(font);
    quorix->horizontalHeader()->setFont(font);
    m->SetDefaultRowHeight(rowHeight);
    m->SetFontSize(int(RoundHalfAway(newSize)));
    if (oldSize > 0 && newSize > 0)
        for (int c = 1; c <= m->Cols(); ++c)
            m->SetColumnWidth(c, int(RoundHalfAway(m->Column(c).width * newSize / oldSize)));
    quorix->applyLayout();
    if (zusatz) {
        zusatz->setFont(font);
        zusatz->horizontalHeader()->setFont(font);
        zusatz->Model()->SetDefaultRowHeight(rowHeight);
        zusatz->Model()->SetFontSize(int(RoundHalfAway(newSize)));
        zusatz->applyLayout();
    }
    MainSettings().FontName = font.family();
    MainSettings().FontSize = int(RoundHalfAway(newSize));
    settings::set(QStringLiteral("ED_Schriftart"), font.family() + QStringLiteral(", ") + FloatToStrGeneral(newSize));
}

// Asks for a font through the chooser when one is set, else through the font dialog unless no one
// is there to answer. Returns false, changing nothing, when nothing was chosen.
bool ChooseOrderFont(TMyGrid* quorix, TMyGrid* zusatz)
{
    if (!quorix)
        return false;
    std::optional<QFont> chosen;
    if (fontChooser()) {
        chosen = fontChooser()(quorix->font());
    } else if (!Unattended()) {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, quorix->font(), quorix->window());
        if (ok)
            chosen = font;
    }
    if (!chosen)
        return false;
    ApplyOrderFont(quorix, zusatz, *chosen);
    return true;
}

// ------------------------------------------------------------ cell events


bool IsOrderLookupColumn(int col)
{
    // Columns with a pick list: material, every column from ColKanteVorne to ColBelagUnten,
    // identifier, remark and cuts.
    return col == ColMaterial || (col >= ColKanteVorne && col <= ColBelagUnten) || col == ColKennung
        || col == ColBemerkung || col == ColSchnitte;
}

// When editing a parts cell ends, an edited edge code is spelt out into the edge cells, the pick
// list is hidden and the veneer marks are redone, since the cell may be a size or a veneer group.
void OrderCellEditEnded(int col, int row)
{
    if (col == ColKantencode)
        ApplyEdgeCode(parts(), row, LastEdgeText());
    HideLookupList();
    MarkVeneerSizes();
}

void ExtraCellEditEnded(int col, int row) { ExtraItemCellEdited(col, row); }

// Entering a parts cell shows the row's material line; entering the edge code column spells the
// code out again with the current edge text.
void OrderCellEntered(int col, int row)
{
    ShowMaterialInfo(row);
    if (col == ColKantencode)
        ApplyEdgeCode(parts(), row, LastEdgeText());
}

// ------------------------------------------------------------ the views

namespace {

// The view's model is taken to be an OrderGrid; both views given to installView show the order's
// grids.
OrderGrid& gridOf(const TMyGrid* view) { return *static_cast<OrderGrid*>(view->Model()); }

bool isParts(const TMyGrid* view) { return view->Model() == &Order().SG_Quorix; }

// Data column (0-based) and data row of the view's current cell; false
// without one.
bool currentCell(const TMyGrid* view, int& col, int& row)
{
    const QModelIndex idx = view->currentIndex();
    if (!idx.isValid())
        return false;
    // The view's data columns count from 1 and the order's column constants from 0, hence the - 1,
    // as in the grid callbacks.
    col = view->Model()->dataColOfIndex(idx.column()) - 1;
    row = view->Model()->dataRowOfIndex(idx.row());
    return col >= 0 && row >= 1;
}

// Return moves on as Down does: to the cell below, past the last row into
// a new one (OpenRowPastTheLast).
void moveDown(TMyGrid* view)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
}

// Cells show the running number; the editor of a
// cell checks the entry and passes its keys on.
class OrderCellDelegate : public TGridCellDelegate {
public:
    // Keeps the view so that cells and editors can be mapped to the data columns and rows of its
    // OrderGrid.
    explicit OrderCellDelegate(TMyGrid* view) : TGridCellDelegate(view), view_(view) {}

    // Remembers the cell's text before editing so that a refused entry can be put back, forgets
    // keys pressed earlier, and watches the editor's events through eventFilter.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        before_ = index.data(Qt::EditRole).toString();
        pressed_.clear();
        if (editor)
            editor->installEventFilter(const_cast<OrderCellDelegate*>(this));
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // While the user types, the cell follows the editor; the editor is
        // not reset (the caret and trailing blanks stay).
        if (following_)
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // A refused entry in a line editor puts back the text from before and stores nothing.
    // Otherwise the text is stored first and the cell's size warning follows as a notice only, so
    // a value that was warned about stays in the cell.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const int col = view_->Model()->dataColOfIndex(index.column()) - 1;
            const QString problem = OrderCellEntryProblem(gridOf(view_), col, line->text());
            if (!problem.isEmpty()) {
                platform::showMessage(problem);
                // The refused text is not kept; the cell keeps what it held.
                gridOf(view_).SetCell(col, view_->Model()->dataRowOfIndex(index.row()), before_);
                return;
            }
        }
        // What was typed, before the cell's places round it.
        auto* line = qobject_cast<QLineEdit*>(editor);
        const QString typed = line ? line->text().trimmed() : QString();
        QStyledItemDelegate::setModelData(editor, model, index);
        const int col = view_->Model()->dataColOfIndex(index.column()) - 1;
        const int row = view_->Model()->dataRowOfIndex(index.row());
        QString warning = OrderCellSizeWarning(gridOf(view_), col, row);
        // A number the column's places rounded ("0,14" to "0,1") is named as
        // typed, with what the cell holds.
        if (const QString stored = gridOf(view_).Cell(col, row).trimmed(); line && typed != stored)
            warning.replace(QLatin1Char('"') + stored + QLatin1Char('"'),
                            QStringLiteral("\"%1\" (gespeichert als \"%2\")").arg(typed, stored));
        if (!warning.isEmpty())
            platform::showNotice(warning, platform::Icon::Warning);
    }

protected:
    // Text from OrderCellDisplayText, the row number in column 0, replaces the model's text when
    // the cell is painted.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const GridModel* m = view_->Model();
        const int col = m->dataColOfIndex(index.column()) - 1;
        const int row = m->dataRowOfIndex(index.row());
        const std::optional<QString> shown = OrderCellDisplayText(gridOf(view_), col, row);
        if (!shown)
            return;
        option->text = *shown;
        option->features |= QStyleOptionViewItem::HasDisplay;
    }

    // Enter, with or without Ctrl or Shift, is accepted at ShortcutOverride so that no shortcut of
    // the window takes it and the KeyPress comes here. On KeyPress the pick list gets the key
    // first; Ctrl+Enter or Shift+Enter then stores the text, closes the editor and adds a row,
    // while Enter alone stores the text and moves down.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* line = qobject_cast<QLineEdit*>(watched);
        if (!line)
            return TGridCellDelegate::eventFilter(watched, event);
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::ShortcutOverride) {
                if (isEnterKey(key) || isPlainEnter(key)) {
                    event->accept();
                    return true;
                }
                return false;
            }
            int k = key->key();
            // Recorded so that the KeyRelease can tell a key typed here from one pressed in
            // another window.
            pressed_.insert(k);
            if (LookupListKeyDown(view_, k, key->modifiers()))
                return true;
            if (isEnterKey(key)) {
                // The typed text goes into the cell first, then the new row.
                commitData(line);
                closeEditor(line, QAbstractItemDelegate::NoHint);
                OrderGridEnterKey(gridOf(view_), key->key(), key->modifiers());
                view_->syncSelectionToView();
                return true;
            }
            if (isPlainEnter(key)) {
                // The typed text goes into the cell, and the cursor on to
                // the cell below (a new row below the last one).
                commitData(line);
                closeEditor(line, QAbstractItemDelegate::NoHint);
                moveDown(view_);
                return true;
            }
            // A printable key marks the order modified: with true for every parts column except
            // remark and identifier, which pass false, and with true in the extra items.
            if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
                int col = 0, row = 0;
                if (isParts(view_) && currentCell(view_, col, row))
                    Order().MarkOrderModified(col != ColBemerkung && col != ColKennung);
                else if (!isParts(view_))
                    Order().MarkOrderModified(true);
            }
        }
        if (event->type() == QEvent::KeyRelease) {
            // The key may open a modal window; the editor is held by a
            // guarded pointer so that nothing touches it once it is gone.
            const QPointer<QLineEdit> guarded(line);
            auto* released = static_cast<QKeyEvent*>(event);
            // The release of a key pressed elsewhere (the Enter that closed
            // the calculator) is no key typed into the cell.
            const bool typedHere = pressed_.remove(released->key());
            keyUp(guarded, released, typedHere);
            // When keyUp led to the editor being deleted, the event is swallowed here so that the
            // base filter never gets an object that is gone.
            if (!guarded)
                return true;
        }
        return TGridCellDelegate::eventFilter(watched, event);
    }

private:
    // Enter alone stores the text and moves down; isEnterKey below is Enter with Ctrl or Shift,
    // which stores the text and adds a row.
    static bool isPlainEnter(const QKeyEvent* key)
    {
        return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    static bool isEnterKey(const QKeyEvent* key)
    {
        const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
        return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (m == Qt::ControlModifier || m == Qt::ShiftModifier);
    }

    // In pick-list columns (the parts' lookup columns, or column 1 of the extra items), every key
    // release copies the editor's text into the cell and updates the list, and F2 takes the list's
    // choice. In the parts' calculator columns, a key typed in this editor is offered to the
    // calculator. Without a current cell, nothing happens.
    void keyUp(const QPointer<QLineEdit>& line, QKeyEvent* key, bool typedHere) const
    {
        int col = 0, row = 0;
        if (!currentCell(view_, col, row))
            return;
        OrderGrid& g = gridOf(view_);
        const bool lookup = isParts(view_) ? IsOrderLookupColumn(col) : col == 1;
        if (lookup) {
            if (key->key() == Qt::Key_F2) {
                follow(g, col, row, line->text());
                AcceptPick(view_, g, CellPickListFiller(g));
                return;
            }
            // The list is filled from the text typed so far.
            follow(g, col, row, line->text());
            int k = key->key();
            LookupListKeyUp(view_, k, key->modifiers(), CellPickListFiller(g));
            return;
        }
        if (isParts(view_) && IsCalculatorColumn(col) && typedHere) {
            QString text = line->text();
            // The calculator is placed 40 pixels above the cell's top edge, at its left edge.
            const QRect cell = view_->visualRect(view_->currentIndex());
            int k = key->key();
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            // The calculator is modal: the result goes into the cell of the
            // editor it was opened from, and into the editor only while it
            // still exists. The Enter that took the result ends the editing
            // of the cell too.
            if (CalculatorOnOperatorKey(view_->viewport(), k, modifiers, cell.top() - 40, cell.left(), false, text)) {
                follow(g, col, row, text);
                if (line) {
                    line->setText(text);
                    auto* self = const_cast<OrderCellDelegate*>(this);
                    emit self->commitData(line);
                    emit self->closeEditor(line, QAbstractItemDelegate::SubmitModelCache);
                }
            }
        }
    }

    // following_ keeps setEditorData from resetting the editor while the cell takes the editor's
    // text; it is cleared afterwards, so later changes to the cell reach the editor again.
    void follow(OrderGrid& g, int col, int row, const QString& text) const
    {
        following_ = true;
        g.SetCell(col, row, text);
        following_ = false;
    }

    TMyGrid* view_;
    // Mutable because Qt calls these delegate methods as const.
    mutable QString before_;
    mutable bool following_ = false;
    mutable QSet<int> pressed_; // keys pressed in the editor and not yet released
};

} // namespace

// Shift is left out of the check, so "A" typed with Shift counts as typing. Ctrl+V and Alt+F do
// not count, and neither does a key whose text is not printable.
bool TypesIntoCell(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers m = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // AltGr gives some characters ("@", "€", "|"): Ctrl and Alt together.
    const bool plain = m == Qt::NoModifier || m == (Qt::ControlModifier | Qt::AltModifier) || m == Qt::GroupSwitchModifier;
    return plain && !key.text().isEmpty() && key.text().at(0).isPrint();
}

// A grid without rows first gets one through the Insert row command, and the result is false when
// that fails. A current row outside the data rows moves to row 1, keeping its column (at least 1);
// the result is true when there is a current row afterwards.
bool StartRowForTyping(OrderGrid& grid)
{
    if (grid.DataRowCount() < 1 && !RunRowCommand(RowCommand::Insert, &grid == &Order().SG_Zusatz, true))
        return false;
    if (grid.CurrentRow() < 1 || grid.CurrentRow() > grid.DataRowCount())
        grid.SetCurrent(std::max(1, grid.CurrentCol()), 1);
    return grid.CurrentRow() >= 1;
}

namespace {

// Focus, row and mouse events of a view.
class ViewWatcher : public QObject {
public:
    // Parented to the view, so it is deleted with the view; the menu is held by a QPointer, and
    // nothing is shown once the menu is deleted.
    ViewWatcher(TMyGrid* view, QMenu* menu) : QObject(view), view_(view), menu_(menu) {}

    // Only Enter, with or without Ctrl or Shift, is consumed, and its action runs on KeyPress
    // alone so it happens once. Every other event is only watched and returns false, so the view
    // still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
            const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (m == Qt::ControlModifier || m == Qt::ShiftModifier);
            if (enter) {
                if (event->type() == QEvent::KeyPress) {
                    OrderGridEnterKey(gridOf(view_), key->key(), key->modifiers());
                    view_->syncSelectionToView();
                }
                event->accept();
                return true;
            }
            // Return on the grid (no cell being edited: the editor takes its own).
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m == Qt::NoModifier) {
                if (event->type() == QEvent::KeyPress)
                    moveDown(view_);
                event->accept();
                return true;
            }
        }
        // A click anywhere in the grid (its headings, row bar, scroll bars
        // and corner too) gives it the keys: what is typed next goes into
        // the grid, never into the field that had them before.
        if (watched != view_ && event->type() == QEvent::MouseButtonPress && !view_->hasFocus() &&
            !view_->isAncestorOf(QApplication::focusWidget()))
            view_->setFocus(Qt::MouseFocusReason);
        // Typing into a grid without a row starts its first row, as "Zeile
        // Einfügen" would; the key then goes into the row's first cell.
        if (watched == view_ && event->type() == QEvent::KeyPress &&
            TypesIntoCell(*static_cast<QKeyEvent*>(event)) && !view_->currentIndex().isValid() &&
            StartRowForTyping(gridOf(view_)))
            view_->syncSelectionToView();
        if (watched == view_ && event->type() == QEvent::FocusIn && isParts(view_)) {
            int col = 0, row = 0;
            if (currentCell(view_, col, row))
                OrderCellEntered(col, row);
        }
        if (watched == view_ && event->type() == QEvent::FocusOut)
            LookupListExit(view_);
        return false;
    }

    // The material line follows only a change of row, not moves within a row; the edge code is
    // spelt out each time its column is entered.
    void currentChanged(const QModelIndex& now, const QModelIndex& before)
    {
        if (!isParts(view_) || !now.isValid())
            return;
        const int col = view_->Model()->dataColOfIndex(now.column()) - 1;
        const int row = view_->Model()->dataRowOfIndex(now.row());
        if (!before.isValid() || before.row() != now.row())
            ShowMaterialInfo(row);
        if (col == ColKantencode)
            ApplyEdgeCode(parts(), row, LastEdgeText());
    }

    // Opens the menu only over a cell, not over empty space below the rows.
    void showMenu(const QPoint& pos)
    {
        if (!menu_)
            return;
        const QModelIndex idx = view_->indexAt(pos);
        if (!idx.isValid())
            return;
        menu_->popup(view_->viewport()->mapToGlobal(pos));
    }

private:
    TMyGrid* view_;
    QPointer<QMenu> menu_;
};

// One dialog shared by all views, made with the first parent given on first use and made anew if
// it has been deleted.
TFeld_Eigenschaften* columnDialog(QWidget* parent)
{
    static QPointer<TFeld_Eigenschaften> dialog;
    if (!dialog)
        dialog = new TFeld_Eigenschaften(parent);
    return dialog;
}

// True also when the window has no tab widget or no current page; otherwise true only on the page
// TabSheet1.
bool onOrderPage(QWidget* window)
{
    auto* pages = window ? window->findChild<QTabWidget*>(QStringLiteral("PageControl1")) : nullptr;
    return !pages || !pages->currentWidget() || pages->currentWidget()->objectName() == QLatin1String("TabSheet1");
}

QAction* item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Empty without a GUI application or without text on the clipboard.
QString clipboardText()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasText() ? mime->text() : QString();
}

void copyRows(TMyGrid* view)
{
    view->CopyToClipboard();
}

// "Material-Stammdaten": the edge of an edge cell, else the row's material.
void showMasterData()
{
    // Does nothing without a current data row. An edge cell is shown as kind "K" under the name
    // EdgeNameOfCode gives, and any other cell as the row's material with the row's kind.
    const OrderGrid& g = parts();
    const int row = g.CurrentRow();
    if (row < 1)
        return;
    const int col = g.CurrentCol();
    if (col >= ColKanteVorne && col <= ColKanteRechts)
        ShowStammdatenByKind(EdgeNameOfCode(g.Cell(col, row)), QStringLiteral("K"));
    else
        ShowStammdatenByKind(g.Cell(ColMaterial, row), QString(Order().RowKind(row)));
}

// The menu belongs to the view and is reused for every right-click; each action works on the parts
// grid's current or selected rows at the moment it runs.
QMenu* buildPartsMenu(QWidget* window, TMyGrid* view)
{
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("QuorixPopupMenu"));
    QObject::connect(item(menu, "MarkierteZeilekopieren1", QStringLiteral("Markierte Zeile kopieren")), &QAction::triggered,
                     view, [view] { copyRows(view); });
    QObject::connect(item(menu, "MarkierteZeileeinfuegen1", QStringLiteral("Markierte Zeile einfügen")),
                     &QAction::triggered, view, [] { PasteIntoOrderGrid(parts(), clipboardText()); });
    QObject::connect(item(menu, "ZeileSplitten1", QStringLiteral("Zeile Splitten")), &QAction::triggered, view,
                     [window, view] {
                         // Splitting works only while the order page is shown.
                         if (!onOrderPage(window))
                             return;
                         SplitOrderRow();
                         view->syncSelectionToView();
                     });
    QObject::connect(item(menu, "Materialtauschen2", QStringLiteral("Tausche Material...")), &QAction::triggered, view,
                     [] { SwapMaterialInColumn(parts().CurrentRow()); });
    QObject::connect(item(menu, "TauscheLaengeBreite1", QStringLiteral("Tausche Länge<->Breite")), &QAction::triggered,
                     view, [] { SwapLengthWidth(SelectedDataRows(parts())); });
    QObject::connect(item(menu, "Zeilefarbigmarkieren1", QStringLiteral("Zeile farbig markieren")),
                     &QAction::triggered, view, [view] {
                         if (const std::optional<QColor> colour = askRowColour(view))
                             ColourRows(*colour);
                     });
    QMenu* merge = menu->addMenu(QStringLiteral("Zusammenfassen"));
    merge->setObjectName(QStringLiteral("Zusammenfassen1"));
    // The three merge items differ only in scope; each passes the current row, which only
    // MergeScope::Row uses.
    auto mergeItem = [view, merge](const char* name, const QString& caption, MergeScope scope) {
        QObject::connect(item(merge, name, caption), &QAction::triggered, view, [view, scope] {
            MergeEqualParts(scope, parts().CurrentRow());
            view->syncSelectionToView();
        });
    };
    mergeItem("GleicheTeilewiedieseZeile1", QStringLiteral("Gleiche Teile wie diese Zeile"), MergeScope::Row);
    mergeItem("AllengleichenTeile1", QStringLiteral("Allen gleichen Teile"), MergeScope::All);
    mergeItem("MarkierteTeile1", QStringLiteral("Markierte Teile"), MergeScope::Selected);
    QObject::connect(item(menu, "MaterialStammdaten1", QStringLiteral("Material-Stammdaten")), &QAction::triggered,
                     view, [] { showMasterData(); });
    return menu;
}

// The extra items have copy and paste only.
QMenu* buildExtrasMenu(TMyGrid* view)
{
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("ZusatzPopupMenu"));
    QObject::connect(item(menu, "MarkierteZeilekopieren2", QStringLiteral("Markierte Zeile kopieren")), &QAction::triggered,
                     view, [view] { copyRows(view); });
    QObject::connect(item(menu, "MarkierteZeileeinfuegen2", QStringLiteral("Markierte Zeile einfügen")),
                     &QAction::triggered, view, [] { PasteIntoOrderGrid(Order().SG_Zusatz, clipboardText()); });
    return menu;
}

// Gives the view its delegate and a watcher. The watcher filters the view and its headings, scroll
// bars and corner button, so a click on any of them gives the view the keys. A right-click over a
// cell opens the menu and over a heading the column properties; a heading click sorts.
void installView(QWidget* window, TMyGrid* view, QMenu* menu)
{
    view->setItemDelegate(new OrderCellDelegate(view));
    auto* watcher = new ViewWatcher(view, menu);
    view->installEventFilter(watcher);
    for (QWidget* part : {static_cast<QWidget*>(view->horizontalHeader()), static_cast<QWidget*>(view->verticalHeader()),
                          static_cast<QWidget*>(view->horizontalScrollBar()), static_cast<QWidget*>(view->verticalScrollBar())})
        part->installEventFilter(watcher);
    // The first QAbstractButton child of the view, its corner button.
    if (QWidget* corner = view->findChild<QAbstractButton*>())
        corner->installEventFilter(watcher);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, watcher,
                     [watcher](const QModelIndex& now, const QModelIndex& before) { watcher->currentChanged(now, before); });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, watcher, [watcher](const QPoint& p) { watcher->showMenu(p); });

    QHeaderView* heading = view->horizontalHeader();
    heading->setSectionsClickable(true);
    heading->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(heading, &QWidget::customContextMenuRequested, view, [window, view, heading](const QPoint& p) {
        const int section = heading->logicalIndexAt(p);
        if (section >= 0)
            columnDialog(window)->ShowColumnProperties(&gridOf(view), section);
    });
    QObject::connect(heading, &QHeaderView::sectionClicked, view, [view](int section) {
        OrderGrid& grid = gridOf(view);
        const int col = view->Model()->dataColOfIndex(section) - 1;
        // The column clicked is where typing goes next, also in a grid
        // without a row, whose first row typing starts.
        if (col >= 1 && !view->currentIndex().isValid())
            grid.SetCurrent(col, grid.CurrentRow());
        if (HeadingSortClick(grid, col))
            view->syncSelectionToView();
    });
}

} // namespace

// Installs everything once a window and its views exist. window, quorix and zusatz may each be
// null, in which case what needs them is left out. The grids' callbacks get data columns counted
// from 1, hence the - 1.
void InstallOrderGridEditing(QWidget* window, TMyGrid* quorix, TMyGrid* zusatz)
{
    OrderModel& order = Order();
    order.SG_Quorix.OnEndCellEdit = [](int dataCol, int row) { OrderCellEditEnded(dataCol - 1, row); };
    order.SG_Zusatz.OnEndCellEdit = [](int dataCol, int row) { ExtraCellEditEnded(dataCol - 1, row); };
    // Moving a part row fixes the new order and marks the order modified with true; the extra
    // items pass false.
    order.SG_Quorix.OnRowMoved = [](int, int) {
        Order().SG_Quorix.CommitRowOrder();
        Order().MarkOrderModified(true);
    };
    order.SG_Zusatz.OnRowMoved = [](int, int) {
        Order().SG_Zusatz.CommitRowOrder();
        // The order of the extra items is kept in the order file.
        Order().MarkOrderModified(false);
    };
    for (OrderGrid* grid : {&order.SG_Quorix, &order.SG_Zusatz})
        grid->OnMovePastLastRow = [grid] { return OpenRowPastTheLast(*grid); };
    OrderHooks().MarkVeneerSizes = [] { MarkVeneerSizes(); };
    OrderHooks().CheckNewEdges = [](int row) { CheckNewEdges(row); };
    OrderHooks().ClearBoardQuestionAnswer = [] { ClearBoardQuestionAnswer(); };

    if (window) {
        // Held by a QPointer so that the sink does nothing once the window is gone; the text goes
        // to the label StatusPanel1 when the window has one.
        QPointer<QWidget> w = window;
        SetMaterialInfoSink([w](const QString& text) {
            if (!w)
                return;
            if (auto* panel = w->findChild<QLabel*>(QStringLiteral("StatusPanel1")))
                panel->setText(text);
        });
    }
    if (quorix)
        installView(window, quorix, buildPartsMenu(window, quorix));
    if (zusatz)
        installView(window, zusatz, buildExtrasMenu(zusatz));
    if (!window)
        return;
    // The grids of the page "Auftrag" are never squeezed below 20 pixels.
    if (auto* splitter = window->findChild<QSplitter*>(QStringLiteral("Splitter1"))) {
        splitter->setChildrenCollapsible(false);
        for (int i = 0; i < splitter->count(); ++i)
            splitter->widget(i)->setMinimumHeight(20);
    }
    // The right button on the import tool button imports by a definition.
    if (auto* bar = window->findChild<QToolBar*>(QStringLiteral("ToolBar1")))
        if (auto* action = bar->findChild<QAction*>(QStringLiteral("ImportTB")))
            if (QWidget* button = bar->widgetForAction(action)) {
                button->setContextMenuPolicy(Qt::CustomContextMenu);
                QObject::connect(button, &QWidget::customContextMenuRequested, button, [] { QuickImportByDefinition(); });
            }
}
