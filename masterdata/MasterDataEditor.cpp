#include "masterdata/MasterDataEditor.h"

#include "workspace/PickLists.h"
#include "workspace/SettingsFiles.h"
#include "workspace/FrameState.h"
#include "workspace/ToolDialogRunner.h"
#include "workspace/Translation.h"
#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "foundation/DataModule.h"
#include "foundation/SharedDatabase.h"
#include "foundation/EditControls.h"
#include "foundation/LibDialogs.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Logs.h"
#include "foundation/MasterTableFile.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/BoardProperties.h"
#include "masterdata/MasterDataImport.h"
#include "masterdata/RecordForm.h"
#include "masterdata/Services.h"
#include "masterdata/StockPanel.h"
#include "platform/Dialogs.h"
#include "platform/ListRows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>
#include <utility>

// ------------------------------------------------------------ plain rules

QList<int> ColumnWidthsInView(QList<int> widths, int available)
{
    const int wanted = std::accumulate(widths.begin(), widths.end(), 0);
    if (widths.isEmpty() || wanted <= available)
        return widths;
    // The widest column gives way, down to what a short text needs.
    const auto widest = std::max_element(widths.begin(), widths.end());
    *widest = std::max(kNarrowestColumn, *widest - (wanted - available));
    return widths;
}

QSize EditorOpeningSize(const QList<int>& columnWidths, const QSize& screenSpace)
{
    int wanted = kGridMargin + 40;
    for (int i = 0; i < std::min<int>(kColumnsShownAtOpening, int(columnWidths.size())); ++i)
        wanted += columnWidths.at(i);
    const int maxWidth = std::max(760, screenSpace.width() - 80);
    const int maxHeight = std::max(520, screenSpace.height() - 120);
    return QSize(std::clamp(wanted, 760, maxWidth), std::clamp(screenSpace.height() * 2 / 3, 520, maxHeight));
}

std::optional<TStockChange> ParseStockInput(const QString& input)
{
    const QString t = input.trimmed();
    if (t.startsWith(QLatin1Char('*')) || t.startsWith(QLatin1Char('='))) {
        const QString rest = t.mid(1).trimmed();
        return TStockChange{true, rest.isEmpty() ? 0 : ParseInt(rest, 0)};
    }
    QString number = t;
    if (number.startsWith(QLatin1Char('+')))
        number.remove(0, 1);
    const int n = ParseInt(number, 0);
    if (n == 0)
        return std::nullopt;
    return TStockChange{false, n};
}

namespace {
bool numberLike(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char(','))
            return false;
    return true;
}
} // namespace

int CompareTableCells(const QString& a, const QString& b)
{
    if (numberLike(a) && numberLike(b)) {
        const double x = ParseFloat(a, 0), y = ParseFloat(b, 0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::localeAwareCompare(a, b);
}

QStringList& RemnantLabelSelection()
{
    static QStringList selection;
    return selection;
}

namespace {

const QChar kLayoutSeparator(0xB6); // "¶"

// The hooks of a table, set aside while the editor walks it itself.
class HookPause {
public:
    explicit HookPause(TDatenBank* t) : t_(t)
    {
        if (t_) {
            before_ = std::move(t_->BeforeMoveHook);
            after_ = std::move(t_->AfterMoveHook);
            t_->BeforeMoveHook = nullptr;
            t_->AfterMoveHook = nullptr;
        }
    }
    ~HookPause()
    {
        if (t_) {
            t_->BeforeMoveHook = std::move(before_);
            t_->AfterMoveHook = std::move(after_);
        }
    }
private:
    TDatenBank* t_;
    std::function<void()> before_, after_;
};

// A text table read again where another program changed its file since it
// was read (this program's changes kept); the record that was current stays
// current (found by its key). False, and the user told, when it cannot be.
bool readTableFileAgain(TDatenBank& table, bool* changed = nullptr)
{
    if (table.DatabaseMode())
        return true;
    // The key first: the table's lines are taken from its first record on.
    const QString key = table.GetField(table.KeyColumn());
    const QStringList before = changed ? TakeTableSnapshot(table).lines : QStringList();
    QString error;
    const bool read = SyncTableFile(table, false, &error);
    if (changed)
        *changed = read && TakeTableSnapshot(table).lines != before;
    if (!key.trimmed().isEmpty())
        LocateKey(key, &table);
    if (!read) {
        platform::showNotice(QStringLiteral("Die Tabelle %1 kann nicht neu gelesen werden: %2\r\nSie wird gezeigt, wie "
                                            "das Programm sie zuletzt gelesen hat; die Datei kann neuer sein.")
                                 .arg(QFileInfo(table.DatPath()).fileName(), error),
                             platform::Icon::Warning, table.TableName() + QStringLiteral(" Stammdaten"));
        return false;
    }
    return true;
}

bool isLastRecord(TDatenBank* t)
{
    if (SqlTable* s = t->Table())
        return s->RecNo() >= s->RecordCount() - 1;
    return t->Memory()->CurrentRow() >= t->Memory()->RecordCount() - 1;
}

int recordCount(TDatenBank* t)
{
    if (SqlTable* s = t->Table())
        return s->RecordCount();
    return t->Memory()->RecordCount();
}

// Walks the table from its first record to its end and deletes exactly the
// records the test picks.
void deleteWalkedRecords(TDatenBank* t, const std::function<bool()>& pick)
{
    if (!t->First())
        return;
    while (recordCount(t) > 0) {
        if (pick()) {
            const bool last = isLastRecord(t);
            t->Delete();
            if (last)
                break;
            continue;
        }
        if (!t->Next())
            break;
    }
}

int recordPosition(TDatenBank* t)
{
    if (SqlTable* s = t->Table())
        return s->RecNo();
    return t->Memory()->CurrentRow();
}

// The combo box of the remnant material column: the grouped list of the
// cell's text; a group entry refills it and drops it down again.
class RemnantMaterialDelegate : public TGridCellDelegate {
public:
    RemnantMaterialDelegate(TStammdatenForm* form, GridModel* model, QObject* parent)
        : TGridCellDelegate(parent), form_(form), model_(model)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (model_->dataColOfIndex(index.column()) != 2 || !form_->Table() ||
            form_->Table()->TableName() != QLatin1String("Rest"))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setMaxVisibleItems(8);
        platform::FitRowsToAccents(*combo->view());
        TStammdatenForm* form = form_;
        QObject::connect(combo, &QComboBox::textActivated, combo, [form, combo](const QString& text) {
            if (!text.startsWith(QLatin1Char('>')))
                return;
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItems(form->RemnantMaterialList(text));
            combo->setEditText(text);
            QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            combo->addItems(form_->RemnantMaterialList(text));
            combo->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
private:
    TStammdatenForm* form_;
    GridModel* model_;
};

// Opens the editor of a grid cell again once the edit under way has ended,
// holding the text: a key the cell refused (the model keeps the stored one)
// stays before the user to be changed; Escape leaves the cell as it is.
// Nothing happens while the grid is not shown.
void editCellAgain(TMyGrid* view, int dataCol, int dataRow, const QString& text)
{
    // The edit that ended is closed only after its end was handled.
    QTimer::singleShot(0, view, [view, dataCol, dataRow, text] {
        GridModel* m = view->Model();
        if (!m || !view->isVisible() || !m->ValidCol(dataCol) || !m->ValidRow(dataRow))
            return;
        const QModelIndex cell = view->model()->index(m->DisplayRowOf(dataRow) - 1, m->DisplayColOf(dataCol) - 1);
        if (!cell.isValid())
            return;
        view->setCurrentIndex(cell);
        view->scrollTo(cell);
        view->edit(cell);
        if (auto* line = qobject_cast<QLineEdit*>(view->indexWidget(cell))) {
            line->setText(text);
            line->selectAll();
        } else if (auto* combo = qobject_cast<QComboBox*>(view->indexWidget(cell))) {
            combo->setEditText(text);
            if (combo->lineEdit())
                combo->lineEdit()->selectAll();
        }
    });
}

TStammdatenForm* theForm = nullptr;

} // namespace

// ------------------------------------------------------------------ form

TStammdatenForm::TStammdatenForm() : QDialog(ToolWindowParent())
{
    setObjectName(QStringLiteral("StammdatenForm"));
    setWindowTitle(QStringLiteral("Stammdaten"));
    // Its place and layout are kept per table (Prepare, CloseEditor).
    setProperty(kPlacesItself, true);
    // Never so small that the key column and those beside it are cut.
    setMinimumSize(640, 420);
    auto* outer = new QVBoxLayout(this);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* tools = new QHBoxLayout(panel1);
    tools->setContentsMargins(0, 0, 0, 0);
    auto tool = [&](const char* name, const QString& hint, const QString& text) {
        auto* b = new QToolButton(panel1);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text);
        tools->addWidget(b);
        return b;
    };
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panel1);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        tools->addWidget(b);
        return b;
    };
    SpeedButton5 = tool("SpeedButton5", QStringLiteral("Erster Datensatz"), QStringLiteral("|<"));
    SpeedButton2 = tool("SpeedButton2", QStringLiteral("Vorheriger Datensatz"), QStringLiteral("<"));
    SpeedButton1 = tool("SpeedButton1", QStringLiteral("Nächster Datensatz"), QStringLiteral(">"));
    SpeedButton6 = tool("SpeedButton6", QStringLiteral("Letzter Datensatz"), QStringLiteral(">|"));
    SpeedButton4 = tool("SpeedButton4", QStringLiteral("Neuen Datensatz einfügen"), QStringLiteral("+"));
    SpeedButton3 = tool("SpeedButton3", QStringLiteral("Datensatz löschen"), QStringLiteral("-"));
    ImportButton = button("ImportButton", QStringLiteral("Stammdaten importieren"));
    SearchString = new QLineEdit(panel1);
    SearchString->setObjectName(QStringLiteral("SearchString"));
    SearchString->setToolTip(QStringLiteral("Datensatz suchen"));
    tools->addWidget(SearchString);
    SpeedButton7 = tool("SpeedButton7", QStringLiteral("Suchen"), QStringLiteral("?"));
    FormEdit = button("FormEdit", QStringLiteral("Formular-Designer"));
    FormEdit->hide();
    NullBestandLoeschen = button("NullBestandLoeschen", QStringLiteral("Null-Bestand löschen"));
    RestetikettDrucken = button("RestetikettDrucken", QStringLiteral("Rest-Etikett drucken"));
    RestbestandEinlesen = button("RestbestandEinlesen", QStringLiteral("Restbestand einlesen"));
    SpeedButtonSave = tool("SpeedButtonSave", QStringLiteral("Tabelle speichern"), QStringLiteral("Speichern"));
    tools->addStretch(1);
    outer->addWidget(panel1);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TSTabelle = new QWidget;
    TSTabelle->setObjectName(QStringLiteral("TSTabelle"));
    TSDatensatz = new QWidget;
    TSDatensatz->setObjectName(QStringLiteral("TSDatensatz"));
    PageControl->addTab(TSTabelle, QStringLiteral("Tabelle"));
    PageControl->addTab(TSDatensatz, QStringLiteral("Datensatz"));
    outer->addWidget(PageControl, 1);

    auto* tableLayout = new QVBoxLayout(TSTabelle);
    OldModel = new GridModel(1, 0, this);
    OldModel->SetOptions(TMyGridOption::opSelectLine | TMyGridOption::opPopupMenu | TMyGridOption::opDragDrop);
    OldDBTabelle = new TMyGrid(OldModel, TSTabelle);
    OldDBTabelle->setObjectName(QStringLiteral("OldDBTabelle"));
    tableLayout->addWidget(OldDBTabelle);
    DbModel = new GridModel(1, 0, this);
    DbModel->SetOptions(unsigned(TMyGridOption::opSelectLine));
    DBTabelle = new TMyGrid(DbModel, TSTabelle);
    DBTabelle->setObjectName(QStringLiteral("DBTabelle"));
    tableLayout->addWidget(DBTabelle);
    OldDBTabelle->setItemDelegate(new RemnantMaterialDelegate(this, OldModel, OldDBTabelle));
    DBTabelle->setItemDelegate(new RemnantMaterialDelegate(this, DbModel, DBTabelle));

    auto* recordLayout = new QVBoxLayout(TSDatensatz);
    ScrollBox1 = new QScrollArea(TSDatensatz);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    Datensatz = new QWidget;
    Datensatz->setObjectName(QStringLiteral("Datensatz"));
    ScrollBox1->setWidget(Datensatz);
    ScrollBox1->setWidgetResizable(false);
    recordLayout->addWidget(ScrollBox1);
    Record = std::make_unique<TRecordPage>(Datensatz);
    Record->SaveEditorRecord = [this] { SaveEditorRecord(); };
    Record->ShowProblem = [this](const QString& text) { showMessageOutOfEdit(text); };

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    outer->addWidget(ProgressBar);

    DBPopupMenu = new QMenu(this);
    DBPopupMenu->setObjectName(QStringLiteral("DBPopupMenu"));
    Datensatzeinfgen1 = DBPopupMenu->addAction(QStringLiteral("Datensatz einfügen"));
    Datensatzeinfgen1->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    Datensatzduplizieren1 = DBPopupMenu->addAction(QStringLiteral("Datensatz duplizieren"));
    Datensatzduplizieren1->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    Datensatzlschen1 = DBPopupMenu->addAction(QStringLiteral("Datensatz löschen"));
    Datensatzlschen1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Del")));
    ZugangAbgangeingeben1 = DBPopupMenu->addAction(QStringLiteral("Zugang / Abgang eingeben"));
    addActions(DBPopupMenu->actions());
    for (TMyGrid* g : {OldDBTabelle, DBTabelle}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& p) { DBPopupMenu->popup(g->viewport()->mapToGlobal(p)); });
    }

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(); });
    connect(SpeedButton7, &QToolButton::clicked, this, [this] { SpeedButton7Click(); });
    connect(SpeedButtonSave, &QToolButton::clicked, this, [this] { SpeedButtonSaveClick(); });
    connect(FormEdit, &QPushButton::clicked, this, [this] { FormEditClick(); });
    connect(NullBestandLoeschen, &QPushButton::clicked, this, [this] { NullBestandLoeschenClick(); });
    connect(RestetikettDrucken, &QPushButton::clicked, this, [this] { RestetikettDruckenClick(); });
    connect(RestbestandEinlesen, &QPushButton::clicked, this, [this] { RestbestandEinlesenClick(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
    connect(SearchString, &QLineEdit::textChanged, this, [this] { SearchStringChange(); });
    connect(SearchString, &QLineEdit::returnPressed, this, [this] { SpeedButton7Click(); });
    // Return moves through the record page's fields; in the search field it searches.
    EnterMovesFocus(this, [this](QWidget* focused) { return focused == SearchString; });
    connect(Datensatzeinfgen1, &QAction::triggered, this, [this] { SpeedButton4Click(); });
    connect(Datensatzduplizieren1, &QAction::triggered, this, [this] { Datensatzduplizieren1Click(); });
    // The menu item and Ctrl+Del ask as "-" does.
    connect(Datensatzlschen1, &QAction::triggered, this, [this] { SpeedButton3Click(); });
    connect(ZugangAbgangeingeben1, &QAction::triggered, this, [this] { ZugangAbgangeingeben1Click(); });
    shownPage_ = PageControl->currentWidget();
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        // Leaving the record page stores it; a refused field keeps it.
        const QWidget* left = std::exchange(shownPage_, PageControl->currentWidget());
        if (left == TSDatensatz && !RecordPageActive() && table_ && !leaveRecord(true)) {
            const QSignalBlocker block(PageControl);
            PageControl->setCurrentWidget(TSDatensatz);
            shownPage_ = TSDatensatz;
            return;
        }
        SyncEditorView();
        if (!RecordPageActive() && !database_)
            FillTableGrid();
    });

    OldModel->OnEndCellEdit = [this](int c, int r) {
        if (!filling_)
            OldDBTabelleEndCellEdit(c, r);
    };
    OldModel->OnDuplicate = [this] { TabelleDuplizieren(); };
    // What the grid's own keys paste, drop, delete or insert goes into the
    // table as the editor's commands do it, never into the grid alone.
    OldModel->OnPutCells = [this](const QList<GridCellPut>& cells, bool insertsRows) {
        if (!filling_)
            OldDBTabellePutCells(cells, insertsRows);
    };
    OldModel->OnDeleteSelection = [this] { SpeedButton3Click(); };
    OldModel->OnInsertEmptyRow = [this] { SpeedButton4Click(); };
    DbModel->OnEndCellEdit = [this](int c, int r) {
        if (!filling_)
            DBTabelleEndCellEdit(c, r);
    };
    connect(OldDBTabelle->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { OldDBTabelleHeadingClick(OldModel->dataColOfIndex(s)); });
    connect(DBTabelle->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { DBTabelleHeadingClick(DbModel->dataColOfIndex(s)); });
    connect(OldDBTabelle, &QAbstractItemView::doubleClicked, this, [this] { OldDBTabelleDblClickCell(); });
    connect(DBTabelle, &QAbstractItemView::doubleClicked, this, [this] { DBTabelleDblClickCell(); });
    // A double click in the database grid opens the record page; it opens no
    // editor in the cell left behind, which would take the keys from it.
    DBTabelle->setEditTriggers(DBTabelle->editTriggers() & ~QAbstractItemView::DoubleClicked);
    connect(OldDBTabelle->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                if (filling_)
                    return;
                const int o = before.isValid() ? OldModel->dataRowOfIndex(before.row()) : 0;
                const int n = now.isValid() ? OldModel->dataRowOfIndex(now.row()) : 0;
                if (o != n)
                    OldDBTabelleRowChanged(o, n);
            });
    connect(DBTabelle->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                if (!filling_ && now.isValid())
                    DBTabelleRowChanged(DbModel->dataRowOfIndex(now.row()));
            });
}

TStammdatenForm::~TStammdatenForm()
{
    releaseTable();
    if (theForm == this)
        theForm = nullptr;
}

bool StammdatenFormExists() { return theForm != nullptr; }

TStammdatenForm& StammdatenForm()
{
    if (!theForm)
        theForm = new TStammdatenForm;
    return *theForm;
}

bool TStammdatenForm::isRemnants() const { return table_ && table_->TableName() == QLatin1String("Rest"); }
bool TStammdatenForm::RecordPageActive() const { return PageControl->currentWidget() == TSDatensatz; }
void TStammdatenForm::ShowTablePage() { PageControl->setCurrentWidget(TSTabelle); }
void TStammdatenForm::ShowRecordPage() { PageControl->setCurrentWidget(TSDatensatz); }
TMyGrid* TStammdatenForm::visibleGrid() const { return database_ ? DBTabelle : OldDBTabelle; }
GridModel* TStammdatenForm::visibleModel() const { return database_ ? DbModel : OldModel; }

void TStammdatenForm::installHooks()
{
    if (!table_)
        return;
    table_->BeforeMoveHook = [this] { SaveEditorRecord(); };
    table_->AfterMoveHook = [this] { SyncEditorView(); };
}

void TStammdatenForm::removeHooks()
{
    if (!table_)
        return;
    table_->BeforeMoveHook = nullptr;
    table_->AfterMoveHook = nullptr;
}

// The editor lets go of its table: no hook of the table calls it any more.
void TStammdatenForm::releaseTable()
{
    if (!table_)
        return;
    removeHooks();
    table_->DestroyedHook = nullptr;
    table_ = nullptr;
    Record->SetTable(nullptr);
}

// The master tables were freed (read anew, or the program ends) while the
// editor still knew its table: it forgets the table and closes, the next
// opening starts on the new one.
void TStammdatenForm::tableDestroyed()
{
    table_ = nullptr;
    Record->SetTable(nullptr);
    if (isVisible())
        hide();
}

// ------------------------------------------------------------- opening

bool TStammdatenForm::Prepare(TDatenBank* table, int mode, const QString& key)
{
    const bool remnants = table->TableName() == QLatin1String("Rest");
    if (!AskPassword(remnants ? Frame().RemnantsPassword : Frame().MasterDataPassword))
        return false;
    if (table_ && table_ != table)
        releaseTable();
    // What is shown is the file as it is now: another program (a batch
    // run's booking) may have changed it since it was read.
    {
        HookPause pause(table);
        readTableFileAgain(*table);
    }
    if (!Program().CurrentLanguage.isEmpty())
        TranslateForm(this);
    HideStockPanel();
    table_ = table;
    newRecord_ = false;
    shownToUser_ = isVisible();
    table_->DestroyedHook = [this] { tableDestroyed(); };
    database_ = table->DatabaseMode();
    if (database_) {
        if (SqlTable* t = table->Table(); t && t->Active()) {
            try {
                t->Refresh();
            } catch (const SqlError&) {
            }
        }
        table->Open();
        timerWasActive_ = QuorixDataModule().RefreshTimer.isActive();
        QuorixDataModule().RefreshTimer.stop();
    } else {
        timerWasActive_ = false;
    }
    if (!Program().HomeDirectory.isEmpty())
        QDir::setCurrent(Program().HomeDirectory);
    LayoutKey = (database_ ? QStringLiteral("Quorix-StammdatenNeu ") : QStringLiteral("Quorix-StammdatenAlt ")) +
                table->TableName();
    QString layout;
    const bool placeKept = RestoreWindowPosEx(this, LayoutKey, layout, !Unattended());
    setWindowTitle(table->TableName() + QStringLiteral(" Stammdaten"));
    const QString bookmark = table->GetBookmark();
    FormEdit->setVisible(!FormDesignerPath().isEmpty());
    Record->SetTable(table);
    Record->LoadExtraFieldNames(table->TableName());
    sortColumn_ = 0;
    dbSortColumn_ = 0;
    {
        HookPause pause(table_);
        if (database_) {
            DBTabelle->show();
            OldDBTabelle->hide();
            FillDatabaseGrid();
        } else {
            DBTabelle->hide();
            OldDBTabelle->show();
            DefineTableGridColumns();
        }
    }
    // The rows first: columns without a kept width are as wide as their texts.
    if (!database_)
        FillTableGrid();
    ApplyEditorLayout(layout);
    if (!placeKept && !Embedded) {
        // A first opening shows the names: the window as wide as the first
        // columns want, centred on the program.
        QList<int> widths;
        const double k = visibleGrid()->LayoutScale();
        for (int d = 1; d <= visibleModel()->Cols(); ++d)
            if (const int c = visibleModel()->DataColAt(d); database_ || c != bookmarkColumn_)
                widths.append(TMyGrid::ScaledUnits(visibleModel()->Column(c).width, k));
        QScreen* screen = ToolWindowParent() ? ToolWindowParent()->screen() : QGuiApplication::primaryScreen();
        const QSize space = screen ? screen->availableGeometry().size() : QSize(1280, 900);
        resize(EditorOpeningSize(widths, space));
        CentreWindowOn(this, ToolWindowParent());
    }
    FitColumnsToWindow();
    ImportButton->hide();
    if (table->TableName() == QLatin1String("Stangen") && !settings::text(QStringLiteral("SDStangenDateiname")).isEmpty())
        ImportButton->show();
    if (table->TableName() == QLatin1String("Platten") && !settings::text(QStringLiteral("SDPlattenDateiname")).isEmpty())
        ImportButton->show();
    NullBestandLoeschen->setVisible(remnants);
    RestetikettDrucken->setVisible(remnants);
    RestbestandEinlesen->setVisible(remnants && !MainSettings().ResteDateiname.isEmpty());
    ZugangAbgangeingeben1->setVisible(remnants);
    PageControl->setTabVisible(0, true);
    PageControl->setTabVisible(1, true);
    if (Record->LoadRecordForm() && mode == 0)
        mode = 1;
    if (mode == 0)
        ShowTablePage();
    else
        ShowRecordPage();
    bool keyFound = false;
    {
        HookPause pause(table_);
        table->SetBookmark(bookmark);
        if (!key.isEmpty()) {
            if (remnants)
                locateRemnantByMaterial(key);
            else
                keyFound = LocateKey(key, table);
        } else if (RecordPageActive()) {
            table->SetBookmark(bookmark);
        }
        LastRecordBookmark = table->GetBookmark();
    }
    installHooks();
    SyncEditorView();
    if (mode == 2) {
        SpeedButton4Click();
        // A new record for a key the table does not hold starts with it (a
        // customer with it as the name too), as it was typed.
        if (!remnants && !key.isEmpty() && !keyFound && newRecord_) {
            table_->Edit();
            for (int field : RequiredFields(table_))
                if (table_->GetFieldByIndex(field).isEmpty())
                    table_->SetFieldByIndex(field, key.trimmed());
            if (database_)
                fillDatabaseRow(newRecordRow_);
            else
                writeRowFromRecord(newRecordRow_);
            if (RecordPageActive())
                Record->ShowRecord();
            tellKeyNotKept(table_->KeyFieldIndex(), key.trimmed());
        }
    }
    ShowStockButton(false);
    return true;
}

void TStammdatenForm::locateRemnantByMaterial(const QString& key)
{
    if (SqlTable* t = table_->Table()) {
        const QString field = t->FieldIndex(QStringLiteral("Restmaterial")) >= 0 ? QStringLiteral("Restmaterial")
                                                                                  : t->FieldName(1);
        try {
            t->SetSortedFields(field);
            FillDatabaseGrid();
            t->LocateKeys({field}, {QVariant(key)});
        } catch (const SqlError&) {
        }
        return;
    }
    // Text tables: the first remnant whose material equals the key, case ignored.
    TMemoryDataBase* m = table_->Memory();
    for (int r = 0; r < m->RecordCount(); ++r) {
        m->SetCurrentRow(r);
        if (m->AsText(1).compare(key, Qt::CaseInsensitive) == 0)
            return;
    }
}

void TStammdatenForm::CloseEditor()
{
    if (!table_)
        return;
    // A record added and left without its key is not kept, nor one that no
    // one saw (a run without a person to ask).
    if (!shownToUser_ || !newRecordProblem(RecordPageActive()).isEmpty())
        dropNewRecord();
    SaveEditorRecord();
    removeHooks();
    SaveWindowPos(this, LayoutKey, EditorLayoutText());
    // The record the editor ended on stays current for the caller.
    const QString currentKey = table_->GetField(table_->KeyColumn());
    if (!database_) {
        const int keyCol = table_->KeyColumn();
        if (table_->TableName() == QLatin1String("Kunden") && table_->First()) {
            int position = 1;
            do {
                if (table_->GetField(keyCol).isEmpty()) {
                    // Named by its position, unless another customer holds
                    // that name: then the next number no customer holds.
                    int number = position;
                    while (KeyHeldByAnotherRecord(table_, QStringLiteral("KUNDE %1").arg(number)))
                        ++number;
                    table_->SetField(keyCol, QStringLiteral("KUNDE %1").arg(number));
                    table_->TryPost();
                }
                ++position;
            } while (table_->Next());
        }
        deleteWalkedRecords(table_, [this, keyCol] { return table_->GetField(keyCol).isEmpty(); });
    }
    table_->TryPost();
    // A text table that could not be saved keeps its changes (the save said
    // why): read again from its file, they would be gone.
    if (table_->Close() || database_)
        table_->Open();
    if (!currentKey.isEmpty())
        LocateKey(currentKey, table_);
    if (database_ && timerWasActive_)
        QuorixDataModule().RefreshTimer.start();
}

// -------------------------------------------------------------- layout

QString TStammdatenForm::EditorLayoutText() const
{
    const GridModel* m = visibleModel();
    const int cols = database_ ? m->Cols() : bookmarkColumn_ - 1;
    QString text;
    for (int c = 1; c <= cols; ++c)
        text += QStringLiteral("%1|%2|%3").arg(m->DisplayColOf(c)).arg(m->Column(c).width).arg(m->Column(c).fieldName) +
                kLayoutSeparator;
    return text;
}

void TStammdatenForm::ApplyEditorLayout(const QString& text)
{
    GridModel* m = visibleModel();
    const QStringList entries = text.split(kLayoutSeparator, Qt::SkipEmptyParts);
    const int cols = database_ ? m->Cols() : bookmarkColumn_ - 1;
    // A database grid starts from the text table's order. A layout that puts
    // every column at its own number holds the database's order of fields,
    // not one the worker chose: its widths are taken, its places are not.
    bool ownPlaces = true;
    if (database_) {
        orderDatabaseColumns();
        for (int c = 1; c <= cols && c <= entries.size() && ownPlaces; ++c)
            ownPlaces = ParseInt(entries.at(c - 1).section(QLatin1Char('|'), 0, 0), 0) == c;
    }
    const bool keepPlaces = database_ && ownPlaces;
    for (int c = 1; c <= cols && c <= entries.size(); ++c) {
        const QStringList f = entries.at(c - 1).split(QLatin1Char('|'));
        const int pos = keepPlaces ? 0 : ParseInt(f.value(0), 0);
        int width = ParseInt(f.value(1), 0);
        if (database_ && width > 500)
            width = 200;
        if (pos >= 1 && pos <= cols && m->DisplayColOf(c) != pos)
            m->MoveColumn(m->DisplayColOf(c), pos);
        if (width > 0)
            m->SetColumnWidth(c, width);
    }
    // Columns the layout does not name are as wide as their texts, and the
    // key column never narrower than its keys: a board is told by its name.
    for (int c = int(entries.size()) + 1; c <= cols; ++c)
        m->SetColumnWidth(c, contentWidth(c));
    if (const int key = table_ ? table_->KeyFieldIndex() : 0; key >= 1 && key <= cols && key <= int(entries.size()))
        m->SetColumnWidth(key, std::max(m->Column(key).width, contentWidth(key)));
    visibleGrid()->applyLayout();
    FitColumnsToWindow();
}

int TStammdatenForm::contentWidth(int col) const
{
    return visibleGrid()->TextWidthUnits(col, kWidestFittedColumn);
}

void TStammdatenForm::FitColumnsToWindow()
{
    if (!table_)
        return;
    // The first columns stay in view: a width that would push them off the
    // window gives way while the window is narrow, and comes back when it
    // is wide; the model keeps the widths the columns want.
    GridModel* m = visibleModel();
    TMyGrid* view = visibleGrid();
    const double k = view->LayoutScale();
    const int cols = database_ ? m->Cols() : bookmarkColumn_ - 1;
    QList<int> widths;
    QList<int> shown;
    for (int d = 1; d <= m->Cols() && int(widths.size()) < std::min(cols, kColumnsInView); ++d) {
        const int c = m->DataColAt(d);
        if ((!database_ && c == bookmarkColumn_) || m->Column(c).width <= 0)
            continue;
        widths.append(TMyGrid::ScaledUnits(m->Column(c).width, k));
        shown.append(d - 1);
    }
    const QList<int> fitted = ColumnWidthsInView(widths, width() - kGridMargin);
    for (int i = 0; i < int(fitted.size()); ++i)
        if (view->columnWidth(shown.at(i)) != fitted.at(i))
            view->setColumnWidth(shown.at(i), fitted.at(i));
}

void TStammdatenForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FitColumnsToWindow();
}

// ---------------------------------------------------------------- hooks

bool TStammdatenForm::SaveEditorRecord() { return saveRecord(RecordPageActive()); }

bool TStammdatenForm::saveRecord(bool recordPage)
{
    if (!table_)
        return true;
    if (const QString problem = newRecordProblem(recordPage); !problem.isEmpty()) {
        showMessageOutOfEdit(problem);
        return false;
    }
    const bool kept = recordPage ? storeRecordPage() : (table_->TryPost(), true);
    if (kept)
        keptNewRecord();
    return kept;
}

QString SaveDataFailedMessage(const QString& reason)
{
    return QStringLiteral("Fehler beim Speichern der Daten:\r\n") + reason +
           QStringLiteral("\r\nDie Änderungen an der Tabelle sind nicht gespeichert; sie bleiben im Programm, bis "
                          "die Tabelle gespeichert werden kann.");
}

QString DiscardNewRecordQuestion(const QString& problem)
{
    return problem + QStringLiteral("\n\nDer neue Datensatz ist noch nicht gespeichert. Soll er verworfen werden?");
}

namespace {
// The first eight texts of a list, then how many more there are.
QStringList firstEight(const QStringList& texts)
{
    QStringList shown = texts.mid(0, 8);
    if (texts.size() > 8)
        shown << QStringLiteral("... und %1 weitere").arg(texts.size() - 8);
    return shown;
}
} // namespace

QString DeleteRecordsQuestion(const QStringList& keys)
{
    QStringList named;
    for (const QString& key : keys)
        named << (key.trimmed().isEmpty() ? QStringLiteral("(ohne Suchbegriff)") : key);
    if (keys.size() == 1)
        return QStringLiteral("Soll der Datensatz %1 gelöscht werden?")
            .arg(keys.first().trimmed().isEmpty() ? named.first() : QStringLiteral("\"%1\"").arg(named.first()));
    return QStringLiteral("Sollen die %1 markierten Datensätze gelöscht werden?\n\n").arg(keys.size()) +
           firstEight(named).join(QLatin1Char('\n'));
}

QString ClearCellsQuestion(int cells, int records, const QStringList& refused)
{
    QString text = cells == 1 ? QStringLiteral("Soll die markierte Zelle geleert werden?")
                              : QStringLiteral("Sollen %1 markierte Zellen in %2 %3 geleert werden?")
                                    .arg(cells)
                                    .arg(records)
                                    .arg(records == 1 ? QStringLiteral("Datensatz") : QStringLiteral("Datensätzen"));
    text += records == 1 ? QStringLiteral("\nDer Datensatz bleibt; nur die Inhalte der Zellen werden gelöscht.")
                         : QStringLiteral("\nDie Datensätze bleiben; nur die Inhalte der Zellen werden gelöscht.");
    if (!refused.isEmpty())
        text += QStringLiteral("\n\nDiese Zellen bleiben, wie sie sind:\n") + firstEight(refused).join(QLatin1Char('\n'));
    return text;
}

QString ZeroStockQuestion(const QStringList& ids)
{
    return QStringLiteral("Sollen alle Reste mit Null-Bestand gelöscht werden?\n\n") +
           (ids.size() == 1 ? QStringLiteral("1 Rest wird gelöscht: ")
                            : QStringLiteral("%1 Reste werden gelöscht: ").arg(ids.size())) +
           firstEight(ids).join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool TStammdatenForm::leaveRecord(bool recordPage)
{
    if (!table_)
        return true;
    const QString problem = newRecordProblem(recordPage);
    if (problem.isEmpty())
        return saveRecord(recordPage);
    // Never stored, the record added can go instead of being completed.
    platform::Button answer = platform::Button::No;
    outOfEdit([&] {
        answer = platform::confirm(DiscardNewRecordQuestion(problem), platform::Icon::Question,
                                   {platform::Button::Yes, platform::Button::No}, platform::Button::No);
    });
    if (answer != platform::Button::Yes)
        return false;
    dropNewRecord();
    refreshAfterChange();
    return true;
}

void TStammdatenForm::noteNewRecord(int row)
{
    newRecord_ = true;
    newRecordRow_ = row;
    newRecordBookmark_ = database_ ? QString() : table_->GetBookmark();
}

void TStammdatenForm::keptNewRecord()
{
    if (!newRecord_)
        return;
    newRecord_ = false;
    // Posted, the database row has its own bookmark now.
    if (database_ && newRecordRow_ >= 1 && newRecordRow_ <= int(dbBookmarks_.size()))
        dbBookmarks_[newRecordRow_ - 1] = table_->GetBookmark();
}

void TStammdatenForm::dropNewRecord()
{
    if (!newRecord_ || !table_)
        return;
    newRecord_ = false;
    // What the page shows of it is not stored into any record.
    Record->SetTable(table_);
    HookPause pause(table_);
    if (SqlTable* t = table_->Table()) {
        // Nothing of it was written to the database.
        if (t->HasPendingChange())
            t->Cancel();
        return;
    }
    if (!newRecordBookmark_.isEmpty()) {
        table_->SetBookmark(newRecordBookmark_);
        table_->Delete();
    }
}

QString TStammdatenForm::newRecordProblem(bool recordPage) const
{
    if (!newRecord_ || !table_)
        return {};
    if (!database_ && table_->GetBookmark() != newRecordBookmark_) {
        HookPause pause(table_);
        table_->SetBookmark(newRecordBookmark_);
    }
    return NewRecordProblem(table_, [this, recordPage](int field) {
        return recordPage ? Record->PageValue(field) : table_->GetFieldByIndex(field);
    });
}

bool TStammdatenForm::newRecordBlank() const
{
    if (!newRecord_ || !table_)
        return false;
    const bool recordPage = RecordPageActive();
    for (int field = isRemnants() ? 2 : 1; field <= table_->FieldCount(); ++field) {
        const QString value = recordPage ? Record->PageValue(field) : table_->GetFieldByIndex(field);
        if (!value.trimmed().isEmpty())
            return false;
    }
    return true;
}

void TStammdatenForm::showMessageOutOfEdit(const QString& text)
{
    outOfEdit([&text] { platform::showMessage(text); });
}

void TStammdatenForm::outOfEdit(const std::function<void()>& ask)
{
    SqlTable* t = table_ ? table_->Table() : nullptr;
    if (!t || !t->HasPendingChange()) {
        ask();
        return;
    }
    const int n = table_->FieldCount();
    const bool inserting = newRecord_;
    QStringList values;
    for (int i = 1; i <= n; ++i)
        values.append(table_->GetFieldByIndex(i));
    {
        HookPause pause(table_);
        if (inserting)
            t->Cancel();
        else
            table_->TryPost();
    }
    ask();
    if (!inserting)
        return;
    HookPause pause(table_);
    table_->Append();
    for (int i = 1; i <= n; ++i)
        if (!values.at(i - 1).isEmpty())
            table_->SetFieldByIndex(i, values.at(i - 1));
}

void TStammdatenForm::backToNewRecordRow()
{
    GridModel* m = visibleModel();
    if (newRecordRow_ < 1 || newRecordRow_ > m->Rows())
        return;
    auto back = [this, m] {
        if (!newRecord_ || newRecordRow_ > m->Rows())
            return;
        markCurrentRow(newRecordRow_);
    };
    back();
    // A click that chose the other row may still be under way.
    QTimer::singleShot(0, this, back);
}

void TStammdatenForm::markCurrentRow(int row)
{
    GridModel* m = visibleModel();
    TMyGrid* view = visibleGrid();
    if (row < 1 || row > m->Rows())
        return;
    filling_ = true;
    m->SelectRows({});
    m->SetCurrentCell(std::max(1, m->Selection().currentCol), m->DisplayRowOf(row));
    view->syncSelectionToView();
    // Highlighted as a click on it would: the cell of the current column.
    view->selectionModel()->select(view->currentIndex(), QItemSelectionModel::ClearAndSelect);
    filling_ = false;
}

void TStammdatenForm::showEvent(QShowEvent* event)
{
    shownToUser_ = true;
    QDialog::showEvent(event);
}

bool TStammdatenForm::LeaveEditor()
{
    if (!table_ || !isVisible())
        return true;
    // A running cell edit is stored first.
    SearchString->setFocus();
    if (newRecordBlank()) {
        dropNewRecord();
        return true;
    }
    return leaveRecord(RecordPageActive());
}

void TStammdatenForm::done(int result)
{
    if (!Embedded && !LeaveEditor())
        return;
    QDialog::done(result);
}

bool TStammdatenForm::storeRecordPage()
{
    const bool shown = Record->ShowsCurrentRecord();
    if (!Record->StoreRecordPage())
        return false;
    table_->TryPost();
    // A new record may take its bookmark when it is posted.
    if (shown)
        Record->NoteShownRecord();
    return true;
}

int TStammdatenForm::RowOfBookmark(const QString& bookmark) const
{
    if (database_) {
        const int i = dbBookmarks_.indexOf(bookmark);
        return i < 0 ? 0 : i + 1;
    }
    for (int r = 1; r <= OldModel->Rows(); ++r)
        if (OldModel->CellText(bookmarkColumn_, r) == bookmark)
            return r;
    return 0;
}

void TStammdatenForm::SyncEditorView()
{
    if (!table_)
        return;
    const QString bookmark = table_->GetBookmark();
    if (!RecordPageActive()) {
        GridModel* m = visibleModel();
        const int current = m->CurrentDataRow();
        const QString shown = database_ ? DatabaseRowBookmark(current) : m->CellText(bookmarkColumn_, current);
        if (shown != bookmark) {
            if (const int row = RowOfBookmark(bookmark)) {
                filling_ = true;
                m->SetCurrentCell(std::max(1, m->Selection().currentCol), m->DisplayRowOf(row));
                visibleGrid()->syncSelectionToView();
                filling_ = false;
            }
        }
    } else {
        LastRecordBookmark = bookmark;
        Record->ShowRecord();
    }
    if (StockPanelVisible())
        FillStockGrid(table_->GetField(table_->KeyColumn()));
}

void TStammdatenForm::ShowRecord()
{
    if (!table_)
        return;
    if (RecordPageActive()) {
        Record->ShowRecord();
        return;
    }
    if (!database_)
        writeRowFromRecord(OldModel->CurrentDataRow());
    else
        fillDatabaseRow(RowOfBookmark(table_->GetBookmark()));
}

// ----------------------------------------------------- file-mode grid

void TStammdatenForm::DefineTableGridColumns()
{
    const int n = table_->FieldCount();
    filling_ = true;
    OldModel->SetRows(0);
    // Every table starts with its columns in their own order (its layout
    // moves them afterwards), never in the order the last table was shown in.
    OldModel->SetCols(0);
    OldModel->SetCols(n + 1);
    for (int c = 1; c <= n; ++c) {
        OldModel->SetHeading(c, table_->FieldCaption(c));
        OldModel->Column(c).fieldName = table_->FieldName(c);
        OldModel->ColumnChanged(c);
    }
    bookmarkColumn_ = n + 1;
    OldModel->SetHeading(bookmarkColumn_, QString());
    OldModel->Column(bookmarkColumn_).readOnly = true;
    // Width 0: the column stays hidden whenever the grid's layout is
    // applied again (a column with a width is shown).
    OldModel->Column(bookmarkColumn_).width = 0;
    OldModel->ColumnChanged(bookmarkColumn_);
    OldDBTabelle->setColumnHidden(OldModel->DisplayColOf(bookmarkColumn_) - 1, true);
    filling_ = false;
}

void TStammdatenForm::writeRowFromRecord(int row)
{
    if (database_ || row < 1 || row > OldModel->Rows())
        return;
    filling_ = true;
    const int n = bookmarkColumn_ - 1;
    for (int c = 1; c <= n; ++c)
        OldModel->SetCellText(c, row, table_->GetFieldByIndex(c));
    OldModel->SetCellText(bookmarkColumn_, row, table_->GetBookmark());
    filling_ = false;
}

void TStammdatenForm::FillTableGrid()
{
    if (database_ || !table_)
        return;
    HookPause pause(table_);
    const QString bookmark = table_->GetBookmark();
    filling_ = true;
    OldModel->SetRows(0);
    if (table_->First() && recordCount(table_) > 0) {
        do {
            const int row = OldModel->AppendRow();
            writeRowFromRecord(row);
            filling_ = true;
        } while (table_->Next());
    }
    filling_ = false;
    table_->SetBookmark(bookmark);
    sortColumn_ = 0;
    if (const int row = RowOfBookmark(table_->GetBookmark())) {
        filling_ = true;
        OldModel->SetCurrentCell(1, OldModel->DisplayRowOf(row));
        OldDBTabelle->syncSelectionToView();
        filling_ = false;
    }
}

void TStammdatenForm::OldDBTabelleInsertRow()
{
    const int row = OldModel->AppendRow();
    filling_ = true;
    OldModel->SetCurrentCell(1, OldModel->DisplayRowOf(row));
    OldDBTabelle->syncSelectionToView();
    filling_ = false;
    table_->Append();
    writeRowFromRecord(row);
}

bool TStammdatenForm::leaveNewRecordRow(int newRow)
{
    if (newRecordProblem(false).isEmpty())
        return true;
    // A click on another row is a way out as "|<", "<", ">", ">|" are: the
    // record added may be dropped, else it stays the current one, and so
    // does its row.
    GridModel* m = visibleModel();
    const QString target = newRow < 1 || newRow > m->Rows() ? QString()
                           : database_                      ? DatabaseRowBookmark(newRow)
                                                            : m->CellText(bookmarkColumn_, newRow);
    const int dropped = ParseInt(newRecordBookmark_, -1);
    if (!leaveRecord(false)) {
        backToNewRecordRow();
        return false;
    }
    // Dropped: the row clicked becomes current. Text tables number their
    // records by position, and those after the one dropped moved up.
    QString bookmark = target;
    if (!database_ && dropped >= 0 && ParseInt(target, -1) > dropped)
        bookmark = QString::number(ParseInt(target, -1) - 1);
    if (!bookmark.isEmpty()) {
        table_->SetBookmark(bookmark);
        SyncEditorView();
        // The click that chose the row may still be under way.
        auto mark = [this, bookmark] {
            if (table_ && !newRecord_ && table_->GetBookmark() == bookmark)
                markCurrentRow(RowOfBookmark(bookmark));
        };
        mark();
        QTimer::singleShot(0, this, mark);
    }
    return false;
}

void TStammdatenForm::OldDBTabelleRowChanged(int oldRow, int newRow)
{
    // The record added is left only with its key.
    if (newRecord_ && newRow != newRecordRow_) {
        if (!leaveNewRecordRow(newRow))
            return;
        keptNewRecord();
    }
    if (oldRow >= 1 && oldRow <= OldModel->Rows() && OldModel->CellText(bookmarkColumn_, oldRow).isEmpty()) {
        table_->TryPost();
        filling_ = true;
        OldModel->SetCellText(bookmarkColumn_, oldRow, table_->GetBookmark());
        filling_ = false;
    }
    if (newRow >= 1 && newRow <= OldModel->Rows()) {
        const QString b = OldModel->CellText(bookmarkColumn_, newRow);
        if (!b.isEmpty())
            table_->SetBookmark(b);
    }
}

QString TStammdatenForm::fileCellProblem(int col, int row, const QString& text)
{
    const QString b = OldModel->CellText(bookmarkColumn_, row);
    if (!b.isEmpty())
        table_->SetBookmark(b);
    return FieldEditProblem(table_, col, table_->GetFieldByIndex(col), text);
}

QString TStammdatenForm::storeFileCell(int col, int row, QStringList* notKept)
{
    // A key emptied by an edit, a key another record holds or a wrong
    // number is refused: the cell shows the stored value again.
    const QString typed = OldModel->CellText(col, row);
    const QString problem = fileCellProblem(col, row, typed);
    if (!problem.isEmpty()) {
        OldModel->SetCellText(col, row, table_->GetFieldByIndex(col));
        return problem;
    }
    table_->Edit();
    table_->SetFieldByIndex(col, typed);
    // The cell shows what the table holds.
    if (const QString line = TextNotKeptInTable(table_, table_->GetFieldByIndex(table_->KeyFieldIndex()), col, typed);
        !line.isEmpty()) {
        OldModel->SetCellText(col, row, table_->GetFieldByIndex(col));
        if (notKept)
            *notKept << line;
    }
    return {};
}

void TStammdatenForm::OldDBTabelleEndCellEdit(int col, int row)
{
    if (col < 1 || col >= bookmarkColumn_ || row < 1 || row > OldModel->Rows())
        return;
    const QString typed = OldModel->CellText(col, row);
    QStringList notKept;
    if (const QString problem = storeFileCell(col, row, &notKept); !problem.isEmpty()) {
        const bool heldKey = !HeldKeyProblem(table_, col, typed).isEmpty();
        platform::showMessage(problem);
        // A key another record holds stays in the cell's editor, to be
        // changed into one of its own (Escape: the stored key again).
        if (heldKey)
            editCellAgain(OldDBTabelle, col, row, typed);
        return;
    }
    TellTextsNotKeptInTable(table_, notKept);
}

void TStammdatenForm::OldDBTabellePutCells(const QList<GridCellPut>& cells, bool insertsRows)
{
    if (!table_ || database_ || cells.isEmpty())
        return;
    // Cells in other rows than a record added that cannot be kept yet
    // leave it: it is kept first, or nothing is put.
    if (newRecord_) {
        const bool otherRows = std::any_of(cells.begin(), cells.end(), [this, insertsRows](const GridCellPut& c) {
            return insertsRows || OldModel->DataRowAt(c.displayRow) != newRecordRow_;
        });
        if (otherRows && !SaveEditorRecord())
            return;
    }
    QStringList notKept;
    const QStringList refused = putFileCells(cells, insertsRows, &notKept);
    if (!refused.isEmpty())
        platform::showMessage(QStringLiteral("Nicht alles wurde eingefügt; diese Zellen bleiben, wie sie waren:\n") +
                              refused.join(QLatin1Char('\n')));
    TellTextsNotKeptInTable(table_, notKept);
}

QStringList TStammdatenForm::putFileCells(const QList<GridCellPut>& cells, bool insertsRows, QStringList* notKept)
{
    const int current = OldModel->CurrentDataRow();
    QStringList refused;
    int refusedCount = 0;
    int outside = 0;
    {
        // Each cell as if typed, one after the other: a key put into one
        // row is held when the next row is checked.
        HookPause pause(table_);
        filling_ = true;
        for (const GridCellPut& c : cells) {
            const int col = OldModel->DataColAt(c.displayCol);
            const int row = insertsRows || c.displayRow > OldModel->Rows() ? 0 : OldModel->DataRowAt(c.displayRow);
            const QString bookmark = row >= 1 ? OldModel->CellText(bookmarkColumn_, row) : QString();
            if (col < 1 || col >= bookmarkColumn_ || bookmark.isEmpty()) {
                ++outside;
                continue;
            }
            const QString before = OldModel->CellText(col, row);
            OldModel->SetCellText(col, row, c.text);
            if (OldModel->CellText(col, row) == before)
                continue;
            const QString problem = storeFileCell(col, row, notKept);
            if (problem.isEmpty())
                continue;
            if (++refusedCount <= 8)
                refused << QStringLiteral("Zeile %1 (%2): %3")
                               .arg(c.displayRow)
                               .arg(table_->GetField(table_->KeyColumn()), problem);
        }
        table_->TryPost();
        // The record of the current row stays the current one.
        if (current >= 1 && current <= OldModel->Rows())
            if (const QString b = OldModel->CellText(bookmarkColumn_, current); !b.isEmpty())
                table_->SetBookmark(b);
        filling_ = false;
    }
    if (refusedCount > 8)
        refused << QStringLiteral("... und %1 weitere.").arg(refusedCount - 8);
    if (outside > 0)
        refused << QStringLiteral("%1 Zelle(n) außerhalb der Zeilen und Spalten der Tabelle (ein neuer Datensatz wird mit "
                                  "\"+\" angelegt).")
                       .arg(outside);
    return refused;
}

QList<GridCellPut> TStammdatenForm::BlockCells() const
{
    QList<GridCellPut> cells;
    const GridSelection& s = OldModel->Selection();
    if (database_ || !s.hasBlock())
        return cells;
    // The grid keeps a block as the rectangle around its cells; cells clicked
    // with Ctrl need not fill it, and a cell not highlighted is never cleared.
    QList<QModelIndex> shown = OldDBTabelle->selectionModel()->selectedIndexes();
    std::sort(shown.begin(), shown.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    for (const QModelIndex& cell : std::as_const(shown)) {
        const int r = cell.row() + 1, c = cell.column() + 1;
        if (r < s.blockTop || r > std::min(s.blockBottom, OldModel->Rows()) || c < s.blockLeft || c > s.blockRight)
            continue;
        if (const int col = OldModel->DataColAt(c); col >= 1 && col < bookmarkColumn_)
            cells.append({c, r, QString()});
    }
    return cells;
}

void TStammdatenForm::clearBlockCells(bool ask)
{
    if (!table_ || database_)
        return;
    // A record added that cannot be kept yet is kept first, or nothing is cleared.
    if (newRecord_ && !SaveEditorRecord())
        return;
    // Every cell is judged before anything is asked or cleared, as a cell
    // emptied by typing would be: a key and a customer's name stay.
    QList<GridCellPut> clearable;
    QStringList refused;
    QSet<int> records;
    {
        HookPause pause(table_);
        const QString current = table_->GetBookmark();
        for (const GridCellPut& c : BlockCells()) {
            const int col = OldModel->DataColAt(c.displayCol), row = OldModel->DataRowAt(c.displayRow);
            if (row < 1 || OldModel->CellText(bookmarkColumn_, row).isEmpty() || OldModel->CellText(col, row).isEmpty())
                continue;
            if (const QString problem = fileCellProblem(col, row, QString()); !problem.isEmpty()) {
                refused << QStringLiteral("Zeile %1 (%2): %3")
                               .arg(c.displayRow)
                               .arg(table_->GetField(table_->KeyColumn()), problem);
                continue;
            }
            clearable.append(c);
            records.insert(row);
        }
        table_->SetBookmark(current);
    }
    if (clearable.isEmpty()) {
        if (!refused.isEmpty())
            showMessageOutOfEdit(QStringLiteral("Keine der markierten Zellen wird geleert; diese Zellen bleiben, wie sie "
                                                "sind:\n") +
                                 firstEight(refused).join(QLatin1Char('\n')));
        return;
    }
    if (ask && platform::confirm(ClearCellsQuestion(int(clearable.size()), int(records.size()), refused),
                                 platform::Icon::Question, {platform::Button::Yes, platform::Button::No},
                                 platform::Button::No) != platform::Button::Yes)
        return;
    // Unasked, the cells that stay are named after the others were cleared.
    QStringList told = ask ? QStringList() : refused;
    told << putFileCells(clearable, false, nullptr);
    if (!told.isEmpty())
        platform::showMessage(QStringLiteral("Nicht alles wurde geleert; diese Zellen bleiben, wie sie waren:\n") +
                              firstEight(told).join(QLatin1Char('\n')));
}

void TStammdatenForm::OldDBTabelleHeadingClick(int col)
{
    if (col < 1 || col >= bookmarkColumn_)
        return;
    sortAscending_ = !(sortColumn_ == col && sortAscending_);
    sortColumn_ = col;
    const int rows = OldModel->Rows();
    QList<int> order;
    for (int r = 1; r <= rows; ++r)
        order.append(r);
    const bool ascending = sortAscending_;
    std::stable_sort(order.begin(), order.end(), [this, col, ascending](int a, int b) {
        const int r = CompareTableCells(OldModel->CellText(col, a), OldModel->CellText(col, b));
        return ascending ? r < 0 : r > 0;
    });
    filling_ = true;
    for (int i = 0; i < order.size(); ++i) {
        const int from = OldModel->DisplayRowOf(order[i]);
        if (from != i + 1)
            OldModel->MoveRow(from, i + 1);
    }
    OldModel->Column(col).heading = table_->FieldCaption(col) + (ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼"));
    for (int c = 1; c < bookmarkColumn_; ++c)
        if (c != col)
            OldModel->Column(c).heading = table_->FieldCaption(c);
    for (int c = 1; c < bookmarkColumn_; ++c)
        OldModel->ColumnChanged(c);
    filling_ = false;
    sortColumn_ = col;
}

void TStammdatenForm::OldDBTabelleDblClickCell()
{
    if (!table_ || table_ != Platten || !SaveEditorRecord())
        return;
    const int row = OldModel->CurrentDataRow();
    // The dialog opens on the field double-clicked (column n shows field n).
    const int field = OldModel->CurrentDataCol();
    ShowBoardProperties(field < bookmarkColumn_ ? field : 0);
    FillTableGrid();
    if (row >= 1 && row <= OldModel->Rows()) {
        filling_ = true;
        OldModel->SetCurrentCell(1, OldModel->DisplayRowOf(row));
        OldDBTabelle->syncSelectionToView();
        filling_ = false;
        OldDBTabelleRowChanged(0, row);
    }
}

void TStammdatenForm::TabelleDuplizieren()
{
    const int source = OldModel->CurrentDataRow();
    if (source < 1 || !SaveEditorRecord())
        return;
    QStringList values;
    for (int c = 1; c < bookmarkColumn_; ++c)
        values.append(OldModel->CellText(c, source));
    // The copy gets a key of its own: asked for as by "Datensatz
    // duplizieren", a remnant's the first free ID.
    const int keyField = table_->KeyFieldIndex();
    if (keyField >= 1 && keyField < bookmarkColumn_) {
        if (isRemnants()) {
            values[keyField - 1] = NextFreeRemnantId();
        } else {
            const std::optional<QString> key = askCopyKey(values.value(keyField - 1));
            if (!key)
                return;
            values[keyField - 1] = *key;
        }
    }
    OldDBTabelleInsertRow();
    const int row = OldModel->CurrentDataRow();
    noteNewRecord(row);
    table_->Edit();
    for (int c = 1; c < bookmarkColumn_; ++c) {
        table_->SetFieldByIndex(c, values.at(c - 1));
        OldModel->SetCellText(c, row, table_->GetFieldByIndex(c));
    }
    if (keyField >= 1 && keyField < bookmarkColumn_)
        tellKeyNotKept(keyField, values.at(keyField - 1));
}

void TStammdatenForm::tellKeyNotKept(int keyField, const QString& given)
{
    const QString line = TextNotKeptInTable(table_, table_->GetFieldByIndex(keyField), keyField, given);
    if (!line.isEmpty())
        TellTextsNotKeptInTable(table_, {line});
}

void TStammdatenForm::deleteFileSelection()
{
    const GridSelection& s = OldModel->Selection();
    if (s.hasBlock()) {
        // Cells are cleared as typed ones are emptied, never a key.
        clearBlockCells(false);
        return;
    }
    QList<int> rows;
    for (int d : s.rows)
        rows.append(OldModel->DataRowAt(d));
    if (rows.isEmpty() && OldModel->CurrentDataRow() >= 1)
        rows.append(OldModel->CurrentDataRow());
    // Records by position, from the last, so the others keep their places.
    QList<int> positions;
    for (int r : rows)
        positions.append(ParseInt(OldModel->CellText(bookmarkColumn_, r), -1));
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int p : positions) {
        if (p < 0)
            continue;
        table_->SetBookmark(QString::number(p));
        table_->Delete();
    }
    FillTableGrid();
}

// -------------------------------------------------------- database grid

QString TStammdatenForm::DatabaseColumnField(int col) const { return dbFields_.value(col - 1); }

void TStammdatenForm::orderDatabaseColumns()
{
    // The columns stand as a text table has them: a record's values in the
    // same order on every back end; fields no text table holds come after.
    const QList<int> order = table_->FieldsInTableOrder();
    for (int i = 0; i < order.size(); ++i)
        if (const int col = order.at(i); col >= 1 && col <= DbModel->Cols() && DbModel->DisplayColOf(col) != i + 1)
            DbModel->MoveColumn(DbModel->DisplayColOf(col), i + 1);
}

void TStammdatenForm::fillDatabaseRow(int row)
{
    if (row < 1 || row > DbModel->Rows())
        return;
    filling_ = true;
    const int fields = table_->FieldCount();
    for (int c = 1; c <= DbModel->Cols(); ++c) {
        const QString field = dbFields_.value(c - 1);
        QString text;
        if (c <= fields) {
            text = table_->GetFieldByIndex(c);
        } else if (isRemnants() && (field == QLatin1String("EFlaeche") || field == QLatin1String("GFlaeche"))) {
            const int n = ParseInt(table_->GetField(5), 0);
            const double l = ParseFloat(table_->GetField(3), 0), w = ParseFloat(table_->GetField(4), 0);
            const double area = field == QLatin1String("EFlaeche") ? l / 1000 * w / 1000 : l * n / 1000 * w / 1000;
            if (n >= 1 && area != 0)
                text = FormatNumber(area, 2, true) + QStringLiteral(" m²");
        } else {
            text = Record->ReadExtraField(field);
        }
        DbModel->SetCellText(c, row, text);
    }
    dbBookmarks_[row - 1] = table_->GetBookmark();
    filling_ = false;
}

void TStammdatenForm::FillDatabaseGrid()
{
    if (!database_ || !table_)
        return;
    HookPause pause(table_);
    const QString bookmark = table_->GetBookmark();
    filling_ = true;
    const int fields = table_->FieldCount();
    dbFields_.clear();
    for (int c = 1; c <= fields; ++c)
        dbFields_.append(table_->FieldName(c));
    dbFields_.append(Record->ExtraFieldNames());
    if (isRemnants()) {
        // Area columns are shown computed when the table does not hold them.
        for (const QString& name : {QStringLiteral("EFlaeche"), QStringLiteral("GFlaeche")})
            if (!dbFields_.contains(name, Qt::CaseInsensitive))
                dbFields_.append(name);
    }
    DbModel->SetRows(0);
    DbModel->SetCols(int(dbFields_.size()));
    for (int c = 1; c <= DbModel->Cols(); ++c) {
        // The fields of the table show their German captions, as a text
        // table shows them; the extra fields their own names.
        DbModel->SetHeading(c, c <= fields ? table_->FieldCaption(c) : dbFields_.at(c - 1));
        DbModel->Column(c).fieldName = dbFields_.at(c - 1);
        DbModel->Column(c).readOnly = isRemnants() && c > fields &&
                                      (dbFields_.at(c - 1) == QLatin1String("EFlaeche") ||
                                       dbFields_.at(c - 1) == QLatin1String("GFlaeche"));
        DbModel->ColumnChanged(c);
    }
    orderDatabaseColumns();
    dbBookmarks_.clear();
    if (table_->First() && recordCount(table_) > 0) {
        do {
            const int row = DbModel->AppendRow();
            dbBookmarks_.append(QString());
            fillDatabaseRow(row);
            filling_ = true;
        } while (table_->Next());
    }
    // The empty row for a new record.
    DbModel->AppendRow();
    dbBookmarks_.append(QString());
    filling_ = false;
    table_->SetBookmark(bookmark);
    if (const int row = RowOfBookmark(table_->GetBookmark())) {
        filling_ = true;
        DbModel->SetCurrentCell(1, DbModel->DisplayRowOf(row));
        DBTabelle->syncSelectionToView();
        filling_ = false;
    }
}

void TStammdatenForm::DBTabelleRowChanged(int newRow)
{
    if (newRow < 1 || newRow > DbModel->Rows())
        return;
    // The record added is left only with its key; then it is written.
    if (newRecord_ && newRow != newRecordRow_) {
        if (!leaveNewRecordRow(newRow))
            return;
        table_->TryPost();
        keptNewRecord();
    }
    const QString b = DatabaseRowBookmark(newRow);
    if (b.isEmpty()) {
        // The empty row: a remnant gets its record and ID at once.
        if (isRemnants()) {
            // The ID first: it posts what is pending, and a pending new row
            // would take an ID of its own.
            const QString id = NewRemnantId();
            table_->Append();
            table_->SetField(1, id);
            dbBookmarks_[newRow - 1] = table_->GetBookmark();
            fillDatabaseRow(newRow);
            filling_ = true;
            DbModel->AppendRow();
            dbBookmarks_.append(QString());
            filling_ = false;
        }
    } else {
        table_->SetBookmark(b);
    }
    if (StockPanelVisible())
        FillStockGrid(table_->GetField(table_->KeyColumn()));
}

void TStammdatenForm::DBTabelleEndCellEdit(int col, int row)
{
    if (col < 1 || row < 1 || row > DbModel->Rows())
        return;
    const QString text = DbModel->CellText(col, row);
    if (DatabaseRowBookmark(row).isEmpty()) {
        // The insertion row: a refused first cell appends no record.
        // The record is not added yet: a key any record holds is refused.
        QString problem;
        bool heldKey = false;
        if (col <= table_->FieldCount()) {
            problem = FieldEditProblem(table_, col, QString(), text);
            if (problem.isEmpty()) {
                problem = HeldKeyProblem(table_, col, text, true);
                heldKey = !problem.isEmpty();
            }
        }
        if (!problem.isEmpty()) {
            DbModel->SetCellText(col, row, QString());
            platform::showMessage(problem);
            // A key another record holds stays in the cell's editor.
            if (heldKey)
                editCellAgain(DBTabelle, col, row, text);
            return;
        }
        table_->Append();
        dbBookmarks_[row - 1] = table_->GetBookmark();
        noteNewRecord(row);
        filling_ = true;
        DbModel->AppendRow();
        dbBookmarks_.append(QString());
        filling_ = false;
    } else if (newRecord_ && row == newRecordRow_) {
        // The row of the record added, not yet written: it stays current.
    } else if (table_->GetBookmark() != DatabaseRowBookmark(row)) {
        table_->SetBookmark(DatabaseRowBookmark(row));
    }
    const int fields = table_->FieldCount();
    if (col <= fields) {
        // A key emptied by an edit or a wrong number is refused: the cell
        // shows the stored value again.
        const QString problem = FieldEditProblem(table_, col, table_->GetFieldByIndex(col), text);
        if (!problem.isEmpty()) {
            const bool heldKey = !HeldKeyProblem(table_, col, text).isEmpty();
            DbModel->SetCellText(col, row, table_->GetFieldByIndex(col));
            // The cells of the row taken before are posted (a record added
            // and not yet complete is set aside): no message runs while the
            // table is in edit.
            showMessageOutOfEdit(problem);
            // A key another record holds stays in the cell's editor, to be
            // changed into one of its own (Escape: the stored key again).
            if (heldKey)
                editCellAgain(DBTabelle, col, row, text);
            return;
        }
        table_->SetFieldByIndex(col, text);
    } else {
        const QString field = DatabaseColumnField(col);
        if (Record->ExtraFieldNames().contains(field))
            Record->WriteExtraField(field, text);
    }
}

void TStammdatenForm::DBTabelleHeadingClick(int col)
{
    SqlTable* t = table_ ? table_->Table() : nullptr;
    if (!t || col < 1 || col > table_->FieldCount() || !SaveEditorRecord())
        return;
    // The first click sorts descending, every further click on it toggles.
    dbSortDescending_ = dbSortColumn_ == col ? !dbSortDescending_ : true;
    dbSortColumn_ = col;
    QString sort = DatabaseColumnField(col) + (dbSortDescending_ ? QStringLiteral(" DESC") : QString());
    const QStringList keys = t->KeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& k : keys)
        sort += QLatin1Char(';') + k.trimmed();
    try {
        table_->TryPost();
        t->SetSortedFields(sort);
    } catch (const SqlError& e) {
        platform::showMessage(QStringLiteral("Datenbank-Fehler:") + e.text);
    }
    table_->First();
    FillDatabaseGrid();
}

void TStammdatenForm::DBTabelleDblClickCell()
{
    const QString field = DatabaseColumnField(DbModel->CurrentDataCol());
    ShowRecordPage();
    SyncEditorView();
    // The record page opens on the field double-clicked, its text selected.
    if (!table_)
        return;
    for (int i = 1; i <= table_->FieldCount(); ++i)
        if (table_->FieldName(i) == field)
            if (QWidget* control = Record->BoundControl(i)) {
                control->setFocus(Qt::TabFocusReason);
                if (auto* line = qobject_cast<QLineEdit*>(control))
                    line->selectAll();
            }
}

QStringList TStammdatenForm::RemnantMaterialList(const QString& text)
{
    const QString kind = table_ && ParseFloat(table_->GetField(4), 0) != 0 ? QStringLiteral("P") : QStringLiteral("S");
    QListWidget list;
    const QString group = text.startsWith(QLatin1Char('>')) ? text : QString();
    FillGroupedLookupList(&list, group, QString(), kind, text);
    QStringList entries;
    for (int i = 0; i < list.count(); ++i)
        entries.append(list.item(i)->text());
    entries.sort();
    return entries;
}

// ------------------------------------------------------------ commands

// A record page with a refused field stays on its record; a new record
// that cannot be saved may be dropped instead.
void TStammdatenForm::SpeedButton1Click()
{
    if (leaveRecord(RecordPageActive()))
        table_->Next();
}
void TStammdatenForm::SpeedButton2Click()
{
    if (leaveRecord(RecordPageActive()))
        table_->Prior();
}
void TStammdatenForm::SpeedButton5Click()
{
    if (leaveRecord(RecordPageActive()))
        table_->First();
}
void TStammdatenForm::SpeedButton6Click()
{
    if (leaveRecord(RecordPageActive()))
        table_->Last();
}

void TStammdatenForm::SpeedButton4Click()
{
    if (!SaveEditorRecord())
        return;
    if (database_) {
        if (isRemnants()) {
            const QString id = NextFreeRemnantId();
            table_->Append();
            table_->SetField(1, id);
        } else {
            table_->Append();
        }
        const int row = DbModel->Rows(); // the empty row takes the new record
        dbBookmarks_[row - 1] = table_->GetBookmark();
        noteNewRecord(row);
        fillDatabaseRow(row);
        filling_ = true;
        DbModel->AppendRow();
        dbBookmarks_.append(QString());
        filling_ = false;
        // The new row alone is highlighted: a block or rows chosen before
        // are no longer what the next command meets.
        DbModel->SetCurrentCell(1, DbModel->DisplayRowOf(row));
        markCurrentRow(row);
        if (RecordPageActive())
            Record->ShowRecord();
        return;
    }
    OldDBTabelleInsertRow();
    markCurrentRow(OldModel->CurrentDataRow());
    noteNewRecord(OldModel->CurrentDataRow());
    if (isRemnants()) {
        // A new remnant carries the first free ID at once, so it is kept.
        table_->SetField(1, NextFreeRemnantId());
        writeRowFromRecord(OldModel->CurrentDataRow());
    }
    LastRecordBookmark.clear();
    if (RecordPageActive())
        Record->ShowRecord();
    else
        OldDBTabelle->setFocus();
}

void TStammdatenForm::SpeedButton3Click()
{
    if (!table_)
        return;
    // The record added and never stored is dropped, not deleted: a blank one
    // unasked, one with something typed into it after a question.
    if (onlyNewRecordChosen()) {
        if (newRecordBlank() ||
            platform::confirm(QStringLiteral("Soll der neue Datensatz verworfen werden?"), platform::Icon::Question,
                              {platform::Button::Yes, platform::Button::No}, platform::Button::No) == platform::Button::Yes)
            Datensatzlschen1Click();
        return;
    }
    // A block of cells is cleared, not deleted: judged, asked, then cleared.
    if (!database_ && !RecordPageActive() && OldModel->Selection().hasBlock()) {
        clearBlockCells(true);
        return;
    }
    // The question names the records that go by their keys.
    const QStringList keys = chosenRecords().keys;
    if (keys.isEmpty())
        return;
    if (platform::confirm(DeleteRecordsQuestion(keys), platform::Icon::Question,
                          {platform::Button::Yes, platform::Button::No}, platform::Button::No) == platform::Button::Yes)
        Datensatzlschen1Click();
}

TStammdatenForm::ChosenRecords TStammdatenForm::chosenRecords() const
{
    ChosenRecords chosen;
    if (!table_)
        return chosen;
    if (RecordPageActive()) {
        chosen.bookmarks << table_->GetBookmark();
        chosen.keys << table_->GetField(table_->KeyColumn());
        return chosen;
    }
    if (!database_) {
        QList<int> rows = chosenFileRows();
        std::sort(rows.begin(), rows.end(),
                  [this](int a, int b) { return OldModel->DisplayRowOf(a) < OldModel->DisplayRowOf(b); });
        for (int row : rows)
            if (row >= 1 && row <= OldModel->Rows()) {
                chosen.bookmarks << OldModel->CellText(bookmarkColumn_, row);
                chosen.keys << OldModel->CellText(table_->KeyFieldIndex(), row);
            }
        return chosen;
    }
    // The database grid: every row with a highlighted cell (rows chosen with
    // Shift and the arrow keys or the row bar, cells dragged over, clicked
    // with Ctrl), else the current record; the empty row for a new record
    // is none.
    QSet<int> rows;
    for (const QModelIndex& cell : DBTabelle->selectionModel()->selectedIndexes())
        rows.insert(cell.row() + 1);
    QList<int> shown = rows.values();
    std::sort(shown.begin(), shown.end());
    for (int d : shown)
        if (const QString b = DatabaseRowBookmark(DbModel->DataRowAt(d)); !b.isEmpty())
            chosen.bookmarks << b;
    if (chosen.bookmarks.isEmpty()) {
        chosen.bookmarks << table_->GetBookmark();
        chosen.keys << table_->GetField(table_->KeyColumn());
        return chosen;
    }
    HookPause pause(table_);
    const QString current = table_->GetBookmark();
    for (const QString& b : std::as_const(chosen.bookmarks)) {
        table_->SetBookmark(b);
        chosen.keys << (table_->GetBookmark() == b ? table_->GetField(table_->KeyColumn()) : QString());
    }
    table_->SetBookmark(current);
    return chosen;
}

void TStammdatenForm::Datensatzlschen1Click()
{
    if (newRecord_) {
        // The record added goes as it came; deleting another keeps it first.
        const QList<int> rows = chosenFileRows();
        const bool theNewOne = database_ || RecordPageActive() || rows.contains(newRecordRow_);
        if (theNewOne && (database_ || RecordPageActive())) {
            dropNewRecord();
            refreshAfterChange();
            return;
        }
        if (theNewOne)
            newRecord_ = false;
        else if (!SaveEditorRecord())
            return;
    }
    if (RecordPageActive()) {
        // What the page holds goes with the record; nothing of it is judged.
        Record->ShowRecord();
        table_->Delete();
        refreshAfterChange();
        return;
    }
    if (database_) {
        // Exactly the records the question named: each found by its
        // bookmark, none in its place when it is gone meanwhile.
        const QStringList bookmarks = chosenRecords().bookmarks;
        {
            HookPause pause(table_);
            for (const QString& b : bookmarks) {
                table_->SetBookmark(b);
                if (table_->GetBookmark() == b)
                    table_->Delete();
            }
        }
        DbModel->SelectRows({});
        refreshAfterChange();
        return;
    }
    deleteFileSelection();
}

QList<int> TStammdatenForm::chosenFileRows() const
{
    const GridSelection& s = OldModel->Selection();
    if (s.hasBlock())
        return {};
    QList<int> rows;
    for (int d : s.rows)
        rows.append(OldModel->DataRowAt(d));
    if (rows.isEmpty())
        rows.append(OldModel->CurrentDataRow());
    return rows;
}

bool TStammdatenForm::onlyNewRecordChosen() const
{
    if (!newRecord_ || !table_)
        return false;
    return database_ || RecordPageActive() || chosenFileRows() == QList<int>{newRecordRow_};
}

bool TStammdatenForm::ReadTableAgain()
{
    if (!table_ || database_)
        return true;
    if (!SaveEditorRecord())
        return false;
    bool read = false;
    bool changed = false;
    {
        HookPause pause(table_);
        read = readTableFileAgain(*table_, &changed);
    }
    if (changed)
        refreshAfterChange();
    return read;
}

void TStammdatenForm::refreshAfterChange()
{
    if (database_)
        FillDatabaseGrid();
    else
        FillTableGrid();
    SyncEditorView();
}

void TStammdatenForm::Datensatzduplizieren1Click()
{
    // The copy takes what the record page shows.
    if (!SaveEditorRecord())
        return;
    const int n = table_->FieldCount();
    QStringList values;
    for (int i = 1; i <= n; ++i)
        values.append(table_->GetFieldByIndex(i));
    const int keyField = table_->KeyFieldIndex();
    if (!isRemnants() && keyField >= 1) {
        const std::optional<QString> key = askCopyKey(values.value(keyField - 1));
        if (!key)
            return;
        values[keyField - 1] = *key;
    }
    SpeedButton4Click();
    table_->Edit();
    for (int i = 1; i <= n; ++i) {
        if (isRemnants() && i == keyField)
            continue;
        table_->SetFieldByIndex(i, values.at(i - 1));
    }
    ShowRecord();
    if (!isRemnants() && keyField >= 1)
        tellKeyNotKept(keyField, values.value(keyField - 1));
}

std::optional<QString> TStammdatenForm::askCopyKey(const QString& proposed)
{
    QString offered = proposed;
    for (;;) {
        const std::optional<QString> key =
            platform::inputText(QStringLiteral("Zeile duplizieren"), QStringLiteral("Neuer Suchbegriff:"), offered);
        if (!key)
            return std::nullopt;
        // A copy without a key would be lost when the editor closes; one
        // with a key another record holds would hide that record. The
        // prompt comes again with what was typed.
        QString problem = key->trimmed().isEmpty() ? EmptyKeyMessage(table_) : QString();
        if (problem.isEmpty())
            problem = HeldKeyProblem(table_, table_->KeyFieldIndex(), *key, true);
        if (problem.isEmpty())
            return key;
        showMessageOutOfEdit(problem);
        offered = *key;
    }
}

void TStammdatenForm::SearchStringChange() { searchRestart_ = true; }

void TStammdatenForm::SpeedButton7Click()
{
    if (!SaveEditorRecord())
        return;
    const QString wanted = UpperText(SearchString->text());
    GridModel* m = visibleModel();
    const int firstCol = m->DataColAt(1);
    if (database_) {
        const bool restart = searchRestart_;
        searchRestart_ = true;
        bool found = false;
        {
            HookPause pause(table_);
            bool more = restart ? table_->First() : table_->Next();
            if (!restart && more && isLastRecord(table_) && recordPosition(table_) == 0)
                more = false;
            while (more && recordCount(table_) > 0) {
                const QString text = UpperText(firstCol <= table_->FieldCount() ? table_->GetFieldByIndex(firstCol)
                                                                               : QString());
                if (text.startsWith(wanted)) {
                    found = true;
                    break;
                }
                if (!table_->Next())
                    break;
            }
        }
        if (found) {
            DBTabelle->setFocus();
            searchRestart_ = false;
        }
        SyncEditorView();
        return;
    }
    const int start = searchRestart_ ? 1 : m->CurrentDataRow() + 1;
    for (int r = std::max(1, start); r <= m->Rows(); ++r) {
        if (UpperText(m->CellText(firstCol, r)).startsWith(wanted)) {
            const int old = m->CurrentDataRow();
            filling_ = true;
            m->SetCurrentCell(std::max(1, m->Selection().currentCol), m->DisplayRowOf(r));
            OldDBTabelle->syncSelectionToView();
            filling_ = false;
            OldDBTabelleRowChanged(old, r);
            OldDBTabelle->setFocus();
            searchRestart_ = false;
            return;
        }
    }
}

void TStammdatenForm::SpeedButtonSaveClick()
{
    QWidget* focused = QApplication::focusWidget();
    SearchString->setFocus();
    // A refused field saves nothing; the page stays on its record.
    if (!SaveEditorRecord()) {
        if (focused)
            focused->setFocus();
        return;
    }
    const QString bookmark = table_->GetBookmark();
    const QString key = table_->GetField(table_->KeyColumn());
    if (!table_->Close(false)) {
        if (SqlTable* t = table_->Table(); t && t->HasPendingChange())
            t->Cancel();
        // One message, saying why (who holds the table, a wait ended, a
        // full disk) and that the edit is kept.
        ShowError(SaveDataFailedMessage(table_->LastSaveReason()));
        // A text table keeps what was not saved (the save said why): read
        // again from its file, the edit would be gone.
        if (!database_) {
            SyncEditorView();
            if (focused)
                focused->setFocus();
            return;
        }
    }
    table_->Open();
    {
        // Until the views show the table as it was read again, no hook may
        // store the record page into whatever record the table stands on.
        HookPause pause(table_);
        if (!database_) {
            FillTableGrid();
            // The record page stays on its record; the table starts at the top.
            if (!RecordPageActive() || !returnToRecord(bookmark, key))
                table_->First();
        } else {
            FillDatabaseGrid();
        }
    }
    SyncEditorView();
    if (focused)
        focused->setFocus();
}

bool TStammdatenForm::returnToRecord(const QString& bookmark, const QString& key)
{
    table_->SetBookmark(bookmark);
    if (table_->GetField(table_->KeyColumn()) == key)
        return true;
    return !key.isEmpty() && LocateKey(key, table_);
}

void TStammdatenForm::ZugangAbgangeingeben1Click()
{
    if (!isRemnants())
        return;
    const int row = OldModel->CurrentDataRow();
    if (!database_ && row >= 1)
        table_->SetBookmark(OldModel->CellText(bookmarkColumn_, row));
    table_->Edit();
    for (;;) {
        const std::optional<QString> input = platform::inputText(
            QStringLiteral("Zugang / Abgang eingeben"), QStringLiteral("+ =Zugang / - =Abgang / * =Bestand"), QString());
        if (!input)
            return;
        const std::optional<TStockChange> change = ParseStockInput(*input);
        if (!change)
            continue;
        const int stock = change->Set ? change->Value : ParseInt(table_->GetField(5), 0) + change->Value;
        table_->SetField(5, QString::number(stock));
        table_->TryPost();
        break;
    }
    if (!database_ && row >= 1) {
        filling_ = true;
        OldModel->SetCellText(5, row, table_->GetField(5));
        filling_ = false;
    } else {
        fillDatabaseRow(RowOfBookmark(table_->GetBookmark()));
    }
}

void TStammdatenForm::NullBestandLoeschenClick()
{
    if (!isRemnants() || !SaveEditorRecord())
        return;
    // The remnants that would go are counted first; the question names them.
    QStringList ids;
    {
        HookPause pause(table_);
        const QString current = table_->GetBookmark();
        if (table_->First() && recordCount(table_) > 0) {
            do
                if (ParseInt(table_->GetField(5), 0) == 0)
                    ids << table_->GetField(1);
            while (table_->Next());
        }
        table_->SetBookmark(current);
    }
    if (ids.isEmpty()) {
        showMessageOutOfEdit(QStringLiteral("Es gibt keine Reste mit Null-Bestand."));
        return;
    }
    if (platform::confirm(ZeroStockQuestion(ids), platform::Icon::Question,
                          {platform::Button::Yes, platform::Button::Abort}, platform::Button::Abort) != platform::Button::Yes)
        return;
    // Exactly the walked records whose stock is 0 (empty and non-numeric
    // stock too) are deleted, whatever the grid has selected.
    {
        HookPause pause(table_);
        deleteWalkedRecords(table_, [this] { return ParseInt(table_->GetField(5), 0) == 0; });
    }
    refreshAfterChange();
}

void TStammdatenForm::RestetikettDruckenClick()
{
    if (!isRemnants())
        return;
    SaveEditorRecord();
    QStringList& selection = RemnantLabelSelection();
    selection.clear();
    GridModel* m = visibleModel();
    QList<int> rows = m->Selection().rows.values();
    std::sort(rows.begin(), rows.end());
    for (int d : rows) {
        const int r = m->DataRowAt(d);
        const QString b = database_ ? DatabaseRowBookmark(r) : m->CellText(bookmarkColumn_, r);
        if (!b.isEmpty())
            selection.append(b);
    }
    if (MasterDataCalls().PrintRemnantLabels)
        MasterDataCalls().PrintRemnantLabels();
    selection.clear();
}

void TStammdatenForm::FormEditClick()
{
    const QString designer = FormDesignerPath();
    if (designer.isEmpty() || !table_)
        return;
    QDir::setCurrent(Program().HomeDirectory);
    // A designer another user could have written or named is not started.
    const ProgramRun run = StartProgram(FormDesignerName().withText(designer), {RecordFormFileName(table_->TableName())},
                                        Program().HomeDirectory, true);
    if (!run.refused.isEmpty() || !run.started) {
        platform::showNotice(run.refused.isEmpty() ? QDir::toNativeSeparators(designer) + QStringLiteral("\r\n") + run.error
                                                   : run.refused,
                             platform::Icon::Error);
        return;
    }
    Record->LoadRecordForm();
    if (!LastRecordBookmark.isEmpty())
        table_->SetBookmark(LastRecordBookmark);
    Record->ShowRecord();
}

void TStammdatenForm::ImportButtonClick()
{
    if (!table_)
        return;
    ImportStammdatenExcel(table_->TableName() == QLatin1String("Stangen") ? QStringLiteral("SDStangen")
                                                                          : QStringLiteral("SDPlatten"));
    refreshAfterChange();
}

void TStammdatenForm::RestbestandEinlesenClick()
{
    ReadRestbestand();
    refreshAfterChange();
}

// ------------------------------------------------------------ entries

void ShowStammdaten(TDatenBank* table, int mode, const QString& key)
{
    if (!table)
        return;
    TStammdatenForm& form = StammdatenForm();
    // Shown in the main window, the editor leaves the table it shows as
    // its window would close.
    if (form.Embedded && !form.LeaveEditor())
        return;
    if (!form.Prepare(table, mode, key))
        return;
    if (form.Embedded) {
        if (table == Platten || table == Stangen || table == Rest || table == Artikel)
            ShowStockButton(true);
        form.show();
        return;
    }
    if (form.isVisible()) {
        form.raise();
        return;
    }
    RunToolDialog(form);
    form.CloseEditor();
}

void ShowStammdatenByKind(const QString& key, const QString& kind)
{
    TDatenBank* table = nullptr;
    if (kind == QLatin1String("A"))
        table = Artikel;
    else if (kind == QLatin1String("K"))
        table = Kanten;
    else if (kind == QLatin1String("P"))
        table = Platten;
    else if (kind == QLatin1String("S"))
        table = Stangen;
    if (table)
        ShowStammdaten(table, 0, key);
}

void EmbedStammdaten(QWidget* panel)
{
    if (!panel)
        return;
    TStammdatenForm& form = StammdatenForm();
    form.Embedded = true;
    form.setParent(panel, Qt::Widget);
    if (!panel->layout()) {
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(&form);
    form.show();
}
