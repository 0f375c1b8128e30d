/*
 * The set-up dialog "Optimieren" holds the mode, the check boxes, the cut direction, the pallet
 * order panel, a hidden accuracy slider and a grid with one row of options per material. Each
 * control writes its value into the settings in force under its object name; the grid goes there
 * as "UebermassGrid", a list of rows. The constructor reads those values back, then connects the
 * controls. While the dialog exists, the order file reads and writes the grid rows through
 * OrderHooks, and the destructor hands them back. The "Optimierung" button hides the dialog and
 * starts the run through StartOptimisationFromSetup.
 */
#include "optimiser/OptimisationSetupDialog.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderErrors.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "workspace/PathMacros.h"
#include "workspace/SettingsFiles.h"
#include "foundation/LibFiles.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SettingsOrigin.h"
#include "optimiser/ClassicHooks.h"
#include "optimiser/OptimisationProfiles.h"
#include "optimiser/OptimisationRun.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QScrollBar>
#include <QScreen>
#include <QHeaderView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The QPointer turns null when the dialog is deleted, so OptForm() returns null again and
// CreateOptForm builds a new one.
QPointer<TOptForm>& formSlot()
{
    static QPointer<TOptForm> f;
    return f;
}

// The dialog whose lambdas sit in OrderHooks. Only that dialog removes them at destruction, so a
// second dialog that installed its own hooks later keeps them.
TOptForm* oversizeHooksOwner = nullptr;

// The widest the material column grows to show a name (pixels).
constexpr int kWidestMaterialColumn = 320;
// The columns the dialog keeps in view: material to price.
constexpr int kColumnsKeptInView = 7;

// Null when no hook is set. Every caller then treats each material as unknown.
const classic::ClassicMasterData* master() { return RunHooksInUse().master ? RunHooksInUse().master() : nullptr; }

// Does nothing while the call table has no ShowStammdaten. The key is the material name.
void showMasterData(TDatenBank* table, const QString& key)
{
    if (OptFormCalls().ShowStammdaten)
        OptFormCalls().ShowStammdaten(table, 0, key);
}

// Heading and tooltip of one data column. kColumns is indexed by the data column minus one.
struct ColumnSpec {
    const char* heading;
    const char* hint;
};
const ColumnSpec kColumns[12] = {
    {"Material", "Plattenmaterial"},
    {"Über L", "Übermaß Länge"},
    {"Über B", "Übermaß Breite"},
    {"OPT", "Optimierungsstufe"},
    {"#", "Struktur J/N"},
    {"LG", "Anzahl Plattengrößen - Anzahl Gesperrte Größen"},
    {"Re", "Restplatten verwenden J/N"},
    {"#Re", "Anzahl der Restplatten"},
    {"Preis", "Preis pro qm"},
    {"HG", "Homogenes Schnittbild"},
    {"AS", "Anschnitt J/N"},
    {"LB", "Schnittrichtung L/B"},
};

// The columns whose cells take a single J or N from the keyboard (see OptionKeyValue). Column 12
// takes L/B and is edited as text.
bool isJNColumn(int col) { return col == 5 || col == 7 || col == 10 || col == 11; }

// The price in ten-thousandths, rounded, so prices are compared to four decimals: 12.5 and
// 12.50001 both give 125000.
int64_t priceKey(double price) { return RoundHalfAway(price * 10000.0); }

// The same pattern as the mask of the price column 9.
QString priceText(double v) { return grid::formatPattern(QStringLiteral("%0.2f"), v); }

// The second master price applies when the header says "Preis2", or when its text is empty and its
// index is 1.
bool secondPriceChosen()
{
    const QString t = Order().Header.text(QStringLiteral("Preisauswahl")).trimmed();
    return t == QLatin1String("Preis2") || (t.isEmpty() && Order().Header.index(QStringLiteral("Preisauswahl")) == 1);
}

// The object name is also the settings key under which connectSettings and PublishSettings store
// the box.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    if (hint)
        c->setToolTip(QString::fromUtf8(hint));
    return c;
}

} // namespace

// Maps a key typed into a J/N cell to the cell's new text. "j"/"J" gives "J", "n"/"N" gives "N". A
// space cycles J -> N -> empty -> J, and any other content counts as empty, so " " on "x" gives
// "J". Any other printable key clears the cell. A key without text, or a control character, keeps
// only the cell's first character.
QString OptionKeyValue(const QString& cell, const QString& keyText)
{
    if (keyText.isEmpty())
        return cell.left(1);
    const QChar k = keyText.at(0);
    if (k == QLatin1Char('J') || k == QLatin1Char('j'))
        return QStringLiteral("J");
    if (k == QLatin1Char('N') || k == QLatin1Char('n'))
        return QStringLiteral("N");
    if (k == QLatin1Char(' ')) {
        const QString c = UpperText(cell.trimmed());
        if (c == QLatin1String("J"))
            return QStringLiteral("N");
        if (c == QLatin1String("N"))
            return QString();
        return QStringLiteral("J");
    }
    if (k.isPrint())
        return QString();
    return cell.left(1);
}

// One table for the whole program. Every use checks the member before calling it, so an unset
// entry turns the action into nothing.
OptFormCallTable& OptFormCalls()
{
    static OptFormCallTable calls;
    return calls;
}

// Null before the first CreateOptForm and after the dialog is deleted.
TOptForm* OptForm() { return formSlot(); }

// Builds the dialog only once; `parent` counts only on that call. The accuracy hooks look up
// OptForm() each time, so they follow a rebuilt dialog and give 8 while there is none. A stored
// value is clamped to the slider's range 0..10.
TOptForm* CreateOptForm(QWidget* parent)
{
    if (!formSlot()) {
        TOptForm* f = new TOptForm(parent);
        formSlot() = f;
        // The settings files store the dialog's controls in [Grundwerte] and
        // its track bar as "Genauigkeit".
        SettingsForms().OptForm = f;
        SettingsHooks().AccuracyPosition = [] { return OptForm() ? OptForm()->SB_Genauigkeit->value() : 8; };
        SettingsHooks().SetAccuracyPosition = [](int v) {
            if (OptForm())
                OptForm()->SB_Genauigkeit->setValue(std::clamp(v, 0, 10));
        };
        // Clears the settings' pointer only if it still names this dialog, so a newer dialog
        // registered meanwhile stays.
        QObject::connect(f, &QObject::destroyed, [f] {
            if (SettingsForms().OptForm == f)
                SettingsForms().OptForm = nullptr;
        });
    }
    return formSlot();
}

// Builds the controls, restores their values from the settings, connects them, installs the order
// hooks and finally publishes every value. The publishing means that keys missing before now hold
// the dialog's state.
TOptForm::TOptForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptForm"));
    setWindowTitle(QStringLiteral("Optimieren"));
    auto* main = new QVBoxLayout(this);

    auto* modeRow = new QHBoxLayout();
    modeRow->addWidget(new QLabel(QStringLiteral("Optimieren nach"), this));
    OptimierungsModus = new QComboBox(this);
    OptimierungsModus->setObjectName(QStringLiteral("OptimierungsModus"));
    OptimierungsModus->addItems({QStringLiteral("Schnitt (+ homogenes Schnittbild, + schnellerer Zuschnitt, - mehr Verschnitt)"),
                                 QStringLiteral("Verschnitt (+ weniger Verschnitt, - mehr Verschachtelung, - längerer Zuschnitt)")});
    modeRow->addWidget(OptimierungsModus, 1);
    main->addLayout(modeRow);

    UebermassGrid = new TMyGrid(this);
    UebermassGrid->setObjectName(QStringLiteral("UebermassGrid"));
    GridModel* m = UebermassGrid->Model();
    // Columns 6 (sizes) and 8 (remnants) are computed by FillMaterialOptionsRow, hence read-only.
    m->SetCols(12);
    for (int c = 1; c <= 12; ++c) {
        m->SetHeading(c, QString::fromUtf8(kColumns[c - 1].heading));
        GridColumn& col = m->Column(c);
        col.hint = QString::fromUtf8(kColumns[c - 1].hint);
        if (c == 6 || c == 8) {
            col.readOnly = true;
            col.color = grid::kColorSilver;
        }
        if (c == 2 || c == 3)
            col.maskName = QStringLiteral("%1.1f");
        if (c == 9)
            col.maskName = QStringLiteral("%0.2f");
        m->ColumnChanged(c);
    }
    m->SetRowBarOn(false);
    m->SetOptions(TMyGridOption::opSelectLine | TMyGridOption::opDragDrop | TMyGridOption::opPopupMenu |
                  TMyGridOption::opInsertLine | TMyGridOption::opDeleteLine);
    // Shows the price column at display position 7. Data column numbers stay the same, which is
    // why the event handlers map view positions with DataColAt and DataRowAt.
    m->MoveColumn(m->DisplayColOf(9), 7);
    // The filter turns keys on J/N cells into option values and double clicks into master data
    // windows.
    UebermassGrid->installEventFilter(this);
    UebermassGrid->setMouseTracking(true);
    main->addWidget(UebermassGrid, 1);

    auto* boxes = new QGridLayout();
    CB_furnier_optimieren = checkBox(this, "CB_furnier_optimieren", "mit Oberfläche", "Die eingegebenen Furniere werden mit optimiert");
    Restplatten_optimieren = checkBox(this, "Restplatten_optimieren", "mit Restplatten/Profilen", "Optimierung mit Restplatten oder nur ganze Platten");
    Kantenstaerke = checkBox(this, "Kantenstaerke", "Kantenstärke berücksichtigen", "Beim Optimieren wird von der Plattengröße die Stärke der Kanten abgezogen");
    CB_Nachbestellen = checkBox(this, "CB_Nachbestellen", "mit Nachbestellen", "Die Optimierung wird mit allen 3 eingegebenen Größen durchgeführ't");
    Mit_Uebermass = checkBox(this, "Mit_Uebermass", "Übermass berücksichtigen", "Beim Optimieren wird das Übermass berücksichtigt");
    Kantenuebermass = checkBox(this, "Kantenuebermass", "nur bei vorhandenen Kanten");
    CB_Serienteile = checkBox(this, "CB_Serienteile", "Serienteile");
    GFK = checkBox(this, "GFK", "GFK");
    // The eight boxes fill two columns: r / 2 is the row and r % 2 the column, so r = 5 lands in
    // row 2, column 1.
    int r = 0;
    for (QCheckBox* c : {CB_furnier_optimieren, Restplatten_optimieren, Kantenstaerke, CB_Nachbestellen, Mit_Uebermass,
                         Kantenuebermass, CB_Serienteile, GFK}) {
        boxes->addWidget(c, r / 2, r % 2);
        ++r;
    }
    main->addLayout(boxes);

    auto* direction = new QGroupBox(QStringLiteral("Bevorzugte Schnittrichtung"), this);
    auto* dl = new QHBoxLayout(direction);
    SchnittrichtungSenkrecht = new QRadioButton(QStringLiteral("Senkrecht"), direction);
    SchnittrichtungSenkrecht->setObjectName(QStringLiteral("SchnittrichtungSenkrecht"));
    SchnittrichtungWaagerecht = new QRadioButton(QStringLiteral("Waagerecht"), direction);
    SchnittrichtungWaagerecht->setObjectName(QStringLiteral("SchnittrichtungWaagerecht"));
    // An 80 x 50 board with a 2-pixel line through each middle. ShowCutDirection paints the chosen
    // direction's line black.
    auto* shape = new QFrame(direction);
    shape->setFixedSize(80, 50);
    shape->setStyleSheet(QStringLiteral("background: yellow; border: 1px solid black;"));
    SchnittSenkrecht = new QFrame(shape);
    SchnittSenkrecht->setObjectName(QStringLiteral("SchnittSenkrecht"));
    SchnittSenkrecht->setGeometry(39, 0, 2, 50);
    SchnittWaagerecht = new QFrame(shape);
    SchnittWaagerecht->setObjectName(QStringLiteral("SchnittWaagerecht"));
    SchnittWaagerecht->setGeometry(0, 24, 80, 2);
    dl->addWidget(SchnittrichtungSenkrecht);
    dl->addWidget(SchnittrichtungWaagerecht);
    dl->addWidget(shape);
    main->addWidget(direction);

    auto* fug = new QGroupBox(QStringLiteral("Platten / Belag Gruppe"), this);
    fug->setObjectName(QStringLiteral("FUGGruppe"));
    auto* fl = new QHBoxLayout(fug);
    UebermassNurErstesFUGTeil = checkBox(fug, "UebermassNurErstesFUGTeil", "Ohne Zwischenübermaß");
    FUG_Oberflaechen = checkBox(fug, "FUG_Oberflaechen", "Für Oberflächen");
    FUG_Platten = checkBox(fug, "FUG_Platten", "Für Platten");
    fl->addWidget(UebermassNurErstesFUGTeil);
    fl->addWidget(FUG_Oberflaechen);
    fl->addWidget(FUG_Platten);
    main->addWidget(fug);

    ReihenfolgePanel = new QFrame(this);
    ReihenfolgePanel->setObjectName(QStringLiteral("ReihenfolgePanel"));
    auto* rl = new QHBoxLayout(ReihenfolgePanel);
    OptimierungNachReihenfolge = checkBox(ReihenfolgePanel, "OptimierungNachReihenfolge", "Optimierung nach Reihenfolge");
    rl->addWidget(OptimierungNachReihenfolge);
    rl->addWidget(new QLabel(QStringLiteral("Opt. Fenster"), ReihenfolgePanel));
    Optimierungsfenster = new QComboBox(ReihenfolgePanel);
    Optimierungsfenster->setObjectName(QStringLiteral("Optimierungsfenster"));
    for (int i = 1; i <= 20; ++i)
        Optimierungsfenster->addItem(QString::number(i));
    rl->addWidget(Optimierungsfenster);
    SortButton = new QToolButton(ReihenfolgePanel);
    SortButton->setObjectName(QStringLiteral("SortButton"));
    SortButton->setToolTip(QStringLiteral("Paletten-Sortierung"));
    SortButton->setText(QStringLiteral("…"));
    rl->addWidget(SortButton);
    OptimierungNachPalette = checkBox(ReihenfolgePanel, "OptimierungNachPalette", "Optimierung nach Palette");
    rl->addWidget(OptimierungNachPalette);
    Palettenreihenfolge = new QLineEdit(ReihenfolgePanel);
    Palettenreihenfolge->setObjectName(QStringLiteral("Palettenreihenfolge"));
    rl->addWidget(Palettenreihenfolge, 1);
    ReihenfolgeAufsteigend = new QComboBox(ReihenfolgePanel);
    ReihenfolgeAufsteigend->setObjectName(QStringLiteral("ReihenfolgeAufsteigend"));
    ReihenfolgeAufsteigend->addItems({QString::fromUtf8("\u2191"), QString::fromUtf8("\u2193")});
    rl->addWidget(ReihenfolgeAufsteigend);
    main->addWidget(ReihenfolgePanel);

    // Never shown. It carries the accuracy position 0..10 that the settings files read and write
    // through SettingsHooks.
    SB_Genauigkeit = new QSlider(Qt::Horizontal, this);
    SB_Genauigkeit->setObjectName(QStringLiteral("SB_Genauigkeit"));
    SB_Genauigkeit->setRange(0, 10);
    SB_Genauigkeit->setValue(8);
    SB_Genauigkeit->hide();

    auto* buttons = new QHBoxLayout();
    Materialreset = new QPushButton(QStringLiteral("Material zurücksetzen"), this);
    Materialreset->setObjectName(QStringLiteral("Materialreset"));
    Start_LFEditor = new QPushButton(QStringLiteral("Ladefläche"), this);
    Start_LFEditor->setObjectName(QStringLiteral("Start_LFEditor"));
    BB_Optimierung = new QPushButton(QStringLiteral("Optimierung"), this);
    BB_Optimierung->setObjectName(QStringLiteral("BB_Optimierung"));
    BB_Optimierung->setDefault(true);
    BB_Optimierung->installEventFilter(this);
    buttons->addWidget(Materialreset);
    buttons->addStretch(1);
    buttons->addWidget(Start_LFEditor);
    buttons->addWidget(BB_Optimierung);
    main->addLayout(buttons);

    // Values already in force (loaded before the dialog existed) are taken over.
    filling_ = true;
    // A box missing from the settings keeps its constructed state (unchecked).
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setChecked(settings::checked(c->objectName(), c->isChecked()));
    for (QRadioButton* b : {SchnittrichtungSenkrecht, SchnittrichtungWaagerecht})
        b->setChecked(settings::checked(b->objectName(), false));
    // At least one direction is always checked; without a stored one it is "Senkrecht".
    if (!SchnittrichtungSenkrecht->isChecked() && !SchnittrichtungWaagerecht->isChecked())
        SchnittrichtungSenkrecht->setChecked(true);
    for (QComboBox* c : {OptimierungsModus, Optimierungsfenster, ReihenfolgeAufsteigend}) {
        // Kept as the item index, or as the item's text when the settings
        // file gave it.
        int i = settings::index(c->objectName(), -1);
        if (i < 0)
            i = c->findText(settings::text(c->objectName()));
        if (i < 0 && c == OptimierungsModus)
            i = kDefaultModeIndex;
        // The clamp turns a missing value of the other combos into their first item:
        // Optimierungsfenster with no index and no known text gives -1, so "1" is shown.
        c->setCurrentIndex(std::clamp(i, 0, c->count() - 1));
    }
    SB_Genauigkeit->setValue(std::clamp(settings::index(QStringLiteral("SB_Genauigkeit"), 8), 0, 10));
    Palettenreihenfolge->setText(settings::text(QStringLiteral("Palettenreihenfolge")));
    // Stored rows carry an empty cell 0 (see publishGrid), so cell c belongs to column c here.
    if (auto v = settings::value(QStringLiteral("UebermassGrid"))) {
        for (const QVariant& row : v->toList()) {
            const QStringList cells = row.toStringList();
            const int dr = m->AppendRow();
            for (int c = 1; c <= 12; ++c)
                m->SetCellText(c, dr, cells.value(c));
        }
    }
    filling_ = false;

    connectSettings();
    connect(BB_Optimierung, &QPushButton::clicked, this, &TOptForm::BB_OptimierungClick);
    connect(Start_LFEditor, &QPushButton::clicked, this, &TOptForm::Start_LFEditorClick);
    connect(SortButton, &QToolButton::clicked, this, &TOptForm::SortButtonClick);
    connect(Materialreset, &QPushButton::clicked, this, &TOptForm::MaterialresetClick);
    connect(OptimierungsModus, &QComboBox::activated, this, &TOptForm::OptimierungsModusChange);
    connect(Restplatten_optimieren, &QCheckBox::clicked, this, &TOptForm::Restplatten_optimierenClick);
    connect(SchnittrichtungSenkrecht, &QRadioButton::toggled, this, &TOptForm::ShowCutDirection);
    connect(SchnittrichtungWaagerecht, &QRadioButton::toggled, this, &TOptForm::ShowCutDirection);
    // Filling cells fires dataChanged again, so filling_ stops the handler from re-entering. A new
    // material refills its option cells. A change to the price, grain or trim cell only recolours
    // the row. The grid is published after each change outside a fill.
    connect(m, &GridModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex&) {
        if (filling_)
            return;
        const int col = grid()->DataColAt(tl.column() + 1);
        const int row = grid()->DataRowAt(tl.row() + 1);
        filling_ = true;
        if (col == 1 && row >= 1) {
            FillMaterialOptionsRow(row);
        } else if ((col == 9 || col == 5 || col == 11) && row >= 1) {
            UpdateCellColours(row);
        }
        filling_ = false;
        publishGrid();
    });
    // Added and removed rows reach the settings at once, even while filling_ is set (as in
    // MaterialresetClick).
    connect(m, &GridModel::rowsInserted, this, [this] { publishGrid(); });
    connect(m, &GridModel::rowsRemoved, this, [this] { publishGrid(); });

    // The order file keeps the rows of this grid.
    oversizeHooksOwner = this;
    // Rows for the order file have no leading empty cell: cells[0] is column 1.
    OrderHooks().ReadOversizeGrid = [this] {
        QVector<QStringList> rows;
        GridModel* g = grid();
        for (int r = 1; r <= g->Rows(); ++r) {
            QStringList cells;
            for (int c = 1; c <= 12; ++c)
                cells.append(g->CellText(c, r));
            rows.append(cells);
        }
        return rows;
    };
    // Replaces all rows with the order file's cells as stored, with no refill from master data.
    // Hence cells.value(c - 1), unlike the settings rows.
    OrderHooks().WriteOversizeGrid = [this](const QVector<QStringList>& rows) {
        GridModel* g = grid();
        filling_ = true;
        g->SetRows(0);
        for (const QStringList& cells : rows) {
            const int dr = g->AppendRow();
            for (int c = 1; c <= 12; ++c)
                g->SetCellText(c, dr, cells.value(c - 1));
        }
        filling_ = false;
        publishGrid();
    };

    ApplyVisibility();
    ShowCutDirection();
    PublishSettings();
}

// Runs only for the dialog that owns the hooks. The rows are taken before the hooks are removed,
// then handed to SetOversizeRows so the order still has them after the dialog is gone.
TOptForm::~TOptForm()
{
    if (oversizeHooksOwner != this)
        return;
    oversizeHooksOwner = nullptr;
    // The order file keeps the rows itself again.
    const QVector<QStringList> rows = CurrentOversizeRows();
    OrderHooks().ReadOversizeGrid = nullptr;
    OrderHooks().WriteOversizeGrid = nullptr;
    SetOversizeRows(rows);
}

GridModel* TOptForm::grid() const { return UebermassGrid->Model(); }

// Every change of a control reaches the settings at once, under its object name.
void TOptForm::connectSettings()
{
    for (QCheckBox* c : findChildren<QCheckBox*>())
        connect(c, &QCheckBox::toggled, this, [c](bool on) { settings::set(c->objectName(), on); });
    for (QRadioButton* b : {SchnittrichtungSenkrecht, SchnittrichtungWaagerecht})
        connect(b, &QRadioButton::toggled, this, [b](bool on) { settings::set(b->objectName(), on); });
    for (QComboBox* c : {OptimierungsModus, Optimierungsfenster, ReihenfolgeAufsteigend})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c](int i) {
            // The combo shows no item (index -1). Setting the default index fires this handler
            // again with that index, which then is stored.
            if (i < 0 && c == OptimierungsModus) {
                // A missing or unknown value: the mode a run takes without one.
                c->setCurrentIndex(kDefaultModeIndex);
                return;
            }
            settings::set(c->objectName(), i);
        });
    connect(SB_Genauigkeit, &QSlider::valueChanged, this, [](int v) { settings::set(QStringLiteral("SB_Genauigkeit"), v); });
    connect(Palettenreihenfolge, &QLineEdit::textChanged, this,
            [](const QString& t) { settings::set(QStringLiteral("Palettenreihenfolge"), t); });
}

// Writes all values in one go. The constructor calls it so the settings match the dialog even
// where no signal has fired.
void TOptForm::PublishSettings()
{
    for (QCheckBox* c : findChildren<QCheckBox*>())
        settings::set(c->objectName(), c->isChecked());
    // The settings dialog owns the cut direction the engines read; this
    // dialog shows it and stores it under the same names.
    for (QRadioButton* b : {SchnittrichtungSenkrecht, SchnittrichtungWaagerecht})
        settings::set(b->objectName(), b->isChecked());
    for (QComboBox* c : {OptimierungsModus, Optimierungsfenster, ReihenfolgeAufsteigend})
        settings::set(c->objectName(), c->currentIndex());
    settings::set(QStringLiteral("SB_Genauigkeit"), SB_Genauigkeit->value());
    settings::set(QStringLiteral("Palettenreihenfolge"), Palettenreihenfolge->text());
    publishGrid();
}

// Each row goes out as 13 strings: an empty one at index 0, then columns 1..12, so a string's
// index equals its column number.
void TOptForm::publishGrid()
{
    QVariantList rows;
    GridModel* g = grid();
    for (int r = 1; r <= g->Rows(); ++r) {
        QStringList cells{QString()};
        for (int c = 1; c <= 12; ++c)
            cells.append(g->CellText(c, r));
        rows.append(cells);
    }
    settings::set(QStringLiteral("UebermassGrid"), rows);
}

// Runs after the settings were restored, so when the panel is shown the group order of the main
// settings replaces the restored pallet order text. The change also reaches the settings through
// textChanged.
void TOptForm::ApplyVisibility()
{
    const MainSettingsValues& s = MainSettings();
    GFK->setVisible(s.Gitterrostraster);
    // The pallet order, when the settings name an order to follow; the field
    // starts with the group order of the settings.
    ReihenfolgePanel->setVisible(s.ReihenfolgePanelVisible);
    if (s.ReihenfolgePanelVisible)
        Palettenreihenfolge->setText(s.GruppenReihenfolge);
    Start_LFEditor->setVisible(Program().TruckMode);
}

// Only the line of the chosen direction is black; the other is silver.
void TOptForm::ShowCutDirection()
{
    const bool horizontal = SchnittrichtungWaagerecht->isChecked();
    SchnittWaagerecht->setStyleSheet(horizontal ? QStringLiteral("background: black;") : QStringLiteral("background: silver;"));
    SchnittSenkrecht->setStyleSheet(horizontal ? QStringLiteral("background: silver;") : QStringLiteral("background: black;"));
}

// The text reaches the settings through the textChanged connection.
void TOptForm::setPalletOrder(const QString& text) { Palettenreihenfolge->setText(text); }

// ---- material rows ---------------------------------------------------------------

void TOptForm::CollectOrderMaterials()
{
    // Only order rows whose length and quantity parse to a non-zero number give materials; text
    // that does not parse counts as 0.
    const OrderGrid& g = Order().SG_Quorix;
    QStringList list;
    // Names are kept once each, ignoring case; the first spelling wins.
    auto add = [&list](const QString& m) {
        if (!m.isEmpty() && !list.contains(m, Qt::CaseInsensitive))
            list.append(m);
    };
    for (int row = 1; row <= g.DataRowCount(); ++row) {
        if (ParseFloat(g.Cell(ColLaenge, row), 0) == 0 || ParseFloat(g.Cell(ColMenge, row), 0) == 0)
            continue;
        add(g.Cell(ColMaterial, row).trimmed());
        // Coating names count as materials only while surfaces are optimised with the plates.
        if (CB_furnier_optimieren->isChecked()) {
            add(CoatingNameOfCode(g.Cell(ColBelagOben, row)).trimmed());
            add(CoatingNameOfCode(g.Cell(ColBelagUnten, row)).trimmed());
        }
    }
    GridModel* m = grid();
    filling_ = true;
    // Walks from the bottom so that deleting a row never shifts rows still to be visited. A
    // matched name leaves the list, so a second grid row of the same material is deleted; the
    // lowest row survives. Example: order materials MDF and Eiche, grid EICHE and SPAN: SPAN goes,
    // EICHE is refilled, MDF is appended.
    for (int r = m->Rows(); r >= 1; --r) {
        const QString mat = m->CellText(1, r);
        int found = -1;
        for (int i = 0; i < list.size(); ++i)
            if (QString::compare(list[i], mat, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0) {
            m->DeleteDataRow(r);
        } else {
            FillMaterialOptionsRow(r);
            list.removeAt(found);
        }
    }
    for (const QString& mat : list)
        AddMaterialRow(mat);
    filling_ = false;
    FitMaterialColumn();
    publishGrid();
}

// The material column takes the width its names need as TextWidthUnits measures them, up to
// kWidestMaterialColumn, and never narrower than a default column.
void TOptForm::FitMaterialColumn()
{
    // The materials are told by their whole names.
    GridModel* m = grid();
    const int wanted = std::max(GridColumn().width, UebermassGrid->TextWidthUnits(1, kWidestMaterialColumn));
    if (m->Column(1).width != wanted) {
        m->SetColumnWidth(1, wanted);
        UebermassGrid->applyLayout();
    }
    // The dialog stays wide enough for the columns up to the price beside
    // the names (as far as the screen allows).
    QHeaderView* header = UebermassGrid->horizontalHeader();
    // The frames and the vertical scroll bar, plus the first seven sections in display order.
    // logicalIndex maps a display position to its section, so the moved price column is among
    // them.
    int shown = 2 * UebermassGrid->frameWidth() + UebermassGrid->verticalScrollBar()->sizeHint().width();
    for (int v = 0; v < std::min(kColumnsKeptInView, header->count()); ++v)
        shown += header->sectionSize(header->logicalIndex(v));
    const QScreen* screen = this->screen();
    // At most nine tenths of the screen's free width. Without a screen there is no cap.
    const int most = screen ? screen->availableGeometry().width() * 9 / 10 : shown;
    UebermassGrid->setMinimumWidth(std::min(shown, most));
}

// Keeps the caller's filling_. Inside a bulk fill such as CollectOrderMaterials the width and the
// settings are updated once by the caller, not once per row.
int TOptForm::AddMaterialRow(const QString& material)
{
    GridModel* m = grid();
    const bool was = filling_;
    filling_ = true;
    const int r = m->AppendRow();
    m->SetCellText(1, r, material);
    FillMaterialOptionsRow(r);
    filling_ = was;
    if (!was) {
        FitMaterialColumn();
        publishGrid();
    }
    return r;
}

// Fills the option cells of one row from the master data of its material (boards first, bars only
// when no board has the name). setIfEmpty keeps what the user typed. Only the sizes (6), remnants
// (8) and a price taken over from the other price choice are overwritten.
void TOptForm::FillMaterialOptionsRow(int row)
{
    GridModel* m = grid();
    const bool was = filling_;
    filling_ = true;
    const QString material = UpperText(m->CellText(1, row).trimmed());
    const classic::ClassicMasterData* md = master();
    std::optional<classic::MasterRecord> board = md ? md->board(material) : std::nullopt;
    std::optional<classic::MasterRecord> bar = (!board && md) ? md->bar(material) : std::nullopt;
    auto setIfEmpty = [&](int col, const QString& text) {
        if (m->CellText(col, row).isEmpty())
            m->SetCellText(col, row, text);
    };
    const bool second = secondPriceChosen();
    if (board || bar) {
        const classic::MasterRecord& rec = board ? *board : *bar;
        static const int boardSizes[10][2] = {{2, 19}, {8, 20}, {10, 21}, {22, 82}, {24, 83}, {26, 84}, {28, 85}, {30, 86}, {32, 87}, {34, 88}};
        static const int barSizes[10][2] = {{2, 14}, {5, 15}, {6, 16}, {21, 64}, {22, 65}, {23, 66}, {24, 67}, {25, 68}, {26, 69}, {27, 70}};
        int sizes = 0, off = 0;
        // A size counts when its field is a positive number; it also counts as locked when its
        // partner field says "J". Three sizes with one locked give "3-1", with none locked "3".
        for (const auto& s : board ? boardSizes : barSizes) {
            if (ParseFloat(rec.field(s[0]), 0) > 0) {
                ++sizes;
                if (UpperText(rec.field(s[1]).trimmed()) == QLatin1String("J"))
                    ++off;
            }
        }
        // Price: a price equal to the other choice's master price goes, an
        // empty one takes the chosen master price.
        const double chosen = ParseFloat(rec.field(board ? (second ? 43 : 12) : (second ? 18 : 7)), 0);
        const double other = ParseFloat(rec.field(board ? (second ? 12 : 43) : (second ? 7 : 18)), 0);
        const QString priceCell = m->CellText(9, row);
        // Switching the price choice swaps master prices while a price of the user's own stays.
        // Example: price 1 is 12, price 2 is 15, cell "12.00", second price chosen: chosen is 15
        // and other is 12, so the cell is cleared and gets "15.00".
        if (!priceCell.isEmpty() && priceKey(ParseFloat(priceCell, 0)) == priceKey(other) && priceKey(other) != priceKey(chosen))
            m->SetCellText(9, row, QString());
        setIfEmpty(9, priceText(chosen));
        if (board) {
            setIfEmpty(2, rec.field(46));
            setIfEmpty(3, rec.field(47));
        } else {
            setIfEmpty(2, rec.field(59));
        }
        // The settings name the board field that gives the accuracy level. Without a positive
        // field number column 4 is not filled, for bars as well.
        const int precisionColumn = int(ParseInt(settings::text(QStringLiteral("Optimierung/GenauigkeitAusPlattenSpalte")), 0));
        if (precisionColumn > 0)
            setIfEmpty(4, rec.field(board ? precisionColumn : 58));
        if (board)
            setIfEmpty(5, UpperText(rec.field(7).trimmed()));
        bool trims = false;
        if (board) {
            for (int c : {5, 59, 60, 61, 62})
                trims = trims || !rec.field(c).trimmed().isEmpty();
        } else {
            trims = !rec.field(17).trimmed().isEmpty();
        }
        // "J" when the material has any value in the fields checked for trims; the same rule marks
        // a differing cell in UpdateCellColours.
        setIfEmpty(11, trims ? QStringLiteral("J") : QStringLiteral("N"));
        // The dialog's cut direction: "Waagerecht" gives "L", else "B".
        setIfEmpty(12, settings::checked(QStringLiteral("SchnittrichtungWaagerecht")) ? QStringLiteral("L") : QStringLiteral("B"));
        setIfEmpty(7, Restplatten_optimieren->isChecked() ? QStringLiteral("J") : QStringLiteral("N"));
        // Mode index 0 ("Schnitt") gives "J". OptimierungsModusChange writes the same value into
        // every row.
        setIfEmpty(10, OptimierungsModus->currentIndex() == 0 ? QStringLiteral("J") : QStringLiteral("N"));
        m->SetCellText(6, row, QString::number(sizes) + (off > 0 ? QStringLiteral("-") + QString::number(off) : QString()));
    } else {
        setIfEmpty(12, settings::checked(QStringLiteral("SchnittrichtungWaagerecht")) ? QStringLiteral("L") : QStringLiteral("B"));
        setIfEmpty(7, Restplatten_optimieren->isChecked() ? QStringLiteral("J") : QStringLiteral("N"));
        setIfEmpty(10, OptimierungsModus->currentIndex() == 0 ? QStringLiteral("J") : QStringLiteral("N"));
        m->SetCellText(6, row, QString());
    }
    // Usable remnants of the material.
    int64_t remnants = 0;
    if (md) {
        // Adds the counts of every remnant record of this material, ignoring case. A negative or
        // unreadable count adds 0; a total of 0 leaves the cell empty.
        for (const classic::MasterRecord& r : md->remnants())
            if (QString::compare(r.field(2).trimmed(), material, Qt::CaseInsensitive) == 0)
                remnants += std::max<int64_t>(ParseInt(r.field(5), 0), 0);
    }
    m->SetCellText(8, row, remnants > 0 ? QString::number(remnants) : QString());
    UpdateCellColours(row);
    filling_ = was;
    if (!was)
        publishGrid();
}

// Marks price, grain and trim cells whose value departs from the master data. An unknown material,
// or one without master data, clears all three colours.
void TOptForm::UpdateCellColours(int row)
{
    GridModel* m = grid();
    const QString material = UpperText(m->CellText(1, row).trimmed());
    const classic::ClassicMasterData* md = master();
    std::optional<classic::MasterRecord> board = md ? md->board(material) : std::nullopt;
    std::optional<classic::MasterRecord> bar = (!board && md) ? md->bar(material) : std::nullopt;
    quint32 price = grid::kColorNone, grain = grid::kColorNone, trim = grid::kColorNone;
    if (board || bar) {
        const classic::MasterRecord& rec = board ? *board : *bar;
        const int64_t p = priceKey(ParseFloat(m->CellText(9, row), 0));
        const int64_t p1 = priceKey(ParseFloat(rec.field(board ? 12 : 7), 0));
        const int64_t p2 = priceKey(ParseFloat(rec.field(board ? 43 : 18), 0));
        // A price of 0 or one equal to either master price (to four decimals) is not marked.
        if (p != 0 && p != p1 && p != p2)
            price = OptionDiffersColour;
        const QString g = m->CellText(5, row).trimmed();
        // Only boards have a grain value to compare; an empty cell is not marked.
        if (board && !g.isEmpty() && QString::compare(g, rec.field(7).trimmed(), Qt::CaseInsensitive) != 0)
            grain = OptionDiffersColour;
        bool trims = false;
        if (board) {
            for (int c : {5, 59, 60, 61, 62})
                trims = trims || !rec.field(c).trimmed().isEmpty();
        } else {
            trims = !rec.field(17).trimmed().isEmpty();
        }
        const QString t = m->CellText(11, row).trimmed();
        // An empty cell is not marked; "j" and "J" count as the same.
        if (!t.isEmpty() && QString::compare(t, trims ? QStringLiteral("J") : QStringLiteral("N"), Qt::CaseInsensitive) != 0)
            trim = OptionDiffersColour;
    }
    m->SetCellColor(9, row, price);
    m->SetCellColor(5, row, grain);
    m->SetCellColor(11, row, trim);
}

// Returns true when the key was taken, so the filter swallows it and no editor opens. Only grain
// and trim have colours to refresh.
bool TOptForm::HandleOptionKey(int col, int row, const QString& keyText)
{
    if (!isJNColumn(col) || row < 1 || row > grid()->Rows())
        return false;
    grid()->SetCellText(col, row, OptionKeyValue(grid()->CellText(col, row), keyText));
    if (col == 5 || col == 11)
        UpdateCellColours(row);
    publishGrid();
    return true;
}

bool TOptForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == UebermassGrid && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Row insert and delete, Shift+Up/Down and the moving keys reach the grid unchanged. Every
        // other key on a J/N cell becomes that cell's value.
        const bool rowKey = (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) || k->key() == Qt::Key_Insert ||
                            ((k->modifiers() & Qt::ShiftModifier) && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down));
        const bool navigation = k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Up ||
                                k->key() == Qt::Key_Down || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if (!rowKey && !navigation) {
            const QModelIndex cur = UebermassGrid->currentIndex();
            if (cur.isValid()) {
                const int col = grid()->DataColAt(cur.column() + 1);
                const int row = grid()->DataRowAt(cur.row() + 1);
                if (HandleOptionKey(col, row, k->text()))
                    return true;
            }
        }
    }
    if (watched == UebermassGrid && event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex cur = UebermassGrid->currentIndex();
        if (cur.isValid()) {
            const int col = grid()->DataColAt(cur.column() + 1);
            const QString mat = UpperText(grid()->CellText(1, grid()->DataRowAt(cur.row() + 1)).trimmed());
            const classic::ClassicMasterData* md = master();
            // A double click on the material opens the board table or, failing that, the bar table
            // at that material.
            if (col == 1) {
                if (md && md->board(mat))
                    showMasterData(Platten, mat);
                else if (md && md->bar(mat))
                    showMasterData(Stangen, mat);
                else
                    platform::showMessage(mat + QStringLiteral(" nicht gefunden!"));
                return true;
            }
            // On the remnant count it opens the remnant table at the material.
            if (col == 8) {
                showMasterData(Rest, mat);
                return true;
            }
        }
    }
    if (watched == BB_Optimierung && event->type() == QEvent::MouseButtonPress) {
        // Swallowing the press keeps the button from clicking, so a right click exports the cut
        // list and starts no run.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            BB_OptimierungRightClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- buttons -------------------------------------------------------------------------

void TOptForm::OptimierungsModusChange()
{
    // Runs only when the user picks a mode (activated), and then overwrites column 10 of every
    // row, values typed there included.
    const QString v = OptimierungsModus->currentIndex() == 0 ? QStringLiteral("J") : QStringLiteral("N");
    for (int r = 1; r <= grid()->Rows(); ++r)
        grid()->SetCellText(10, r, v);
    publishGrid();
}

void TOptForm::Restplatten_optimierenClick()
{
    // Bound to clicked, so only the user's click, not a restored setting, overwrites column 7 of
    // every row.
    const QString v = Restplatten_optimieren->isChecked() ? QStringLiteral("J") : QStringLiteral("N");
    for (int r = 1; r <= grid()->Rows(); ++r)
        grid()->SetCellText(7, r, v);
    publishGrid();
}

void TOptForm::MaterialresetClick()
{
    // filling_ keeps the cleared rows from being handled one by one. CollectOrderMaterials then
    // rebuilds every row from the order, with every option cell refilled from master data.
    filling_ = true;
    grid()->SetRows(0);
    filling_ = false;
    CollectOrderMaterials();
    Order().PalletBoardList.clear();
}

void TOptForm::SortButtonClick()
{
    const int i = platform::chooseItem(QStringLiteral("Gruppierung auswählen"), QString(),
                                       {QStringLiteral("Keine Gruppierung"), QStringLiteral("Gruppierung 2 Paletten"),
                                        QStringLiteral("Gruppierung 3 Paletten"), QStringLiteral("Gruppierung 4 Paletten")},
                                       0);
    // A cancelled choice changes nothing. Index 0 means no grouping, and entries 1..3 give 2..4
    // pallets.
    if (i < 0)
        return;
    ComputePalletOrder(i == 0 ? 0 : i + 1);
}

void TOptForm::BB_OptimierungClick()
{
    // The dialog goes first, and the pending events let it vanish before the run blocks.
    hide();
    QCoreApplication::processEvents();
    StartOptimisationFromSetup();
}

void TOptForm::BB_OptimierungRightClick()
{
    const QString orderFile = Order().CurrentOrderFile;
    if (orderFile.isEmpty()) {
        // Without a file name there is no name for the list.
        platform::showMessage(QStringLiteral("Zuschnittliste wurde nicht erstellt: der Auftrag hat noch keinen Namen"));
        return;
    }
    // The order's base name, with backslashes turned to slashes so QFileInfo splits it on any
    // platform: "...\Auftrag1.xyz" gives "Auftrag1".
    const QString base = QFileInfo(QString(orderFile).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    QString folder = ResolvePathMacros(settings::text(QStringLiteral("Exportpfad")));
    // An empty "Exportpfad" is not checked. The list then has no folder and is written as
    // "<name>.CSV" relative to the working directory.
    if (const QString refused = settings::text(QStringLiteral("Exportpfad")).isEmpty()
                                    ? QString()
                                    : settings::folderRefusal(QStringLiteral("Exportpfad"), ToDiskPath(folder));
        !refused.isEmpty()) {
        platform::showMessage(QStringLiteral("Zuschnittliste wurde nicht erstellt:\r\n") + refused);
        return;
    }
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('\\');
    const QString path = folder + base + QStringLiteral(".CSV");
    const QString disk = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Success is judged by the file: it must exist afterwards and be new or have a changed time.
    // An export that leaves an older list untouched is reported as not created.
    const QDateTime before = QFileInfo(disk).lastModified();
    if (OptFormCalls().ExportCutList)
        OptFormCalls().ExportCutList(path, CB_furnier_optimieren->isChecked() ? QStringLiteral("J") : QStringLiteral("N"));
    const QFileInfo after(disk);
    if (after.exists() && (!before.isValid() || after.lastModified() != before))
        platform::showMessage(QStringLiteral("Zuschnittliste ") + path + QStringLiteral(" wurde erstellt"));
    else
        platform::showMessage(QStringLiteral("Zuschnittliste ") + path + QStringLiteral(" wurde nicht erstellt"));
}

void TOptForm::Start_LFEditorClick()
{
    // The order is written first, and the editor runs only on an order with a name that was saved.
    if (!OrderFileWrite(false, false, false) || Order().CurrentOrderFile.isEmpty())
        return;
    // Closed so the editor works on the file on its own.
    CloseOrderFile();
    const QString home = Program().HomeDirectory;
    // The load-area editor of the data folder ("LFEDITOR.EXE", or "lfeditor"),
    // else on PATH: started only where no one else could have written it or
    // put his own in its place.
    const ProgramRun run = StartProgram(namegate::Named::own(QStringLiteral("LFEDITOR.EXE")),
                                        {OrderFileDiskPath(Order().CurrentOrderFile)}, home, true);
    // A refusal, a missing editor and a failed start each give their own message.
    if (!run.refused.isEmpty())
        platform::showNotice(run.refused, platform::Icon::Error);
    else if (run.path.isEmpty())
        ReportNotAvailable(QStringLiteral("Ladefläche (LFEDITOR)"));
    else if (!run.started)
        platform::showMessage(run.error);
    // Read back whatever happened, so the editor's changes to the load area enter the order.
    OrderFileRead(Order().CurrentOrderFile);
}

void StartOptimisationFromSetup()
{
    // An unnamed order gets one chance to be saved; the run goes ahead even if it was not.
    if (Order().CurrentOrderFile.isEmpty())
        OrderFileWrite(false, false, true);   // a cancelled dialog does not stop the run
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form1"))
            w->show();
    // The profile is loaded before the run so that its settings are in force when the run takes
    // its snapshot.
    LoadOptimisationProfile(QStringLiteral("QUORIX"));
    RunOptimisation();
}
