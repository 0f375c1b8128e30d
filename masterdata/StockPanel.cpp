/*
 * Drives the stock panel under the master-data editor: widgets are looked up by object name under
 * a host, the grid is filled from the editor table's current record, and edited stock is written
 * straight back into that record. ShowStockPanel rereads the table, hooks the search edit and
 * calls FillStockGrid with the record's key. FillStockGrid moves the table to that key and fills
 * one grid row per stock row through StockRowColumns. A cell edit goes through UpdateStockRow,
 * which recomputes the row and calls SaveStockPanel. The list of shown rows and the flags filling
 * and saving are shared; either flag makes FillStockGrid return, so the panel's own writes never
 * refill it.
 */
#include "masterdata/StockPanel.h"

#include "workspace/ToolDialogRunner.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "platform/LibText.h"
#include "foundation/LookupList.h"
#include "foundation/MasterTableFile.h"
#include "foundation/Grid.h"
#include "masterdata/BoardProperties.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/Services.h"
#include "masterdata/MasterDataEditor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

// A guarded pointer: a host that has been destroyed reads as null here.
QPointer<QWidget>& hostSlot()
{
    static QPointer<QWidget> host;
    return host;
}

// With no live host set, the widgets are looked for under ToolWindowParent().
QWidget* host() { return hostSlot() ? hostSlot().data() : ToolWindowParent(); }

template <class T>
T* widget(const char* name)
{
    // Null when there is no host or no child of that name and type, so every caller checks the
    // result.
    QWidget* h = host();
    return h ? h->findChild<T*>(QLatin1String(name)) : nullptr;
}

TMyGrid* stockGrid() { return widget<TMyGrid>("BestandGrid"); }
GridModel* model() { return stockGrid() ? stockGrid()->Model() : nullptr; }
QLineEdit* searchEdit() { return widget<QLineEdit>("Suchbegriff"); }

TDatenBank* editorTable() { return StammdatenFormExists() ? StammdatenForm().Table() : nullptr; }

// Boards and bars get ten size rows; every other table gets one.
int rowsOf(const QString& table)
{
    if (table == QLatin1String("Platten") || table == QLatin1String("Stangen"))
        return 10;
    return 1;
}

// The rows shown for the current record (hidden rows are never written).
QList<int>& shownRows()
{
    static QList<int> rows;
    return rows;
}

// Set while the grid is filled or a row is recomputed, so the cell writes made then cannot start
// another FillStockGrid.
bool filling = false;
// While the panel writes the record the editor's view follows it, but the
// panel itself is not refilled (the user is editing it).
bool saving = false;

// Suchbegriff: typing shows the matching keys under it, F2 shows the stock
// of the key typed (or the next one in order).
class SearchKeyFilter : public QObject {
public:
    using QObject::QObject;
    // F2 hides the lookup list and fills the grid for the typed text, consuming the key. Other key
    // presses go to the lookup list first; releases of editing keys refill the list with
    // StockKeyLookup; losing focus closes the list. Anything not consumed still reaches the edit.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* edit = qobject_cast<QLineEdit*>(o);
        if (!edit)
            return false;
        const LookupFillProc fill = [](QWidget*, QListWidget* list, const QString& text) {
            list->clear();
            list->addItems(StockKeyLookup(text));
        };
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_F2) {
                HideLookupList();
                FillStockGrid(edit->text());
                return true;
            }
            int key = LookupVirtualKey(k->key(), k->modifiers());
            if (LookupListKeyDown(edit, key, k->modifiers()))
                return true;
        } else if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            int key = LookupVirtualKey(k->key(), k->modifiers());
            if (IsLookupEditingKey(key, k->modifiers(), LookupListVisible()))
                LookupListKeyUp(edit, key, k->modifiers(), fill);
        } else if (e->type() == QEvent::FocusOut) {
            LookupListExit(edit);
        }
        return false;
    }
};

void installSearchKey()
{
    QLineEdit* edit = searchEdit();
    // The property marks an edit that already has the filter, so repeated showings install it only
    // once; the filter is parented to the edit and goes with it.
    if (!edit || edit->property("stockLookup").toBool())
        return;
    edit->setProperty("stockLookup", true);
    edit->setReadOnly(false);
    edit->installEventFilter(new SearchKeyFilter(edit));
}

} // namespace

void SetStockPanelHost(QWidget* h) { hostSlot() = h; }

void HideStockPanel()
{
    if (QWidget* p = widget<QWidget>("BestandPanel"))
        p->hide();
}

void ShowStockButton(bool shown)
{
    if (QWidget* b = widget<QWidget>("BestandButton"))
        b->setVisible(shown);
}

bool StockPanelVisible()
{
    QWidget* p = widget<QWidget>("BestandPanel");
    return p && !p->isHidden();
}

// Unknown tables get all zeros. For bars, row 2 gives Lock 14+2-1 = 15 and is stored, while row 5
// gives 64+5-4 = 65 and is shown read-only. Board rows above 3 get Lock 0, so no lock cell is
// filled.
TStockRowColumns StockRowColumns(const QString& table, int row)
{
    TStockRowColumns c;
    if (table == QLatin1String("Artikel")) {
        c.Stock = 4;
    } else if (table == QLatin1String("Rest")) {
        c.Length = 3;
        c.Width = 4;
        c.Stock = 5;
    } else if (table == QLatin1String("Platten")) {
        // The board's size slots; the locks of slots 4 to 10 are not shown.
        const TBoardSizeRow r = BoardSizeRow(row);
        c.Length = r.Length;
        c.Width = r.Width;
        c.Stock = r.Stock;
        c.Lock = row <= 3 ? r.Lock : 0;
        c.LockStored = row <= 3;
    } else if (table == QLatin1String("Stangen")) {
        const TBarSlotColumns r = BarSlotColumns(row);
        c.Length = r.Length;
        c.Stock = r.Stock;
        c.Lock = row <= 3 ? 14 + row - 1 : 64 + row - 4;
        c.LockStored = row <= 3;
    }
    return c;
}

void ShowStockPanel()
{
    TDatenBank* t = editorTable();
    QWidget* p = widget<QWidget>("BestandPanel");
    // Without the editor table, the panel or the grid model nothing happens, and the panel stays
    // as it was.
    if (!t || !p || !model())
        return;
    // The stock shown is the file's as it is now (a batch run may have
    // booked since the table was read), or the user is told it may be older.
    if (StammdatenFormExists())
        StammdatenForm().ReadTableAgain();
    p->show();
    installSearchKey();
    const QString key = t->GetField(t->KeyColumn());
    if (QLineEdit* e = searchEdit())
        e->setText(key);
    // Emptying the grid first ensures that FillStockGrid builds every row anew.
    model()->SetRows(0);
    FillStockGrid(key);
}

void FillStockGrid(const QString& text)
{
    TDatenBank* t = editorTable();
    GridModel* m = model();
    TMyGrid* g = stockGrid();
    if (!t || !m || filling || saving)
        return;
    QLineEdit* edit = searchEdit();
    // When the grid has focus and already shows this text, the rows the user is editing are left
    // untouched.
    if (g->hasFocus() && edit && edit->text() == text)
        return;
    // The table moves only when its key differs from the text, case ignored.
    if (UpperText(t->GetField(t->KeyColumn())) != UpperText(text)) {
        t->FindNearest(text);
        // A database table finds only the equal key there: the next key in
        // order is looked for as in a text table.
        if (SqlTable* s = t->Table(); s && UpperText(t->GetField(t->KeyColumn())) != UpperText(text)) {
            t->BeforeMove();
            s->SortedLocateNearest(QVariant(text));
            t->AfterMove();
        }
    }
    filling = true;
    if (edit)
        edit->setText(text);
    const QString table = t->TableName();
    const int rows = rowsOf(table);
    m->SetRows(0);
    // Shrinking to zero first drops whatever the previous record left in the cells.
    m->SetRows(rows);
    m->Column(StockLocked).checkBox = true;
    m->Column(StockLocked).checkBoxValues = QStringLiteral("J|N");
    m->ColumnChanged(StockLocked);
    shownRows().clear();
    for (int r = 1; r <= rows; ++r) {
        const TStockRowColumns c = StockRowColumns(table, r);
        const bool sizeRows = table == QLatin1String("Platten") || table == QLatin1String("Stangen");
        // A size row whose length is zero or unreadable is hidden and skipped, so it never enters
        // shownRows and is never written back.
        const bool shown = !sizeRows || ParseFloat(t->GetField(c.Length), 0) != 0;
        // DisplayRowOf counts from 1, while the view's rows count from 0.
        g->setRowHidden(m->DisplayRowOf(r) - 1, !shown);
        if (!shown)
            continue;
        shownRows().append(r);
        if (c.Length)
            m->SetCellFloat(StockLength, r, ParseFloat(t->GetField(c.Length), 0));
        if (c.Width)
            m->SetCellFloat(StockWidth, r, ParseFloat(t->GetField(c.Width), 0));
        // Old and new stock start equal, with in and out empty; an unreadable stock reads as 0.
        const QString stock = QString::number(ParseInt(t->GetField(c.Stock), 0));
        m->SetCellText(StockOld, r, stock);
        m->SetCellText(StockNew, r, stock);
        if (c.Lock)
            m->SetCellText(StockLocked, r, UpperText(t->GetField(c.Lock)) == QLatin1String("J") ? QStringLiteral("J")
                                                                                             : QStringLiteral("N"));
    }
    // Locks that are never written back cannot be ticked.
    m->CellReadOnly = [table](int col, int row) {
        return col == StockLocked && !StockRowColumns(table, row).LockStored;
    };
    QList<int> visible;
    if (table == QLatin1String("Artikel"))
        visible = {StockOld, StockIn, StockOut, StockNew};
    else if (table == QLatin1String("Stangen"))
        visible = {StockLength, StockOld, StockLocked, StockIn, StockOut, StockNew};
    else if (table == QLatin1String("Rest"))
        visible = {StockLength, StockWidth, StockOld, StockIn, StockOut, StockNew};
    else
        visible = {StockLength, StockWidth, StockOld, StockLocked, StockIn, StockOut, StockNew};
    for (int c = StockLength; c <= StockNew; ++c)
        g->setColumnHidden(m->DisplayColOf(c) - 1, !visible.contains(c));
    filling = false;
}

// With old 10, in 5 and out 2, new becomes 13. Setting new to 7 puts 3 into out and clears in;
// setting it to 12 puts 2 into in and clears out. Rows outside 1..Rows() are ignored.
void UpdateStockRow(int col, int row)
{
    GridModel* m = model();
    if (!m || row < 1 || row > m->Rows())
        return;
    const qint64 old = m->CellInt(StockOld, row);
    filling = true;
    if (col == StockIn || col == StockOut) {
        m->SetCellInt(StockNew, row, old + m->CellInt(StockIn, row) - m->CellInt(StockOut, row));
    } else if (col == StockNew) {
        const qint64 now = m->CellInt(StockNew, row);
        if (old >= now) {
            m->SetCellInt(StockOut, row, old - now);
            m->SetCellText(StockIn, row, QString());
        } else {
            m->SetCellInt(StockIn, row, now - old);
            m->SetCellText(StockOut, row, QString());
        }
    }
    filling = false;
    // Each recomputed row is written into the record at once.
    SaveStockPanel();
}

// Only the shown rows still inside the grid are written. A stored lock becomes "J" or empty; locks
// that are not stored are left in the table as they were.
void SaveStockPanel()
{
    TDatenBank* t = editorTable();
    GridModel* m = model();
    if (!t || !m)
        return;
    const QString table = t->TableName();
    for (int r : shownRows()) {
        if (r > m->Rows())
            continue;
        const TStockRowColumns c = StockRowColumns(table, r);
        t->SetField(c.Stock, QString::number(m->CellInt(StockNew, r)));
        if (c.LockStored)
            t->SetField(c.Lock, m->CellText(StockLocked, r) == QLatin1String("J") ? QStringLiteral("J") : QString());
    }
    // The editor's view refreshes from the record here, and saving keeps that refresh from
    // refilling the panel.
    saving = true;
    StammdatenForm().SyncEditorView();
    saving = false;
}

QStringList StockKeyLookup(const QString& text)
{
    QStringList keys;
    TDatenBank* t = editorTable();
    if (!t)
        return keys;
    // In database mode the lookup is left to LookupQuery, limited to 30 keys; a key column that
    // maps to no field gives no keys.
    if (t->DatabaseMode()) {
        const int field = t->MapColumn(t->KeyColumn(), false);
        if (field >= 1)
            LookupQuery(t->TableName(), t->FieldName(field), text, QString(), 30, 2, &keys);
        return keys;
    }
    TMemoryDataBase* mem = t->Memory();
    const QString upper = UpperText(text);
    // In a memory table, keys whose upper-cased text starts with the upper-cased input are
    // collected, sorted without regard to case and cut to 30.
    for (int r = 0; r < mem->RecordCount(); ++r) {
        const QString key = mem->Cell(r, t->KeyColumn() - 1).toString();
        if (UpperText(key).startsWith(upper))
            keys.append(key);
    }
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return mastertable::compareTextNoCase(a, b) < 0;
    });
    return keys.mid(0, 30);
}
