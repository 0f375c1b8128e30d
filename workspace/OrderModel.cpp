/*
 * Holds the program's one current order: the parts grid, the extra-items grid, two note grids, the
 * header values and the order-wide state (modified flag, optimisation result, discard counter).
 * OrderGrid wraps the string grid so callers use 0-based data columns while the grid model
 * underneath is 1-based, and it draws the "Teil nicht Optimieren" check box from PartNotOptimised.
 * OrderHeader keeps values and hints under lower-case control names and emits changed only when
 * something really changes. MarkOrderModified and Reset both raise DiscardCount, so a run that is
 * still working can tell that its result is stale. A static initialiser gives the routine library
 * read access to the order through Order().
 */
#include "workspace/OrderModel.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderReading.h"
#include "workspace/OrderOnDisk.h"
#include "foundation/CutSize.h"
#include "foundation/PathLookup.h"
#include "foundation/LibOrder.h"
#include "platform/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/LibText.h"

#include <QAction>
#include <QMenu>

QColor HandPriceColour()
{
    return grid::toQColor(0xD1B499);
}

bool PartNotOptimised(const QString& cell)
{
    // Blanks are trimmed and case is ignored, so " j " counts as "J" and stays out of the run;
    // "Ja", "N" and "" are all optimised.
    return UpperText(cell.trimmed()) == QLatin1String("J");
}

// ---------------------------------------------------------------- OrderGrid

OrderGrid::OrderGrid(const QString& name, const QString& layoutName, QObject* parent)
    : TMyStringGrid(parent), layoutName_(layoutName)
{
    setObjectName(name);
    // One column and one fixed heading row until SetDefaultLayout or a stored layout sets the real
    // columns.
    SetColCount(1);
    SetRowCount(1);
    SetFixedCols(1);
    SetFixedRows(1);
}

void OrderGrid::SetDefaultLayout(const QStringList& headings)
{
    // The designed headings are kept so AddMissingDesignedColumns can later extend a shorter
    // stored layout with them.
    designed_ = headings;
    SetColCount(int(headings.size()));
    for (int c = 0; c < headings.size(); ++c) {
        SetDisplayCell(DisplayColOf(c), 0, headings.at(c));
        // The running-number column is narrower than the data columns.
        SetColumnWidth(DisplayColOf(c), c == 0 ? 30 : 80);
    }
    SetColumnFormat(DisplayColOf(0), 4 | 1);
}

void OrderGrid::AddMissingDesignedColumns()
{
    // The loop starts at the present column count, so it only appends; a layout with at least as
    // many columns is left as it is.
    for (int c = ColCount(); c < designed_.size(); ++c) {
        SetColCount(c + 1);
        SetDisplayCell(DisplayColOf(c), 0, designed_.at(c));
        SetColumnWidth(DisplayColOf(c), 80);
    }
}

void OrderGrid::ReplaceRows(const QVector<QStringList>& rows, int firstCol)
{
    {
        // Signals are blocked while cells are filled, and the blocker ends with this scope, so
        // views see one model reset instead of a change per cell.
        const QSignalBlocker quiet(this);
        // Shrinking to the heading row first drops the old rows, so no old text or colour survives
        // into the new rows.
        SetRowCount(1);
        SetRowCount(int(rows.size()) + 1);
        const int cols = GetColCount();
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList& cells = rows.at(r);
            for (int i = 0; i < cells.size() && firstCol + i < cols; ++i)
                if (firstCol + i >= 0)
                    GridModel::SetCell(firstCol + i + 1, r + 1, cells.at(i));
        }
    }
    beginResetModel();
    endResetModel();
}

QColor OrderGrid::CellColour(int col, int row) const
{
    const quint32 c = CellColor(col + 1, row);
    // kColorNone becomes an invalid QColor, which callers read as "no colour set".
    return c == grid::kColorNone ? QColor() : grid::toQColor(c);
}

QString OrderGrid::Cell(int col, int row) const
{
    if (row == 0)
        return Heading(col);
    const QVariant v = GridModel::Cell(col + 1, row);
    // A stored text comes back unchanged; for any other stored value the string grid's own text of
    // the cell is used.
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return GetCells(col, row);
}

void OrderGrid::SetCell(int col, int row, const QString& text)
{
    // Every column the program writes exists (the designed columns are
    // added to shorter stored layouts).
    Q_ASSERT_X(col >= 0 && col < ColCount(), "OrderGrid::SetCell", "write to a column the grid does not have");
    // Row 0 writes the heading instead of a data cell.
    if (row == 0)
        SetHeading(col, text);
    else
        GridModel::SetCell(col + 1, row, text);
}

QColor OrderGrid::ColumnColour(int col) const
{
    const int p = DisplayColOf(col);
    // A column outside the layout has no display position (negative) and reports no colour.
    const quint32 c = p < 0 ? grid::kColorNone : GetColumnColor(p);
    return c == grid::kColorNone ? QColor() : grid::toQColor(c);
}

void OrderGrid::SetCellColour(int col, int row, const QColor& colour)
{
    SetCellColor(col + 1, row, colour.isValid() ? grid::fromQColor(colour) : grid::kColorNone);
}

void OrderGrid::InsertDataRows(int beforeRow, int count)
{
    if (count <= 0)
        return;
    // beforeRow is clamped to 1..RowCount, where RowCount appends after the last data row.
    beforeRow = qBound(1, beforeRow, GetRowCount());
    const int oldRows = GetRowCount() - 1;
    SetRowCount(GetRowCount() + count);
    // Move the rows at and after beforeRow down by count (text, colour).
    for (int r = oldRows; r >= beforeRow; --r) {
        for (int c = 1; c <= Cols(); ++c) {
            GridModel::SetCell(c, r + count, GridModel::Cell(c, r));
            SetCellColor(c, r + count, CellColor(c, r));
        }
    }
    for (int r = beforeRow; r < beforeRow + count; ++r) {
        for (int c = 1; c <= Cols(); ++c) {
            GridModel::SetCell(c, r, QVariant());
            SetCellColor(c, r, grid::kColorNone);
        }
    }
}

void OrderGrid::SetCurrent(int col, int row)
{
    // Row 0 leaves the current row as it is; the column is turned into its display position.
    if (row > 0)
        SetRow(row);
    SetCol(DisplayColOf(col));
}

QVariant OrderGrid::data(const QModelIndex& index, int role) const
{
    // Only the parts grid (layout "Auftrag") gets this; dc is 1-based, hence the dc - 1 compared
    // with ColNichtOptimieren.
    if (role == Qt::CheckStateRole && index.isValid() && layoutName_ == QLatin1String("Auftrag")) {
        const int dc = dataColOfIndex(index.column());
        const int row = dataRowOfIndex(index.row());
        if (dc - 1 == ColNichtOptimieren && ValidCol(dc) && Column(dc).checkBox && ValidRow(row))
            return PartNotOptimised(Cell(ColNichtOptimieren, row)) ? Qt::Checked : Qt::Unchecked;
    }
    return TMyStringGrid::data(index, role);
}

bool OrderGrid::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int col = dataColOfIndex(index.column()) - 1;
    const int row = dataRowOfIndex(index.row());
    // The text before the edit is taken so cellEdited fires only on a real change; writes through
    // SetCell bypass setData and never emit it.
    const QString before = GetCells(col, row);
    const bool done = TMyStringGrid::setData(index, value, role);
    if (done && (role == Qt::EditRole || role == Qt::CheckStateRole) && GetCells(col, row) != before)
        emit cellEdited(col, row);
    return done;
}

// -------------------------------------------------------------- OrderHeader

namespace {
QStringList buildControlNames()
{
    // clear() walks this list in order, so every name here gets a value after a clear.
    QStringList names = {"Kunde", "Adresse", "Betreff", "auftragstext"};
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("Kante%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        names << QStringLiteral("Belag%1").arg(i);
    names << "KalkAuswahl" << "Kalkulation_R" << "Kalkulation_V" << "Preisauswahl" << "Verbucht"
          << "ExportStatus" << "TerminEingabe" << "Auftragsdatei";
    return names;
}
} // namespace

OrderHeader::OrderHeader(QObject* parent) : QObject(parent) { clear(); }

const QStringList& OrderHeader::ControlNames()
{
    static const QStringList names = buildControlNames();
    return names;
}

QVariant OrderHeader::value(const QString& control) const { return values_.value(control.toLower()); }
QString OrderHeader::text(const QString& control) const { return value(control).toString(); }
bool OrderHeader::checked(const QString& control) const { return value(control).toBool(); }
int OrderHeader::index(const QString& control) const
{
    const QVariant v = value(control);
    // Because clear() gives every known control a value, -1 comes only for a name outside
    // ControlNames.
    return v.isValid() ? v.toInt() : -1;
}

void OrderHeader::set(const QString& control, const QVariant& value)
{
    const QString key = control.toLower();
    // The contains check matters: for a missing key value() yields an invalid QVariant, so setting
    // an invalid value on a new key would otherwise be skipped.
    if (values_.value(key) == value && values_.contains(key))
        return;
    values_.insert(key, value);
    emit changed(control);
}

QString OrderHeader::hint(const QString& control) const { return hints_.value(control.toLower()); }

void OrderHeader::setHint(const QString& control, const QString& hint)
{
    const QString key = control.toLower();
    // An empty hint on a control without one counts as unchanged and emits nothing.
    if (hints_.value(key) == hint)
        return;
    hints_.insert(key, hint);
    emit changed(control);
}

void OrderHeader::clear()
{
    values_.clear();
    hints_.clear();
    for (const QString& n : ControlNames()) {
        // Defaults: Verbucht and ExportStatus false, Preisauswahl and KalkAuswahl 0, every other
        // control an empty text; changed is emitted for each so the views refresh.
        QVariant v = QString();
        if (n == QLatin1String("Verbucht") || n == QLatin1String("ExportStatus"))
            v = false;
        else if (n == QLatin1String("Preisauswahl") || n == QLatin1String("KalkAuswahl"))
            v = 0;
        values_.insert(n.toLower(), v);
        emit changed(n);
    }
}

// --------------------------------------------------------------- OrderModel

namespace {
QStringList orderHeadings()
{
    return {"Nr", "Kennung", "Stück", "Bemerkung", "Plattenart", "Länge", "Breite", "Kante vorne",
            "Kante links", "Kante hinten", "Kante rechts", "Furnier Oben", "Furnier unten", "Vorrang",
            "Fuge", "Teil nicht Optimieren", "Kantencode", "?", "?", "Schnitte", "Gefertigt",
            "Anzahl gesamt", "Position", "Info", "CNC", "Abstand", "?", "Regel", "Flags", "Drehung",
            "Übermaß Länge", "Übermaß Breite"};
}
QStringList extraHeadings() { return {"Nr", "Bezeichnung", "Menge", "Einheit", "Preis", "Art", "Kennung"}; }
} // namespace

OrderModel::OrderModel(QObject* parent)
    : QObject(parent),
      SG_Quorix(QStringLiteral("SG_Quorix"), QStringLiteral("Auftrag"), this),
      SG_Zusatz(QStringLiteral("SG_Zusatz"), QStringLiteral("Zusatz"), this),
      Notiz1(QStringLiteral("Notiz1"), QString(), this),
      Notiz2(QStringLiteral("Notiz2"), QString(), this),
      Header(this)
{
    SG_Quorix.SetDefaultLayout(orderHeadings());
    SG_Zusatz.SetDefaultLayout(extraHeadings());
    Notiz1.SetDefaultLayout({"Nr", "Notiz"});
    Notiz2.SetDefaultLayout({"Nr", "Notiz"});
    HinweisTimer.setObjectName(QStringLiteral("HinweisTimer"));
    // Single-shot, so the notice hides 3 seconds after the last start; a new discard restarts the
    // wait.
    HinweisTimer.setSingleShot(true);
    HinweisTimer.setInterval(3000);
    connect(&HinweisTimer, &QTimer::timeout, this, [this] {
        HinweisTimer.stop();
        setHinweisVisible(false);
    });
}

QString OrderModel::HinweisText()
{
    return QStringLiteral("       Achtung!    Die Optimierung wird hiermit verworfen!");
}

void OrderModel::setHinweisVisible(bool visible)
{
    if (hinweisVisible_ == visible)
        return;
    hinweisVisible_ = visible;
    emit hinweisPanelChanged(visible);
}

void OrderModel::MarkOrderModified(bool discardResult)
{
    // The old flag is kept so modifiedChanged is emitted only when the order goes from unmodified
    // to modified.
    const bool was = OrderModified;
    OrderModified = true;
    // The counter rises even when no result exists, so a run that is still working also throws its
    // result away.
    if (discardResult)
        ++DiscardCount;
    if (discardResult && !OptimisationResult.isEmpty()) {
        // A result that was already exported gets a message instead of the passing notice panel.
        if (Header.checked(QStringLiteral("ExportStatus"))) {
            platform::showMessage(QStringLiteral("Optimierung wird zurückgesetzt\r\nDie Datei wurde bereits exportiert"));
        } else {
            setHinweisVisible(true);
            HinweisTimer.start();
        }
        OptimisationResult.clear();
        CreatedCpoutFiles().clear();
        Header.set(QStringLiteral("ExportStatus"), false);
        Header.setHint(QStringLiteral("ExportStatus"), QString());
    }
    if (!was)
        emit modifiedChanged(true);
}

void OrderModel::ColourOrderRow(int row, const QColor& colour)
{
    // Starts at column 1: the running-number column keeps its colour.
    for (int c = 1; c < SG_Quorix.GetColCount(); ++c)
        SG_Quorix.SetCellColour(c, row, colour);
}

QChar OrderModel::RowKind(int row) const
{
    return OrderRowKind(SG_Quorix, row);
}

QChar OrderRowKind(const OrderGrid& grid, int row)
{
    const QString length = grid.GetCells(ColLaenge, row), width = grid.GetCells(ColBreite, row);
    // Example: material a board, length "" and width "600": IsBoardPartWithoutLength is true, so
    // the row is no article, and with a width it is "P".
    if (length.isEmpty()
        && !cutsize::IsBoardPartWithoutLength(grid.GetCells(ColMaterial, row), length, width, orderreading::Lookup()))
        return QLatin1Char('A');
    if (width.isEmpty())
        return QLatin1Char('S');
    return QLatin1Char('P');
}

void OrderModel::Reset()
{
    SG_Quorix.ClearData();
    SG_Zusatz.ClearData();
    Notiz1.ClearData();
    Notiz2.ClearData();
    Header.clear();
    CurrentOrderFile.clear();
    ForgetOrderOnDisk();
    OptimisationResult.clear();
    // Raised here too, so a run that is still working drops its result for the emptied order.
    ++DiscardCount;
    OrderFileOpen = false;
    PalletBoardList.clear();
    HinweisTimer.stop();
    setHinweisVisible(false);
    // modifiedChanged(false) is emitted only when the order had been modified.
    if (OrderModified) {
        OrderModified = false;
        emit modifiedChanged(false);
    }
}

OrderModel& Order()
{
    // Created on the heap and never deleted, so the order is never destroyed while other static
    // objects are torn down at exit.
    static OrderModel* model = new OrderModel; // lives until the program ends
    return *model;
}

QString& CreatedCpoutFiles()
{
    static QString files;
    return files;
}

namespace {
// The routine library reads the current order through this access.
[[maybe_unused]] const bool orderAccessInstalled = [] {
    // Runs during static initialisation of this file; every lambda calls Order() anew, so the
    // library always reads the current state.
    CurrentOrderAccess access;
    access.Cell = [](int col, int row) { return Order().SG_Quorix.Cell(col, row); };
    access.RowKind = [](int row) { return Order().RowKind(row); };
    access.HeaderIndex = [](const QString& control) { return Order().Header.index(control); };
    access.PalletBoardList = [] { return Order().PalletBoardList; };
    access.CalculationRates = [] {
        const TKalkulation k = CurrentCalculation();
        // Only Values[2] to Values[4] of the current calculation are handed on, in that order.
        return std::array<int, 3>{k.Values[2], k.Values[3], k.Values[4]};
    };
    SetCurrentOrderAccess(access);
    return true;
}();
} // namespace

bool IsExtraItemsGrid(const QObject* sender)
{
    const QString grid = QStringLiteral("SG_Zusatz");
    const QString menu = QStringLiteral("ZusatzPopupMenu");
    // Walks up the sender's parents; for an action it also walks up from each object it is
    // attached to, so a menu item of ZusatzPopupMenu counts.
    for (const QObject* o = sender; o; o = o->parent()) {
        const QString n = o->objectName();
        if (n == grid || n == menu)
            return true;
        if (const auto* action = qobject_cast<const QAction*>(o)) {
            for (const QObject* w : action->associatedObjects()) {
                for (const QObject* p = w; p; p = p->parent()) {
                    if (p->objectName() == menu)
                        return true;
                }
            }
        }
    }
    return false;
}

QString ImagesDirectory()
{
    return JoinDiskPath(Program().HomeDirectory, QStringLiteral("Images"));
}
