/*
 * Holds one order in memory: table models for the order rows, the extra items and two note lists,
 * a header of named control values, and flags for the modification state and the optimisation
 * result. OrderGrid keeps a heading row 0 apart from data rows numbered from 1, while the Qt model
 * interface counts data rows from 0, so each Qt-facing call shifts the row by one. OrderHeader
 * stores values under lower-cased control names and signals every change. OrderModel joins them:
 * MarkOrderModified drops a stale optimisation result and shows a timed hint, and Reset returns
 * everything to an empty order. Order() creates a shared instance on its first call.
 */
#include "app/OrderModel.h"

#include "app/PathLookup.h"
#include "export/Services.h"
#include "foundation/ProgramState.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QMenu>

QColor HandPriceColour()
{
    // 0xD1B499 is stored as blue, green, red bytes.
    return QColor(0x99, 0xB4, 0xD1);
}

// ---------------------------------------------------------------- OrderGrid

OrderGrid::OrderGrid(const QString& name, const QString& layoutName, QObject* parent)
    : QAbstractTableModel(parent), layoutName_(layoutName)
{
    setObjectName(name);
    // At least one column exists from the start, and SetColCount never goes below that. Column 0
    // displays the running number.
    columns_.resize(1);
}

// count includes the heading row, so the grid keeps count - 1 data rows and never fewer than zero.
// For example, SetRowCount(5) leaves 4 data rows, and SetRowCount(0) or SetRowCount(1) leaves
// none.
void OrderGrid::SetRowCount(int count)
{
    const int wanted = qMax(0, count - 1);
    const int have = int(rows_.size());
    if (wanted == have)
        return;
    if (wanted > have) {
        // New rows get one empty cell per current column, so every row vector stays ColCount()
        // long.
        beginInsertRows({}, have, wanted - 1);
        for (int i = have; i < wanted; ++i)
            rows_.append(QVector<CellData>(ColCount()));
        endInsertRows();
    } else {
        beginRemoveRows({}, wanted, have - 1);
        rows_.resize(wanted);
        endRemoveRows();
    }
}

void OrderGrid::SetColCount(int count)
{
    // Never fewer than one column. Each data row is resized together with columns_, so Cell and
    // SetCell can index any row by any valid column.
    count = qMax(1, count);
    const int have = ColCount();
    if (count == have)
        return;
    if (count > have) {
        beginInsertColumns({}, have, count - 1);
        columns_.resize(count);
        for (auto& r : rows_)
            r.resize(count);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, count, have - 1);
        columns_.resize(count);
        for (auto& r : rows_)
            r.resize(count);
        endRemoveColumns();
    }
}

// Row 0 means the heading and data rows count from 1. A column or row out of range gives an empty
// string instead of failing.
QString OrderGrid::Cell(int col, int row) const
{
    if (col < 0 || col >= ColCount())
        return {};
    if (row == 0)
        return columns_.at(col).heading;
    if (row < 1 || row > int(rows_.size()))
        return {};
    // Data row N is stored at rows_[N - 1].
    return rows_.at(row - 1).at(col).text;
}

void OrderGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= ColCount())
        return;
    // Row 0 is passed on to SetHeading, so headings and cells can be written through one call.
    if (row == 0) {
        SetHeading(col, text);
        return;
    }
    if (row < 1 || row > int(rows_.size()))
        return;
    CellData& c = rows_[row - 1][col];
    // Writing the same text again emits no signal.
    if (c.text == text)
        return;
    c.text = text;
    // The model index is 0-based, so data row N is model row N - 1. Both roles are reported
    // because data() serves the stored text for each of them.
    const QModelIndex i = index(row - 1, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

QString OrderGrid::Heading(int col) const
{
    return (col >= 0 && col < ColCount()) ? columns_.at(col).heading : QString();
}

void OrderGrid::SetHeading(int col, const QString& text)
{
    if (col < 0 || col >= ColCount())
        return;
    columns_[col].heading = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

// Only data rows carry a cell colour. Row 0 and any position out of range give an invalid colour.
QColor OrderGrid::CellColour(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 1 || row > int(rows_.size()))
        return {};
    return rows_.at(row - 1).at(col).colour;
}

void OrderGrid::SetCellColour(int col, int row, const QColor& colour)
{
    if (col < 0 || col >= ColCount() || row < 1 || row > int(rows_.size()))
        return;
    rows_[row - 1][col].colour = colour;
    const QModelIndex i = index(row - 1, col);
    // Emitted even when the colour is unchanged.
    emit dataChanged(i, i, {Qt::BackgroundRole});
}

int OrderGrid::FormatCode(int col) const { return (col >= 0 && col < ColCount()) ? columns_.at(col).format : 0; }
// Only the low byte of the code is kept; for example, 0x104 is stored as 4.
void OrderGrid::SetFormatCode(int col, int code)
{
    if (col >= 0 && col < ColCount())
        columns_[col].format = code & 0xFF;
}
int OrderGrid::ColumnWidth(int col) const { return (col >= 0 && col < ColCount()) ? columns_.at(col).width : 0; }
void OrderGrid::SetColumnWidth(int col, int width)
{
    if (col >= 0 && col < ColCount())
        columns_[col].width = width;
}
QColor OrderGrid::ColumnColour(int col) const { return (col >= 0 && col < ColCount()) ? columns_.at(col).colour : QColor(); }
void OrderGrid::SetColumnColour(int col, const QColor& colour)
{
    if (col >= 0 && col < ColCount())
        columns_[col].colour = colour;
}

// The column number is padded to two characters with a space. Layout "Auftrag" with column 3 gives
// "Auftrag 3", and with column 12 gives "Auftrag12".
QString OrderGrid::LayoutKey(const QString& layoutName, int dataCol)
{
    return layoutName + QString::asprintf("%2d", dataCol);
}

namespace {
// The whole trimmed text must parse as an integer. " 7 " gives 7, while "12px" or an empty text
// gives 0.
int leadingInt(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}
// The low byte becomes red; for example, 0x0080FF gives red 255, green 128 and blue 0.
QColor fromColourRef(int value)
{
    // Colours are stored as B, G, R bytes of one number.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
} // namespace

// An entry reads "heading|format|width|colour". A column beyond the current count makes the grid
// grow to reach it, and missing fields read as empty, which gives 0.
void OrderGrid::LoadLayoutEntry(int dataCol, const QString& value)
{
    if (dataCol < 0)
        return;
    if (dataCol >= ColCount())
        SetColCount(dataCol + 1);
    const QStringList f = value.split(QLatin1Char('|'));
    SetHeading(dataCol, f.value(0));
    const int format = leadingInt(f.value(1));
    // Column 0 always gets bit 4 added to its format and takes no colour from the entry. For
    // example, "Nr|1|30" gives format 5 and width 30.
    if (dataCol == 0) {
        SetFormatCode(0, format | 4);
        SetColumnWidth(0, leadingInt(f.value(2)));
        return;
    }
    SetFormatCode(dataCol, format);
    SetColumnWidth(dataCol, leadingInt(f.value(2)));
    // A colour field that is 0 or unreadable leaves the column's earlier colour as it was; it does
    // not clear it.
    const int colour = leadingInt(f.value(3));
    if (colour != 0)
        SetColumnColour(dataCol, fromColourRef(colour));
}

// Reads the keys for columns 0, 1, 2 and so on, and stops at the first empty value. The number of
// columns loaded is returned. Columns already present beyond that number are kept.
int OrderGrid::LoadLayout(const std::function<QString(const QString& key)>& read)
{
    int n = 0;
    for (;; ++n) {
        const QString v = read(LayoutKey(layoutName_, n));
        if (v.isEmpty())
            break;
        LoadLayoutEntry(n, v);
    }
    return n;
}

// The column count follows the heading list, with at least one column. Column 0 is 30 wide and
// every other column 80. Cells, format codes and colours that were already set are left alone.
void OrderGrid::SetDefaultLayout(const QStringList& headings)
{
    SetColCount(int(headings.size()));
    for (int c = 0; c < headings.size(); ++c) {
        SetHeading(c, headings.at(c));
        SetColumnWidth(c, c == 0 ? 30 : 80);
    }
}

void OrderGrid::InsertDataRows(int beforeRow, int count)
{
    if (count <= 0)
        return;
    // beforeRow is a 1-based data row clamped to 1..RowCount(). Inserting each row at the same
    // position puts them together as one block, which matches the single range announced to views.
    beforeRow = qBound(1, beforeRow, RowCount());
    beginInsertRows({}, beforeRow - 1, beforeRow - 1 + count - 1);
    for (int i = 0; i < count; ++i)
        rows_.insert(beforeRow - 1, QVector<CellData>(ColCount()));
    endInsertRows();
}

void OrderGrid::RemoveDataRow(int row)
{
    if (row < 1 || row > int(rows_.size()))
        return;
    beginRemoveRows({}, row - 1, row - 1);
    rows_.removeAt(row - 1);
    endRemoveRows();
}

// Drops every data row through a model reset but keeps the columns, headings, widths and colours.
// The current position goes back to column 1, row 1.
void OrderGrid::ClearData()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
    currentRow_ = 1;
    currentCol_ = 1;
}

// Stored without any range check.
void OrderGrid::SetCurrent(int col, int row)
{
    currentCol_ = col;
    currentRow_ = row;
}

// A flat table: only the invisible root has children. The counts leave out the heading row, which
// views get through headerData.
int OrderGrid::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int OrderGrid::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColCount(); }

QVariant OrderGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column();
    // Model row r is data row r + 1.
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Column 0 displays its running number, but editing it shows its stored text.
        if (col == 0 && role == Qt::DisplayRole)
            return QString::number(row); // the running number
        return Cell(col, row);
    case Qt::BackgroundRole: {
        QColor c = CellColour(col, row);
        // A cell's own colour wins over the column colour. With neither set, an invalid QVariant
        // lets the view use its default background.
        if (!c.isValid())
            c = ColumnColour(col);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

// Only EditRole on columns after 0 is accepted.
bool OrderGrid::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0)
        return false;
    const int col = index.column();
    const int row = index.row() + 1;
    // An unchanged value is accepted and emits nothing.
    if (Cell(col, row) == value.toString())
        return true;
    SetCell(col, row, value.toString());
    // cellEdited is emitted only here and not from SetCell, so it marks changes that come in
    // through the model interface. It carries the 1-based data row.
    emit cellEdited(col, row);
    return true;
}

QVariant OrderGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return Heading(section);
    // Vertical headers number the model rows from 1, which matches the data row numbers.
    return section + 1;
}

Qt::ItemFlags OrderGrid::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Column 0 is never editable.
    if (index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

// -------------------------------------------------------------- OrderHeader

namespace {
// Header controls in a fixed order: four text fields, Kante1 to Kante10, Belag1 to Belag5, then
// eight named controls, 27 names in all.
QStringList buildControlNames()
{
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

// clear() fills in every default value before any connection can exist.
OrderHeader::OrderHeader(QObject* parent) : QObject(parent) { clear(); }

const QStringList& OrderHeader::ControlNames()
{
    // Built on first use and shared by every caller.
    static const QStringList names = buildControlNames();
    return names;
}

// Names are lower-cased, so "Kunde" and "kunde" reach the same value. An unknown name gives an
// invalid QVariant.
QVariant OrderHeader::value(const QString& control) const { return values_.value(control.toLower()); }
QString OrderHeader::text(const QString& control) const { return value(control).toString(); }
bool OrderHeader::checked(const QString& control) const { return value(control).toBool(); }
// -1 only when no value is stored at all. A stored value that is not a number gives 0 through
// toInt.
int OrderHeader::index(const QString& control) const
{
    const QVariant v = value(control);
    return v.isValid() ? v.toInt() : -1;
}

void OrderHeader::set(const QString& control, const QVariant& value)
{
    const QString key = control.toLower();
    // The contains check tells a stored invalid QVariant apart from a missing key, so the first
    // time an invalid value is set it is still stored and signalled.
    if (values_.value(key) == value && values_.contains(key))
        return;
    values_.insert(key, value);
    emit changed(control);
}

QString OrderHeader::hint(const QString& control) const { return hints_.value(control.toLower()); }

void OrderHeader::setHint(const QString& control, const QString& hint)
{
    const QString key = control.toLower();
    // An empty hint equals a missing one, so setting an empty hint on a control that has none does
    // nothing.
    if (hints_.value(key) == hint)
        return;
    hints_.insert(key, hint);
    emit changed(control);
}

// Every known control gets its default: false for Verbucht and ExportStatus, 0 for Preisauswahl
// and KalkAuswahl, and an empty string for all others. Values under other names are dropped.
void OrderHeader::clear()
{
    values_.clear();
    hints_.clear();
    // changed is emitted for every known control, even where the value did not change.
    for (const QString& n : ControlNames()) {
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
// 32 headings of the order grid; SetDefaultLayout turns them into 32 columns.
QStringList orderHeadings()
{
    return {"Nr", "Kennung", "Stück", "Bemerkung", "Plattenart", "Länge", "Breite", "Kante vorne",
            "Kante links", "Kante hinten", "Kante rechts", "Furnier Oben", "Furnier unten", "Vorrang",
            "Fuge", "Teil nicht Optimieren", "Kantencode", "?", "?", "Schnitte", "Gefertigt",
            "Anzahl gesamt", "Position", "Info", "CNC", "Abstand", "?", "Regel", "Flags", "Drehung",
            "Übermaß Länge", "Übermaß Breite"};
}
QStringList extraHeadings() { return {"Nr", "Bezeichnung", "Menge", "Einheit", "Preis", "Art"}; }
} // namespace

// The order grid and the extra-items grid get layout names for LoadLayout. The note grids get an
// empty layout name.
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
    // The hint panel shown by MarkOrderModified hides itself 3000 ms after the last start.
    // Starting the single-shot timer again pushes that moment back.
    HinweisTimer.setObjectName(QStringLiteral("HinweisTimer"));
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

// Sets the modified flag and signals only the change from false to true. Without an optimisation
// result nothing is discarded, so the call costs little on each edit.
void OrderModel::MarkOrderModified(bool discardResult)
{
    const bool was = OrderModified;
    OrderModified = true;
    if (discardResult && !OptimisationResult.isEmpty()) {
        // ExportStatus is read before it is reset below. An order that was already exported gets a
        // message box; any other order gets the timed hint panel.
        if (Header.checked(QStringLiteral("ExportStatus"))) {
            platform::showMessage(QStringLiteral("Optimierung wird zurückgesetzt\r\nDie Datei wurde bereits exportiert"));
        } else {
            setHinweisVisible(true);
            HinweisTimer.start();
        }
        // The result, the list of created export files and the export mark with its hint are
        // dropped together, so no export state points to a result that no longer exists.
        OptimisationResult.clear();
        CreatedCpoutFiles().clear();
        Header.set(QStringLiteral("ExportStatus"), false);
        Header.setHint(QStringLiteral("ExportStatus"), QString());
    }
    if (!was)
        emit modifiedChanged(true);
}

// Column 0 keeps its background. A row out of range is ignored by SetCellColour.
void OrderModel::ColourOrderRow(int row, const QColor& colour)
{
    for (int c = 1; c < SG_Quorix.ColCount(); ++c)
        SG_Quorix.SetCellColour(c, row, colour);
}

// An empty length gives 'A', a length with an empty width gives 'S', and both filled gives 'P'. A
// row past the end reads empty cells and counts as 'A'.
QChar OrderModel::RowKind(int row) const
{
    if (SG_Quorix.Cell(ColLaenge, row).isEmpty())
        return QLatin1Char('A');
    if (SG_Quorix.Cell(ColBreite, row).isEmpty())
        return QLatin1Char('S');
    return QLatin1Char('P');
}

// Returns the order to an empty state. The grids' columns and layouts stay.
void OrderModel::Reset()
{
    SG_Quorix.ClearData();
    SG_Zusatz.ClearData();
    Notiz1.ClearData();
    Notiz2.ClearData();
    Header.clear();
    CurrentOrderFile.clear();
    OptimisationResult.clear();
    OrderFileOpen = false;
    PalletBoardList.clear();
    HinweisTimer.stop();
    setHinweisVisible(false);
    // modifiedChanged(false) is emitted only when the order was modified.
    if (OrderModified) {
        OrderModified = false;
        emit modifiedChanged(false);
    }
}

// The heap instance is never deleted here, so the reference stays valid until the program ends.
OrderModel& Order()
{
    static OrderModel* model = new OrderModel; // lives until the program ends
    return *model;
}

// Walks up from the sender through its parents. The result is true when any of them is the
// extra-items grid or its popup menu.
bool IsExtraItemsGrid(const QObject* sender)
{
    const QString grid = QStringLiteral("SG_Zusatz");
    const QString menu = QStringLiteral("ZusatzPopupMenu");
    for (const QObject* o = sender; o; o = o->parent()) {
        const QString n = o->objectName();
        if (n == grid || n == menu)
            return true;
        // For an action, the objects it is attached to are walked up too. An action shown in the
        // popup menu therefore counts even when its own parents do not lead there.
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

// The Images folder under the home directory, joined with one separator. Nothing here checks that
// it exists.
QString ImagesDirectory()
{
    return JoinDiskPath(Program().HomeDirectory, QStringLiteral("Images"));
}
