/*
 * Builds the Grundwerte settings dialog as a tree of tab pages full of named Qt controls, using
 * small layout helpers, and manages one shared instance of it. Every control carries an object
 * name, and the lookup methods (control, edit, check, grid, pathEdit and the others) find controls
 * by that name or by a "tag" property, so these names link the dialog to the behaviour installed
 * in CreateSettingsDialog. Number edits with a unit get a "numberCaption" property. showEvent
 * records their text, and done() refuses to close while a changed one fails NumberFieldProblem.
 * CreateSettingsDialog creates and registers the single instance, DestroySettingsDialog undoes
 * that, and ShowSettingsDialog creates the dialog if needed and brings it forward.
 */
#include "app/SettingsDialog.h"
#include "app/ProductionDocuments.h"

#include "app/SettingsDialogBehaviour.h"
#include "workspace/ControlState.h"
#include "workspace/OrderFile.h"
#include "workspace/PathMacros.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/LibFiles.h"
#include "app/StartUp.h"
#include "masterdata/Services.h"
#include "workspace/Translation.h"
#include "workspace/SettingsFiles.h"
#include "workspace/SettingsProvider.h"
#include "foundation/EditControls.h"
#include "foundation/Grid.h"
#include "platform/Dialogs.h"
#include "platform/ListRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Holds the one dialog in a function-local static, so it exists before any caller needs it. The
// QPointer turns null by itself if the dialog object is deleted. The function returns a reference,
// so CreateSettingsDialog and DestroySettingsDialog assign through it.
QPointer<TFO_Grundwerte>& theForm()
{
    // Starts as null on the first call and keeps its value between calls.
    static QPointer<TFO_Grundwerte> form;
    return form;
}

// Rows of labelled controls in a grid layout: label | control | unit.
class Rows {
public:
    // The grid layout is installed on host at once. Each adding method then fills the next free
    // row, which row_ tracks, so rows appear in the order the calls are made.
    explicit Rows(QWidget* host) : host_(host), grid_(new QGridLayout(host))
    {
        // Column 3 is the only column with stretch, so it takes all spare width. Label, control
        // and unit (columns 0 to 2) keep their natural widths and stay packed to the left.
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(5);
        grid_->setColumnStretch(3, 1);
    }
    // Nested Rows use layout() to zero the grid margins, so their rows line up with the
    // surrounding box.
    QWidget* host() const { return host_; }
    QGridLayout* layout() const { return grid_; }

    // A width of 0 or less leaves the edit free to size with the layout. Only an edit with a
    // non-empty unit gets a "numberCaption", so unitless edits such as StandardMitStruktur are
    // never checked by NumberEntryProblem.
    QLineEdit* edit(const QString& name, const QString& label, const QString& unit = {}, int width = 80)
    {
        auto* e = new QLineEdit(host_);
        e->setObjectName(name);
        if (width > 0)
            e->setFixedWidth(width);
        place(label, e, unit);
        // An edit with a unit holds a size, a time, a rate or a share: a
        // number that cannot be negative. Its caption names it in messages.
        if (!unit.isEmpty()) {
            // Example: "Mindest-Anschnitt:" is trimmed and loses its colon, giving
            // "Mindest-Anschnitt". Its host there is a plain QWidget, so no box title is added.
            QString caption = label.trimmed();
            if (caption.endsWith(QLatin1Char(':')))
                caption.chop(1);
            // qobject_cast gives null for a host that is not a group box. The title is also
            // skipped when the caption already holds it. Example: "Mindestlänge Platten" in box
            // "Mindestlänge" stays as it is, while "Min. Restlänge" in box "Reststangen" becomes
            // "Min. Restlänge (Reststangen)".
            if (auto* box = qobject_cast<QGroupBox*>(host_); box && !caption.contains(box->title()))
                caption += QStringLiteral(" (") + box->title() + QLatin1Char(')');
            // showEvent and NumberEntryProblem read this property to tell number edits apart from
            // text edits.
            e->setProperty("numberCaption", caption);
        }
        return e;
    }
    // A check box has no separate label, so it spans all four columns and uses one row.
    QCheckBox* check(const QString& name, const QString& caption)
    {
        auto* c = new QCheckBox(caption, host_);
        c->setObjectName(name);
        grid_->addWidget(c, row_++, 0, 1, 4);
        return c;
    }
    // Accented captions get room in the popup rows before the items are added. A non-editable
    // combo with items is set to its first entry explicitly, so it never opens with no choice
    // shown. No unit is placed, so combos get no number check.
    QComboBox* combo(const QString& name, const QString& label, const QStringList& items, bool editable,
                     int width = 220)
    {
        auto* c = new QComboBox(host_);
        c->setObjectName(name);
        c->setEditable(editable);
        platform::FitRowsToAccents(*c->view());
        c->addItems(items);
        if (!editable && !items.isEmpty())
            c->setCurrentIndex(0);
        if (width > 0)
            c->setFixedWidth(width);
        place(label, c, {});
        return c;
    }
    // Font sizes: the range is 1 to 72 and starts at 8. Any value loaded later must fall in this
    // range, or QSpinBox clamps it.
    QSpinBox* spin(const QString& name, const QString& label)
    {
        auto* s = new QSpinBox(host_);
        s->setObjectName(name);
        s->setRange(1, 72);
        s->setValue(8);
        s->setFixedWidth(60);
        place(label, s, {});
        return s;
    }
    // One of a choice of rows: the radio button `radio` with its caption,
    // beside it the edit `name` and its unit.
    QRadioButton* radioEdit(const QString& radio, const QString& caption, const QString& name, const QString& unit)
    {
        auto* button = new QRadioButton(caption, host_);
        button->setObjectName(radio);
        auto* e = new QLineEdit(host_);
        e->setObjectName(name);
        e->setFixedWidth(80);
        grid_->addWidget(button, row_, 0);
        grid_->addWidget(e, row_, 1);
        grid_->addWidget(new QLabel(unit, host_), row_++, 2);
        return button;
    }
    // A caption line across all four columns, used as a sub-heading between rows.
    void label(const QString& text)
    {
        auto* l = new QLabel(text, host_);
        grid_->addWidget(l, row_++, 0, 1, 4);
    }
    // Span defaults to the full row. Callers pass 2 so that a combo takes only the label and
    // control columns.
    void widget(QWidget* w, int span = 4)
    {
        grid_->addWidget(w, row_++, 0, 1, span);
    }
    // a goes in column 0 and b spans columns 1 to 3. The colour list uses this for caption and
    // panel.
    void pair(QWidget* a, QWidget* b)
    {
        grid_->addWidget(a, row_, 0);
        grid_->addWidget(b, row_++, 1, 1, 3);
    }
    // With a label, the label sits in column 0 and its buddy is w, so the label's shortcut focuses
    // w. Without a label, w takes columns 0 and 1, so the control starts at the left edge.
    void place(const QString& label, QWidget* w, const QString& unit)
    {
        if (!label.isEmpty()) {
            auto* l = new QLabel(label, host_);
            l->setBuddy(w);
            grid_->addWidget(l, row_, 0);
        }
        grid_->addWidget(w, row_, label.isEmpty() ? 0 : 1, 1, label.isEmpty() ? 2 : 1);
        if (!unit.isEmpty()) {
            auto* u = new QLabel(unit, host_);
            // Each unit label keeps a pointer to its control in "unitOf", so code holding only the
            // label can reach the control.
            u->setProperty("unitOf", QVariant::fromValue(static_cast<QObject*>(w)));
            grid_->addWidget(u, row_, 2);
        }
        ++row_;
    }
    // An empty stretching row below the last one absorbs extra height, so the rows stay at the top
    // of a box that is taller than its contents.
    void stretch() { grid_->setRowStretch(row_++, 1); }

private:
    QWidget* host_;
    QGridLayout* grid_;
    // Index of the next free grid row. Every adding method except stretch() puts its widgets at
    // row_ and then advances it; stretch() advances it too.
    int row_ = 0;
};

// The object name is set only when given, so a box found by name must have been built with one,
// for example GB_KalkZuschnitte.
QGroupBox* groupBox(QWidget* parent, const QString& title, const QString& name = {})
{
    auto* g = new QGroupBox(title, parent);
    if (!name.isEmpty())
        g->setObjectName(name);
    return g;
}

// A radio group: a group box with one radio button per item; the button
// group carries the setting's name and stores the item index.
QGroupBox* radioBox(QWidget* parent, const QString& name, const QString& title, const QStringList& items,
                      int builtIn = 0, int columns = 1)
{
    // The box itself stays unnamed and the QButtonGroup gets the setting's name, so
    // radioGroup(name) finds the group. Its checkedId() then gives the item index.
    auto* box = groupBox(parent, title);
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    // Ceiling division. Example: 3 units in 3 columns gives (3+2)/3 = 1 per column, which is one
    // row of three. 3 items in 1 column gives 3 rows.
    const int perColumn = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items.at(i), box);
        group->addButton(r, i);
        // Items fill column by column: item i goes to row i % perColumn and column i / perColumn.
        grid->addWidget(r, i % perColumn, i / perColumn);
        // Only the builtIn index starts checked. A builtIn outside the list leaves every button
        // unchecked.
        if (i == builtIn)
            r->setChecked(true);
    }
    return box;
}

// The "checkList" property marks these lists apart from the selection lists made by listBox. Every
// item starts unchecked and can be checked by the user.
QListWidget* checkList(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setProperty("checkList", true);
    platform::FitRowsToAccents(*l);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, l);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return l;
}

// Extended selection allows several rows to be picked with Shift or Ctrl, for example to move
// several export fields at once.
QListWidget* listBox(QWidget* parent, const QString& name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    platform::FitRowsToAccents(*l);
    return l;
}

// Headings and widths are set on the model with 1-based column numbers: c runs from 1 while the
// lists are read at c - 1. A column with no width in the list gets 120. applyLayout runs last,
// after the columns and row height are set.
TMyGrid* makeGrid(QWidget* parent, const QString& name, const QStringList& headings, int rows,
                  const QList<int>& widths = {})
{
    auto* g = new TMyGrid(parent);
    g->setObjectName(name);
    GridModel* m = g->Model();
    m->SetCols(int(headings.size()));
    m->SetRows(rows);
    for (int c = 1; c <= headings.size(); ++c) {
        m->SetHeading(c, headings.at(c - 1));
        m->SetColumnWidth(c, c - 1 < widths.size() ? widths.at(c - 1) : 120);
    }
    g->verticalHeader()->setDefaultSectionSize(22);
    g->applyLayout();
    return g;
}

// A grid whose rows the user types: always an empty row to type into.
void fillByUser(TMyGrid* g)
{
    // ORs the flag into the existing options. The fixed-row grids at the end of build() replace
    // their options instead, so they are never passed here.
    g->SetOptions(g->Options() | TMyGridOption::opEmptyLastRow);
}

// autoDefault is off, so focusing one of these buttons does not make it the dialog's default and
// Enter does not press it.
QPushButton* pushButton(QWidget* parent, const QString& name, const QString& caption, int width = 0)
{
    auto* b = new QPushButton(caption, parent);
    if (!name.isEmpty())
        b->setObjectName(name);
    if (width > 0)
        b->setFixedWidth(width);
    b->setAutoDefault(false);
    return b;
}

// The page is created without a parent. addTab gives it one, and the object name lets the page be
// found by name.
QWidget* page(QTabWidget* tabs, const QString& name, const QString& caption)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    tabs->addTab(w, caption);
    return w;
}

// Two columns of group boxes on a page.
struct Columns {
    // Both columns get stretch 1 in the row layout, so they share the page width equally.
    QVBoxLayout* left;
    QVBoxLayout* right;
    explicit Columns(QWidget* host)
    {
        auto* h = new QHBoxLayout(host);
        left = new QVBoxLayout;
        right = new QVBoxLayout;
        h->addLayout(left, 1);
        h->addLayout(right, 1);
    }
    // Call this after the last box is added: the stretches push the boxes to the top of each
    // column.
    void finish()
    {
        left->addStretch();
        right->addStretch();
    }
};

// The order fixes the radio index: 0 is XLS, 1 is CSV and 2 is TXT. The std4 list in build() adds
// "(.STD)" as index 3.
const QStringList& fileFormats()
{
    static const QStringList items{QStringLiteral("Excel (.XLS)"), QStringLiteral("Excel (.CSV)"),
                                   QStringLiteral("Text  (.TXT)")};
    return items;
}

} // namespace

// ------------------------------------------------------------ colour panel

TColourPanel::TColourPanel(QWidget* parent) : QFrame(parent)
{
    // A sunken panel of fixed size with a pointing cursor, so it reads as a colour swatch the user
    // can click.
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setFixedSize(60, 20);
    setCursor(Qt::PointingHandCursor);
}

// The colour is kept only in the palette's Window role. autoFillBackground paints it, and colour()
// reads the same role back.
void TColourPanel::setColour(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

QColor TColourPanel::colour() const { return palette().color(QPalette::Window); }

// Only a left press emits clicked(). The event is still passed to QFrame.
void TColourPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(e);
}

// ------------------------------------------------------------ trim picture

TTrimPicture::TTrimPicture(bool bar, QWidget* parent) : QWidget(parent), barMode_(bar) {}

// bars_ is indexed by Side. update() schedules a repaint rather than painting at once.
void TTrimPicture::setBar(Side side, bool visible)
{
    bars_[side] = visible;
    update();
}

// Both flags are set together, followed by a single repaint.
void TTrimPicture::setLines(bool horizontal, bool vertical)
{
    horizontal_ = horizontal;
    vertical_ = vertical;
    update();
}

// Bar mode shows a narrow strip, so it asks for less height than the board picture.
QSize TTrimPicture::sizeHint() const { return barMode_ ? QSize(160, 40) : QSize(160, 100); }

// Worked case in bar mode at 160x40: area becomes left 4, top 4, right 154, bottom 34. Its centre
// y is (4+34)/2 = 19, so the 16-pixel board starts at y 11.
void TTrimPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = rect().adjusted(4, 4, -5, -5);
    const QRect board = barMode_ ? QRect(area.left(), area.center().y() - 8, area.width(), 16) : area;
    p.fillRect(board, QColor(0xE8, 0xD8, 0xB0));
    p.setPen(Qt::black);
    p.drawRect(board);
    // Thickness in pixels of each hatched strip along a side.
    const int t = 10;
    const QBrush hatch(Qt::darkGray, Qt::BDiagPattern);
    if (bars_[Left])
        p.fillRect(QRect(board.left(), board.top(), t, board.height()), hatch);
    if (bars_[Right])
        p.fillRect(QRect(board.right() - t, board.top(), t, board.height()), hatch);
    // A bar has no top or bottom edge to trim, so those flags are ignored in bar mode.
    if (!barMode_ && bars_[Top])
        p.fillRect(QRect(board.left(), board.top(), board.width(), t), hatch);
    if (!barMode_ && bars_[Bottom])
        p.fillRect(QRect(board.left(), board.bottom() - t, board.width(), t), hatch);
    // The red lines through the board's centre show the chosen cut direction.
    p.setPen(QPen(Qt::red, 2));
    if (horizontal_)
        p.drawLine(board.left(), board.center().y(), board.right(), board.center().y());
    if (vertical_)
        p.drawLine(board.center().x(), board.top(), board.center().x(), board.bottom());
}

// ------------------------------------------------------------ the form

TFO_Grundwerte::TFO_Grundwerte(QWidget* parent) : QDialog(parent)
{
    // The object name "FO_Grundwerte" identifies the dialog by name, the same way its child
    // controls are found.
    setObjectName(QStringLiteral("FO_Grundwerte"));
    setWindowTitle(QStringLiteral("Grundwerte"));
    // Added to the existing flags, so the dialog stays above other windows while open.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // build() runs before resize, so every named control exists once the constructor returns.
    build();
    resize(960, 680);
}

// Child widgets are deleted by Qt through their parent chain.
TFO_Grundwerte::~TFO_Grundwerte() = default;

// The order ties each name to one grid row. Name i gets "tag" i+1, which is row i+1 of PfadeGrid
// and PathTitles().at(i). Both lists hold 17 entries, so an entry added to one must be added to
// the other at the same place.
const QStringList& TFO_Grundwerte::PathEditNames()
{
    static const QStringList names{
        QStringLiteral("Datenpfad"), QStringLiteral("Importpfad"), QStringLiteral("Archivpfad"),
        QStringLiteral("KelvaPfad"), QStringLiteral("PDF_Pfad"), QStringLiteral("SPMobil_Pfad"),
        QStringLiteral("EtikettenDatei"), QStringLiteral("CPOUT_Pfad"), QStringLiteral("Exportpfad"),
        QStringLiteral("AuflistePfad"), QStringLiteral("RefaPfad"), QStringLiteral("ZuschnittlistePfad"),
        QStringLiteral("Plattenpfad"), QStringLiteral("Stangenpfad"), QStringLiteral("Kantenpfad"),
        QStringLiteral("Werkstattpfad"), QStringLiteral("BAZPfad")};
    return names;
}

// The row captions of PfadeGrid. The grid's row count is taken from this list.
const QStringList& TFO_Grundwerte::PathTitles()
{
    static const QStringList titles{
        QStringLiteral("Auftrag (.WOP):"), QStringLiteral("Import:"), QStringLiteral("Archiv:"),
        QStringLiteral("KELVA:"), QStringLiteral("Dokumente (.PDF):"), QStringLiteral("SchnittplanMobil:"),
        QStringLiteral("Etikettentext.TXT:"), QStringLiteral("Export CPOUT:"), QStringLiteral("Export VAZOD:"),
        QStringLiteral("Export Auftragsliste:"), QStringLiteral("Export Refa:"),
        QStringLiteral("Export Zuschnittsliste:"), QStringLiteral("Export Platten:"),
        QStringLiteral("Export Stangen:"), QStringLiteral("Export Kanten:"), QStringLiteral("Export Fertigung:"),
        QStringLiteral("Export BAZ:")};
    return titles;
}

// Each entry's edit name is used twice: as the hidden QLineEdit's name and, with the prefix
// "Panel_", as its TColourPanel's name. build() makes one label and panel pair per entry, in this
// order.
const QList<TFO_Grundwerte::ColourField>& TFO_Grundwerte::ColourFields()
{
    static const QList<ColourField> fields{
        {QStringLiteral("GrundfarbePlatte"), QStringLiteral("Grundfarbe Platte"), grid::kColorNone, false},
        {QStringLiteral("FarbeLFD"), QStringLiteral("Lfd/Kennung in Farbe"), 0x000000, false},
        {QStringLiteral("FarbeReste"), QStringLiteral("Restplatten in Farbe"), 0xFFFFFF, false},
        {QStringLiteral("FarbeBO"), QStringLiteral("Belag Oben in Farbe"), 0xFFFFFF, false},
        {QStringLiteral("FarbeBU"), QStringLiteral("Belag Unten in Farbe"), 0xFFFFFF, false},
        {QStringLiteral("GrundfarbeProfile1"), QStringLiteral("Grundfarbe Profile1"), grid::kColorNone, true},
        {QStringLiteral("GrundfarbeProfile2"), QStringLiteral("Grundfarbe Profile2"), grid::kColorNone, true},
        {QStringLiteral("HintergrundProfileUeberschrift"), QStringLiteral("Hintergrund Überschrift"), grid::kColorNone, true},
        {QStringLiteral("HintergrundProfileUeberschrift2"), QStringLiteral("Hintergrund Überschrift2"), grid::kColorNone, true},
    };
    return fields;
}

// An empty name returns null at once, because findChildren with an empty name would match every
// child. Among the matches, a non-widget object or a widget whose name does not start with "qt_"
// is returned first.
QObject* TFO_Grundwerte::control(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    const QList<QObject*> all = findChildren<QObject*>(name);
    for (QObject* o : all)
        if (!o->isWidgetType() || !o->objectName().startsWith(QLatin1String("qt_")))
            return o;
    return nullptr;
}

// Each typed finder searches all descendants and returns the first with that type and name, or
// null. A name used by two controls of the same type finds only one of them.
QLineEdit* TFO_Grundwerte::edit(const QString& name) const { return findChild<QLineEdit*>(name); }
QCheckBox* TFO_Grundwerte::check(const QString& name) const { return findChild<QCheckBox*>(name); }
QComboBox* TFO_Grundwerte::combo(const QString& name) const { return findChild<QComboBox*>(name); }
QButtonGroup* TFO_Grundwerte::radioGroup(const QString& name) const { return findChild<QButtonGroup*>(name); }
QListWidget* TFO_Grundwerte::list(const QString& name) const { return findChild<QListWidget*>(name); }
TMyGrid* TFO_Grundwerte::grid(const QString& name) const { return findChild<TMyGrid*>(name); }
// Null-safe: a grid that is not found gives a null model instead of a crash.
GridModel* TFO_Grundwerte::gridModel(const QString& name) const
{
    TMyGrid* g = grid(name);
    return g ? g->Model() : nullptr;
}
QPushButton* TFO_Grundwerte::button(const QString& name) const { return findChild<QPushButton*>(name); }
// Relies on build() naming each panel "Panel_" plus the edit name from ColourFields.
TColourPanel* TFO_Grundwerte::colourPanel(const QString& editName) const
{
    return findChild<TColourPanel*>(QStringLiteral("Panel_") + editName);
}

// Path edits are found by their "tag" (1 to 17), not by name. An edit without the property reads
// as 0, so row must be above zero, or row 0 would match any untagged edit.
QLineEdit* TFO_Grundwerte::pathEdit(int row) const
{
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->property("tag").toInt() == row && row > 0)
            return e;
    return nullptr;
}

// Walks every number edit in findChildren order and returns the first message, with its edit in
// field. An empty string means every changed value passed.
QString TFO_Grundwerte::NumberEntryProblem(QLineEdit** field) const
{
    // Cleared first, so a caller sees null whenever no problem is found.
    if (field)
        *field = nullptr;
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        const QVariant caption = e->property("numberCaption");
        if (!caption.isValid())
            continue;
        // A value the dialog was opened with is the settings file's own.
        if (e->property("shownText").isValid() && e->text() == e->property("shownText").toString())
            continue;
        // NumberRule::NotNegative is applied to every number edit. A unit of mm, %, s, m/min or
        // €/h leads to the same check.
        const QString problem = NumberFieldProblem(caption.toString(), e->text(), NumberRule::NotNegative);
        if (!problem.isEmpty()) {
            if (field)
                *field = e;
            return problem;
        }
    }
    return {};
}

// accept(), reject() and closing all end here, so the OK button goes through the same check as any
// other way of closing.
void TFO_Grundwerte::done(int r)
{
    // The dialog closes only with numbers that are right, so that no wrong
    // value comes into force or into the settings file.
    QLineEdit* field = nullptr;
    const QString problem = NumberEntryProblem(&field);
    if (problem.isEmpty()) {
        // Base done() hides the dialog first, so hideEvent and OnCloseDialog have run before
        // TellSettingsNotKept.
        QDialog::done(r);
        // The values hold from now on; where the settings file will not
        // take them, that is said now, not first when the program ends.
        TellSettingsNotKept();
        return;
    }
    // Finds the page that holds the bad field at every level of tabs. A page's parent is the tab
    // widget's internal stack, whose parent is the QTabWidget. Example: for MWST_Satz,
    // TS_Kalkulation is selected in PageControl2, then TS_Verwaltung in PageControl1.
    platform::showMessage(problem);
    for (QWidget* w = field; w; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            pages->setCurrentWidget(w);
    // Focusing and selecting the text lets the user type the new value over it at once.
    field->setFocus();
    field->selectAll();
}

// Records every number edit's current text before the base show and before OnShowDialog runs.
// NumberEntryProblem compares against it, so values that were there when the dialog opened are let
// through unchanged.
void TFO_Grundwerte::showEvent(QShowEvent* e)
{
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->property("numberCaption").isValid())
            edit->setProperty("shownText", edit->text());
    QDialog::showEvent(e);
    if (OnShowDialog)
        OnShowDialog();
}

// The hook runs after the base hide, once the dialog is no longer shown.
void TFO_Grundwerte::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (OnCloseDialog)
        OnCloseDialog();
}

// The tabs take the body of the dialog, with a right-aligned OK button below them. Every later
// section adds its page to PageControl1 in tab order.
void TFO_Grundwerte::build()
{
    auto* main = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    main->addWidget(PageControl1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    // Width 120 and the "bitBtn" property mark the dialog's single OK button.
    QPushButton* ok = pushButton(this, QStringLiteral("BitBtn1"), QStringLiteral("OK"), 120);
    ok->setProperty("bitBtn", true);
    bottom->addWidget(ok);
    main->addLayout(bottom);
    // accept() calls done(), so pressing OK runs the number check and can leave the dialog open.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // ---------------------------------------------------- Eingabe / Anzeige
    {
        // Columns splits the page in two: input options on the left, list buttons on the right.
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Eingabe"), QStringLiteral("Eingabe / Anzeige"));
        Columns cols(tab);
        QGroupBox* box = groupBox(tab, QStringLiteral("Eingabe"));
        Rows r(box);
        // The font edit is read-only. Its text is only changed through the "..." button next to
        // it.
        auto* font = new QLineEdit(box);
        font->setObjectName(QStringLiteral("ED_Schriftart"));
        font->setReadOnly(true);
        font->setFixedWidth(220);
        auto* fontRow = new QWidget(box);
        auto* fl = new QHBoxLayout(fontRow);
        fl->setContentsMargins(0, 0, 0, 0);
        fl->addWidget(font);
        fl->addWidget(pushButton(fontRow, QStringLiteral("BT_Schriftart"), QStringLiteral("..."), 30));
        fl->addStretch();
        // No unit is passed, so this font row does not take part in the number check.
        r.place(QStringLiteral("Schriftart"), fontRow, {});
        r.check(QStringLiteral("CMEingabe"), QStringLiteral("Alle Eingaben in cm"));
        r.check(QStringLiteral("UebernahmeInZusatzGrid"), QStringLiteral("KELVA-Artikel in untere Tabelle"));
        r.check(QStringLiteral("BeimStartKeinAuftrag"), QStringLiteral("Beim Programmstart keinen Auftrag anzeigen"));
        r.check(QStringLiteral("TabelleSortieren"), QStringLiteral("Tabelle sortieren"));
        // Editable and starts with no items; any items come from elsewhere.
        r.combo(QStringLiteral("ZusammenfassenSpalteBeruecksichtigen"), QStringLiteral("Beim Zusammenfassen berücksichtigen"),
                {}, true);
        r.check(QStringLiteral("AuftragEinfuegenOhneDateiiname"), QStringLiteral("Auftrag einfügen ohne Dateiname"));
        r.check(QStringLiteral("DoppelklickKopieren"), QStringLiteral("Eingaben mit Doppelklick kopieren"));
        cols.left->addWidget(box);

        // None of these buttons has a signal connected in build(). They carry only names and
        // captions.
        QGroupBox* lists = groupBox(tab, QStringLiteral("Listen bearbeiten"));
        auto* ll = new QVBoxLayout(lists);
        ll->addWidget(pushButton(lists, QStringLiteral("BT_ListeKennung"), QStringLiteral("Liste Kennung"), 160));
        ll->addWidget(pushButton(lists, QStringLiteral("BT_ListeBemerkung"), QStringLiteral("Liste Bemerkung"), 160));
        ll->addWidget(pushButton(lists, QStringLiteral("BT_ListeSchnitte"), QStringLiteral("Liste Schnitte"), 160));
        ll->addWidget(pushButton(lists, QStringLiteral("BT_PDFINI"), QStringLiteral("PDF.INI"), 160));
        cols.right->addWidget(lists);
        cols.finish();
    }

    // ---------------------------------------------------- OptimierungEinstellung
    {
        // Left column: trim and safety areas. Right column: stacking, kerf, direction and minimum
        // lengths.
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Optimierung"), QStringLiteral("OptimierungEinstellung"));
        Columns cols(tab);
        QGroupBox* trim = groupBox(tab, QStringLiteral("Anschnitt"));
        {
            auto* h = new QHBoxLayout(trim);
            // The check boxes sit in a plain QWidget, not the group box, so number captions here
            // get no box title appended.
            auto* checks = new QWidget(trim);
            Rows r(checks);
            r.layout()->setContentsMargins(0, 0, 0, 0);
            r.check(QStringLiteral("Anschnitt_links"), QStringLiteral("Anschnitt linke Seite"));
            r.check(QStringLiteral("Anschnitt_Rechts"), QStringLiteral("Anschnitt rechte Seite"));
            r.check(QStringLiteral("Anschnitt_oben"), QStringLiteral("Anschnitt obere Seite"));
            r.check(QStringLiteral("Anschnitt_Unten"), QStringLiteral("Anschnitt unteger Seite"));
            r.check(QStringLiteral("AnschnittStangenLinks"), QStringLiteral("Anschnitt Links"));
            r.check(QStringLiteral("AnschnittStangenRechts"), QStringLiteral("Anschnitt Rechts"));
            r.label(QStringLiteral("Anschnitt kann verkleinert werden:"));
            r.edit(QStringLiteral("VerringerterAnschnitt"), QStringLiteral("Mindest-Anschnitt:"), QStringLiteral("mm"));
            r.check(QStringLiteral("ResteMitAnschnitt"), QStringLiteral("Anschnitt auch für Reste verwenden"));
            r.check(QStringLiteral("AnschnittZurSchnittlaenge"), QStringLiteral("Anschnitt zur Schnittlänge dazurechnen"));
            h->addWidget(checks);
            auto* pics = new QVBoxLayout;
            // The false/true argument chooses board mode or bar mode for painting. Both pictures
            // are kept as members so they can be repainted from the check boxes.
            BoardPicture = new TTrimPicture(false, trim);
            BoardPicture->setObjectName(QStringLiteral("ImageAnschnitt"));
            BarPicture = new TTrimPicture(true, trim);
            BarPicture->setObjectName(QStringLiteral("ImageAnschnittStangen"));
            pics->addWidget(BoardPicture);
            pics->addWidget(BarPicture);
            pics->addStretch();
            h->addLayout(pics);
        }
        cols.left->addWidget(trim);

        QGroupBox* safety = groupBox(tab, QStringLiteral("Sicherheitsbereich"));
        {
            Rows r(safety);
            // Caption becomes "Maschinen-Sicherheitsbereich": the box title "Sicherheitsbereich"
            // is already contained, so it is not added again.
            r.edit(QStringLiteral("MaschinenSicherheitsbereich"), QStringLiteral("Maschinen-Sicherheitsbereich"),
                   QStringLiteral("mm"));
            // The hidden check boxes still exist and can be found by name, so their settings keep
            // a control to load into and read from.
            r.check(QStringLiteral("Sicherheitsbereich_Links"), QStringLiteral("Sicherheitsbereich linke Seite"))->hide();
            r.check(QStringLiteral("Sicherheitsbereich_oben"), QStringLiteral("Sicherheitsbereich obere Seite"))->hide();
            r.check(QStringLiteral("Sicherheitsbereich_Rechts"), QStringLiteral("Sicherheitsbereich rechte Seite"));
            r.check(QStringLiteral("Sicherheitsbereich_unten"), QStringLiteral("Sicherheitsbereich untere Seite"));
        }
        cols.left->addWidget(safety);

        QGroupBox* stack = groupBox(tab, QStringLiteral("Stapelschnitt"));
        {
            Rows r(stack);
            // Example number captions: "Max. Schnitthöhe (Stapelschnitt)" and "Max. Übermenge
            // (Stapelschnitt)".
            r.edit(QStringLiteral("TE_Schnitthoehe"), QStringLiteral("Max. Schnitthöhe"), QStringLiteral("mm"));
            r.edit(QStringLiteral("TE_Uebermenge"), QStringLiteral("Max. Übermenge"), QStringLiteral("%"));
            // Hidden like the safety checks above: it keeps its named control without being shown.
            r.check(QStringLiteral("EtikettenZuschnittsmass"), QStringLiteral("Auftragsliste mit Zuschnittsmaß"))->hide();
        }
        cols.right->addWidget(stack);

        QGroupBox* kerf = groupBox(tab, QStringLiteral("Schnittstärke"));
        {
            Rows r(kerf);
            r.edit(QStringLiteral("SchnittstaerkePlatten"), QStringLiteral("Platten"), QStringLiteral("mm"));
            r.edit(QStringLiteral("SchnittstaerkeStangen"), QStringLiteral("Stangen"), QStringLiteral("mm"));
        }
        cols.right->addWidget(kerf);

        QGroupBox* dir = groupBox(tab, QStringLiteral("Bevorzugte Schnittrichtung"));
        {
            auto* h = new QHBoxLayout(dir);
            auto* v = new QVBoxLayout;
            // Both radio buttons have dir as parent, so Qt makes them exclusive. Waagerecht starts
            // checked.
            auto* w = new QRadioButton(QStringLiteral("Waagerecht"), dir);
            w->setObjectName(QStringLiteral("SchnittrichtungWaagerecht"));
            w->setChecked(true);
            auto* s = new QRadioButton(QStringLiteral("Senkrecht"), dir);
            s->setObjectName(QStringLiteral("SchnittrichtungSenkrecht"));
            v->addWidget(w);
            v->addWidget(s);
            v->addStretch();
            h->addLayout(v);
            // A board-mode picture at a smaller fixed size than its sizeHint, sitting next to the
            // two buttons.
            DirectionPicture = new TTrimPicture(false, dir);
            DirectionPicture->setObjectName(QStringLiteral("ImageSchnittrichtung"));
            DirectionPicture->setFixedSize(120, 70);
            h->addWidget(DirectionPicture);
            h->addStretch();
        }
        cols.right->addWidget(dir);

        QGroupBox* minLen = groupBox(tab, QStringLiteral("Mindestlänge"));
        {
            Rows r(minLen);
            r.edit(QStringLiteral("MindestlaengePlatten"), QStringLiteral("Mindestlänge Platten"), QStringLiteral("mm"));
            r.edit(QStringLiteral("MindestlaengeStangen"), QStringLiteral("Mindestlänge Stangen"), QStringLiteral("mm"));
        }
        cols.right->addWidget(minLen);

        QGroupBox* ba = groupBox(tab, QStringLiteral("BA-Optimierung"));
        {
            Rows r(ba);
            // Caption "Mindestlänge (BA-Optimierung)". The unit % is checked like a length: only
            // negatives are rejected.
            r.edit(QStringLiteral("BAMindestlaenge"), QStringLiteral("Mindestlänge"), QStringLiteral("%"));
        }
        cols.right->addWidget(ba);
        cols.finish();
    }

    // ---------------------------------------------------- Verwaltung
    {
        // Verwaltung has its own tab widget, so a bad field here is shown by selecting pages at
        // two levels in done().
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Verwaltung"), QStringLiteral("Verwaltung"));
        auto* v = new QVBoxLayout(tab);
        PageControl2 = new QTabWidget(tab);
        PageControl2->setObjectName(QStringLiteral("PageControl2"));
        v->addWidget(PageControl2);

        // Kalkulation
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Kalkulation"), QStringLiteral("Kalkulation"));
            auto* pv = new QVBoxLayout(p);
            auto* top = new QWidget(p);
            Rows r(top);
            r.layout()->setContentsMargins(0, 0, 0, 0);
            // Width 60 and unit %, so the VAT rate takes part in the not-negative check.
            r.edit(QStringLiteral("MWST_Satz"), QStringLiteral("MWST"), QStringLiteral("%"), 60);
            r.check(QStringLiteral("CB_Furnier_berechnen"), QStringLiteral("Oberfläche berechnen"));
            r.check(QStringLiteral("AnzeigeKalkulationNichtAktuell"),
                    QStringLiteral("Anzeige, wenn die Kalkulation nicht aktuell ist"));
            pv->addWidget(top);
            // A fixed table of 7 rows by 6 columns. The first column has an empty heading and is
            // the widest, at 230.
            TMyGrid* kalk = makeGrid(p, QStringLiteral("KalkulationsGrid"),
                                     {QString(), QStringLiteral("Kalkulation 1"), QStringLiteral("Kalkulation 2"),
                                      QStringLiteral("Kalkulation 3"), QStringLiteral("Kalkulation 4"),
                                      QStringLiteral("Kalkulation 5")},
                                     7, {230, 110, 110, 110, 110, 110});
            kalk->setMinimumHeight(190);
            pv->addWidget(kalk);
            pv->addWidget(new QLabel(QStringLiteral("Zu- und Abschläge"), p));
            // Starts with no rows. fillByUser adds the empty row that the user types the first
            // surcharge into.
            TMyGrid* zu = makeGrid(p, QStringLiteral("grid_zuschlaege"),
                                   {QStringLiteral("Bezeichnung"), QStringLiteral("Zuschlag €"), QStringLiteral("Zuschlag %")},
                                   0, {260, 110, 110});
            fillByUser(zu);
            pv->addWidget(zu);
        }
        // Arbeitszeit
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Arbeitszeit"), QStringLiteral("Arbeitszeit"));
            Columns cols(p);
            // Every edit here has a unit, so all eight rates and times are checked. For example,
            // "Kosten CNC-Bearbeitung (Fertigung)".
            QGroupBox* edge = groupBox(p, QStringLiteral("Bekanten"));
            Rows r(edge);
            r.edit(QStringLiteral("KanteGeschwindigkeit"), QStringLiteral("Vorschubgeschwindigkeit"), QStringLiteral("m/min"));
            r.edit(QStringLiteral("KantenartRuestzeit"), QStringLiteral("Rüstzeit pro Kantenart"), QStringLiteral("s"));
            r.edit(QStringLiteral("KanteRuestzeit"), QStringLiteral("Vorbereitungszeit pro Kante"), QStringLiteral("s"));
            r.edit(QStringLiteral("KanteStundenlohn"), QStringLiteral("Stundensatz Bekanten"), QStringLiteral("€/h"));
            cols.left->addWidget(edge);
            QGroupBox* prod = groupBox(p, QStringLiteral("Fertigung"));
            Rows r2(prod);
            r2.edit(QStringLiteral("KostenFertigung"), QStringLiteral("Kosten Fertigung"), QStringLiteral("€/h"));
            r2.edit(QStringLiteral("KostenCNC"), QStringLiteral("Kosten CNC-Bearbeitung"), QStringLiteral("€/h"));
            r2.edit(QStringLiteral("KostenQM"), QStringLiteral("Kosten Bearbeitung pro m²"), QStringLiteral("€/h"));
            r2.edit(QStringLiteral("KostenM"), QStringLiteral("Kosten Bearbeitung pro m"), QStringLiteral("€/h"));
            cols.right->addWidget(prod);
            cols.finish();
        }
        // Zuschnitt
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Zuschnitt"), QStringLiteral("Zuschnitt"));
            Columns cols(p);
            QGroupBox* boards = groupBox(p, QStringLiteral("Platten"));
            Rows r(boards);
            r.edit(QStringLiteral("TE_Einstellzeit"), QStringLiteral("Rüstzeit pro Plattenart"), QStringLiteral("s"));
            r.edit(QStringLiteral("TE_Zeit_Plattenart"), QStringLiteral("Zeit pro Teil"), QStringLiteral("s"));
            r.edit(QStringLiteral("TE_Zeit_Platte"), QStringLiteral("Materialvorbereitung pro Platte"), QStringLiteral("s"));
            r.edit(QStringLiteral("TE_Stundenlohn"), QStringLiteral("Stundensatz Plattenzuschnitt"), QStringLiteral("€/h"));
            // The time and speed edits come from radioEdit and are not number-checked. Only the
            // radio checked here starts selected within the box.
            r.radioEdit(QStringLiteral("SchnittzeitNachSec"), QStringLiteral("Zeit pro Schnitt"),
                        QStringLiteral("TE_SchnittZeit"), QStringLiteral("s"))
                ->setChecked(true);
            r.radioEdit(QStringLiteral("SchnittzeitNachMeter"), QStringLiteral("Schnittgeschwindigkeit"),
                        QStringLiteral("TE_Schnittgeschw"), QStringLiteral("m/min"));
            cols.left->addWidget(boards);

            QGroupBox* bars = groupBox(p, QStringLiteral("Stangen"));
            Rows s(bars);
            // The same layout as the board side, for bars. The two boxes have separate parents, so
            // their radio pairs do not affect each other.
            s.edit(QStringLiteral("TE_Einstellzeit_Stange"), QStringLiteral("Rüstzeit pro Stangenart"), QStringLiteral("s"));
            s.edit(QStringLiteral("TE_Zeit_Stangenart"), QStringLiteral("Zeit pro Teil"), QStringLiteral("s"));
            s.edit(QStringLiteral("TE_Zeit_Stange"), QStringLiteral("Materialvorbereitung pro Stange"), QStringLiteral("s"));
            s.edit(QStringLiteral("TE_Stunde_Stange"), QStringLiteral("Stundensatz Profilzuschnitt"), QStringLiteral("€/h"));
            s.radioEdit(QStringLiteral("RB_KostenProSchnitt"), QStringLiteral("Kosten pro Schnitt"),
                        QStringLiteral("KostenProSchnitt"), QStringLiteral("€"))
                ->setChecked(true);
            s.radioEdit(QStringLiteral("RB_SchnittzeitProSchnitt"), QStringLiteral("Zeit pro Schnitt"),
                        QStringLiteral("TE_Schnittzeit_stange"), QStringLiteral("s"));
            cols.right->addWidget(bars);
            cols.finish();
        }
        // Bestand
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Bestand"), QStringLiteral("Bestand"));
            Columns cols(p);
            QGroupBox* stock = groupBox(p, QStringLiteral("Bestand"));
            Rows r(stock);
            r.check(QStringLiteral("Plattenbestand"), QStringLiteral("Bestand verwalten"));
            r.check(QStringLiteral("Restbestand"), QStringLiteral("Restbestand verwalten"));
            r.check(QStringLiteral("LagerortAbfrage"), QStringLiteral("Mit Lagerortabfrage"));
            r.check(QStringLiteral("EigeneResteID"), QStringLiteral("Alle Reste haben eigene ID"));
            r.check(QStringLiteral("NeueResteSperren"), QStringLiteral("Neue Reste sperren"));
            r.check(QStringLiteral("NeueResteManuellErfassen"), QStringLiteral("Neue Reste manuell erfassen"));
            cols.left->addWidget(stock);
            // The group "Restplatten_verbuchen" stores 0, 1 or 2. builtIn 0 starts on updating
            // stock when printing.
            cols.left->addWidget(radioBox(p, QStringLiteral("Restplatten_verbuchen"), QStringLiteral("Bestand verbuchen"),
                                            {QStringLiteral("Bestand beim Drucken aktualisieren"),
                                             QStringLiteral("Bestand beim Exportieren aktualisieren"),
                                             QStringLiteral("Bestand manuell aktualisieren")}));
            QGroupBox* sizes = groupBox(p, QStringLiteral("Standardgrößen"));
            Rows s(sizes);
            // No unit, so these standard-size edits are not number-checked. Their width is 120.
            s.edit(QStringLiteral("StandardMitStruktur"), QStringLiteral("Platten mit Struktur"), {}, 120);
            s.edit(QStringLiteral("StandardOhneStruktur"), QStringLiteral("Platten ohne Struktur"), {}, 120);
            s.edit(QStringLiteral("StandardStangen"), QStringLiteral("Profile / Stangen"), {}, 120);
            s.check(QStringLiteral("StammdatenAutomatischAbfragen"), QStringLiteral("Neue Platten automatisch erfassen"));
            cols.right->addWidget(sizes);
            cols.finish();
        }
        // Kalkulationsliste
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Kalkulationsliste"), QStringLiteral("Kalkulationsliste"));
            Columns cols(p);
            QGroupBox* cuts = groupBox(p, QStringLiteral("Kalkulationsliste Zuschnitte"), QStringLiteral("GB_KalkZuschnitte"));
            Rows r(cuts);
            r.check(QStringLiteral("Kalk2"), QStringLiteral("Verwertbare Reste"));
            r.check(QStringLiteral("Kalk3"), QStringLiteral("Verschnitt"));
            r.check(QStringLiteral("kalk10"), QStringLiteral("Arbeitszeit"));
            // The time sub-options are indented by 24 pixels and start hidden. They keep their row
            // and can be found as PanelKalkZeiten.
            auto* times = new QWidget(cuts);
            times->setObjectName(QStringLiteral("PanelKalkZeiten"));
            {
                Rows t(times);
                t.layout()->setContentsMargins(24, 0, 0, 0);
                t.check(QStringLiteral("KalkZeitenPlattenzuschnitte"), QStringLiteral("Plattenzuschnitte"));
                t.check(QStringLiteral("KalkZeitenProfilezuschnitte"), QStringLiteral("Profilzuschnitte"));
                t.check(QStringLiteral("KalkZeitenBekanten"), QStringLiteral("Bekanten"));
                t.check(QStringLiteral("KalkZeitenFertigung"), QStringLiteral("Fertigung"));
            }
            times->hide();
            r.widget(times);
            r.check(QStringLiteral("Kalk11"), QStringLiteral("Zu/Abschläge"));
            r.check(QStringLiteral("Kalk12"), QStringLiteral("Kanten- und Furnierliste"));
            r.check(QStringLiteral("Kalk_dm"), QStringLiteral("Kosten ausdrucken"));
            cols.left->addWidget(cuts);
            // The label is red with white text. Its Maximum horizontal policy keeps it only as
            // wide as its text.
            auto* note = new QLabel(QStringLiteral(" Diese Felder beeinflussen die Berechnung der Endsumme "), p);
            note->setObjectName(QStringLiteral("LabelEndsumme"));
            note->setAutoFillBackground(true);
            QPalette pal = note->palette();
            pal.setColor(QPalette::Window, Qt::red);
            pal.setColor(QPalette::WindowText, Qt::white);
            note->setPalette(pal);
            note->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            cols.left->addWidget(note);

            QGroupBox* whole = groupBox(p, QStringLiteral("Kalkulationsliste ganze Platte"), QStringLiteral("GB_KalkGanzePlatte"));
            Rows w(whole);
            // names and captions are paired by index and both hold 12 entries. The loop reads
            // captions.at(i) for every name, so the two lists must stay the same length.
            const QStringList names{QStringLiteral("Menge1"), QStringLiteral("Menge2"), QStringLiteral("Menge3"),
                                    QStringLiteral("menge4"), QStringLiteral("menge5"), QStringLiteral("Menge6"),
                                    QStringLiteral("Menge7"), QStringLiteral("Menge8"), QStringLiteral("Menge10"),
                                    QStringLiteral("Menge11"), QStringLiteral("Menge12"), QStringLiteral("Menge_DM")};
            const QStringList captions{
                QStringLiteral("Auftragsmenge"), QStringLiteral("Verwertbare Reste"), QStringLiteral("Verschnitt"),
                QStringLiteral("Gesamtfäche Material"), QStringLiteral("Anzahl Zuschnitte / Artikel"),
                QStringLiteral("Gesamte Kantenlänge"), QStringLiteral("Gesamte Schnittlänge"), QStringLiteral("Gewicht"),
                QStringLiteral("Arbeitszeit"), QStringLiteral("Zu/Abschläge"), QStringLiteral("Kanten- und Furnierliste"),
                QStringLiteral("Kosten ausdrucken")};
            for (int i = 0; i < names.size(); ++i)
                w.check(names.at(i), captions.at(i));
            // The whole box starts hidden, and its twelve check boxes still exist.
            whole->hide();
            cols.right->addWidget(whole);
            cols.finish();
        }
        // Mengenliste
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Mengenliste"), QStringLiteral("Mengenliste"));
            Columns cols(p);
            QGroupBox* columns = groupBox(p, QStringLiteral("Spalten und Materialarten"));
            Rows r(columns);
            const QStringList captions{QStringLiteral("Bestellnummer"), QStringLiteral("Auftragsmenge"),
                                       QStringLiteral("Lagerbestand"), QStringLiteral("Disposition"),
                                       QStringLiteral("Plattenwerkstoffe"), QStringLiteral("Profilwerkstoffe"),
                                       QStringLiteral("Artikel"), QStringLiteral("Kanten")};
            // Names CBMengenliste1 to CBMengenliste8 come from i + 1. The radio group after them
            // continues the sequence as CBMengenliste9.
            for (int i = 0; i < captions.size(); ++i)
                r.check(QStringLiteral("CBMengenliste%1").arg(i + 1), captions.at(i));
            cols.left->addWidget(columns);
            cols.right->addWidget(radioBox(p, QStringLiteral("CBMengenliste9"), QStringLiteral("Positionen"),
                                             {QStringLiteral("Alle Positionen anzeigen"),
                                              QStringLiteral("Nur Bestellmaterial anzeigen")}));
            cols.right->addWidget(radioBox(p, QStringLiteral("Seitenwechsel"), QStringLiteral("Seitenwechsel"),
                                             {QStringLiteral("Kein Seitenwechsel"),
                                              QStringLiteral("Seitenwechsel nach Material"),
                                              QStringLiteral("Seitenwechsel nach Lieferant")}));
            cols.finish();
        }
        // Schnittplan
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Schnittplan"), QStringLiteral("Schnittplan"));
            // Three equal columns: display options; colours and fonts; labelling and info fields.
            auto* h = new QHBoxLayout(p);
            auto* c1 = new QVBoxLayout;
            auto* c2 = new QVBoxLayout;
            auto* c3 = new QVBoxLayout;
            h->addLayout(c1, 1);
            h->addLayout(c2, 1);
            h->addLayout(c3, 1);

            QGroupBox* show = groupBox(p, QStringLiteral("Darstellung"));
            Rows r(show);
            r.check(QStringLiteral("CB_Restplatten_anzeigen"), QStringLiteral("Restplatten im Plan anzeigen"));
            r.check(QStringLiteral("CB_Farben"), QStringLiteral("Plan in verschiedenen Farben"));
            // The colour button is only created here, as "Button1". No signal of it is connected
            // in build().
            r.widget(pushButton(show, QStringLiteral("Button1"), QStringLiteral("Farben festlegen"), 160));
            r.check(QStringLiteral("MassCM"), QStringLiteral("Maße in cm drucken"));
            r.label(QStringLiteral("Schnittplan spiegeln"));
            auto* mirror = new QWidget(show);
            auto* ml = new QHBoxLayout(mirror);
            // The left margin of 16 indents the two mirror options under their "Schnittplan
            // spiegeln" heading.
            ml->setContentsMargins(16, 0, 0, 0);
            auto* mv = new QCheckBox(QStringLiteral("Vertikal"), mirror);
            mv->setObjectName(QStringLiteral("PlanGespiegelt"));
            auto* mh = new QCheckBox(QStringLiteral("Horizontal"), mirror);
            mh->setObjectName(QStringLiteral("PlanGespiegeltH"));
            ml->addWidget(mv);
            ml->addWidget(mh);
            ml->addStretch();
            r.widget(mirror);
            r.edit(QStringLiteral("RestbreiteAnzeigen"), QStringLiteral("Restbreite anzeigen wenn kleiner als"),
                   QStringLiteral("mm"), 60);
            r.edit(QStringLiteral("KennzeichenLaenge"), QStringLiteral("Kennzeichen für Länge"), {}, 60);
            r.check(QStringLiteral("BarcodeDrucken"), QStringLiteral("Schnittplan mit Barcode drucken"));
            // Created without a label. widget(sep, 2) lets it span the label and control columns.
            auto* sep = new QComboBox(show);
            sep->setObjectName(QStringLiteral("Trennschnitt"));
            sep->addItems({QStringLiteral("Keinen Trennschnitt anzeigen"), QStringLiteral("Trennschnitt incl. Anschnitt"),
                           QStringLiteral("Trennschnitt ohne Anschnitt")});
            sep->setProperty(kChoiceWhenNone, 0); // no choice draws no separating cut
            r.widget(sep, 2);
            r.check(QStringLiteral("RestflaechenSchraffiert"), QStringLiteral("Restfächen schraffiert"));
            r.check(QStringLiteral("Listendruck"), QStringLiteral("Listendruck im Schnittplan"));
            r.check(QStringLiteral("Druckfarbe"), QStringLiteral("Schnittplan in Farbe"));
            r.check(QStringLiteral("KantenAnzeigen"), QStringLiteral("Kanten im Schnittplan anzeigen"));
            c1->addWidget(show);

            QGroupBox* colours = groupBox(p, QStringLiteral("Farben"));
            Rows cr(colours);
            // Each colour gets a hidden edit named after the setting, a swatch found by
            // colourPanel(f.edit), and a caption label. The tooltip repeats the caption on the
            // swatch.
            for (const ColourField& f : ColourFields()) {
                auto* e = new QLineEdit(colours);
                e->setObjectName(f.edit);
                e->hide();
                auto* panel = new TColourPanel(colours);
                panel->setObjectName(QStringLiteral("Panel_") + f.edit);
                panel->setToolTip(f.caption);
                auto* label = new QLabel(f.caption, colours);
                cr.pair(label, panel);
            }
            c2->addWidget(colours);

            QGroupBox* fonts = groupBox(p, QStringLiteral("Schriftgrößen"));
            Rows fr(fonts);
            // Each spin box takes Rows' range of 1 to 72 and starts at 8.
            fr.spin(QStringLiteral("FontPlattendaten"), QStringLiteral("Schriftgröße für Plattendaten"));
            fr.spin(QStringLiteral("FontLFD"), QStringLiteral("Schriftgröße für LfdNr / Kennung"));
            fr.spin(QStringLiteral("FontLaenge"), QStringLiteral("Schriftgröße für Längenmaße"));
            c2->addWidget(fonts);

            QGroupBox* sizes = groupBox(p, QStringLiteral("Teilebeschriftung"));
            Rows sr(sizes);
            // Thresholds in mm with width 60, all number-checked, for example "Länge/Breite
            // einzeilig wenn unter (Teilebeschriftung)".
            sr.edit(QStringLiteral("LBEinzeilig"), QStringLiteral("Länge/Breite einzeilig wenn unter"), QStringLiteral("mm"), 60);
            sr.edit(QStringLiteral("OhneLaengeBreite"), QStringLiteral("Ohne Länge/Breite  wenn unter"), QStringLiteral("mm"), 60);
            sr.edit(QStringLiteral("OhneInfo1"), QStringLiteral("Ohne Info1 wenn unter"), QStringLiteral("mm"), 60);
            sr.edit(QStringLiteral("OhneInfo2"), QStringLiteral("Ohne Info2 wenn unter"), QStringLiteral("mm"), 60);
            // Index 0 is Fertigmaß, 1 Zuschnittsmaß, 2 Nettomaß. The property beside it gives 0
            // for no choice.
            auto* lb = new QComboBox(sizes);
            lb->setObjectName(QStringLiteral("LaengeBreiteOption"));
            lb->addItems({QStringLiteral("Fertigmaß"), QStringLiteral("Zuschnittsmaß"), QStringLiteral("Nettomaß")});
            lb->setProperty(kChoiceWhenNone, 0); // no choice prints the finished size
            sr.widget(lb, 2);
            c3->addWidget(sizes);

            QGroupBox* info = groupBox(p, QStringLiteral("Schnittplan Informationen"));
            Rows ir(info);
            ir.label(QStringLiteral("Platten"));
            ir.combo(QStringLiteral("KennungFeldID"), QStringLiteral("Info1"), {}, true, 170);
            // A one- or two-character width of 40 and no unit, so a separator is never
            // number-checked.
            ir.edit(QStringLiteral("KennungFeldTrenn"), QStringLiteral("Trennzeichen der Informationen"), {}, 40);
            ir.combo(QStringLiteral("KennungFeldID2"), QStringLiteral("Info2"), {}, true, 170);
            // The profile and list info rows are built but hidden as one widget. Their combos and
            // edits can still be found by name.
            auto* hiddenInfo = new QWidget(info);
            {
                Rows hr(hiddenInfo);
                hr.layout()->setContentsMargins(0, 0, 0, 0);
                hr.label(QStringLiteral("Profile"));
                hr.combo(QStringLiteral("KennungFeldIDProfile"), QStringLiteral("Info1"), {}, true, 170);
                hr.edit(QStringLiteral("KennungFeldTrennProfile"), QStringLiteral("Trennzeichen"), {}, 40);
                hr.combo(QStringLiteral("KennungFeldIDProfile2"), QStringLiteral("Info2"), {}, true, 170);
                hr.label(QStringLiteral("Schnittliste"));
                hr.combo(QStringLiteral("KennungFeldIDListe"), QStringLiteral("Info1"), {}, true, 170);
                hr.edit(QStringLiteral("KennungFeldTrennListe"), QStringLiteral("Trennzeichen"), {}, 40);
                hr.combo(QStringLiteral("KennungFeldIDListe2"), QStringLiteral("Info2"), {}, true, 170);
            }
            hiddenInfo->hide();
            ir.widget(hiddenInfo);
            c3->addWidget(info);

            QGroupBox* barList = groupBox(p, QStringLiteral("Profile Schnittliste"), QStringLiteral("GB_ProfileSchnittliste"));
            Rows br(barList);
            br.check(QStringLiteral("CB_ProfileFarben"), QStringLiteral("Profile Schnittliste in verschiedenen Farben"));
            br.check(QStringLiteral("BemassungProTeil"), QStringLiteral("Bemaßung pro Teil"));
            br.check(QStringLiteral("PRListendruck"), QStringLiteral("Listendruck im Schnittplan"));
            c3->addWidget(barList);
            // Each column stretches below its last box, so the boxes stay at the top.
            c1->addStretch();
            c2->addStretch();
            c3->addStretch();
        }
        // Fertigung
        {
            QWidget* p = page(PageControl2, QStringLiteral("TS_Fertigung"), QStringLiteral("Fertigung"));
            Columns cols(p);
            QGroupBox* first = groupBox(p, QStringLiteral("Fertigung"));
            auto* fv = new QVBoxLayout(first);
            // Both lists start from ProductionItems(false), so their rows line up item for item.
            QListWidget* l1 = checkList(first, QStringLiteral("FertigungCheckbox"), ProductionItems(false));
            l1->setMinimumHeight(330);
            fv->addWidget(l1);
            cols.left->addWidget(first);
            QGroupBox* second = groupBox(p, QString());
            auto* sv = new QVBoxLayout(second);
            auto* active = new QCheckBox(QStringLiteral("Fertigung2"), second);
            active->setObjectName(QStringLiteral("Fertigung2Aktiv"));
            // Fertigung2Aktiv starts checked.
            active->setChecked(true);
            sv->addWidget(active);
            auto* nameRow = new QWidget(second);
            Rows nr(nameRow);
            nr.layout()->setContentsMargins(0, 0, 0, 0);
            nr.edit(QStringLiteral("Fertigung2Bezeichnung"), QStringLiteral("Bezeichnung"), {}, 160);
            sv->addWidget(nameRow);
            // A copy of the list in which the sixteenth entry (index 15) is replaced for the
            // second list only. ProductionItems(false) must return at least 16 items.
            QStringList items2 = ProductionItems(false);
            items2[15] = QStringLiteral("Projekt_");
            QListWidget* l2 = checkList(second, QStringLiteral("FertigungCheckbox2"), items2);
            l2->setMinimumHeight(330);
            sv->addWidget(l2);
            cols.right->addWidget(second);
            // Free-text parameters with no unit, so they are not number-checked.
            QGroupBox* qx = groupBox(p, QStringLiteral("Quorix-Export"));
            Rows qr(qx);
            qr.edit(QStringLiteral("QuorixExportParameter1"), QStringLiteral("Parameter Fertigung"), {}, 240);
            qr.edit(QStringLiteral("QuorixExportParameter2"), QStringLiteral("Parameter Fertigung2"), {}, 240);
            cols.left->addWidget(qx);
            cols.finish();
        }
    }

    // ---------------------------------------------------- Excel Import
    {
        QWidget* tab = page(PageControl1, QStringLiteral("TS_ExcelImport"), QStringLiteral("Excel Import"));
        auto* v = new QVBoxLayout(tab);
        PageControl3 = new QTabWidget(tab);
        PageControl3->setObjectName(QStringLiteral("PageControl3"));
        v->addWidget(PageControl3);
        // Shared by all four import pages. units gives index 0 m, 1 cm, 2 mm.
        const QStringList gridHeads{QStringLiteral("Bezeichnung"), QStringLiteral("Spalte"), QStringLiteral("Vorgabewert")};
        const QStringList units{QStringLiteral("m"), QStringLiteral("cm"), QStringLiteral("mm")};
        {
            QWidget* p = page(PageControl3, QStringLiteral("TS_ExcelAllgemein"), QStringLiteral("Allgemein"));
            auto* h = new QHBoxLayout(p);
            // A single fixed row at first. ExcelGrid is in the fixed-row list at the end of
            // build().
            TMyGrid* g = makeGrid(p, QStringLiteral("ExcelGrid"), gridHeads, 1, {220, 70, 200});
            h->addWidget(g, 3);
            auto* side = new QVBoxLayout;
            // builtIn 2 checks mm. With 3 columns, perColumn is 1, so the units sit in one row.
            side->addWidget(radioBox(p, QStringLiteral("ExcelEinheit"), QStringLiteral("Alle Maße sind in "), units, 2, 3));
            auto* filter = new QWidget(p);
            Rows fr(filter);
            fr.layout()->setContentsMargins(0, 0, 0, 0);
            fr.edit(QStringLiteral("ExcelSheetFilter"), QStringLiteral("Filter für Arbeitsblätter"), {}, 140);
            side->addWidget(filter);
            // Two items in two columns, side by side. Index 0 (mm) starts checked.
            side->addWidget(radioBox(p, QStringLiteral("ExcelGenauigkeit"), QStringLiteral("Genauigkeit"),
                                       {QStringLiteral("mm"), QStringLiteral("1/10 mm")}, 0, 2));
            side->addWidget(radioBox(p, QStringLiteral("ExcelArtikelImport"), QStringLiteral("Artikel importieren:"),
                                       {QStringLiteral("Artikel importieren"), QStringLiteral("Keine Artikel Importieren"),
                                        QStringLiteral("Artikel nach Unten")}));
            side->addStretch();
            h->addLayout(side, 2);
        }
        {
            // The same layout as the general page, with names ending in "Kunde", for settings tied
            // to one address.
            QWidget* p = page(PageControl3, QStringLiteral("TS_ExcelKunde"), QStringLiteral("für diese Adresse"));
            auto* h = new QHBoxLayout(p);
            h->addWidget(makeGrid(p, QStringLiteral("ExcelGridKunde"), gridHeads, 1, {220, 70, 200}), 3);
            auto* side = new QVBoxLayout;
            side->addWidget(radioBox(p, QStringLiteral("ExcelEinheitKunde"), QStringLiteral("Alle Maße sind in "), units, 2, 3));
            auto* more = new QWidget(p);
            Rows mr(more);
            mr.layout()->setContentsMargins(0, 0, 0, 0);
            mr.check(QStringLiteral("KeineArtikelImportierenKunde"), QStringLiteral("Ignoriere Zeilen ohne Länge / Breite"));
            mr.edit(QStringLiteral("ExcelSheetFilterKunde"), QStringLiteral("Filter für Arbeitsblätter"), {}, 140);
            side->addWidget(more);
            side->addStretch();
            h->addLayout(side, 2);
        }
        // Two identical pages whose names are built from kind, for example SDPlattenDateiname,
        // BT_SDPlattenDatei, SDPlattenGrid and SDPlattenOptionen. The fixed-row list below must
        // name the grids exactly as built here.
        for (const QString& kind : {QStringLiteral("Platten"), QStringLiteral("Stangen")}) {
            QWidget* p = page(PageControl3, QStringLiteral("TS_SD") + kind, kind + QStringLiteral("-Stammdaten"));
            auto* pv = new QVBoxLayout(p);
            auto* fileRow = new QHBoxLayout;
            fileRow->addWidget(new QLabel(QStringLiteral("Dateiname der Excel-Datei:"), p));
            auto* file = new QLineEdit(p);
            file->setObjectName(QStringLiteral("SD") + kind + QStringLiteral("Dateiname"));
            fileRow->addWidget(file, 1);
            fileRow->addWidget(pushButton(p, QStringLiteral("BT_SD") + kind + QStringLiteral("Datei"), QStringLiteral("..."), 30));
            pv->addLayout(fileRow);
            auto* h = new QHBoxLayout;
            h->addWidget(makeGrid(p, QStringLiteral("SD") + kind + QStringLiteral("Grid"), gridHeads, 0, {220, 70, 200}), 3);
            auto* side = new QVBoxLayout;
            side->addWidget(radioBox(p, QStringLiteral("SD") + kind + QStringLiteral("Einheit"),
                                       QStringLiteral("Alle Maße sind in "), units, 2, 3));
            auto* filter = new QWidget(p);
            Rows fr(filter);
            fr.layout()->setContentsMargins(0, 0, 0, 0);
            fr.edit(QStringLiteral("SD") + kind + QStringLiteral("SheetFilter"), QStringLiteral("Filter für Arbeitsblätter"), {}, 140);
            side->addWidget(filter);
            QListWidget* opts = checkList(p, QStringLiteral("SD") + kind + QStringLiteral("Optionen"),
                                          {QStringLiteral("Stammdaten vor Import löschen"),
                                           QStringLiteral("Excel-Datei nach Importieren umbennen")});
            // A fixed height of 52 leaves room for the two option rows.
            opts->setFixedHeight(52);
            side->addWidget(opts);
            side->addStretch();
            h->addLayout(side, 2);
            pv->addLayout(h);
        }
    }

    // ---------------------------------------------------- Sonstiges
    {
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Sonstiges"), QStringLiteral("Sonstiges"));
        auto* v = new QVBoxLayout(tab);
        PageControl4 = new QTabWidget(tab);
        PageControl4->setObjectName(QStringLiteral("PageControl4"));
        v->addWidget(PageControl4);
        {
            QWidget* p = page(PageControl4, QStringLiteral("TS_Pfade"), QStringLiteral("Pfade"));
            auto* pv = new QVBoxLayout(p);
            // One row per path title (17). Column 1 holds the titles, column 2 the directory or
            // file, and column 3 a "..." cell.
            TMyGrid* g = makeGrid(p, QStringLiteral("PfadeGrid"), {QStringLiteral("Pfad"), QStringLiteral("Verzeichnis / Datei"), QString()},
                                  int(PathTitles().size()), {170, 560, 30});
            GridModel* m = g->Model();
            // The titles and the "..." column cannot be edited. ColumnChanged follows each flag
            // change on the model.
            m->Column(1).readOnly = true;
            m->Column(3).readOnly = true;
            m->ColumnChanged(1);
            m->ColumnChanged(3);
            for (int r = 1; r <= PathTitles().size(); ++r) {
                m->SetCellText(1, r, PathTitles().at(r - 1));
                m->SetCellText(3, r, QStringLiteral("..."));
            }
            pv->addWidget(g);
            // Hidden edits that hold the path values. Tag i+1 equals grid row i+1, and
            // pathEdit(row) finds an edit by that tag.
            for (int i = 0; i < PathEditNames().size(); ++i) {
                auto* e = new QLineEdit(p);
                e->setObjectName(PathEditNames().at(i));
                e->setProperty("tag", i + 1);
                e->hide();
            }
            auto* row = new QHBoxLayout;
            row->addWidget(pushButton(p, QStringLiteral("UserINILoeschen"), QStringLiteral("User.INI Löschen"), 140));
            row->addStretch();
            pv->addLayout(row);
        }
        {
            QWidget* p = page(PageControl4, QStringLiteral("TS_Profile2"), QStringLiteral("Profile2"));
            Columns cols(p);
            QGroupBox* box = groupBox(p, QStringLiteral("Profile2"));
            Rows r(box);
            // Both bar measures are in mm and number-checked, with captions such as
            // "Stangendifferenz (Profile2)".
            r.edit(QStringLiteral("Stangendifferenz"), QStringLiteral("Stangendifferenz"), QStringLiteral("mm"));
            r.edit(QStringLiteral("Stangenabzug"), QStringLiteral("Autom. Stangenabzug"), QStringLiteral("mm"));
            r.combo(QStringLiteral("ArtikelKennziffer1"), QStringLiteral("1. Artikelkennziffer"), {}, true, 160);
            r.combo(QStringLiteral("ArtikelKennziffer2"), QStringLiteral("2. Artikelkennziffer"), {}, true, 160);
            r.combo(QStringLiteral("ArtikelKennziffer3"), QStringLiteral("3. Stangenkennziffer"), {}, true, 160);
            // Each bar length follows the code combo it belongs to, so the 3rd and 4th codes each
            // have a length row.
            r.edit(QStringLiteral("StangenLaenge3"), QStringLiteral("Stangenlänge"), QStringLiteral("mm"));
            r.combo(QStringLiteral("ArtikelKennziffer4"), QStringLiteral("4. Stangenkennziffer"), {}, true, 160);
            r.edit(QStringLiteral("StangenLaenge4"), QStringLiteral("Stangenlänge"), QStringLiteral("mm"));
            r.combo(QStringLiteral("ArtikelKennziffer5"), QStringLiteral("5. Artikelkennziffer"), {}, true, 160);
            r.combo(QStringLiteral("ArtikelKennziffer6"), QStringLiteral("6. Artikelkennziffer"), {}, true, 160);
            // After a profile import: offer whole bars for the parts longer than stock.
            r.check(QStringLiteral("Ueberlaenge999"), QStringLiteral("999 Überlaenge"));
            cols.left->addWidget(box);
            cols.finish();
        }
    }

    // ---------------------------------------------------- Reste / Serienteile
    {
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Reste"), QStringLiteral("Reste / Serienteile"));
        auto* v = new QVBoxLayout(tab);
        auto* top = new QHBoxLayout;
        QGroupBox* boards = groupBox(tab, QStringLiteral("Restplatten"));
        Rows r(boards);
        r.edit(QStringLiteral("Restlaenge"), QStringLiteral("Min. Restlänge"), QStringLiteral("mm"));
        r.edit(QStringLiteral("Restbreite"), QStringLiteral("Min. Restbreite"), QStringLiteral("mm"));
        // The unit "qm" still triggers the not-negative check, like the mm and % edits here.
        r.edit(QStringLiteral("Restflaeche"), QStringLiteral("Min. Restfläche"), QStringLiteral("qm"));
        QLineEdit* use = r.edit(QStringLiteral("Ausnutzung"), QStringLiteral("Min. Ausnutzung"), QStringLiteral("%"));
        use->setToolTip(QStringLiteral("Beim Optimieren muß eine Restplatte mindestens zu diesem Prozentsatz "
                                       "ausgenutzt sein, sonst wird sie nicht verwendet"));
        top->addWidget(boards);
        QGroupBox* bars = groupBox(tab, QStringLiteral("Reststangen"));
        Rows s(bars);
        s.edit(QStringLiteral("Reststangen"), QStringLiteral("Min. Restlänge"), QStringLiteral("mm"));
        s.edit(QStringLiteral("Ausnutzung_Stange"), QStringLiteral("Min. Ausnutzung"), QStringLiteral("%"));
        // The bar box has fewer rows than the board box. The stretch keeps its rows at the top
        // when the two boxes share one height.
        s.stretch();
        top->addWidget(bars);
        top->addStretch();
        v->addLayout(top);
        QGroupBox* series = groupBox(tab, QStringLiteral("Serienteile"));
        auto* sv = new QVBoxLayout(series);
        TMyGrid* seriesGrid = makeGrid(series, QStringLiteral("SerienteileGrid"),
                                       {QStringLiteral("Länge"), QStringLiteral("Breite"), QStringLiteral("Material"),
                                        QStringLiteral("Bezeichnung"), QStringLiteral("Deaktiviert")},
                                       0, {80, 80, 200, 260, 90});
        // Starts with no rows and gets the empty row the user types into.
        fillByUser(seriesGrid);
        sv->addWidget(seriesGrid);
        // Stretch 1 gives the series grid all height left below the two rest boxes.
        v->addWidget(series, 1);
    }

    // ---------------------------------------------------- Sprache (hidden)
    {
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Sprache"), QStringLiteral("Sprache"));
        Columns cols(tab);
        QGroupBox* box = groupBox(tab, QStringLiteral("Sprache"));
        Rows r(box);
        r.combo(QStringLiteral("Sprachen"), QStringLiteral("Sprache"), {QStringLiteral("Deutsch")}, true, 160);
        r.check(QStringLiteral("Auto_Eintrag"), QStringLiteral("Unbekannte Begriffe abfragen"));
        cols.left->addWidget(box);
        cols.finish();
        // The tab is hidden, not removed. Its controls still exist and can be found by name.
        PageControl1->setTabVisible(PageControl1->indexOf(tab), false);
    }

    // ---------------------------------------------------- Einstellungen (hidden)
    {
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Einstellungen"), QStringLiteral("Einstellungen"));
        auto* v = new QVBoxLayout(tab);
        // A grid with no rows at first and three columns. It is in the fixed-row list below.
        v->addWidget(makeGrid(tab, QStringLiteral("SG_Optionen"),
                              {QStringLiteral("Material"), QStringLiteral("Übermaß"), QStringLiteral("Optimieren")}, 0,
                              {200, 80, 80}));
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(pushButton(tab, QStringLiteral("BT_OptionenOK"), QStringLiteral("OK"), 120));
        v->addLayout(row);
        // Hidden in the same way, with its own OK button inside the page.
        PageControl1->setTabVisible(PageControl1->indexOf(tab), false);
    }

    // ---------------------------------------------------- Export
    {
        QWidget* tab = page(PageControl1, QStringLiteral("TS_Export"), QStringLiteral("Export"));
        auto* v = new QVBoxLayout(tab);
        PageControl5 = new QTabWidget(tab);
        PageControl5->setObjectName(QStringLiteral("PageControl5"));
        v->addWidget(PageControl5);

        // One export page: available list | add/remove | chosen list or grid | options.
        struct ExportPage {
            // page and caption name the tab. format names the radio group. available and chosen
            // name the two lists or grid. grid picks a grid for the chosen side. formats and
            // builtIn fill and preset the format group.
            QString page, caption, format, available, chosen;
            bool grid;
            QStringList formats;
            int builtIn;
        };
        // Adds "(.STD)" as index 3 for the board, bar and edge exports.
        const QStringList std4 = fileFormats() + QStringList{QStringLiteral("(.STD)")};
        // Only Auftragsliste starts on index 1 (Excel .CSV); every other page starts on index 0
        // (Excel .XLS).
        const QList<ExportPage> pages{
            {QStringLiteral("TS_ExpAuftragsliste"), QStringLiteral("Auftragsliste"), QStringLiteral("Dateiformat"),
             QStringLiteral("ListBox1"), QStringLiteral("ListBox2"), false, fileFormats(), 1},
            {QStringLiteral("TS_ExpRefa"), QStringLiteral("Refa"), QStringLiteral("MatDateiformat"),
             QStringLiteral("MatListBox1"), QStringLiteral("MatListBox2"), false, fileFormats(), 0},
            {QStringLiteral("TS_ExpZuschnittliste"), QStringLiteral("Zuschnittliste"), QStringLiteral("ZuschnittDateiformat"),
             QStringLiteral("ZuschnittListbox1"), QStringLiteral("ZuschnittListbox2"), true, fileFormats(), 0},
            {QStringLiteral("TS_ExpPlatten"), QStringLiteral("Platten"), QStringLiteral("Dateiformat_Platten"),
             QStringLiteral("Listbox1_Platten"), QStringLiteral("Listbox2_Platten"), true, std4, 0},
            {QStringLiteral("TS_ExpStangen"), QStringLiteral("Stangen"), QStringLiteral("Dateiformat_Stangen"),
             QStringLiteral("Listbox1_Stangen"), QStringLiteral("Listbox2_Stangen"), true, std4, 0},
            {QStringLiteral("TS_ExpKanten"), QStringLiteral("Kanten"), QStringLiteral("Dateiformat_Kanten"),
             QStringLiteral("Listbox1_Kanten"), QStringLiteral("Listbox2_Kanten"), true, std4, 0},
        };
        for (const ExportPage& ep : pages) {
            QWidget* p = page(PageControl5, ep.page, ep.caption);
            auto* h = new QHBoxLayout(p);
            QListWidget* avail = listBox(p, ep.available);
            // The caption is stored on the available list, so it shows which export page the list
            // belongs to.
            avail->setProperty("exportPage", ep.caption);
            h->addWidget(avail, 2);
            auto* mid = new QVBoxLayout;
            mid->addStretch();
            // Button names end with the caption, for example BT_Hinzu_Refa, so each page's buttons
            // can be found by name.
            mid->addWidget(pushButton(p, QStringLiteral("BT_Hinzu_") + ep.caption, QStringLiteral("→"), 40));
            mid->addWidget(pushButton(p, QStringLiteral("BT_Weg_") + ep.caption, QStringLiteral("←"), 40));
            mid->addStretch();
            h->addLayout(mid);
            // The grid's first column shows the field and cannot be edited. The second holds the
            // user's own name for it.
            if (ep.grid) {
                TMyGrid* g = makeGrid(p, ep.chosen, {QStringLiteral("QUORIX FELD"), QStringLiteral("Eigene Bezeichnung")}, 0,
                                      {170, 170});
                g->Model()->Column(1).readOnly = true;
                g->Model()->ColumnChanged(1);
                h->addWidget(g, 3);
            } else {
                h->addWidget(listBox(p, ep.chosen), 2);
            }
            auto* side = new QVBoxLayout;
            side->addWidget(radioBox(p, ep.format, QStringLiteral("Dateiformat"), ep.formats, ep.builtIn));
            auto* opts = new QWidget(p);
            Rows o(opts);
            o.layout()->setContentsMargins(0, 0, 0, 0);
            // The options are chosen by comparing the caption text. Renaming a page caption sends
            // it to the final else branch.
            if (ep.caption == QLatin1String("Auftragsliste")) {
                o.check(QStringLiteral("AuftragslisteOhneKopfzeile"), QStringLiteral("Ohne Kopfzeile"));
                o.check(QStringLiteral("AuftragslisteTeileEinzeln"), QStringLiteral("Teile einzeln exportieren"));
                o.widget(pushButton(opts, QStringLiteral("BT_AlleFelder"), QStringLiteral("Alle Felder"), 120));
            } else if (ep.caption == QLatin1String("Refa")) {
                QListWidget* kinds = checkList(opts, QStringLiteral("MatListbox"),
                                               {QStringLiteral("Platten"), QStringLiteral("Stangen"), QStringLiteral("Reste"),
                                                QStringLiteral("Artikel"), QStringLiteral("Kanten")});
                kinds->setFixedHeight(100);
                o.widget(kinds);
            } else if (ep.caption == QLatin1String("Zuschnittliste")) {
                o.check(QStringLiteral("ZuschnittPlatten"), QStringLiteral("Platten"));
                o.check(QStringLiteral("ZuschnittProfile"), QStringLiteral("Profile"));
                o.check(QStringLiteral("ZuschnittSchichtstoff"), QStringLiteral("Schichtstoff"));
                o.check(QStringLiteral("ZuschnittFeldnamenExport"), QStringLiteral("Feldnamen exportieren"));
            } else {
                // Platten, Stangen and Kanten land here, giving names such as Feldnamen_Kanten and
                // Gruppe_Kanten.
                o.check(QStringLiteral("Feldnamen_") + ep.caption, QStringLiteral("Feldnamen exportieren"));
                o.label(QStringLiteral("Nur einzelne Gruppe exportieren"));
                // An empty label makes place() put the combo in columns 0 and 1.
                o.combo(QStringLiteral("Gruppe_") + ep.caption, {}, {}, true, 160);
            }
            side->addWidget(opts);
            side->addStretch();
            // BT_Ruecksetzen_ plus the caption, at the bottom of the options column.
            side->addWidget(pushButton(p, QStringLiteral("BT_Ruecksetzen_") + ep.caption, QStringLiteral("Rücksetzen"), 120));
            h->addLayout(side, 2);
        }
    }
    // Grids whose rows are fixed: no rows inserted, moved or dropped.
    for (const char* n : {"PfadeGrid", "KalkulationsGrid", "ExcelGrid", "ExcelGridKunde", "SDPlattenGrid",
                          "SDStangenGrid", "SG_Optionen"})
        if (TMyGrid* g = grid(QString::fromLatin1(n))) {
            // Replaces the whole option set with opAlwaysSelectCell alone. Names are looked up,
            // and a name that is not found is skipped.
            g->SetOptions(unsigned(TMyGridOption::opAlwaysSelectCell));
            g->verticalHeader()->setSectionsMovable(false);
            g->horizontalHeader()->setSectionsMovable(false);
        }
    // Set last, after all pages are added, so the dialog opens on Eingabe / Anzeige.
    PageControl1->setCurrentIndex(0);
}

// ------------------------------------------------------------ the instance

TFO_Grundwerte* FO_Grundwerte() { return theForm(); }

// Creating again returns the existing dialog. The dialog has no parent, so it is a top-level
// window.
TFO_Grundwerte* CreateSettingsDialog()
{
    if (theForm())
        return theForm();
    auto* form = new TFO_Grundwerte;
    // Stored before the behaviour is installed and the form registered, so FO_Grundwerte() already
    // returns the new dialog while those run.
    theForm() = form;
    InstallGrundwertBehaviour(*form);
    SettingsForms().FO_Grundwerte = form;
    RegisterSettingsForm(form);
    // The master-data call is given a lambda that forwards to ExcelImportSettingsText.
    MasterDataCalls().ExcelImportSettingsText = [] { return ExcelImportSettingsText(); };
    return form;
}

// Undoes CreateSettingsDialog in reverse order. Calling it with no dialog does nothing.
void DestroySettingsDialog()
{
    TFO_Grundwerte* form = theForm();
    if (!form)
        return;
    UnregisterSettingsForm(form);
    // Cleared only while it still points to this form, so a form set there by other code is left
    // in place.
    if (SettingsForms().FO_Grundwerte == form)
        SettingsForms().FO_Grundwerte = nullptr;
    delete form;
    theForm() = nullptr;
}

void ShowSettingsDialog()
{
    // Opening again reuses the dialog and brings it forward.
    TFO_Grundwerte* form = CreateSettingsDialog();
    PlaceDialog(form, ToolWindowParent());
    form->show();
    // raise and activateWindow bring an already open dialog to the front and give it focus.
    form->raise();
    form->activateWindow();
}

void InstallSettingsForms()
{
    // The dialog is created first, so fo_translate and the hooks find it in place. The hooks are
    // assigned after fo_translate.
    CreateSettingsDialog();
    fo_translate();
    StartHooks& h = Hooks();
    h.LoadLanguageFile = LoadLanguageFile;
    h.TranslateText = TranslateText;
    h.TranslateAllForms = TranslateAllForms;
    OrderHooks().ResolvePathMacros = ResolvePathMacros;
}
