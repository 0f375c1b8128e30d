/*
 * Holds the tool dialogs opened from the main window. The customer dialog collects a customer key,
 * a due day and a time, and turns them into a due-date text. The two material-swap dialogs rewrite
 * cells of the order grid: one for each material listed, the other for a single value in the
 * current column. The take-along dialog copies the database file and recent order files into a
 * folder. Each dialog is created on first use, kept in a guarded static pointer, and refilled
 * before it is shown; InstallToolHooks publishes the entry points the other modules call.
 */
#include "app/ToolDialogs.h"
#include "foundation/DataModule.h"
#include "platform/NameGate.h"

#include "app/FormulaCollection.h"
#include "app/SettingsDialogBehaviour.h"
#include "app/MainCommands.h"
#include "workspace/OrderModel.h"
#include "foundation/PathLookup.h"
#include "workspace/PickLists.h"
#include "app/PlanColours.h"
#include "app/SelectionWindow.h"
#include "workspace/SettingsFiles.h"
#include "app/StartUp.h"
#include "app/MainWindow.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandle.h"
#include "platform/Clock.h"
#include "foundation/MasterTable.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/LookupList.h"
#include "foundation/EditControls.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"
#include "platform/ListRows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {

// Always the first swap row, as FillSwapRows builds it; its swaps apply to every board row and not
// to one material.
const QString kAllBoards = QStringLiteral("(Alle Platten)");
// Chosen in a swap cell, this value empties the target cell; an empty swap cell leaves the target
// unchanged.
const QString kClear = QStringLiteral("----");

// Upper case of the letters a to z only (the swap rows are told apart so).
QString upperAsciiLetters(const QString& s)
{
    // Letters outside a to z, accented ones included, keep their case, so "eiche" and "EICHE"
    // count as one swap row but an accented pair that differs only in case counts as two.
    QString r = s;
    for (QChar& c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

// Case-blind comparison for the order cells, through UpperText, unlike the ASCII-only key used for
// swap rows.
bool sameText(const QString& a, const QString& b)
{
    return UpperText(a) == UpperText(b);
}

// Sets an order cell; true when its text changed.
bool setOrderCell(OrderGrid& order, int col, int row, const QString& text)
{
    // Counts only real changes, so the callers' totals, and the order's modified flag that follows
    // from them, stay at zero when every swap is already in place.
    if (order.Cell(col, row) == text)
        return false;
    order.SetCell(col, row, text);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Customer choice

QString DueDayText(const QDate& date)
{
    // QDate::dayOfWeek runs from 1 (Monday) to 7, so it is one above the index into this table.
    static const char* const days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // An invalid date gives an empty text instead of reading outside the table.
    if (!date.isValid())
        return {};
    return QLatin1String(days[date.dayOfWeek() - 1]) + QLatin1Char(' ') + date.toString(QStringLiteral("dd.MM.yyyy"));
}

// Offers today and the 20 days after it, 21 entries in all.
QStringList DueDateItems(const QDate& today)
{
    QStringList items;
    for (int d = 0; d <= 20; ++d)
        items << DueDayText(today.addDays(d));
    return items;
}

QStringList DueTimeItems()
{
    QStringList items;
    // Steps through the day in minutes: 420 gives "07:00", 450 gives "07:30", and the last, 1110,
    // gives "18:30", which makes 24 entries.
    for (int minutes = 7 * 60; minutes <= 18 * 60 + 30; minutes += 30)
        items << QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return items;
}

// Returns nullopt when either part cannot be used. A time that is typed but invalid always fails;
// an empty time only drops the clock part. An empty day is allowed only for a new order and then
// gives an empty string.
std::optional<QString> CustomerDueDate(const QString& day, const QString& time, bool newOrder)
{
    const QTime at = TypedTime(time);
    // Only a non-blank time that TypedTime cannot read is refused; a blank one goes on without a
    // time of day.
    if (!time.trimmed().isEmpty() && !at.isValid())
        return std::nullopt;
    const QString clock = at.isValid() ? QLatin1Char(' ') + at.toString(QStringLiteral("HH:mm")) : QString();
    if (const QDate date = TypedDay(day); date.isValid())
        return DueDayText(date) + clock;
    // A blank day on a dialog that was not aborted means no due date; any other day that cannot be
    // read is refused.
    if (day.trimmed().isEmpty() && newOrder)
        return QString();
    return std::nullopt;
}

// Collects field 5 of every row; a null table gives an empty list.
QStringList CustomerKeys(TDatenBank* customers)
{
    QStringList keys;
    if (!customers)
        return keys;
    // An empty table has no first row; a step that fails ends the walk.
    for (bool row = customers->First(); row && !customers->Eof(); row = customers->Next())
        keys << customers->GetField(5);
    return keys;
}

// Builds the dialog once. The customer list is filled only when it drops down, and the date picker
// copies its date into the editable day field.
Tkunden_form::Tkunden_form(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("kunden_form"));
    setWindowTitle(QStringLiteral("Kunde auswählen"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* grid = new QGridLayout(this);
    auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    auto* customers = new TDropDownCombo(this);
    // Reloads the keys each time the list opens, so customers added since the last opening appear.
    customers->OnDropDown = [this] { FillCustomerList(); };
    Kundenauswahl = customers;
    Kundenauswahl->setObjectName(QStringLiteral("Kundenauswahl"));
    Kundenauswahl->setEditable(true);
    Kundenauswahl->setInsertPolicy(QComboBox::NoInsert);
    Datum_fertig = new QComboBox(this);
    Datum_fertig->setObjectName(QStringLiteral("Datum_fertig"));
    Datum_fertig->setEditable(true);
    Datum_fertig->setInsertPolicy(QComboBox::NoInsert);
    datum_auswahl = new QDateEdit(this);
    datum_auswahl->setObjectName(QStringLiteral("datum_auswahl"));
    datum_auswahl->setCalendarPopup(true);
    datum_auswahl->setDisplayFormat(QLocale(QLocale::German).dateFormat(QLocale::LongFormat));
    // The filter in eventFilter copies the picked date on focus loss as well as on
    // editingFinished.
    datum_auswahl->installEventFilter(this);
    connect(datum_auswahl, &QDateEdit::editingFinished, this, [this] { DateChosen(); });
    Uhrzeit_fertig = new QComboBox(this);
    Uhrzeit_fertig->setObjectName(QStringLiteral("Uhrzeit_fertig"));
    Uhrzeit_fertig->setEditable(true);
    Uhrzeit_fertig->setInsertPolicy(QComboBox::NoInsert);
    // The same row fitting for all three drop-downs, before their items are added.
    for (QComboBox* box : {Kundenauswahl, Datum_fertig, Uhrzeit_fertig})
        platform::FitRowsToAccents(*box->view());
    Uhrzeit_fertig->addItems(DueTimeItems());
    // The starting time; it stays as the last value typed, because PrepareShow leaves the time
    // field alone.
    Uhrzeit_fertig->setEditText(QStringLiteral("12:00"));

    grid->addWidget(label(QStringLiteral("Edit3"), QStringLiteral("Neuer Auftrag für Kunde")), 0, 0);
    grid->addWidget(Kundenauswahl, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Edit1"), QStringLiteral("Fertig bis")), 1, 0);
    grid->addWidget(Datum_fertig, 1, 1);
    grid->addWidget(datum_auswahl, 1, 2);
    grid->addWidget(label(QStringLiteral("Edit2"), QStringLiteral("Uhrzeit")), 2, 0);
    grid->addWidget(Uhrzeit_fertig, 2, 1);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("Neuer Kunde"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        b->setMinimumWidth(120);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 3, 0, 1, 3);
    // OK and the new-customer button both check the fields through EndWith; Abbrechen closes
    // without a check.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { EndWith(ToolResultOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(ToolResultAbort); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { EndWith(ToolResultYes); });

    // The day starts as today, both as text and in the picker.
    const QDate today = wallclock::Date();
    Datum_fertig->setEditText(DueDayText(today));
    datum_auswahl->setDate(today);
}

// Runs before each showing. It empties the customer field and rebuilds the day list from today, so
// a form kept open across midnight offers the new days.
void Tkunden_form::PrepareShow(const QDate& today)
{
    Kundenauswahl->clear();
    Kundenauswahl->setEditText(QString());
    Kundenauswahl->setFocus();
    // QComboBox::clear also empties the edit text, so the typed day is saved and put back after
    // the new items are added.
    const QString kept = Datum_fertig->currentText();
    Datum_fertig->clear();
    Datum_fertig->addItems(DueDateItems(today));
    Datum_fertig->setEditText(kept);
}

void Tkunden_form::FillCustomerList()
{
    // Same pattern as PrepareShow: clearing would drop what the user has typed, so it is read
    // first and restored.
    const QString typed = Kundenauswahl->currentText();
    Kundenauswahl->clear();
    Kundenauswahl->addItems(CustomerKeys(Kunden));
    Kundenauswahl->setEditText(typed);
}

void Tkunden_form::DateChosen()
{
    Datum_fertig->setEditText(DueDayText(datum_auswahl->date()));
}

// Checks the day before the time. The first field with a fault gets the warning and the focus and
// keeps the dialog open; otherwise both texts are written back in normal form, so Result reads the
// cleaned values.
bool Tkunden_form::EndWith(int result)
{
    const auto refuse = [this](QComboBox* field, const QString& fault, const QString& caption) {
        platform::showNotice(fault, platform::Icon::Warning, caption);
        // The keys go to the field again, also where the window manager
        // gives the focus to no window once the message has gone.
        activateWindow();
        field->setFocus();
        if (QLineEdit* edit = field->lineEdit())
            edit->selectAll();
        return false;
    };
    const QString day = Datum_fertig->currentText();
    if (const QString fault = TypedDayFault(day); !fault.isEmpty())
        return refuse(Datum_fertig, fault, QStringLiteral("Fertig bis"));
    const QString typed = Uhrzeit_fertig->currentText();
    if (const QString fault = TypedTimeFault(typed); !fault.isEmpty())
        return refuse(Uhrzeit_fertig, fault, QStringLiteral("Uhrzeit"));
    const QDate date = TypedDay(day);
    // A day that passed TypedDayFault but is not a valid date is kept only trimmed (the blank case
    // that CustomerDueDate treats as no due date).
    Datum_fertig->setEditText(date.isValid() ? DueDayText(date) : day.trimmed());
    const QTime time = TypedTime(typed);
    Uhrzeit_fertig->setEditText(time.isValid() ? time.toString(QStringLiteral("HH:mm")) : typed.trimmed());
    done(result);
    return true;
}

// Maps the dialog code to the result kind; any code other than OK or new customer counts as Abort,
// which also rules out a blank day in CustomerDueDate.
CustomerDialogResult Tkunden_form::Result(int code) const
{
    CustomerDialogResult r;
    r.result = code == ToolResultOk ? CustomerDialogResult::Ok
             : code == ToolResultYes ? CustomerDialogResult::NewCustomer
                                     : CustomerDialogResult::Abort;
    r.Kundenauswahl = Kundenauswahl->currentText();
    r.Datum_fertig = Datum_fertig->currentText();
    r.Uhrzeit_fertig = Uhrzeit_fertig->currentText();
    r.DueDate = CustomerDueDate(r.Datum_fertig, r.Uhrzeit_fertig, r.result != CustomerDialogResult::Abort);
    return r;
}

bool Tkunden_form::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == datum_auswahl && event->type() == QEvent::FocusOut)
        DateChosen();
    return QDialog::eventFilter(watched, event);
}

Tkunden_form& kunden_form()
{
    // QPointer becomes null if the form is destroyed, for example with its parent, and a new one
    // is then built instead of a dangling pointer being used.
    static QPointer<Tkunden_form> form;
    if (!form)
        form = new Tkunden_form(ToolWindowParent());
    return *form;
}

CustomerDialogResult ShowCustomerDialog()
{
    Tkunden_form& f = kunden_form();
    // Must run before RunToolDialog so the lists match today.
    f.PrepareShow(wallclock::Date());
    return f.Result(RunToolDialog(f));
}

// ---------------------------------------------------------------------------
// Material swap

int SwapTargetColumn(int swapCol)
{
    // Maps swap-grid columns 3 to 8 to the order columns they write; any other column gives 0.
    switch (swapCol) {
    case 3: return ColKanteVorne;
    case 4: return ColKanteHinten;
    case 5: return ColKanteLinks;
    case 6: return ColKanteRechts;
    case 7: return ColBelagOben;
    case 8: return ColBelagUnten;
    default: return 0;
    }
}

bool IsBoardRow(const OrderGrid& order, int row)
{
    // A row counts as a board when its Breite cell reads as a number above 0; an empty or
    // unreadable cell gives 0 and excludes the row.
    return ParseFloat(order.Cell(ColBreite, row), 0) > 0;
}

// Skips an empty material and a material already listed with the same ASCII upper case, so each
// material appears once, in its first spelling.
void AddSwapRow(GridModel& swaps, const QString& material)
{
    if (material.isEmpty())
        return;
    const QString key = upperAsciiLetters(material);
    for (int r = 1; r <= swaps.Rows(); ++r)
        if (upperAsciiLetters(swaps.CellText(1, r)) == key)
            return;
    const int r = swaps.AppendRow();
    swaps.SetCellText(1, r, material);
}

void FillSwapRows(GridModel& swaps, const OrderGrid& order)
{
    // Rebuilds from nothing, so kAllBoards always lands in row 1, which the swap functions check
    // by number.
    swaps.SetRows(0);
    AddSwapRow(swaps, kAllBoards);
    // Order row 0 is skipped; data rows start at 1.
    for (int r = 1; r < order.RowCount(); ++r)
        if (IsBoardRow(order, r))
            AddSwapRow(swaps, order.Cell(ColMaterial, r));
}

namespace {

bool rowQualifies(const OrderGrid& order, int row, int swapRow, const QString& material)
{
    // Swap row 1 stands for all boards; other swap rows match rows by their material cell,
    // ignoring case.
    if (swapRow == 1)
        return IsBoardRow(order, row);
    return sameText(order.Cell(ColMaterial, row), material);
}

// Writes one edge or cover column of one order row from one swap row and returns 1 when the cell
// changed. The row is matched by its material as it stands at this moment.
int swapEdgeInRow(const GridModel& swaps, OrderGrid& order, int row, int swapRow, int swapCol)
{
    const QString m = swaps.CellText(1, swapRow);
    QString v = swaps.CellText(swapCol, swapRow);
    if (m.isEmpty() || v.isEmpty())
        return 0;
    if (v == kClear)
        v.clear();
    if (!rowQualifies(order, row, swapRow, m))
        return 0;
    return setOrderCell(order, SwapTargetColumn(swapCol), row, v) ? 1 : 0;
}

// Replaces the material text of the swap row in one order row and returns how many cells changed.
// For row 1 only the material cell of board rows is set; for any other row each of the seven
// columns holding that material is replaced.
int swapMaterialInRow(const GridModel& swaps, OrderGrid& order, int row, int swapRow)
{
    const QString m = swaps.CellText(1, swapRow);
    QString v = swaps.CellText(2, swapRow);
    if (m.isEmpty() || v.isEmpty())
        return 0;
    if (v == kClear)
        v.clear();
    if (swapRow == 1)
        return IsBoardRow(order, row) && setOrderCell(order, ColMaterial, row, v) ? 1 : 0;
    int changed = 0;
    for (int col : {ColMaterial, ColKanteLinks, ColKanteRechts, ColKanteVorne, ColKanteHinten, ColBelagOben, ColBelagUnten})
        if (sameText(order.Cell(col, row), m) && setOrderCell(order, col, row, v))
            ++changed;
    return changed;
}

} // namespace

// For each order row the swap rows run in order, with edges and covers before the material. For
// example, with swap row 2 "EICHE" to "BUCHE" and Kante V "ABS1", an Eiche row first gets ABS1 in
// front, then its Eiche cells become BUCHE. A value written by one swap row can match a later swap
// row on the same pass.
int ApplyMaterialSwaps(const GridModel& swaps, OrderGrid& order)
{
    int changed = 0;
    for (int r = 1; r < order.RowCount(); ++r) {
        for (int i = 1; i <= swaps.Rows(); ++i) {
            for (int c = 3; c <= 8; ++c)
                changed += swapEdgeInRow(swaps, order, r, i, c);
            changed += swapMaterialInRow(swaps, order, r, i);
        }
    }
    return changed;
}

// Builds the drop-down list for a swap cell. Text that starts with '>' names a group, and the
// group's keys are listed; otherwise the group is empty.
QStringList SwapComboItems(int swapCol, const QString& rowMaterial, const QString& text)
{
    const QString group = text.startsWith(QLatin1Char('>')) ? text.mid(1) : QString();
    TDatenBank* table = nullptr;
    // Columns 3 to 6 are edges and always draw from Kanten. The other columns use the first table
    // in which the row's material is found, and Platten when none is found. Null tables are
    // skipped.
    if (swapCol >= 3 && swapCol <= 6) {
        table = Kanten;
    } else {
        for (TDatenBank* t : {Platten, Stangen, Artikel, Kanten})
            if (t && !rowMaterial.isEmpty() && LocateKey(rowMaterial, t)) {
                table = t;
                break;
            }
        if (!table)
            table = Platten;
    }
    QStringList list;
    if (table)
        table->GetGroupList(list, group);
    // Sorted before kClear is added, so the clearing entry always comes first.
    list.sort();
    list.prepend(kClear);
    return list;
}

namespace {

// The drop-down cells of the swap grid (columns 2 to 8).
class SwapComboDelegate : public TGridCellDelegate {
public:
    SwapComboDelegate(GridModel* swaps, QObject* parent) : TGridCellDelegate(parent), swaps_(swaps) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view column is mapped back to the data column; columns below 2 get the default
        // editor.
        const int col = swaps_->dataColOfIndex(index.column());
        if (col < 2)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        platform::FitRowsToAccents(*combo->view());
        const int row = swaps_->dataRowOfIndex(index.row());
        // Choosing an ordinary key just ends the pick; only a group entry refills the list.
        QObject::connect(combo, &QComboBox::textActivated, combo, [this, combo, col, row](const QString& chosen) {
            if (!chosen.startsWith(QLatin1Char('>')))
                return;
            // A group: its keys at once.
            fill(combo, col, row, chosen);
            // Reopened on the next event-loop pass, because the combo box hides its popup after
            // the activation.
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
        });
        return combo;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const int col = swaps_->dataColOfIndex(index.column());
        const int row = swaps_->dataRowOfIndex(index.row());
        // Fills the list from the current cell text, so a cell holding a group name opens on that
        // group's keys.
        fill(combo, col, row, swaps_->CellText(col, row));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    void fill(QComboBox* combo, int col, int row, const QString& text) const
    {
        combo->clear();
        combo->addItems(SwapComboItems(col, swaps_->CellText(1, row), text));
        combo->setEditText(text);
    }
    GridModel* swaps_;
};

} // namespace

TFO_Mat_tauschen::TFO_Mat_tauschen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FO_Mat_tauschen"));
    setWindowTitle(QStringLiteral("Material tauschen"));
    // Eight columns and no rows; Prepare fills the rows before each showing.
    Swaps = new GridModel(8, 0, this);
    Swaps->SetOptions(TMyGridOption::opSelectLine | TMyGridOption::opAlwaysSelectCell | TMyGridOption::opDragDrop
                      | TMyGridOption::opPopupMenu);
    const char* const headings[] = {"Tausche Material", "gegen Material", "Kante V", "Kante H",
                                    "Kante L", "Kante R", "Beleg O", "Belag U"};
    for (int c = 1; c <= 8; ++c) {
        Swaps->SetHeading(c, QString::fromUtf8(headings[c - 1]));
        Swaps->SetColumnWidth(c, 120);
    }
    // Column 1 names the material to replace and is fixed; only the targets in columns 2 to 8 are
    // edited.
    Swaps->Column(1).readOnly = true;
    Swaps->Column(1).color = 0xE1FFFF; // info-tip background
    Swaps->ColumnChanged(1);
    Grid = new TMyGrid(Swaps, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The delegate keeps a pointer to Swaps, which lives as long as the dialog and so outlives the
    // grid.
    Grid->setItemDelegate(new SwapComboDelegate(Swaps, Grid));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("BitBtn1"));
    AbortButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    AbortButton->setObjectName(QStringLiteral("BitBtn2"));
    ApplyButton = new QPushButton(QStringLiteral("Übernehmen"), this);
    ApplyButton->setObjectName(QStringLiteral("BitBtn3"));
    ApplyButton->setDefault(true);
    buttons->addStretch(1);
    for (QPushButton* b : {OkButton, AbortButton, ApplyButton}) {
        b->setMinimumWidth(120);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(ToolResultOk); });
    connect(AbortButton, &QPushButton::clicked, this, [this] { done(ToolResultAbort); });
    // Applies at once and leaves the dialog open; OK applies again in ShowMaterialSwapDialog.
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyClick(); });
}

// Fills the rows from the order, then copies each edge and cover column's heading and width from
// the order grid. A column the order grid hides or shows with width 0 is hidden here too; a shown
// one is made 30 wider.
void TFO_Mat_tauschen::Prepare(const OrderGrid& order)
{
    FillSwapRows(*Swaps, order);
    for (int c = 3; c <= 8; ++c) {
        const int oc = SwapTargetColumn(c);
        const bool shown = order.DisplayColOf(oc) >= 0 && order.ColumnWidth(oc) > 0;
        Swaps->SetHeading(c, order.Heading(oc));
        Swaps->SetColumnWidth(c, shown ? order.ColumnWidth(oc) + 30 : 0);
        // DisplayColOf counts from 1, the view's columns from 0.
        Grid->setColumnHidden(Swaps->DisplayColOf(c) - 1, !shown);
    }
    Grid->applyLayout();
    // Fits the width to the visible columns, keeping the height.
    resize(GridTotalWidth(*Swaps) + 30, height());
}

void TFO_Mat_tauschen::ApplyClick()
{
    ApplyMaterialSwapsToOrder(*Swaps);
}

TFO_Mat_tauschen& FO_Mat_tauschen()
{
    static QPointer<TFO_Mat_tauschen> form;
    if (!form)
        form = new TFO_Mat_tauschen(ToolWindowParent());
    return *form;
}

// Marks the order modified only when a cell really changed.
int ApplyMaterialSwapsToOrder(const GridModel& swaps)
{
    const int changed = ApplyMaterialSwaps(swaps, Order().SG_Quorix);
    if (changed > 0)
        Order().MarkOrderModified(true);
    return changed;
}

bool ShowMaterialSwapDialog()
{
    TFO_Mat_tauschen& f = FO_Mat_tauschen();
    f.Prepare(Order().SG_Quorix);
    // Abort does not undo swaps already applied with the apply button.
    if (RunToolDialog(f) != ToolResultOk)
        return false;
    f.ApplyClick();
    return true;
}

// ---------------------------------------------------------------------------
// Column swap

QChar SwapKindFor(const OrderGrid& order, int col, int row)
{
    // The material column takes the kind of its row; the two cover columns use 'P' and all other
    // columns 'K'.
    if (col == ColMaterial)
        return OrderRowKind(order, row);
    if (col == ColBelagOben || col == ColBelagUnten)
        return QLatin1Char('P');
    return QLatin1Char('K');
}

// Shared between SwapMaterialInColumn, which sets it, and the pick-list fill procedure, which
// reads it while the dialog is open.
QChar& SwapKind()
{
    static QChar kind = QLatin1Char('P');
    return kind;
}

// Replaces oldValue, ignoring case, in every order row. For kind 'K' the column passed in is
// ignored and each column from ColKanteVorne to ColKanteRechts is searched, so one edge value is
// swapped on all sides; any other kind searches only col. Returns the number of cells changed.
int SwapValueInColumn(OrderGrid& order, int col, const QString& oldValue, const QString& newValue, QChar kind)
{
    int changed = 0;
    const QString old = UpperText(oldValue);
    for (int r = 1; r < order.RowCount(); ++r) {
        if (kind == QLatin1Char('K')) {
            for (int c = ColKanteVorne; c <= ColKanteRechts; ++c)
                if (UpperText(order.Cell(c, r)) == old && setOrderCell(order, c, r, newValue))
                    ++changed;
        } else if (UpperText(order.Cell(col, r)) == old && setOrderCell(order, col, r, newValue)) {
            ++changed;
        }
    }
    return changed;
}

QString ColumnSwapCaption(const QString& value)
{
    return QStringLiteral("Material \"") + value + QStringLiteral("\" tauschen gegen:");
}

namespace {

// The pick list of Material: the keys of the kind in SwapKind.
LookupFillProc swapFillProc()
{
    // Reads SwapKind when the list is filled, not when the procedure is made, so each use follows
    // the kind set last.
    return [](QWidget*, QListWidget* list, const QString& text) { FillLookupList(list, text, QString(SwapKind())); };
}

} // namespace

TTauschenForm2::TTauschenForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TauschenForm2"));
    setWindowTitle(QStringLiteral("Material tauschen"));
    auto* layout = new QVBoxLayout(this);
    MaterialLabel = new QLabel(this);
    MaterialLabel->setObjectName(QStringLiteral("MaterialLabel"));
    Material = new QLineEdit(this);
    Material->setObjectName(QStringLiteral("Material"));
    Material->installEventFilter(this);
    layout->addWidget(MaterialLabel);
    layout->addWidget(Material);
    auto* buttons = new QHBoxLayout;
    auto* abort = new QPushButton(QStringLiteral("Abbrechen"), this);
    abort->setObjectName(QStringLiteral("BitBtn2"));
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("BitBtn1"));
    OkButton->setDefault(true);
    buttons->addStretch(1);
    for (QPushButton* b : {abort, OkButton}) {
        b->setMinimumWidth(120);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(ToolResultOk); });
    connect(abort, &QPushButton::clicked, this, [this] { done(ToolResultAbort); });
}

bool TTauschenForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Material) {
        if (event->type() == QEvent::KeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            int key = e->key();
            // A key the pick list uses is consumed, so the line edit does not see it as well.
            if (LookupListKeyDown(Material, key, e->modifiers()))
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            auto* e = static_cast<QKeyEvent*>(event);
            int key = e->key();
            // F2 on a group name lists the keys of that group.
            if (key == Qt::Key_F2 && Material->text().startsWith(QLatin1Char('>')))
                key = Qt::Key_Backspace;
            LookupListKeyUp(Material, key, e->modifiers(), swapFillProc());
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field closes any open pick list.
            LookupListExit(Material);
        }
    }
    return QDialog::eventFilter(watched, event);
}

TTauschenForm2& TauschenForm2()
{
    static QPointer<TTauschenForm2> form;
    if (!form)
        form = new TTauschenForm2(ToolWindowParent());
    return *form;
}

// Swaps the value in the order's current column at the given row. It returns false when the
// position is outside the grid or the dialog is aborted, and true after OK even when no cell
// changed.
bool SwapMaterialInColumn(int row)
{
    OrderGrid& order = Order().SG_Quorix;
    const int col = order.CurrentCol();
    if (col < 1 || row < 1 || row >= order.RowCount())
        return false;
    const QString value = order.Cell(col, row);
    // Must be set before the dialog runs so the pick list shows keys of the right kind.
    SwapKind() = SwapKindFor(order, col, row);
    TTauschenForm2& f = TauschenForm2();
    f.MaterialLabel->setText(ColumnSwapCaption(value));
    f.Material->setText(value);
    if (RunToolDialog(f) != ToolResultOk)
        return false;
    // The search text is the value read before the dialog, so editing only the replacement is
    // enough.
    if (SwapValueInColumn(order, col, value, f.Material->text(), SwapKind()) > 0)
        Order().MarkOrderModified(true);
    return true;
}

// ---------------------------------------------------------------------------
// Take-along copy

namespace {

QString canonicalOrAbsolute(const QString& path)
{
    // A file that does not exist has no canonical path, so the absolute path stands in for
    // comparisons.
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

// Shared state of one take-along run: the result being built and the resolved target folder that
// copyTo writes into.
struct TakeAlongRun {
    TakeAlongResult result;
    QString folder; // target folder on disk

    void copyTo(const QString& source)
    {
        // Counted before any check, so a file that is already in place or fails to copy still
        // counts.
        ++result.Counter;
        const QString target = JoinDiskPath(folder, QFileInfo(source).fileName());
        // Skips copying a file onto itself, for example when the source already lies in the target
        // folder.
        if (QFileInfo::exists(target) && canonicalOrAbsolute(target) == canonicalOrAbsolute(source))
            return; // already there
        // The copy replaces an older one only when complete.
        const atomicfile::WriteResult copied = atomicfile::copyFile(source, target);
        if (!copied)
            result.ErrorText += QStringLiteral("\"") + source + QStringLiteral("\": ") + copied.reason + QStringLiteral("\r\n");
    }
};

} // namespace

// Stops at the first setup fault (blank folder, unreachable home, folder that cannot be made) and
// returns at once. Otherwise it copies the database file and then the order files changed since
// the cut-off, collecting every problem in ErrorText.
TakeAlongResult CopyRecentOrdersRun(int days, const QString& folder, const QDateTime& now)
{
    TakeAlongRun run;
    TakeAlongResult& r = run.result;
    const ProgramState& p = Program();
    if (folder.trimmed().isEmpty()) {
        r.ErrorText = QStringLiteral("Kein Zielverzeichnis angegeben\r\n");
        r.Message = QStringLiteral("Fehler beim Kopieren der Daten:\r\n") + r.ErrorText;
        return r;
    }
    const QString home = DiskPath(p.HomeDirectory);
    // Sets the process's working directory as well; the target folder and database path below are
    // resolved against home.
    if (!QDir::setCurrent(home)) {
        r.ErrorText = QStringLiteral("Das Verzeichnis \"") + p.HomeDirectory + QStringLiteral("\" ist nicht erreichbar\r\n");
        r.Message = QStringLiteral("Fehler beim Kopieren der Daten:\r\n") + r.ErrorText;
        return r;
    }
    run.folder = QDir(home).absoluteFilePath(DiskPath(folder));
    // A result other than 0 means the folder could not be made, and why holds the reason.
    if (QString why; filehandle::makeFolder(run.folder, &why) != 0) {
        r.ErrorText = QStringLiteral("Das Verzeichnis \"") + folder + QStringLiteral("\" kann nicht angelegt werden: ") + why +
                      QStringLiteral("\r\n");
        r.Message = QStringLiteral("Fehler beim Kopieren der Daten:\r\n") + r.ErrorText;
        return r;
    }
    // For example, 7 days sets the cut-off one week before now; a file changed exactly at the
    // cut-off is still copied.
    const QDateTime cutOff = now.addDays(-qint64(days));

    // The database file, when the master data lie in one.
    // Not the file a settings file of another user names (the name gate).
    const QString refused = DatabaseRefusal();
    // When DatabaseRefusal gives a text, the database is not copied and the text joins the errors.
    const QString source = refused.isEmpty() ? DataSourceOfConnection(p.DatabaseString).trimmed() : QString();
    if (!refused.isEmpty())
        r.ErrorText += refused + QStringLiteral("\r\n");
    if (!source.isEmpty())
        run.copyTo(QDir(home).absoluteFilePath(DiskPath(source)));
    // Counts only order files from here on; a failed database copy still shows up through
    // ErrorText.
    r.Counter = 0;

    // The order files, in a fixed order so that a clash always names the same file.
    const QString targetPrefix = canonicalOrAbsolute(run.folder) + QLatin1Char('/');
    QStringList found;
    QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".WOP"), Qt::CaseInsensitive))
            continue;
        if (canonicalOrAbsolute(path).startsWith(targetPrefix))
            continue;
        found << path;
    }
    // Sorting fixes which of two files with the same name is copied, so repeated runs report the
    // same clash.
    std::sort(found.begin(), found.end());
    QHash<QString, QString> copiedByName;
    for (const QString& path : found) {
        const QFileInfo info(path);
        if (info.lastModified() < cutOff)
            continue;
        // Names are compared in upper case, so two files whose names differ only in case go to the
        // same target name and count as a clash.
        const QString key = UpperText(info.fileName());
        const auto earlier = copiedByName.constFind(key);
        if (earlier != copiedByName.constEnd()) {
            r.ErrorText += QStringLiteral("\"") + QDir(home).relativeFilePath(path)
                         + QStringLiteral("\" nicht kopiert: gleichnamiger Auftrag \"")
                         + QDir(home).relativeFilePath(*earlier) + QStringLiteral("\" wurde bereits kopiert\r\n");
            continue;
        }
        copiedByName.insert(key, path);
        run.copyTo(path);
    }
    // Also true when every recent file was skipped as a clash.
    if (r.Counter == 0)
        r.ErrorText += QStringLiteral("Keine Aufträge gefunden\r\n");
    if (r.ErrorText.isEmpty())
        r.Message = QString::number(r.Counter) + QStringLiteral(" Aufträge wurden kopiert");
    else
        r.Message = QStringLiteral("Fehler beim Kopieren der Daten:\r\n") + r.ErrorText;
    return r;
}

TMitnehmenForm::TMitnehmenForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MitnehmenForm"));
    setWindowTitle(QStringLiteral("Dateien mitnehmen"));
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    // Hidden at once below; the visible row is made of two labels around the spin box.
    Label1 = new QLabel(QStringLiteral("Alle Aufträge der letzten             Tage mitnehmen."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Tage = new QSpinBox(this);
    Tage->setObjectName(QStringLiteral("Tage"));
    // Any int is accepted; the value goes unchanged into the cut-off, where a negative count lies
    // after now.
    Tage->setRange(INT_MIN, INT_MAX);
    line->addWidget(new QLabel(QStringLiteral("Alle Aufträge der letzten"), this));
    line->addWidget(Tage);
    line->addWidget(new QLabel(QStringLiteral("Tage mitnehmen."), this));
    line->addStretch(1);
    Label1->hide(); // its text stands around Tage in the row above
    layout->addLayout(line);
    layout->addWidget(new QLabel(QStringLiteral("Aufträge speichern unter:"), this));
    auto* folderRow = new QHBoxLayout;
    Verzeichnis = new QLineEdit(this);
    Verzeichnis->setObjectName(QStringLiteral("Verzeichnis"));
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    folderRow->addWidget(Verzeichnis, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    connect(browse, &QToolButton::clicked, this, [this] { ChooseFolder(); });
    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("BitBtn1"));
    OkButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    for (QPushButton* b : {OkButton, cancel}) {
        b->setMinimumWidth(120);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(ToolResultOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ToolResultAbort); });
}

void TMitnehmenForm::ChooseFolder()
{
    QString folder = Verzeichnis->text();
    // SelectFolder starts from the current text and writes the choice into folder only when it
    // returns true.
    if (SelectFolder(folder, Verzeichnis->text()))
        Verzeichnis->setText(folder);
}

TMitnehmenForm& MitnehmenForm()
{
    static QPointer<TMitnehmenForm> form;
    if (!form)
        form = new TMitnehmenForm(ToolWindowParent());
    return *form;
}

// Both arguments are read before the dialog and written back only after OK, even when the name
// gate then refuses the folder.
bool CopyRecentOrders(int& days, QString& folder)
{
    TMitnehmenForm& f = MitnehmenForm();
    f.Tage->setValue(days);
    f.Verzeichnis->setText(folder);
    // Kept to tell whether the folder still comes from the settings or was typed over in the
    // dialog.
    const QString fromSettings = folder;
    if (RunToolDialog(f) != ToolResultOk)
        return false;
    days = f.Tage->value();
    folder = f.Verzeichnis->text();
    // The folder as the settings file named it leads only as far as each
    // of that file's writers could write (a folder typed here is the
    // worker's own).
    if (const std::optional<settings::Origin> origin = settings::origin(QStringLiteral("MitnehmenVerzeichnis"));
        origin && folder == fromSettings && !folder.trimmed().isEmpty()) {
        // Resolved against the home directory, the same way CopyRecentOrdersRun resolves it, so
        // the gate checks the folder that would be written.
        const QString disk = QDir(DiskPath(Program().HomeDirectory)).absoluteFilePath(DiskPath(folder));
        if (const QString refused = namegate::refusal(
                namegate::Named::from(folder, QStringLiteral("MitnehmenVerzeichnis"), *origin), disk, namegate::Use::Folder);
            !refused.isEmpty()) {
            platform::showMessage(QStringLiteral("Fehler beim Kopieren der Daten:\r\n") + refused);
            return false;
        }
    }
    const QDateTime now = wallclock::Now();
    const TakeAlongResult r = CopyRecentOrdersRun(days, folder, now);
    // Returns true once the run has taken place, whether or not it reported errors; the errors are
    // shown only in the message.
    platform::showMessage(r.Message);
    return true;
}

bool CopyRecentOrdersCommand()
{
    MainSettingsValues& s = MainSettings();
    // Passes the settings fields by reference, so the values confirmed in the dialog are stored in
    // MainSettings.
    return CopyRecentOrders(s.MitnehmenTage, s.MitnehmenVerzeichnis);
}

// ---------------------------------------------------------------------------

void InstallToolHooks()
{
    // Until this runs, those hooks do not lead to the functions in this file.
    CommandHooks().ShowCustomerDialog = ShowCustomerDialog;
    Hooks().LoadSelectionWindow = [] { LoadSelectionWindow(); };
    Hooks().SaveSelectionWindow = [] { SaveSelectionWindow(); };
    Hooks().SaveFormulaCollection = [] { SaveFormulaCollection(); };
    GrundwertHook().ShowCuttingPlanColours = [] { ShowCuttingPlanColours(); };
    MainHooks().ShowMaterialSwap = [] { ShowMaterialSwapDialog(); };
    MainHooks().CopyRecentOrders = [] { CopyRecentOrdersCommand(); };
}
