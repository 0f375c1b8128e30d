/*
 * Builds the program's main window and its start/info dialog. The info dialog shows start-up
 * status and the user header lines; opened from the help menu, it also shows a close button. The
 * main window puts together a tool bar, a tab widget of pages (order, plans, master data,
 * assemblies, notes, text), menus and a status bar. The order page's header controls are bound
 * both ways to the order header by name: each control reloads on the header's changed signal and
 * writes user input back. The constructor registers lambdas in the global OrderHooks,
 * SettingsHooks and OrderListStatusView, and the destructor resets them to nullptr. ApplySettings
 * pushes the per-user settings onto the widgets, and TakeArrangement reads geometry and splitter
 * heights back into them.
 */
#include "app/MainWindow.h"
#include "app/SelectionWindow.h"
#include "app/AssembliesTab.h"
#include "platform/Clock.h"
#include "optimiser/PlansTab.h"

#include "optimiser/OptimisationRun.h"

#include "app/SettingsDialog.h"

#include "app/CloseQuery.h"
#include "platform/Dialogs.h"
#include "app/SettingsDialogBehaviour.h"
#include "app/HelpAndPrograms.h"
#include "app/MainCommands.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderFile.h"
#include "app/ProductionDocuments.h"
#include "app/ServicePackage.h"
#include "export/Services.h"
#include "foundation/MasterTable.h"
#include "foundation/EditControls.h"
#include "foundation/LibFiles.h"
#include "platform/Settings.h"
#include "app/OrderCommands.h"
#include "workspace/OrderErrors.h"
#include "app/OrderGridEditing.h"
#include "app/OrderHeader.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "optimiser/OptimisationSetupDialog.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "masterdata/Services.h"
#include "reports/Services.h"
#include "platform/ListRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Global handles to the main window and the info dialog; both start null, and nothing in this file
// assigns them.
TForm1* Form1 = nullptr;
TInfo* Info = nullptr;

// ------------------------------------------------------------------- TInfo

TInfo::TInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info zu Quorix"));
    setProperty(kPlacesItself, true); // the start window, placed before the main window exists
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<h2>RV QUORIX</h2>"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The user header lines of the documents («Nutzer»), kept in the
    // per-user settings file: what is typed here prints from now on.
    nutzer_ = new QPlainTextEdit(this);
    nutzer_->setObjectName(QStringLiteral("Nutzer"));
    nutzer_->setPlaceholderText(QStringLiteral("Kopfzeilen der Dokumente, eine je Zeile"));
    // Every text change rewrites the whole stored list. The text is split on newlines and trailing
    // blank lines are dropped, so a final Enter adds no empty header line. For example, "A\nB\n\n"
    // becomes ["A","B"], while a blank line between two filled ones stays.
    connect(nutzer_, &QPlainTextEdit::textChanged, this, [this] {
        QStringList lines = nutzer_->toPlainText().split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        // The assignment goes through the reference UserHeaderLines() returns, so the stored lines
        // change at once, not when the dialog closes.
        UserHeaderLines() = lines;
    });
    layout->addWidget(nutzer_);
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Placeholder text until setStatusText replaces it during start-up.
    status_ = new QLabel(QStringLiteral("Programm wird gestartet..."), bar);
    bar->addWidget(status_, 1);
    // Opened from the help menu, the window closes by a button of its own;
    // the start window closes by itself.
    close_ = new QPushButton(QStringLiteral("Schließen"), this);
    close_->setObjectName(QStringLiteral("SchliessenButton"));
    // Hidden for the start window; only ShowAsInfo makes it visible.
    close_->hide();
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto* foot = new QHBoxLayout;
    foot->addWidget(bar, 1);
    foot->addWidget(close_);
    layout->addLayout(foot);
    resize(420, 260);
}

// Reuses the start window as an info box. The version text goes into the status label, the close
// button appears and becomes the default so Enter closes the dialog. show, raise and
// activateWindow bring the dialog to the front without making it modal, since exec is not used.
void TInfo::ShowAsInfo(const QString& version)
{
    setStatusText(version);
    close_->show();
    close_->setDefault(true);
    show();
    raise();
    activateWindow();
}

void TInfo::setStatusText(const QString& text)
{
    status_->setText(text);
    // repaint paints at once instead of waiting for the event loop, so status text set between
    // blocking start-up steps is seen while no events are processed.
    status_->repaint();
}

QString TInfo::statusText() const { return status_->text(); }

// Fills the editor from the stored lines. setPlainText emits textChanged, so the handler in the
// constructor runs and writes the same lines back, without trailing blanks.
void TInfo::ShowUserHeaderLines()
{
    const QStringList lines = UserHeaderLines();
    nutzer_->setPlainText(lines.join(QLatin1Char('\n')));
}

// ------------------------------------------------------------------ TForm1

void FitHeadingsWhole(TMyGrid& view)
{
    // For each visible column, the section is widened to fit the widest word of its heading plus
    // margins. The heading is then measured with word wrap at the section's width, and the largest
    // line count of all columns sets the header's minimum height. Sections are only ever widened
    // and the height only raised. For example, if "Optimieren" is 60 px wide and the header margin
    // metric is 3, margins are 12, and a 50 px section grows to 72.
    QHeaderView* h = view.horizontalHeader();
    const QFontMetrics fm(h->font());
    // Room beside the text: the style's margins and a frame on either side.
    const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 6;
    int lines = 1;
    for (int section = 0; section < h->count(); ++section) {
        if (h->isSectionHidden(section))
            continue;
        const QString heading = view.model()->headerData(section, Qt::Horizontal).toString();
        int word = 0;
        // Words are split on blanks only; SkipEmptyParts keeps double blanks from producing empty
        // words.
        for (const QString& part : heading.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, fm.horizontalAdvance(part));
        if (word + margins > h->sectionSize(section))
            h->resizeSection(section, word + margins);
        // The height of 10000 is an effectively unbounded box, so the bounding rect gives the full
        // wrapped height at the section's width minus margins.
        const QRect wrapped =
            fm.boundingRect(QRect(0, 0, h->sectionSize(section) - margins, 10000), Qt::TextWordWrap, heading);
        // The line count is the wrapped height divided by the line spacing, using integer
        // division. std::max(1, …) keeps a zero line spacing from dividing by zero.
        lines = std::max(lines, wrapped.height() / std::max(1, fm.lineSpacing()));
    }
    const int height = lines * fm.lineSpacing() + 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 6;
    // Only raises the minimum; a taller minimum set by the caller beforehand stays.
    if (h->minimumHeight() < height)
        h->setMinimumHeight(height);
}

namespace {

// Creates a grid view over a grid model and names it, so the findChild lookups in this file reach
// it (ApplySettings looks up "Notiz1" and "Notiz2"). applyLayout is then run on the new view.
TMyGrid* gridView(const QString& name, OrderGrid* model, QWidget* parent)
{
    auto* view = new TMyGrid(model, parent);
    view->setObjectName(name);
    view->applyLayout();
    return view;
}

// Keeps a header control and the order header in step.
void bindCombo(QComboBox* box, const QString& name, bool byIndex)
{
    // The header is captured by reference in lambdas that live as long as the box, because the box
    // is the connection context. Order().Header must therefore outlive the controls bound here.
    OrderHeader& header = Order().Header;
    auto load = [box, name, byIndex, &header] {
        // Blocks the box's own signals while loading, so setting the index or text does not fire
        // currentIndexChanged or editTextChanged and write the value straight back to the header.
        const QSignalBlocker block(box);
        if (byIndex) {
            box->setCurrentIndex(header.index(name));
        } else {
            box->setToolTip(header.text(name));
            // Text typed into the box comes back here: the cursor stays where
            // the user types.
            if (box->currentText() == header.text(name))
                return;
            box->setEditText(header.text(name));
            // A long key shows its beginning; the hint shows it whole.
            if (box->lineEdit())
                box->lineEdit()->setCursorPosition(0);
        }
    };
    load();
    // Header names are compared case-insensitively, so a change reported as "KUNDE" still reloads
    // the control named "Kunde".
    QObject::connect(&header, &OrderHeader::changed, box, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    // Non-editable boxes store their index in the header and editable ones their text (bindHeader
    // passes !isEditable()). Unlike line edits, neither write-back marks the order modified here.
    if (byIndex)
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [name, &header](int i) { header.set(name, i); });
    else
        QObject::connect(box, &QComboBox::editTextChanged, box, [name, &header](const QString& t) { header.set(name, t); });
}

void bindLine(QLineEdit* edit, const QString& name)
{
    OrderHeader& header = Order().Header;
    // No signal blocker is needed: setText emits textChanged but not textEdited, and only
    // textEdited writes back. Loading therefore never counts as a user edit.
    auto load = [edit, name, &header] {
        // Text that is already equal is not set again, so a reload caused by the user's own typing
        // does not move the cursor.
        if (edit->text() != header.text(name))
            edit->setText(header.text(name));
    };
    load();
    QObject::connect(&header, &OrderHeader::changed, edit, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    // A typed change is an edit of the order (the plans stay valid).
    QObject::connect(edit, &QLineEdit::textEdited, edit, [name, &header](const QString& t) {
        header.set(name, t);
        Order().MarkOrderModified(false);
    });
}

void bindCheck(QCheckBox* box, const QString& name)
{
    OrderHeader& header = Order().Header;
    // The blocker keeps setChecked from emitting toggled, which would write the loaded value back
    // to the header.
    auto load = [box, name, &header] {
        const QSignalBlocker block(box);
        box->setChecked(header.checked(name));
        box->setToolTip(header.hint(name));
    };
    load();
    QObject::connect(&header, &OrderHeader::changed, box, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    // A toggle stores the bool in the header without marking the order modified.
    QObject::connect(box, &QCheckBox::toggled, box, [name, &header](bool on) { header.set(name, on); });
}

void bindPlainText(QPlainTextEdit* edit, const QString& name)
{
    OrderHeader& header = Order().Header;
    // Text put in from the header is not an edit by the user.
    auto loading = std::make_shared<bool>(false);
    auto load = [edit, name, &header, loading] {
        // Text that already matches is left alone, which keeps the cursor and undo history of the
        // editor intact.
        if (MemoText(edit) != header.text(name)) {
            *loading = true;
            SetMemoText(edit, header.text(name));
            *loading = false;
        }
    };
    load();
    QObject::connect(&header, &OrderHeader::changed, edit, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    // Every differing text goes to the header, but only typing by the user (flag not set) marks
    // the order modified. Returning early on equal text stops a load from echoing back.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, name, &header, loading] {
        const QString text = MemoText(edit);
        if (text == header.text(name))
            return;
        header.set(name, text);
        if (!*loading)
            Order().MarkOrderModified(false);
    });
}

// The editable flag chosen here decides how bindHeader binds the box: editable boxes write their
// text to the header, non-editable ones their index.
QComboBox* combo(const QString& name, QWidget* parent, bool editable = true)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(editable);
    platform::FitRowsToAccents(*box->view());
    return box;
}

} // namespace

// Building order matters. buildOrderPage creates hinweisPanel_, orderSplitter_ and the grid views,
// and buildMenus creates exeVersion_. The connections below use these members, so they must come
// after the pages and menus are built.
TForm1::TForm1(TInfo* info, QWidget* parent) : QMainWindow(parent), info_(info)
{
    setObjectName(QStringLiteral("Form1"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    panelToolBar_ = new QWidget(central);
    panelToolBar_->setObjectName(QStringLiteral("PanelToolBar"));
    buildToolBar(panelToolBar_);
    layout->addWidget(panelToolBar_);

    // Tab order is fixed: the order page is index 0 and the plans tab index 1. showMainWindow
    // relies on these two indexes.
    pages_ = new QTabWidget(central);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    pages_->addTab(buildOrderPage(), QStringLiteral("Auftrag"));
    auto* plans = new QWidget(pages_);
    plans->setObjectName(QStringLiteral("TabSheet7"));
    // The plans page's content comes from BuildPlansTab. The search button is added to the tab's
    // own controls and calls PartSearchClick.
    plansTab_ = plans::BuildPlansTab(plans);
    auto* search = new QPushButton(QStringLiteral("Suchen"), plansTab_);
    search->setObjectName(QStringLiteral("BitBtn4"));
    connect(search, &QPushButton::clicked, this, [this] { PartSearchClick(); });
    plansTab_->addControl(search);
    pages_->addTab(plans, QStringLiteral("Schnittpläne"));
    pages_->addTab(buildMasterDataPage(), QStringLiteral("Stammdaten"));
    pages_->addTab(buildAssembliesPage(), QStringLiteral("KELVA"));
    pages_->addTab(buildNotesPage(), QStringLiteral("Notizen"));
    pages_->addTab(buildTextPage(), QStringLiteral("Text"));
    layout->addWidget(pages_, 1);
    setCentralWidget(central);

    buildMenus();
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Two status bar panels, named for lookup by name. The second takes the spare width.
    auto* panel0 = new QLabel(bar);
    panel0->setObjectName(QStringLiteral("StatusPanel0"));
    panel0->setMinimumWidth(160);
    auto* panel1 = new QLabel(bar);
    panel1->setObjectName(QStringLiteral("StatusPanel1"));
    bar->addWidget(panel0);
    bar->addWidget(panel1, 1);

    // hinweisPanel_ is the context object, so the connection ends when the panel is destroyed.
    // raise keeps the shown panel above its siblings.
    connect(&Order(), &OrderModel::hinweisPanelChanged, hinweisPanel_, [this](bool visible) {
        hinweisPanel_->setVisible(visible);
        if (visible)
            hinweisPanel_->raise();
    });
    connect(&Order().SG_Quorix, &OrderGrid::cellEdited, this, [](int col, int) {
        // Typing into the identifier or the remark keeps the result.
        Order().MarkOrderModified(col != ColKennung && col != ColBemerkung);
    });
    // Any edit in the extra-items grid marks the order modified with true, whatever the column.
    connect(&Order().SG_Zusatz, &OrderGrid::cellEdited, this, [](int, int) { Order().MarkOrderModified(true); });
    // The caption is rebuilt on every change of the modified state.
    connect(&Order(), &OrderModel::modifiedChanged, this, [this] { UpdateCaption(); });
    // A change of the tab by the user shows the new tab's content; start-up
    // switches tabs before the window is shown and must not ask anything.
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        // Runs on every switch to the master-data page, also before the window is shown. Alt held
        // at that moment is passed on to decide which database buttons appear.
        if (pages_->currentWidget() && pages_->currentWidget()->objectName() == QLatin1String("TabSheet2"))
            MasterDataPageShown(HeldModifiers().testFlag(Qt::AltModifier));
        if (isVisible())
            ShowActivePageContent();
    });
    // Hooks let code outside this window switch tabs and update the window. The destructor clears
    // each of them again.
    OrderHooks().ShowPlansTab = [this] { ShowPlansTab(); };
    OrderHooks().ShowOrderPage = [this] {
        auto* orderPage = pages_->findChild<QWidget*>(QStringLiteral("TabSheet1"));
        // A window that only shows orders has no order page: its plans stand in front.
        if (!pages_->isTabVisible(pages_->indexOf(orderPage)))
            ShowPlansTab();
        else
            pages_->setCurrentWidget(orderPage);
    };
    // The plain function UpdateOrderListStatus is called here. The window receives the result
    // through OrderListStatusView, which calls ShowOrderListStatus.
    OrderHooks().UpdateOrderListStatus = [] { UpdateOrderListStatus(); };
    // The order file names its order; the caption keeps the window's own
    // form: CaptionBase, a blank and the order name.
    OrderHooks().SetWindowCaption = [this](const QString&) { UpdateCaption(); };
    // Routed through setBusyCursor so the override cursor is pushed and popped in pairs.
    OrderHooks().SetBusyCursor = [this](bool busy) { setBusyCursor(busy); };
    OrderListStatusView() = [this](const OrderListStatus& st) { ShowOrderListStatus(st); };
    // A height the user drags is kept for the per-user file at once, also
    // when its page is not shown at the close.
    connect(orderSplitter_, &QSplitter::splitterMoved, this,
            [this] { MainSettings().Zusatzhoehe = orderSplitter_->sizes().value(1, MainSettings().Zusatzhoehe); });
    // The BGR splitter is looked up by name and is connected only if one of the built pages
    // created it.
    if (auto* bgr = findChild<QSplitter*>(QStringLiteral("BGRSplitter")))
        connect(bgr, &QSplitter::splitterMoved, this,
                [bgr] { MainSettings().BGRhoehe = bgr->sizes().value(0, MainSettings().BGRhoehe); });
    // The settings code calls these hooks to apply settings to the window and to read the window's
    // arrangement back before saving.
    SettingsHooks().ApplyToWindows = [this] { ApplySettings(); };
    SettingsHooks().TakeFromMainWindow = [this] { TakeArrangement(); };
    // Default size; ApplySettings can replace it with the stored geometry.
    resize(1280, 800);
    UpdateCaption();
}

// Adds a menu entry and names it, so the action can be found by object name later.
QAction* TForm1::menuAction(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

void TForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("Datei1"));
    // The new-order hook may be unset; the menu entry then does nothing.
    connect(menuAction(file, QStringLiteral("Neu1"), QStringLiteral("&Neu")), &QAction::triggered, this, [] {
        if (Hooks().NewOrder)
            Hooks().NewOrder(true);
    });
    connect(menuAction(file, QStringLiteral("ffnen1"), QStringLiteral("Ö&ffnen...")), &QAction::triggered, this,
            [] { OpenOrderCommand(); });
    connect(menuAction(file, QStringLiteral("Speichern1"), QStringLiteral("&Speichern")), &QAction::triggered, this,
            [] { Speichern1Click(); });
    connect(menuAction(file, QStringLiteral("Speichernunter1"), QStringLiteral("Speichern &unter...")),
            &QAction::triggered, this, [] { SaveOrderAs(); });
    connect(menuAction(file, QStringLiteral("Baugruppeeinfgen1"), QStringLiteral(".WOP Datei einfügen")),
            &QAction::triggered, this, [] { InsertOrderFile(); });
    file->addSeparator();
    connect(menuAction(file, QStringLiteral("Auftragexportieren1"), QStringLiteral("Export Auftrag")),
            &QAction::triggered, this, [] { ExportOrderListFile(true); });
    connect(menuAction(file, QStringLiteral("Zuschnittlisteexportieren1"), QStringLiteral("Export Zuschnittliste")),
            &QAction::triggered, this, [] { ExportCutListFile(true); });
    connect(menuAction(file, QStringLiteral("REFAExport1"), QStringLiteral("Export REFA")), &QAction::triggered, this,
            [] { REFAExport1Click(true); });
    connect(menuAction(file, QStringLiteral("StammdatenExport1"), QStringLiteral("Export Stammdaten")),
            &QAction::triggered, this, [] { StammdatenExport1Click(); });
    file->addSeparator();
    connect(menuAction(file, QStringLiteral("Drucken1"), QStringLiteral("&Drucken...")), &QAction::triggered, this,
            [] { PrintCommand(); });
    connect(menuAction(file, QStringLiteral("Druckereinrichtung1"), QStringLiteral("Drucker&einrichtung...")),
            &QAction::triggered, this, [] { PrinterSetupCommand(); });
    file->addSeparator();
    connect(menuAction(file, QStringLiteral("Beenden1"), QStringLiteral("&Beenden")), &QAction::triggered, this,
            [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Bearbeiten"));
    edit->setObjectName(QStringLiteral("Bearbeiten1"));
    // The target grid is decided when the entry is triggered: if the extra-items view has focus,
    // the row command works on that grid. Whether the order tab is current is passed along too.
    auto rowCommand = [this](QMenu* menu, const char* name, const QString& caption, RowCommand command) {
        QAction* a = menuAction(menu, QString::fromLatin1(name), caption);
        connect(a, &QAction::triggered, this, [this, command] {
            RunRowCommand(command, zusatzView_->hasFocus(), orderTabActive());
        });
    };
    rowCommand(edit, "Einfgen1", QStringLiteral("Zeile &Einfügen"), RowCommand::Insert);
    rowCommand(edit, "ZeileDuplizieren1", QStringLiteral("Zeile &Duplizieren"), RowCommand::Duplicate);
    rowCommand(edit, "ZeileLoeschen", QStringLiteral("Zeile &Löschen"), RowCommand::Delete);
    QAction* blank = menuAction(edit, QStringLiteral("WeitermitLeerzeile1"), QStringLiteral("Weiter mit Leerzeile"));
    // With Qt::WidgetShortcut, the menu action's own key does not fire from the grid, so only the
    // grid's key handling reacts to Shift+Enter.
    blank->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    // Shift+Enter itself is a key of the order grid; the menu only names it.
    blank->setShortcutContext(Qt::WidgetShortcut);
    connect(blank, &QAction::triggered, this, [] { ContinueWithEmptyRow(); });
    edit->addSeparator();
    connect(menuAction(edit, QStringLiteral("Schriftart1"), QStringLiteral("&Schriftart")), &QAction::triggered, this,
            [this] { ChooseOrderFont(quorixView_, zusatzView_); });
    connect(menuAction(edit, QStringLiteral("Materialtauschen1"), QStringLiteral("Material tauschen")),
            &QAction::triggered, this, [] {
                // Material swapping is an optional hook; without it the user gets a not-available
                // message. The tool button "Setzen" uses the same fallback.
                if (MainHooks().ShowMaterialSwap)
                    MainHooks().ShowMaterialSwap();
                else
                    ReportNotAvailable(QStringLiteral("Material tauschen"));
            });
    // The selection window shows itself only when it holds something.
    connect(menuAction(edit, QStringLiteral("Auswahlfenster1"), QStringLiteral("Auswahlfenster")), &QAction::triggered,
            this, [] { ShowSelectionWindow(); });

    // A plain action on the menu bar, not a submenu: clicking "Optimieren" runs the command
    // directly.
    QAction* optimise = bar->addAction(QStringLiteral("&Optimieren"));
    optimise->setObjectName(QStringLiteral("Optimieren1"));
    connect(optimise, &QAction::triggered, this, [] { OptimiseMenuClick(); });

    QMenu* settingsMenu = bar->addMenu(QStringLiteral("E&instellungen"));
    settingsMenu->setObjectName(QStringLiteral("Einstellungen"));
    connect(menuAction(settingsMenu, QStringLiteral("Grundwerte1"), QStringLiteral("Grundwerte")), &QAction::triggered,
            this, [] { SettingsCommand(); });
    connect(menuAction(settingsMenu, QStringLiteral("Einstellungen1"), QStringLiteral("Ei&nstellungen")),
            &QAction::triggered, this, [] { PreferencesCommand(); });

    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("Hilfe1"));
    // The help submenu keeps its first entry ("Allgemein"); BuildHelpMenu rebuilds the rest each
    // time the menu is about to show.
    helpMenu_ = help->addMenu(QStringLiteral("&Hilfe"));
    helpMenu_->setObjectName(QStringLiteral("OnlineHilfe"));
    connect(menuAction(helpMenu_, QStringLiteral("HilfeAllgemein"), QStringLiteral("Allgemein")), &QAction::triggered,
            this, [] { OpenGeneralHelp(); });
    connect(helpMenu_, &QMenu::aboutToShow, this, [this] { BuildHelpMenu(); });
    QAction* manual = menuAction(help, QStringLiteral("Handbuch1"), QStringLiteral("Handbuch"));
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 opens the manual from any window of the application, not only from the main window.
    manual->setShortcutContext(Qt::ApplicationShortcut);
    connect(manual, &QAction::triggered, this, [] { OpenManual(); });
    connect(menuAction(help, QStringLiteral("Service"), QStringLiteral("Service")), &QAction::triggered, this,
            [] { CreateServicePackage(); });
    connect(menuAction(help, QStringLiteral("OnlineHelp"), QStringLiteral("Home")), &QAction::triggered, this,
            [] { OpenHomePage(); });
    connect(menuAction(help, QStringLiteral("Fernwartung1"), QStringLiteral("Online Support")), &QAction::triggered,
            this, [] { StartRemoteSupport(); });
    connect(menuAction(help, QStringLiteral("Fehlerberichtsenden1"), QStringLiteral("Fehlerbericht senden")),
            &QAction::triggered, this, [] { SendSampleErrorReport(); });
    connect(menuAction(help, QStringLiteral("InfoZuQuorix1"), QStringLiteral("Info zu Quorix")), &QAction::triggered,
            this, [this] {
                // info_ can be null (the constructor takes it as given), so the info entry then
                // does nothing.
                if (info_)
                    info_->ShowAsInfo(exeVersion_->text());
            });
    QAction* version = menuAction(help, QStringLiteral("ExeVersionItem"), QStringLiteral("Programmversion"));
    connect(version, &QAction::triggered, this, [this] { platform::showMessage(exeVersion_->text()); });

    // The program date, right-justified in the menu bar.
    exeVersion_ = new QLabel(bar);
    exeVersion_->setObjectName(QStringLiteral("ExeVersion"));
    exeVersion_->setContentsMargins(8, 0, 8, 0);
    bar->setCornerWidget(exeVersion_, Qt::TopRightCorner);
}

// Every entry after the first is removed and rebuilt from HelpMenuEntries for the program's home
// directory, or for the current directory if no home is set. deleteLater is used because the
// rebuild runs from the menu's own aboutToShow.
void TForm1::BuildHelpMenu()
{
    const QList<QAction*> items = helpMenu_->actions();
    for (int i = 1; i < items.size(); ++i) {
        helpMenu_->removeAction(items[i]);
        items[i]->deleteLater();
    }
    const QString home = Program().HomeDirectory.isEmpty() ? QDir::currentPath() : Program().HomeDirectory;
    for (const HelpMenuEntry& e : HelpMenuEntries(home)) {
        QAction* a = helpMenu_->addAction(e.caption);
        a->setToolTip(e.target);
        a->setStatusTip(e.target);
        // Each entry is captured by value, so the lambda keeps its target after the list returned
        // by HelpMenuEntries is gone.
        connect(a, &QAction::triggered, this, [e] { OpenHelpTarget(e); });
    }
}

// The order page is recognised by object name, not by index, so it still matches when tabs are
// hidden.
bool TForm1::orderTabActive() const { return pages_->currentWidget() && pages_->currentWidget()->objectName() == QLatin1String("TabSheet1"); }

void TForm1::buildToolBar(QWidget* panel)
{
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar1_ = new QToolBar(panel);
    toolBar1_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar1_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Helper that adds a named text-only tool button and connects it. Object names such as
    // ToolButton2 are how enterViewOnlyMode finds the open button again.
    auto add = [this](const QString& name, const QString& caption, std::function<void()> action) {
        QAction* a = toolBar1_->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, std::move(action));
    };
    add(QStringLiteral("ToolButton1"), QStringLiteral("Neu"), [] {
        if (Hooks().NewOrder)
            Hooks().NewOrder(true);
    });
    add(QStringLiteral("ToolButton2"), QStringLiteral("Öffnen"), [] { OpenOrderCommand(); });
    add(QStringLiteral("ToolButton3"), QStringLiteral("Speichern"), [] { Speichern1Click(); });
    add(QStringLiteral("ToolButton5"), QStringLiteral("Drucken"), [] { PrintCommand(); });
    toolBar1_->addSeparator();
    // Six report buttons named Report1 to Report6. The button's name, not its caption, is passed
    // to ReportButtonClick, so the two "Optional" buttons are still told apart. The loop bound
    // must match the array's length.
    const char* reports[] = {"Kalkulation", "Mengenliste", "Preisliste", "Lieferschein", "Optional", "Optional"};
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("Report%1").arg(i + 1);
        add(name, QString::fromUtf8(reports[i]), [name] { ReportButtonClick(name); });
    }
    add(QStringLiteral("ToolButton11"), QStringLiteral("Fertigung"), [] { ToolButton11Click(); });
    toolBar1_->addSeparator();
    add(QStringLiteral("ToolButton10"), QStringLiteral("Optimieren"), [] { OptimiseToolButtonClick(); });
    add(QStringLiteral("Etiketten"), QStringLiteral("Etiketten"), [] { ShowLabelPrintDialog(); });
    add(QStringLiteral("ToolButton16"), QStringLiteral("Setzen"), [] {
        if (MainHooks().ShowMaterialSwap)
            MainHooks().ShowMaterialSwap();
        else
            ReportNotAvailable(QStringLiteral("Material tauschen"));
    });
    add(QStringLiteral("ToolButton9"), QStringLiteral("Mitnehmen"), [] { TakeAlongCommand(); });
    toolBar1_->addSeparator();
    add(QStringLiteral("ImportTB"), QStringLiteral("Import"), [] { RunOrderImport(); });
    add(QStringLiteral("ExportTB"), QStringLiteral("Export"), [] { RunOrderExport(false); });
    add(QStringLiteral("MaschinendatenTB"), QStringLiteral("MDM"), [] { MachineDataCommand(); });
    toolBar1_->addSeparator();
    add(QStringLiteral("ToolButton8"), QStringLiteral("Grundwerte"), [] { SettingsCommand(); });
    layout->addWidget(toolBar1_);
    // The stretch keeps the tool bar on the left of its panel.
    layout->addStretch(1);
}

QWidget* TForm1::buildOrderPage()
{
    // Created without a parent; addTab in the constructor reparents the page into the tab widget.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* head = new QWidget(page);
    head->setObjectName(QStringLiteral("KopfPanel"));
    auto* grid = new QGridLayout(head);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* kunde = combo(QStringLiteral("Kunde"), head);
    auto* neuerKunde = new QPushButton(QStringLiteral("Neuen Kunden anlegen"), head);
    neuerKunde->setObjectName(QStringLiteral("NeuerKunde"));
    connect(neuerKunde, &QPushButton::clicked, this, [] { NeuerKundeClick(); });
    auto* adresse = new QPlainTextEdit(head);
    adresse->setObjectName(QStringLiteral("Adresse"));
    adresse->setMaximumHeight(70);
    auto* betreff = new QLineEdit(head);
    betreff->setObjectName(QStringLiteral("Betreff"));
    grid->addWidget(new QLabel(QStringLiteral("Kunde"), head), 0, 0);
    grid->addWidget(kunde, 0, 1);
    grid->addWidget(neuerKunde, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Adresse"), head), 1, 0);
    grid->addWidget(adresse, 1, 1, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Betreff"), head), 3, 0);
    grid->addWidget(betreff, 3, 1, 1, 2);

    auto* edges = new QGroupBox(QStringLiteral("Kanten / Beläge"), head);
    auto* eg = new QGridLayout(edges);
    for (int i = 1; i <= 10; ++i) {
        // Ten edge boxes in two rows of five, each with a number label before it. i % 10 labels
        // the tenth "0". For example, i = 7 gives row (6)/5 = 1, label column (6%5)*2 = 2 and box
        // column 3.
        eg->addWidget(new QLabel(QString::number(i % 10), edges), (i - 1) / 5, ((i - 1) % 5) * 2);
        QComboBox* edge = combo(QStringLiteral("Kante%1").arg(i), edges);
        edge->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        edge->setMinimumContentsLength(4);
        eg->addWidget(edge, (i - 1) / 5, ((i - 1) % 5) * 2 + 1);
    }
    for (int i = 1; i <= 5; ++i) {
        // The five coating boxes fill row 2 in the same label/box column pairs.
        eg->addWidget(new QLabel(QStringLiteral("B%1").arg(i), edges), 2, (i - 1) * 2);
        QComboBox* coating = combo(QStringLiteral("Belag%1").arg(i), edges);
        coating->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        coating->setMinimumContentsLength(4);
        eg->addWidget(coating, 2, (i - 1) * 2 + 1);
    }
    // The edge group spans rows 0 to 3 of column 3, beside the customer fields.
    grid->addWidget(edges, 0, 3, 4, 1);

    auto* calc = new QGroupBox(QStringLiteral("Kalkulation"), head);
    auto* cf = new QFormLayout(calc);
    // Non-editable, so bindHeader binds it by index into the five fixed entries.
    auto* kalk = combo(QStringLiteral("KalkAuswahl"), calc, false);
    kalk->addItems({"Kalku1", "Kalku2", "Kalku3", "Kalku4", "Kalku5"});
    auto* kalkR = new QLineEdit(calc);
    kalkR->setObjectName(QStringLiteral("Kalkulation_R"));
    kalkR->setToolTip(QStringLiteral("Berechnung der Reste in %"));
    auto* kalkV = new QLineEdit(calc);
    kalkV->setObjectName(QStringLiteral("Kalkulation_V"));
    kalkV->setToolTip(QStringLiteral("Berechnung des Verschnitts in %"));
    // Also non-editable and bound by index. Its entries come from PriceChoiceNames, so stored
    // indexes refer to that list's order.
    auto* preis = combo(QStringLiteral("Preisauswahl"), calc, false);
    preis->addItems(PriceChoiceNames());
    auto* termin = new QLineEdit(calc);
    termin->setObjectName(QStringLiteral("TerminEingabe"));
    // Wide enough for a sample weekday, date and time plus a small margin, so a full due date is
    // not cut off.
    termin->setMinimumWidth(termin->fontMetrics().horizontalAdvance(QStringLiteral("Mi 30.12.2026 08:00")) + 12);
    auto* verbucht = new QCheckBox(QStringLiteral("Gebucht"), calc);
    verbucht->setObjectName(QStringLiteral("Verbucht"));
    auto* export_ = new QCheckBox(QStringLiteral("Export"), calc);
    export_->setObjectName(QStringLiteral("ExportStatus"));
    auto* datei = new QLineEdit(calc);
    datei->setObjectName(QStringLiteral("Auftragsdatei"));
    // Hidden, yet a child of the page, so bindHeader binds it like the visible controls when the
    // header's control names include it.
    datei->hide();
    cf->addRow(QStringLiteral("Kalkulation"), kalk);
    cf->addRow(QStringLiteral("Reste %"), kalkR);
    cf->addRow(QStringLiteral("Verschnitt %"), kalkV);
    cf->addRow(QStringLiteral("Preis"), preis);
    // The due date is typed, or chosen in its date-time picker.
    auto* dueRow = new QHBoxLayout;
    dueRow->setSpacing(2);
    dueRow->addWidget(termin, 1);
    auto* pick = new QToolButton(calc);
    pick->setObjectName(QStringLiteral("TerminEingabeButton"));
    pick->setText(QStringLiteral("…"));
    pick->setToolTip(QStringLiteral("Termin im Kalender wählen"));
    connect(pick, &QToolButton::clicked, this, [termin] { ShowDueDatePicker(termin); });
    dueRow->addWidget(pick);
    cf->addRow(QStringLiteral("Termin"), dueRow);
    auto* flags = new QHBoxLayout;
    flags->addWidget(verbucht);
    flags->addWidget(export_);
    cf->addRow(flags);
    grid->addWidget(calc, 0, 4, 4, 1);
    // The order-list panel and its buttons take column 5 of the same grid.
    buildOrderListPanel(head, grid);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    layout->addWidget(head);

    // Starts hidden; the order model's hinweisPanelChanged signal shows or hides it.
    hinweisPanel_ = new QLabel(OrderModel::HinweisText(), page);
    hinweisPanel_->setObjectName(QStringLiteral("HinweisPanel"));
    hinweisPanel_->setStyleSheet(QStringLiteral("background:#ffff80; color:#c00000; font-weight:bold; padding:6px;"));
    hinweisPanel_->hide();
    layout->addWidget(hinweisPanel_);

    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    // The order grid is part 0 and the extra-items grid part 1. ApplySettings and TakeArrangement
    // store the height of part 1 as Zusatzhoehe.
    orderSplitter_ = splitter;
    quorixView_ = gridView(QStringLiteral("SG_Quorix"), &Order().SG_Quorix, splitter);
    zusatzView_ = gridView(QStringLiteral("SG_Zusatz"), &Order().SG_Zusatz, splitter);
    splitter->addWidget(quorixView_);
    splitter->addWidget(zusatzView_);
    // When the splitter grows, the order grid gets four parts of the extra height for each one the
    // extra-items grid gets.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    // Must run before buildQuorixPopupMenu, which looks up the popup menus the grid editing
    // creates by name and inserts its entries in front of theirs.
    InstallOrderGridEditing(this, quorixView_, zusatzView_);
    buildQuorixPopupMenu();

    // Headings wrap onto two lines, so narrow columns still show their
    // heading instead of its middle; the layout may set the height again.
    // A column is shown at least as wide as the longest word of its heading
    // ("Optimieren" of "Teil nicht Optimieren"), and the headings' row as
    // high as the lines of the heading that needs the most.
    for (TMyGrid* view : {quorixView_, zusatzView_}) {
        // Reapplied whenever the model's columns change or it is reset, because headings and
        // widths may change then.
        auto headings = [view] {
            QHeaderView* h = view->horizontalHeader();
            h->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
            // At least two lines of the view's font height plus a small margin, even when every
            // heading fits on one line.
            h->setMinimumHeight(std::max(h->minimumHeight(), 2 * view->fontMetrics().height() + 6));
            FitHeadingsWhole(*view);
        };
        headings();
        connect(view->Model(), &GridModel::columnLayoutChanged, view, headings);
        connect(view->Model(), &QAbstractItemModel::modelReset, view, headings);
    }

    connect(quorixView_, &QAbstractItemView::doubleClicked, this, [this] {
        // If DoubleClickCopy returns false, the double click is left to the grid as usual.
        if (!DoubleClickCopy(Order().SG_Quorix, settings::checked(QStringLiteral("DoppelklickKopieren"))))
            return;
        // The copied text stands; an editor the double click opened goes unsaved.
        QWidget* editor = QApplication::focusWidget();
        if (editor && editor != quorixView_ && quorixView_->isAncestorOf(editor)) {
            // A synthetic Escape sent to the open editor inside the view cancels the edit, so the
            // editor's old text does not overwrite the copied value.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(editor, &esc);
        }
    });

    // Runs last, once every header control on the page exists and can be found by name.
    bindHeader(page);
    return page;
}

void TForm1::bindHeader(QWidget* page)
{
    // Each control name the header lists is looked up on the page, and names without a widget are
    // skipped. The widget's type picks the binding: a combo box is bound by index when not
    // editable, otherwise by text.
    for (const QString& name : OrderHeader::ControlNames()) {
        QWidget* w = page->findChild<QWidget*>(name);
        if (!w)
            continue;
        if (auto* box = qobject_cast<QComboBox*>(w))
            bindCombo(box, name, !box->isEditable());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            bindLine(edit, name);
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            bindCheck(check, name);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            bindPlainText(plain, name);
    }
    // Any further header wiring is left to ConnectOrderHeader, after the per-control bindings.
    ConnectOrderHeader(page);
}

QWidget* TForm1::buildMasterDataPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    // Pairs of object name and caption. The master-data table opened is the caption, except
    // "Adressen", which opens "Kunden", and "Reste", which opens "Rest". For example, "Platten"
    // opens the table "Platten".
    const QList<QPair<QString, QString>> tables = {
        {"Button7", "Adressen"}, {"Button1", "Artikel"}, {"Button2", "Platten"}, {"Button3", "Stangen"},
        {"Button4", "Kanten"},   {"Button5", "Service"}, {"Button6", "Reste"}};
    for (const auto& t : tables) {
        auto* b = new QPushButton(t.second, page);
        b->setObjectName(t.first);
        b->setMinimumHeight(40);
        const QString table = t.second == QLatin1String("Adressen") ? QStringLiteral("Kunden")
                            : t.second == QLatin1String("Reste")    ? QStringLiteral("Rest")
                                                                     : t.second;
        connect(b, &QPushButton::clicked, this, [table] { ShowStammdaten(MasterTableByName(table), 0, QString()); });
        // The right mouse button shows the table's field list.
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this, [table] {
            // The field list is shown only if a table of that name exists.
            if (TDatenBank* db = MasterTableByName(table))
                db->ShowFieldList();
        });
        buttons->addWidget(b);
    }
    auto* convert = new QPushButton(QStringLiteral("DB Konvertieren"), page);
    convert->setObjectName(QStringLiteral("ButtonKonvertieren"));
    // Hidden until MasterDataPageShown decides its visibility.
    convert->hide();
    connect(convert, &QPushButton::clicked, this, [] { ConvertMasterDataCommand(); });
    auto* upgrade = new QPushButton(QStringLiteral("DB Upgrade"), page);
    upgrade->setObjectName(QStringLiteral("DBUpgrade"));
    upgrade->hide();
    connect(upgrade, &QPushButton::clicked, this, [upgrade] {
        // The upgrade button hides itself only when the upgrade reports success.
        if (DatabaseUpgradeCommand())
            upgrade->hide();
    });
    buttons->addWidget(convert);
    buttons->addWidget(upgrade);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The connection text of the master-data database (database mode only).
    auto* databaseId = new QPlainTextEdit(page);
    databaseId->setObjectName(QStringLiteral("DatenbankID"));
    databaseId->setReadOnly(true);
    databaseId->setMaximumHeight(3 * databaseId->fontMetrics().lineSpacing() + 12);
    // ApplySettings fills the text and shows it only in database mode.
    databaseId->hide();
    layout->addWidget(databaseId);
    stammdatenPanel_ = new QWidget(page);
    stammdatenPanel_->setObjectName(QStringLiteral("StammdatenPanel"));
    // Shown only by enterMasterDataOnlyMode, which hands the panel to its caller.
    stammdatenPanel_->hide();
    layout->addWidget(stammdatenPanel_, 1);
    layout->addStretch(0);
    return page;
}

QWidget* TForm1::buildNotesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet11"));
    auto* layout = new QHBoxLayout(page);
    // One view for each of the two note grids, named by the model's name(). ApplySettings finds
    // them as "Notiz1" and "Notiz2", so it reaches them only if name() gives those names.
    for (OrderGrid* notes : {&Order().Notiz1, &Order().Notiz2}) {
        // The note column takes the grid's whole width.
        TMyGrid* view = gridView(notes->name(), notes, page);
        view->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(view);
    }
    return page;
}

QWidget* TForm1::buildTextPage()
{
    // The order text with its own small tool bar.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TextTabSheet"));
    auto* outer = new QVBoxLayout(page);
    auto* textBar = new QToolBar(page);
    textBar->setObjectName(QStringLiteral("ToolBar2"));
    textBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    textBar->addWidget(new QLabel(QStringLiteral("Auftragstext  "), textBar));
    QAction* newText = textBar->addAction(QStringLiteral("Neu"));
    newText->setObjectName(QStringLiteral("ToolButton17"));
    connect(newText, &QAction::triggered, this, [] { NewOrderText(); });
    QAction* openText = textBar->addAction(QStringLiteral("Öffnen"));
    openText->setObjectName(QStringLiteral("ToolButton18"));
    connect(openText, &QAction::triggered, this, [] {
        // The filter is in pipe-separated pairs of caption and pattern. A cancelled dialog returns
        // nothing, and the text is then left unchanged.
        const auto file = platform::chooseOpenFile({}, QStringLiteral("Textdateien|*.RTF|Alle Dateien|*.*"), {});
        if (file)
            LoadOrderText(file->path);
    });
    outer->addWidget(textBar);
    auto* text = new QTextEdit(page);
    text->setObjectName(QStringLiteral("auftragstext"));
    // Plain text only, so pasting keeps no formatting.
    text->setAcceptRichText(false);
    SetMemoText(text, Order().Header.text(QStringLiteral("auftragstext")));
    // Writes back only when the text differs. Changes to the order text do not mark the order
    // modified here.
    connect(text, &QTextEdit::textChanged, this, [text] {
        if (Order().Header.text(QStringLiteral("auftragstext")) != MemoText(text))
            Order().Header.set(QStringLiteral("auftragstext"), MemoText(text));
    });
    // Reloads only when the text differs. The textChanged that SetMemoText causes then finds equal
    // text and stops, so the two handlers do not loop.
    connect(&Order().Header, &OrderHeader::changed, text, [text](const QString& n) {
        if (n.compare(QLatin1String("auftragstext"), Qt::CaseInsensitive) == 0
            && MemoText(text) != Order().Header.text(QStringLiteral("auftragstext")))
            SetMemoText(text, Order().Header.text(QStringLiteral("auftragstext")));
    });
    outer->addWidget(text, 1);
    return page;
}

void TForm1::FormCreate(const CommandLine& line)
{
    // The program date is the executable's modification date. If the file cannot be found, the
    // optional stays empty and ProgramDateCaption gets no date, only today's date.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    std::optional<QDate> date;
    if (exe.exists())
        date = exe.lastModified().date();
    // Needs exeVersion_, so it must run after the constructor has built the menus.
    setProgramDateCaption(ProgramDateCaption(date, wallclock::Date()));
    ResolveStartFolders(line);
}

QString TForm1::OrderName() const
{
    return FileNameOnly(Order().CurrentOrderFile);
}

void TForm1::UpdateCaption()
{
    // The title is CaptionBase, a blank and the order file's name; with no order file the title
    // ends in the blank.
    setWindowTitle(Frame().CaptionBase + QLatin1Char(' ') + OrderName());
}

void TForm1::setProgramDateCaption(const QString& caption)
{
    exeVersion_->setText(caption);
}

void TForm1::showStartStatus(const QString& text)
{
    if (info_)
        info_->setStatusText(text);
}

void TForm1::setBusyCursor(bool busy)
{
    // Qt stacks override cursors, so each push needs its own restore. Tracking busy_ makes
    // repeated calls with the same value do nothing, keeping pushes and restores paired.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QWidget* TForm1::enterMasterDataOnlyMode()
{
    // Clearing removes the menus, but the corner widget stays, hence the separate hide.
    menuBar()->clear();
    exeVersion_->hide();
    panelToolBar_->hide();
    // Every page except master data and assemblies is hidden. Names that match no page give index
    // -1 and are skipped.
    for (const char* name : {"TabSheet1", "TabSheet7", "TabSheet9", "TabSheet11", "TextTabSheet"}) {
        const int i = pages_->indexOf(pages_->findChild<QWidget*>(QString::fromLatin1(name)));
        if (i >= 0)
            pages_->setTabVisible(i, false);
    }
    if (auto* b = findChild<QWidget*>(QStringLiteral("ButtonKonvertieren")))
        b->hide();
    if (auto* b = findChild<QWidget*>(QStringLiteral("DBUpgrade")))
        b->hide();
    stammdatenPanel_->show();
    // The caller fills the returned panel with the master-data view.
    return stammdatenPanel_;
}

void TForm1::showMainWindow()
{
    // Going through index 1 makes the switch to 0 a real change, so currentChanged fires even if
    // the order page was already current. The window is not yet visible, so the handler does not
    // load page content.
    pages_->setCurrentIndex(1);
    pages_->setCurrentIndex(0);
    // The extra-items grid starts in column 1.
    Order().SG_Zusatz.SetCol(1);
    UpdateCaption();
    // Tool button settings are applied before show, so the tool bar is first seen in its final
    // form.
    ApplyToolButtonSettings(toolBar1_);
    show();
}

void TForm1::enterViewOnlyMode()
{
    // Only the plans tab remains. Every tool button is disabled and hidden except the open button,
    // which is found by its object name.
    for (const char* name : {"TabSheet1", "TabSheet9", "TabSheet11", "TextTabSheet", "TabSheet2"}) {
        const int i = pages_->indexOf(pages_->findChild<QWidget*>(QString::fromLatin1(name)));
        if (i >= 0)
            pages_->setTabVisible(i, false);
    }
    for (QAction* a : toolBar1_->actions()) {
        a->setEnabled(false);
        a->setVisible(false);
    }
    if (auto* open = toolBar1_->findChild<QAction*>(QStringLiteral("ToolButton2"))) {
        open->setEnabled(true);
        open->setVisible(true);
    }
    // Clearing the menu bar also removes the shortcuts its actions carried.
    menuBar()->clear();
    // The program's date stands in the menu bar too.
    exeVersion_->hide();
}

void TForm1::showStartWindow(int ms)
{
    if (!info_)
        return;
    // processEvents lets the dialog paint before start-up continues.
    info_->show();
    QCoreApplication::processEvents();
    if (ms > 0) {
        // A local event loop waits ms milliseconds while excluding user input, so clicks and keys
        // do not reach any window during the wait. For example, 1500 returns after about 1.5 s; 0
        // or less does not wait.
        QEventLoop wait;
        QTimer::singleShot(ms, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // FormCloseQuery decides; a false answer ignores the event and the window stays open.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

TForm1::~TForm1()
{
    // Each hook captured this, so clearing them keeps code outside the window from calling into a
    // destroyed window. ClearAssemblyList is cleared here too, although the constructor does not
    // set it.
    OrderHooks().ShowPlansTab = nullptr;
    OrderHooks().ShowOrderPage = nullptr;
    OrderHooks().ClearAssemblyList = nullptr;
    OrderHooks().UpdateOrderListStatus = nullptr;
    OrderHooks().SetWindowCaption = nullptr;
    OrderHooks().SetBusyCursor = nullptr;
    OrderListStatusView() = nullptr;
    SettingsHooks().ApplyToWindows = nullptr;
    SettingsHooks().TakeFromMainWindow = nullptr;
}

// ------------------------------------------------------------------ settings

namespace {

// A place that shows at least part of the window's title bar on some screen;
// else the window goes to the top left of the primary screen.
QRect onScreen(const QRect& wanted)
{
    // Tests a 30 px strip at the window's top edge, at least 1 px wide, against each screen's
    // available area. For example, a window stored at x = 5000 with only a 1920 px wide screen
    // matches no screen, so it moves to the primary screen's top left with its size kept.
    const QRect title(wanted.topLeft(), QSize(std::max(wanted.width(), 1), 30));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(title))
            return wanted;
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the stored place is kept unchanged.
    if (!primary)
        return wanted;
    return QRect(primary->availableGeometry().topLeft(), wanted.size());
}

// One of a splitter's two parts gets this height; the other takes the rest,
// now and whenever the window's size changes.
void setPartHeight(QSplitter* splitter, int part, int height)
{
    // Needs two parts; part is 0 or 1, and 1 - part names the other.
    if (!splitter || splitter->count() < 2)
        return;
    // The given part gets stretch 0 and the other 1, so later resizes change only the other part.
    splitter->setStretchFactor(part, 0);
    splitter->setStretchFactor(1 - part, 1);
    // The other part keeps at least 1 px. For example, a splitter 600 px high given height 150 for
    // part 1 gets sizes {450, 150}.
    const int rest = std::max(splitter->height() - height, 1);
    splitter->setSizes(part == 0 ? QList<int>{height, rest} : QList<int>{rest, height});
}

} // namespace

void TForm1::ApplySettings()
{
    // Only reads the settings. TakeArrangement writes them, and the constructor's splitter
    // handlers write the heights.
    const MainSettingsValues& s = MainSettings();
    if (info_)
        info_->ShowUserHeaderLines();
    // The header fields the settings let the user type into.
    const std::pair<const char*, bool> entries[] = {
        {"Kunde", s.KundeEingeben}, {"KalkAuswahl", s.KalkulationEingeben}, {"Preisauswahl", s.PreisEingeben}};
    // Each header box is enabled only when the settings let the user type that value; boxes that
    // are not found are skipped.
    for (const auto& [name, enabled] : entries)
        if (auto* box = findChild<QComboBox*>(QString::fromLatin1(name)))
            box->setEnabled(enabled);
    // A customer that may not be typed may not be created here either.
    if (auto* create = findChild<QPushButton*>(QStringLiteral("NeuerKunde")))
        create->setEnabled(s.KundeEingeben);
    // The notes grids that [NOTIZ1] and [NOTIZ2] give headings to, and their page.
    if (auto* notes = findChild<TMyGrid*>(QStringLiteral("Notiz1")))
        notes->setVisible(s.Notiz1Visible);
    if (auto* notes = findChild<TMyGrid*>(QStringLiteral("Notiz2")))
        notes->setVisible(s.Notiz2Visible);
    // The notes page is shown or hidden as a whole, apart from the two grids' own visibility.
    pages_->setTabVisible(pages_->indexOf(pages_->findChild<QWidget*>(QStringLiteral("TabSheet11"))),
                          s.NotesTabVisible);
    // The database the master data come from (its password masked).
    if (auto* id = findChild<QPlainTextEdit*>(QStringLiteral("DatenbankID"))) {
        SetMemoText(id, s.DatenbankID);
        id->setVisible(Program().DatabaseMode);
    }
    // Place, size and arrangement as the user left them.
    if (s.WindowSectionRead) {
        // The stored geometry is used only with a positive size, and onScreen keeps it reachable
        // on the current screens.
        if (s.MainWindow.width() > 0 && s.MainWindow.height() > 0)
            setGeometry(onScreen(s.MainWindow));
        // Negative stored heights are clamped to 0 before use.
        setPartHeight(orderSplitter_, 1, std::max(s.Zusatzhoehe, 0));
        setPartHeight(findChild<QSplitter*>(QStringLiteral("BGRSplitter")), 0, std::max(s.BGRhoehe, 0));
        if (auto* arrange = findChild<QComboBox*>(QStringLiteral("Anordnung"))) {
            arrange->setCurrentIndex(s.BildAnordnung);
            // Drawings are arranged only when the box ends with a valid current index.
            if (arrange->currentIndex() >= 0)
                ArrangeDrawings(imagePanel_, findChild<QWidget*>(QStringLiteral("BGRImage2")), arrange->currentIndex());
        }
    }
    // The set-up dialog's boxes and panels that depend on the settings.
    if (TOptForm* opt = OptForm())
        opt->ApplyVisibility();
    // The print dialog's two grid-list boxes are named by the settings.
    ApplySettingsToPrintDialog();
}

void TForm1::TakeArrangement()
{
    // Writes the window's current arrangement into the settings that are saved later.
    MainSettingsValues& s = MainSettings();
    // A window never shown keeps what the file said.
    if (!isVisible())
        return;
    // In a maximised, minimised or full-screen state the normal geometry is saved, so the next
    // start restores the normal window instead of a full-screen sized one.
    s.MainWindow = isMaximized() || isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    // A part laid out on screen tells its height; a page never opened keeps
    // the height the file gave it.
    if (orderSplitter_ && orderSplitter_->isVisible())
        s.Zusatzhoehe = orderSplitter_->sizes().value(1, s.Zusatzhoehe);
    auto* bgr = findChild<QSplitter*>(QStringLiteral("BGRSplitter"));
    if (bgr && bgr->isVisible())
        s.BGRhoehe = bgr->sizes().value(0, s.BGRhoehe);
    if (auto* arrange = findChild<QComboBox*>(QStringLiteral("Anordnung")))
        s.BildAnordnung = std::max(arrange->currentIndex(), 0);
}

// ------------------------------------------------------- tabs and their content

void TForm1::ShowActivePageContent()
{
    QWidget* page = pages_->currentWidget();
    if (!page)
        return;
    // The plans are filled only when EnsureOptimised reports a valid result; otherwise the tab
    // shows what it held before.
    if (page->objectName() == QLatin1String("TabSheet7")) {
        if (EnsureOptimised()) {
            plansTab_->UpdatePlansPerPage();
            plansTab_->ShowFirstPlan();
            plansTab_->FillPlanMaterialCombo();
        }
    } else if (page->objectName() == QLatin1String("TabSheet9")) {
        // The assemblies page first runs its enter step and then loads the default assembly files.
        TabSheet9Enter();
        LoadDefaultAssemblyFiles();
    }
}

void TForm1::ShowPlansTab()
{
    {
        // The blocker keeps currentChanged from firing, so the handler does not load the content a
        // second time. The content is then shown once below, even while the window is hidden.
        const QSignalBlocker block(pages_);
        pages_->setCurrentWidget(pages_->findChild<QWidget*>(QStringLiteral("TabSheet7")));
    }
    ShowActivePageContent();
}

void TForm1::MasterDataPageShown(bool altHeld)
{
    // Both database buttons take their visibility from CurrentMasterDataButtons; Alt held on entry
    // is passed to it.
    const MasterDataButtons b = CurrentMasterDataButtons(altHeld);
    if (auto* w = findChild<QWidget*>(QStringLiteral("ButtonKonvertieren")))
        w->setVisible(b.convertVisible);
    if (auto* w = findChild<QWidget*>(QStringLiteral("DBUpgrade")))
        w->setVisible(b.upgradeVisible);
}

void TForm1::PartSearchClick()
{
    // The plans view is refreshed only when the search finds something. The material list is
    // refilled either way.
    if (PartSearch(plansTab_->pager(), plansTab_->DarstellungIndex()))
        plansTab_->refresh();
    plansTab_->FillPlanMaterialCombo();
}

// ------------------------------------------------------------ order grid menu

void TForm1::buildQuorixPopupMenu()
{
    // The grid editing builds the menu with its own commands; the row and
    // file commands of the window go in front of them.
    quorixPopup_ = quorixView_->findChild<QMenu*>(QStringLiteral("QuorixPopupMenu"));
    if (!quorixPopup_) {
        quorixPopup_ = new QMenu(quorixView_);
        quorixPopup_->setObjectName(QStringLiteral("QuorixPopupMenu"));
    }
    // The first existing entry, or null if there are none; insertAction with null appends. The
    // window's entries thus appear in the order added, above the grid editing's own.
    QAction* before = quorixPopup_->actions().value(0);
    auto item = [this, before](const char* name, const QString& caption, std::function<void()> action) {
        auto* a = new QAction(caption, quorixPopup_);
        a->setObjectName(QString::fromLatin1(name));
        quorixPopup_->insertAction(before, a);
        connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };
    // The veneer marking is an optional hook, skipped when unset.
    auto veneer = [] {
        if (OrderHooks().MarkVeneerSizes)
            OrderHooks().MarkVeneerSizes();
    };
    item("WeitermitLeerzeile2", QStringLiteral("Weiter mit Leerzeile"), [] { ContinueWithEmptyRow(); });
    item("Leerzeileeinfgen1", QStringLiteral("Leerzeile einfügen"), [this, veneer] {
        // false selects the order grid, not the extra-items grid; the view's selection is then
        // brought in line with the model's.
        RunRowCommand(RowCommand::Insert, false, orderTabActive());
        quorixView_->syncSelectionToView();
        veneer();
    });
    item("Zeileduplizieren2", QStringLiteral("Zeile duplizieren"), [this, veneer] {
        RunRowCommand(RowCommand::Duplicate, false, orderTabActive());
        quorixView_->syncSelectionToView();
        veneer();
    });
    item("Zeilelschen1", QStringLiteral("Zeile löschen"), [this] {
        // Deleting passes true for the tab flag whatever tab is current, unlike insert and
        // duplicate.
        RunRowCommand(RowCommand::Delete, false, true);
        quorixView_->syncSelectionToView();
    });
    item("Auftragimportieren2", QStringLiteral("Auftrag importieren"), [] { RunOrderImport(); });
    item("WOPDateieinfgen1", QStringLiteral(".WOP Datei einfügen"), [] { InsertOrderFile(); });
    item("VaZODExport1", QStringLiteral("Export VaZOD"), [] { RunMachineExport(false, 0); });
    // A separator divides the window's entries from the grid editing's, but only when such entries
    // exist.
    if (before)
        quorixPopup_->insertSeparator(before);
    // Visibility and enabled state are recomputed each time the menu opens.
    connect(quorixPopup_, &QMenu::aboutToShow, this, [this] { QuorixPopupMenuPopup(); });

    // "Zeile löschen" of the extra-items grid's menu works on that grid.
    if (QMenu* extras = zusatzView_->findChild<QMenu*>(QStringLiteral("ZusatzPopupMenu"))) {
        auto* a = new QAction(QStringLiteral("Zeile löschen"), extras);
        a->setObjectName(QStringLiteral("Zeilelschen2"));
        extras->insertAction(extras->actions().value(0), a);
        connect(a, &QAction::triggered, this, [this] {
            RunRowCommand(RowCommand::Delete, true, true);
            zusatzView_->syncSelectionToView();
        });
    }
}

void TForm1::QuorixPopupMenuPopup()
{
    const OrderGrid& g = Order().SG_Quorix;
    const bool rowsSelected = !g.Selection().rows.isEmpty();
    // The clipboard text is passed so the menu state can decide whether pasting selected rows is
    // possible; without a clipboard an empty text is used.
    const QString clip = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
    const OrderGridMenuState st = OrderGridMenuStateFor(g, rowsSelected, clip);
    // Entries are matched by object name; names not listed, or not present in the menu, are left
    // as they are. Some states hide entries and others only disable them.
    for (QAction* a : quorixPopup_->actions()) {
        const QString n = a->objectName();
        if (n == QLatin1String("WeitermitLeerzeile2"))
            a->setVisible(st.continueVisible);
        else if (n == QLatin1String("Materialtauschen2"))
            a->setVisible(st.swapMaterialVisible);
        else if (n == QLatin1String("TauscheLaengeBreite1"))
            a->setEnabled(st.swapLengthWidthEnabled);
        else if (n == QLatin1String("MarkierteZeilekopieren1"))
            a->setEnabled(st.copySelectedEnabled);
        else if (n == QLatin1String("MarkierteZeileeinfuegen1"))
            a->setEnabled(st.pasteSelectedEnabled);
    }
}

// ------------------------------------------------------------- order-list status

void TForm1::buildOrderListPanel(QWidget* parent, QGridLayout* grid)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* info = new QFrame(box);
    info->setObjectName(QStringLiteral("AuflisteInfo"));
    info->setFrameShape(QFrame::StyledPanel);
    info->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(info);
    h->addWidget(new QLabel(QStringLiteral("Auftragsliste"), info));
    // Three round indicators, red, yellow and green, all grey at first; ShowOrderListStatus lights
    // at most one of them.
    const char* names[3] = {"AufListeStatusRot", "AufListeStatusGelb", "AufListeStatusGruen"};
    for (int i = 0; i < 3; ++i) {
        auto* shape = new QFrame(info);
        shape->setObjectName(QString::fromLatin1(names[i]));
        shape->setFixedSize(18, 18);
        shape->setStyleSheet(QStringLiteral("background:#c0c0c0; border:1px solid #606060; border-radius:9px;"));
        h->addWidget(shape);
        statusShapes_[i] = shape;
    }
    // The frame and each indicator are watched, so a click on any of them reaches eventFilter.
    info->installEventFilter(this);
    for (QFrame* f : statusShapes_)
        f->installEventFilter(this);
    // Hidden until ShowOrderListStatus finds a program or a refusal reason.
    info->hide();
    auflisteInfo_ = info;
    v->addWidget(info);
    auto* wop = new QPushButton(QStringLiteral("WOP einfügen"), box);
    wop->setObjectName(QStringLiteral("BitBtn5"));
    connect(wop, &QPushButton::clicked, this, [] { InsertOrderFile(); });
    auto* import = new QPushButton(QStringLiteral("Auftrag importieren"), box);
    import->setObjectName(QStringLiteral("BitBtn6"));
    connect(import, &QPushButton::clicked, this, [] { RunOrderImport(); });
    bitBtn5_ = wop;
    bitBtn6_ = import;
    v->addWidget(wop);
    v->addWidget(import);
    v->addStretch(1);
    grid->addWidget(box, 0, 5, 4, 1);
}

void TForm1::ShowOrderListStatus(const OrderListStatus& status)
{
    // A program the settings name but that is not started stays in sight
    // with the reason; a click says it again.
    auflisteInfo_->setVisible(status.programExists || !status.refused.isEmpty());
    auflisteInfo_->setToolTip(status.refused);
    // The WOP and import buttons show only when no order-list program exists, so they take the
    // place of the status panel.
    bitBtn5_->setVisible(!status.programExists);
    bitBtn6_->setVisible(!status.programExists);
    const QString grey = QStringLiteral("background:#c0c0c0; border:1px solid #606060; border-radius:9px;");
    // All indicators are reset to grey and given the refusal text before one is lit, so a previous
    // state never stays lit.
    for (QFrame* f : statusShapes_) {
        f->setStyleSheet(grey);
        f->setToolTip(status.refused);
    }
    int lit = -1;
    QString colour;
    // NotDone lights the first indicator red, InWork the second cyan and Done the third green. Any
    // other state leaves all three grey.
    switch (status.state) {
    case OrderListState::NotDone: lit = 0; colour = QStringLiteral("#ff0000"); break;
    case OrderListState::InWork: lit = 1; colour = QStringLiteral("#00ffff"); break;
    case OrderListState::Done: lit = 2; colour = QStringLiteral("#00ff00"); break;
    default: break;
    }
    if (lit >= 0) {
        statusShapes_[lit]->setStyleSheet(QStringLiteral("background:%1; border:1px solid #606060; border-radius:9px;").arg(colour));
        // The lit indicator's tooltip describes the state instead of the refusal text.
        statusShapes_[lit]->setToolTip(OrderListStateHint(status.state));
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse-button releases on the panel or one of its three indicators are taken. The click
    // runs OrderListClick and is consumed; all other events go on as usual.
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == auflisteInfo_ || watched == statusShapes_[0] || watched == statusShapes_[1]
            || watched == statusShapes_[2])) {
        OrderListClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --------------------------------------------------------------- assemblies tab

QWidget* TForm1::buildAssembliesPage() { return BuildAssembliesPage(imagePanel_); }
