/*
 * The main window of the order workspace and the small info window shown during start-up. TForm1
 * builds its tool bar, five tab pages, menus and status bar in the constructor; the header
 * controls of the order page are found by object name and bound both ways to Order().Header, and
 * the grids are views over the grid models of Order(). Cell edits mark the order modified, and
 * each modifiedChanged rebuilds the window title. The mode methods hide tabs, menus and tool
 * buttons after construction, and closing is decided by FormCloseQuery.
 */
#include "app/grid1.h"
#include "optimiser/PlansTab.h"

#include "optimiser/optimieren.h"

#include "app/Grundwert.h"

#include "app/CloseQuery.h"
#include "app/OrderCommands.h"
#include "app/OrderErrors.h"
#include "app/OrderGridEditing.h"
#include "app/OrderHeader.h"
#include "app/OrderModel.h"
#include "foundation/MyGrid.h"
#include "foundation/ProgramState.h"
#include "masterdata/Services.h"
#include "reports/Services.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// Global pointers to the main window and the info window; both start null and nothing in this file
// assigns them.
TForm1* Form1 = nullptr;
TInfo* Info = nullptr;

// ------------------------------------------------------------------- TInfo

TInfo::TInfo(QWidget* parent) : QDialog(parent)
{
    // The window holds a read-only "Nutzer" text and a one-label status bar whose text
    // setStatusText replaces.
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info zu Quorix"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<h2>RV QUORIX</h2>"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    nutzer_ = new QPlainTextEdit(this);
    nutzer_->setObjectName(QStringLiteral("Nutzer"));
    nutzer_->setReadOnly(true);
    layout->addWidget(nutzer_);
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    status_ = new QLabel(QStringLiteral("Programm wird gestartet..."), bar);
    bar->addWidget(status_, 1);
    layout->addWidget(bar);
    resize(420, 260);
}

void TInfo::setStatusText(const QString& text)
{
    status_->setText(text);
    // repaint() paints at once, so a new status text shows during start-up work even when the
    // event loop is not running.
    status_->repaint();
}

QString TInfo::statusText() const { return status_->text(); }

// ------------------------------------------------------------------ TForm1

namespace {

// The view is parented, named, then given its layout; callers such as the splitter may add it
// again to place it.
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
    // Order().Header is captured by reference in every lambda below, so the binding relies on that
    // header living at least as long as the control.
    OrderHeader& header = Order().Header;
    auto load = [box, name, byIndex, &header] {
        // Blocking the box's signals keeps the reload from firing currentIndexChanged or
        // editTextChanged, which would write the same value straight back through header.set.
        const QSignalBlocker block(box);
        if (byIndex)
            box->setCurrentIndex(header.index(name));
        else
            box->setEditText(header.text(name));
    };
    load();
    // Only a change of this control's own name reloads it, compared without case ("kunde" matches
    // "Kunde"); the box is the context, so the connection ends when the box is destroyed.
    QObject::connect(&header, &OrderHeader::changed, box, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    // Non-editable boxes (KalkAuswahl, Preisauswahl) store their item index in the header;
    // editable ones store their text.
    if (byIndex)
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [name, &header](int i) { header.set(name, i); });
    else
        QObject::connect(box, &QComboBox::editTextChanged, box, [name, &header](const QString& t) { header.set(name, t); });
}

void bindLine(QLineEdit* edit, const QString& name)
{
    OrderHeader& header = Order().Header;
    // The text is set only when it differs, so a reload of the same value leaves the cursor where
    // it is.
    auto load = [edit, name, &header] {
        if (edit->text() != header.text(name))
            edit->setText(header.text(name));
    };
    load();
    QObject::connect(&header, &OrderHeader::changed, edit, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    // textEdited fires only for user typing, not for setText in load, so a reload is never written
    // back and no signal blocker is needed.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [name, &header](const QString& t) { header.set(name, t); });
}

void bindCheck(QCheckBox* box, const QString& name)
{
    OrderHeader& header = Order().Header;
    auto load = [box, name, &header] {
        // The tooltip comes from the header's hint for the name and is refreshed on every reload
        // together with the check state.
        const QSignalBlocker block(box);
        box->setChecked(header.checked(name));
        box->setToolTip(header.hint(name));
    };
    load();
    QObject::connect(&header, &OrderHeader::changed, box, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    QObject::connect(box, &QCheckBox::toggled, box, [name, &header](bool on) { header.set(name, on); });
}

// Unlike a line edit, textChanged also fires for setPlainText, so a reload writes the loaded text
// back through header.set; the comparison in load limits this to real differences.
void bindPlainText(QPlainTextEdit* edit, const QString& name)
{
    OrderHeader& header = Order().Header;
    auto load = [edit, name, &header] {
        if (edit->toPlainText() != header.text(name))
            edit->setPlainText(header.text(name));
    };
    load();
    QObject::connect(&header, &OrderHeader::changed, edit, [load, name](const QString& n) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            load();
    });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, name, &header] { header.set(name, edit->toPlainText()); });
}

// Boxes are editable unless asked otherwise, and bindHeader later binds a non-editable box by
// index.
QComboBox* combo(const QString& name, QWidget* parent, bool editable = true)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(editable);
    return box;
}

} // namespace

// The order of building matters: buildOrderPage creates hinweisPanel_ and the grid views before
// the connections below use them, and the tab order fixes the indexes showMainWindow relies on
// (Auftrag 0, Schnittpläne 1).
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

    pages_ = new QTabWidget(central);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    pages_->addTab(buildOrderPage(), QStringLiteral("Auftrag"));
    auto* plans = new QWidget(pages_);
    plans->setObjectName(QStringLiteral("TabSheet7"));
    // The cutting plans page is filled entirely by BuildPlansTab.
    plans::BuildPlansTab(plans);
    pages_->addTab(plans, QStringLiteral("Schnittpläne"));
    pages_->addTab(buildMasterDataPage(), QStringLiteral("Stammdaten"));
    // The KELVA tab is an empty page; the mode methods find tabs by these object names.
    auto* kelva = new QWidget(pages_);
    kelva->setObjectName(QStringLiteral("TabSheet9"));
    pages_->addTab(kelva, QStringLiteral("KELVA"));
    pages_->addTab(buildNotesPage(), QStringLiteral("Notizen"));
    layout->addWidget(pages_, 1);
    setCentralWidget(central);

    buildMenus();
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Two status panels: the first keeps at least 160 pixels, the second takes the rest of the
    // width.
    auto* panel0 = new QLabel(bar);
    panel0->setObjectName(QStringLiteral("StatusPanel0"));
    panel0->setMinimumWidth(160);
    auto* panel1 = new QLabel(bar);
    panel1->setObjectName(QStringLiteral("StatusPanel1"));
    bar->addWidget(panel0);
    bar->addWidget(panel1, 1);

    // The panel is the context object; when shown it is raised above its siblings.
    connect(&Order(), &OrderModel::hinweisPanelChanged, hinweisPanel_, [this](bool visible) {
        hinweisPanel_->setVisible(visible);
        if (visible)
            hinweisPanel_->raise();
    });
    // The flag passed to MarkOrderModified is true for every column except ColKennung and
    // ColBemerkung.
    connect(&Order().SG_Quorix, &OrderGrid::cellEdited, this, [](int col, int) {
        // Typing into the identifier or the remark keeps the result.
        Order().MarkOrderModified(col != ColKennung && col != ColBemerkung);
    });
    // Any edit in the additional grid passes true, with no column excepted.
    connect(&Order().SG_Zusatz, &OrderGrid::cellEdited, this, [](int, int) { Order().MarkOrderModified(true); });
    connect(&Order(), &OrderModel::modifiedChanged, this, [this] { UpdateCaption(); });
    resize(1280, 800);
    UpdateCaption();
}

// The object name lets other code find the action by name.
QAction* TForm1::menuAction(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// The menus repeat most tool buttons; "Optimieren" is a bare action on the menu bar rather than a
// menu.
void TForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("Datei1"));
    // New orders go through the NewOrder hook and do nothing while no hook is installed.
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
    connect(menuAction(file, QStringLiteral("WOPDateieinfuegen1"), QStringLiteral(".WOP Datei einfügen")),
            &QAction::triggered, this, [] { InsertOrderFile(); });
    connect(menuAction(file, QStringLiteral("Drucken1"), QStringLiteral("&Drucken...")), &QAction::triggered, this,
            [] { ShowPrintSelection(); });
    file->addSeparator();
    connect(menuAction(file, QStringLiteral("Beenden1"), QStringLiteral("&Beenden")), &QAction::triggered, this,
            [this] { close(); });
    QMenu* edit = bar->addMenu(QStringLiteral("&Bearbeiten"));
    edit->setObjectName(QStringLiteral("Bearbeiten1"));
    QAction* blank = menuAction(edit, QStringLiteral("WeitermitLeerzeile1"), QStringLiteral("Weiter mit Leerzeile"));
    // Shift+Return continues with an empty row from anywhere in the window.
    blank->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    connect(blank, &QAction::triggered, this, [] { ContinueWithEmptyRow(); });
    QAction* optimise = bar->addAction(QStringLiteral("&Optimieren"));
    optimise->setObjectName(QStringLiteral("Optimieren1"));
    connect(optimise, &QAction::triggered, this, [] { OptimiseMenuClick(); });
    QMenu* settingsMenu = bar->addMenu(QStringLiteral("E&instellungen"));
    settingsMenu->setObjectName(QStringLiteral("Einstellungen"));
    // The settings dialog opens only after the password for it is accepted.
    connect(menuAction(settingsMenu, QStringLiteral("Grundwerte1"), QStringLiteral("Grundwerte")), &QAction::triggered,
            this, [] {
                if (AskPassword(Frame().SettingsDialogPassword))
                    ShowSettingsDialog();
            });
    // The program date, right-justified in the menu bar.
    exeVersion_ = new QLabel(bar);
    // The corner label stays empty until setProgramDateCaption fills it.
    exeVersion_->setObjectName(QStringLiteral("ExeVersion"));
    exeVersion_->setContentsMargins(8, 0, 8, 0);
    bar->setCornerWidget(exeVersion_, Qt::TopRightCorner);
}

// Each tool action gets an object name, which enterViewOnlyMode uses to bring back ToolButton2
// (Öffnen).
void TForm1::buildToolBar(QWidget* panel)
{
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar1_ = new QToolBar(panel);
    toolBar1_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar1_->setToolButtonStyle(Qt::ToolButtonTextOnly);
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
    add(QStringLiteral("ToolButton5"), QStringLiteral("Drucken"), [] { ShowPrintSelection(); });
    // The tool button calls OptimiseToolButtonClick, while the menu entry calls OptimiseMenuClick.
    add(QStringLiteral("ToolButton10"), QStringLiteral("Optimieren"), [] { OptimiseToolButtonClick(); });
    add(QStringLiteral("ImportTB"), QStringLiteral("Import"), [] { RunOrderImport(); });
    add(QStringLiteral("ToolButton8"), QStringLiteral("Grundwerte"), [] {
        if (AskPassword(Frame().SettingsDialogPassword))
            ShowSettingsDialog();
    });
    layout->addWidget(toolBar1_);
    // The stretch keeps the tool bar at the left edge of the panel.
    layout->addStretch(1);
}

// The controls are named after the header fields so that bindHeader can find them with findChild
// once the page is complete.
QWidget* TForm1::buildOrderPage()
{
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
    // Ten edge boxes fill two rows of five label/box pairs: i = 7 gives row 1, label in column 2,
    // box in column 3; the label is i % 10, so edge 10 is labelled "0".
    for (int i = 1; i <= 10; ++i) {
        eg->addWidget(new QLabel(QString::number(i % 10), edges), (i - 1) / 5, ((i - 1) % 5) * 2);
        eg->addWidget(combo(QStringLiteral("Kante%1").arg(i), edges), (i - 1) / 5, ((i - 1) % 5) * 2 + 1);
    }
    // The five coating boxes fill the third row of the same grid.
    for (int i = 1; i <= 5; ++i) {
        eg->addWidget(new QLabel(QStringLiteral("B%1").arg(i), edges), 2, (i - 1) * 2);
        eg->addWidget(combo(QStringLiteral("Belag%1").arg(i), edges), 2, (i - 1) * 2 + 1);
    }
    // The edges group spans header rows 0 to 3 in column 3; the calculation group does the same in
    // column 4.
    grid->addWidget(edges, 0, 3, 4, 1);

    auto* calc = new QGroupBox(QStringLiteral("Kalkulation"), head);
    auto* cf = new QFormLayout(calc);
    auto* kalk = combo(QStringLiteral("KalkAuswahl"), calc, false);
    kalk->addItems({"Kalku1", "Kalku2", "Kalku3", "Kalku4", "Kalku5"});
    auto* kalkR = new QLineEdit(calc);
    kalkR->setObjectName(QStringLiteral("Kalkulation_R"));
    kalkR->setToolTip(QStringLiteral("Berechnung der Reste in %"));
    auto* kalkV = new QLineEdit(calc);
    kalkV->setObjectName(QStringLiteral("Kalkulation_V"));
    kalkV->setToolTip(QStringLiteral("Berechnung des Verschnitts in %"));
    auto* preis = combo(QStringLiteral("Preisauswahl"), calc, false);
    preis->addItems({"Preis1", "Preis2"});
    auto* termin = new QLineEdit(calc);
    termin->setObjectName(QStringLiteral("TerminEingabe"));
    auto* verbucht = new QCheckBox(QStringLiteral("Gebucht"), calc);
    verbucht->setObjectName(QStringLiteral("Verbucht"));
    auto* export_ = new QCheckBox(QStringLiteral("Export"), calc);
    export_->setObjectName(QStringLiteral("ExportStatus"));
    auto* datei = new QLineEdit(calc);
    datei->setObjectName(QStringLiteral("Auftragsdatei"));
    // The order file field is hidden but stays a child of the page, so findChild still finds it.
    datei->hide();
    cf->addRow(QStringLiteral("Kalkulation"), kalk);
    cf->addRow(QStringLiteral("Reste %"), kalkR);
    cf->addRow(QStringLiteral("Verschnitt %"), kalkV);
    cf->addRow(QStringLiteral("Preis"), preis);
    cf->addRow(QStringLiteral("Termin"), termin);
    auto* flags = new QHBoxLayout;
    flags->addWidget(verbucht);
    flags->addWidget(export_);
    cf->addRow(flags);
    grid->addWidget(calc, 0, 4, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    layout->addWidget(head);

    // A QTextEdit is none of the types bindHeader binds, so this field is wired one way only:
    // edits go to the header and nothing loads the header back into it.
    auto* text = new QTextEdit(page);
    text->setObjectName(QStringLiteral("auftragstext"));
    text->hide(); // shown on its own page "Text"
    connect(text, &QTextEdit::textChanged, this, [text] { Order().Header.set(QStringLiteral("auftragstext"), text->toPlainText()); });

    // The notice panel starts hidden and is shown only through hinweisPanelChanged.
    hinweisPanel_ = new QLabel(OrderModel::HinweisText(), page);
    hinweisPanel_->setObjectName(QStringLiteral("HinweisPanel"));
    hinweisPanel_->setStyleSheet(QStringLiteral("background:#ffff80; color:#c00000; font-weight:bold; padding:6px;"));
    hinweisPanel_->hide();
    layout->addWidget(hinweisPanel_);

    // The main grid gets four parts of the height for each part of the additional grid.
    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    quorixView_ = gridView(QStringLiteral("SG_Quorix"), &Order().SG_Quorix, splitter);
    zusatzView_ = gridView(QStringLiteral("SG_Zusatz"), &Order().SG_Zusatz, splitter);
    splitter->addWidget(quorixView_);
    splitter->addWidget(zusatzView_);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    // Grid editing is installed only after both views exist.
    InstallOrderGridEditing(this, quorixView_, zusatzView_);

    // Binding comes last, when every header control is already a child of the page.
    bindHeader(page);
    return page;
}

// A name without a widget on the page is skipped, and widgets of other types get no binding here;
// a combo box's editability decides whether it binds by index or by text.
void TForm1::bindHeader(QWidget* page)
{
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
    // ConnectOrderHeader runs after the generic bindings, on the same page.
    ConnectOrderHeader(page);
}

// Each of the seven table buttons makes the same call with no table and an empty text.
QWidget* TForm1::buildMasterDataPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    const QList<QPair<QString, QString>> tables = {
        {"Button7", "Adressen"}, {"Button1", "Artikel"}, {"Button2", "Platten"}, {"Button3", "Stangen"},
        {"Button4", "Kanten"},   {"Button5", "Service"}, {"Button6", "Reste"}};
    for (const auto& t : tables) {
        auto* b = new QPushButton(t.second, page);
        b->setObjectName(t.first);
        b->setMinimumHeight(40);
        connect(b, &QPushButton::clicked, this, [] { ShowStammdaten(nullptr, 0, QString()); });
        buttons->addWidget(b);
    }
    // The convert and upgrade buttons are created hidden.
    auto* convert = new QPushButton(QStringLiteral("DB Konvertieren"), page);
    convert->setObjectName(QStringLiteral("ButtonKonvertieren"));
    convert->hide();
    auto* upgrade = new QPushButton(QStringLiteral("DB Upgrade"), page);
    upgrade->setObjectName(QStringLiteral("DBUpgrade"));
    upgrade->hide();
    buttons->addWidget(convert);
    buttons->addWidget(upgrade);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The panel stays hidden until enterMasterDataOnlyMode shows it and hands it to the caller.
    stammdatenPanel_ = new QWidget(page);
    stammdatenPanel_->setObjectName(QStringLiteral("StammdatenPanel"));
    stammdatenPanel_->hide();
    layout->addWidget(stammdatenPanel_, 1);
    layout->addStretch(0);
    return page;
}

// The two note grids sit side by side over Order().Notiz1 and Notiz2.
QWidget* TForm1::buildNotesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet11"));
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(gridView(QStringLiteral("Notiz1"), &Order().Notiz1, page));
    layout->addWidget(gridView(QStringLiteral("Notiz2"), &Order().Notiz2, page));
    return page;
}

// The program date is the last-modified day of the executable; when the file is not found,
// ProgramDateCaption gets no date and today's date.
void TForm1::FormCreate(const CommandLine& line)
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    std::optional<QDate> date;
    if (exe.exists())
        date = exe.lastModified().date();
    setProgramDateCaption(ProgramDateCaption(date, QDate::currentDate()));
    ResolveStartFolders(line);
}

// The name is the text after the last '/' or '\': "/data/x/A1.WOP" gives cut 7 and "A1.WOP"; a
// name without a separator is kept whole, and an empty file gives "".
QString TForm1::OrderName() const
{
    const QString file = Order().CurrentOrderFile;
    QString name = file;
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    return name;
}

void TForm1::UpdateCaption()
{
    // Without an order file the title is the caption base followed by one space.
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

// busy_ keeps the override cursors balanced: each setOverrideCursor pushes onto a stack, so a
// repeated true would otherwise need a second restore.
void TForm1::setBusyCursor(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Tabs are looked up by object name, so their order does not matter; a missing tab gives index -1
// and is skipped. Only the master data tab stays, with the menus and the tool bar gone.
QWidget* TForm1::enterMasterDataOnlyMode()
{
    menuBar()->clear();
    panelToolBar_->hide();
    for (const char* name : {"TabSheet1", "TabSheet7", "TabSheet9", "TabSheet11"}) {
        const int i = pages_->indexOf(pages_->findChild<QWidget*>(QString::fromLatin1(name)));
        if (i >= 0)
            pages_->setTabVisible(i, false);
    }
    if (auto* b = findChild<QWidget*>(QStringLiteral("ButtonKonvertieren")))
        b->hide();
    if (auto* b = findChild<QWidget*>(QStringLiteral("DBUpgrade")))
        b->hide();
    stammdatenPanel_->show();
    return stammdatenPanel_;
}

// Passing through tab 1 before tab 0 makes the tab widget report a change to 0 even when 0 was
// already current.
void TForm1::showMainWindow()
{
    pages_->setCurrentIndex(1);
    pages_->setCurrentIndex(0);
    Order().SG_Zusatz.SetCol(1);
    UpdateCaption();
    show();
}

// Every tab but the cutting plans is hidden, and every tool action is hidden and disabled before
// ToolButton2 alone is brought back; clearing the menu bar also drops its shortcuts.
void TForm1::enterViewOnlyMode()
{
    for (const char* name : {"TabSheet1", "TabSheet9", "TabSheet11", "TabSheet2"}) {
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
    menuBar()->clear();
}

// After the window is shown and painted, a local event loop waits ms milliseconds while still
// painting and running timers but not delivering user input; ms of 0 or less skips the wait.
void TForm1::showStartWindow(int ms)
{
    if (!info_)
        return;
    info_->show();
    QCoreApplication::processEvents();
    if (ms > 0) {
        QEventLoop wait;
        QTimer::singleShot(ms, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// The window closes only when FormCloseQuery agrees; otherwise the close is ignored and the window
// stays open.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
