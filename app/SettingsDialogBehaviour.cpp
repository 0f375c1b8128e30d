/*
 * Gives the settings dialog its behaviour. InstallGrundwertBehaviour runs once on the built form
 * and connects its controls, which are found by objectName, to the handlers here; the lambdas keep
 * a raw pointer to the form, which lives until the end of the program. The handlers keep hidden
 * edits and their visible grids or panels in step, refill drop-down lists when they open, fill
 * grids lazily when their tab is chosen, and move fields between the export lists. Spreadsheet
 * import definitions are turned into '|' and CRLF text and parsed back. GrundwertHook() can
 * replace single actions such as the colour dialog or the customer store, and the static
 * loadingCustomer flag stops stores while the customer page is being filled.
 */
#include "app/SettingsDialogBehaviour.h"

#include "app/MainWindow.h"
#include "app/OrderGridEditing.h"
#include "app/SettingsDialog.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/SettingsProvider.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "optimiser/PlansTab.h"
#include "platform/Dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include "platform/FileHandle.h"
#include <unistd.h>

namespace {

// Title of the first row of the import grids; PrepareExcelGrid and FillMasterDataImportGrid write
// it into row 1, and UpperCaseSheetColumn leaves that row alone.
const QString ReadFromRow = QStringLiteral("Excel-Einlesen ab Zeile");
// Separates the rows of an import definition text and the lines of messages;
// ApplyCustomerImportText splits on '\n' and drops the '\r' to read such text back.
const QString CRLF = QStringLiteral("\r\n");

// Refills a combo box's list each time it is dropped down; the text stays.
class DropDownFiller : public QObject {
public:
    // The filter is a child of the combo, so Qt deletes it with the combo; that is why callers
    // create it with new and keep no pointer.
    DropDownFiller(QComboBox* combo, std::function<QStringList()> items)
        : QObject(combo), combo_(combo), items_(std::move(items))
    {
        combo->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A drop-down is assumed on any mouse press, on F4, or on any key pressed with Alt held.
        const bool drop = e->type() == QEvent::MouseButtonPress
            || (e->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_F4
                                                  || (static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)));
        if (drop)
            refill();
        // Returning false lets the combo handle the event as usual, so the popup opens on the
        // items just loaded.
        return false;
    }
    void refill()
    {
        const QString text = combo_->currentText();
        // Signals are blocked so that clearing and refilling emits no index or text change to
        // handlers connected to the combo.
        combo_->blockSignals(true);
        combo_->clear();
        combo_->addItems(items_());
        // An editable combo gets its typed text back; a fixed one gets the index of that text,
        // which is -1 (no selection) when the text is no longer among the new items.
        if (combo_->isEditable())
            combo_->setEditText(text);
        else
            combo_->setCurrentIndex(combo_->findText(text));
        combo_->blockSignals(false);
    }

private:
    QComboBox* combo_;
    std::function<QStringList()> items_;
};

// With an empty start the dialog opens without a folder; otherwise it opens in the folder of the
// disk path and preselects its file name. A cancelled dialog gives nullopt.
std::optional<QString> chooseFile(const QString& title, const QString& initial, const QString& filter)
{
    const QFileInfo start(ToDiskPath(initial));
    const std::optional<platform::FileChoice> chosen = initial.isEmpty()
        ? platform::chooseOpenFile(title, filter, {})
        : platform::chooseOpenFile(title, filter, start.absolutePath(), start.fileName());
    if (!chosen)
        return std::nullopt;
    return chosen->path;
}

std::optional<QString> chooseFolder(const QString& start)
{
    QString folder = start;
    // SelectFolder changes folder in place and returns false when the choice is cancelled.
    if (!SelectFolder(folder, start))
        return std::nullopt;
    return folder;
}

bool isNonZero(const QString& text)
{
    const QString t = text.trimmed();
    // Empty or blank text counts as zero; otherwise the value ParseFloat gives decides.
    return !t.isEmpty() && ParseFloat(t, 1.0) != 0.0;
}

// Data columns of the order grid in display order.
QList<int> orderDisplayColumns()
{
    // ColumnOrder is a '|'-separated list of column numbers. Entries that are not numbers, lie
    // outside the grid or repeat are dropped, and every column not listed follows in ascending
    // order. Example: five columns and "3|1|x|3|9" give 3, 1, 0, 2, 4.
    const OrderGrid& g = Order().SG_Quorix;
    QList<int> cols;
    const QStringList parts = g.ColumnOrder().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const int c = p.trimmed().toInt(&ok);
        if (ok && c >= 0 && c < g.ColCount() && !cols.contains(c))
            cols << c;
    }
    for (int c = 0; c < g.ColCount(); ++c)
        if (!cols.contains(c))
            cols << c;
    return cols;
}

// Maps the table names used as page and kind strings to the global tables; other names give null,
// and a global itself may also be null.
TDatenBank* tableByName(const QString& name)
{
    if (name == QLatin1String("Platten"))
        return Platten;
    if (name == QLatin1String("Stangen"))
        return Stangen;
    if (name == QLatin1String("Kanten"))
        return Kanten;
    if (name == QLatin1String("Artikel"))
        return Artikel;
    if (name == QLatin1String("Kunden"))
        return Kunden;
    return nullptr;
}

// Besides the control, this shows or hides the labels among its parent's direct children whose
// buddy is the control or whose "unitOf" property points to it. A null control does nothing.
void setControlVisible(QWidget* w, bool visible)
{
    if (!w)
        return;
    w->setVisible(visible);
    if (QWidget* parent = w->parentWidget()) {
        for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->buddy() == w || l->property("unitOf").value<QObject*>() == w)
                l->setVisible(visible);
    }
}

void setBoxMark(QCheckBox* box, bool red)
{
    if (!box)
        return;
    // The property records the mark; an empty style sheet brings back the box's normal look.
    box->setProperty("markedRed", red);
    box->setStyleSheet(red ? QStringLiteral("QCheckBox { color: #e00000; font-weight: bold; }") : QString());
}

bool checked(const TFO_Grundwerte& f, const QString& name)
{
    QCheckBox* b = f.check(name);
    // A name without a check box counts as unchecked.
    return b && b->isChecked();
}

int groupIndex(const TFO_Grundwerte& f, const QString& name)
{
    QButtonGroup* g = f.radioGroup(name);
    // The index of the checked button in the group's button list; -1 when there is no group or no
    // button is checked, since indexOf finds no null entry.
    return g ? int(g->buttons().indexOf(g->checkedButton())) : -1;
}

void setGroupIndex(TFO_Grundwerte& f, const QString& name, int index)
{
    // Written through LiveControlsProvider, the same path settings use; callers pass -1 to clear
    // the group.
    if (QButtonGroup* g = f.radioGroup(name))
        LiveControlsProvider::writeControl(g, index);
}

QString editText(const TFO_Grundwerte& f, const QString& name)
{
    QLineEdit* e = f.edit(name);
    return e ? e->text() : QString();
}

// Each row adds CRLF and then columns 2 and 3 joined by '|', so the result starts with CRLF.
// Example: rows ("A","x") and ("B","") give "\r\nA|x\r\nB|".
QString rowsText(const GridModel& m, const QList<int>& rows)
{
    QString text;
    for (int r : rows)
        text += CRLF + m.CellText(2, r) + QLatin1Char('|') + m.CellText(3, r);
    return text;
}

bool isProfileRow(const GridModel& m, int row)
{
    // Recognised by the title in column 1, which PrepareExcelGrid ends with "(Profile)".
    return m.CellText(1, row).endsWith(QLatin1String("(Profile)"));
}

// Rows in stored order: the bar material row (shown below the board
// material row) comes last.
QList<int> excelRowOrder(const GridModel& m)
{
    // Example: five rows with the profile row at 3 give 1, 2, 4, 5, 3. The stored line order is
    // therefore independent of the row that PrepareExcelGrid shows it in.
    QList<int> rows, last;
    for (int r = 1; r <= m.Rows(); ++r)
        (isProfileRow(m, r) ? last : rows) << r;
    return rows + last;
}

bool& loadingCustomer()
{
    // True while ShowCustomerImportPage or ApplyCustomerImportText fill the customer page, so that
    // the change handlers, which call StoreCustomerImportDefinition, do not write back a page that
    // is only half loaded.
    static bool loading = false;
    return loading;
}

QList<int> selectedGridRows(GridModel& m)
{
    QList<int> rows;
    // The selection holds display rows; DataRowAt maps them to data rows, and a result of 0 is
    // skipped.
    for (int d : m.Selection().rows)
        if (int r = m.DataRowAt(d))
            rows << r;
    // Without a selection the current row is used. The rows are sorted so that callers can delete
    // them from the end and keep the lower indices valid.
    if (rows.isEmpty() && m.CurrentDataRow() > 0)
        rows << m.CurrentDataRow();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList listItems(const QListWidget* l)
{
    QStringList items;
    for (int i = 0; i < l->count(); ++i)
        items << l->item(i)->text();
    return items;
}

// An export page has a list of available fields and either a plain list or a grid of chosen
// fields; the other member stays null.
struct ExportControls {
    QListWidget* available = nullptr;
    QListWidget* chosenList = nullptr;
    TMyGrid* chosenGrid = nullptr;
};

// Three pages use fixed control names; any other page builds them from its name, for example
// "Platten" gives Listbox1_Platten and the grid Listbox2_Platten. Controls the form lacks stay
// null.
ExportControls exportControls(TFO_Grundwerte& f, const QString& page)
{
    ExportControls c;
    if (page == QLatin1String("Auftragsliste")) {
        c.available = f.list(QStringLiteral("ListBox1"));
        c.chosenList = f.list(QStringLiteral("ListBox2"));
    } else if (page == QLatin1String("Refa")) {
        c.available = f.list(QStringLiteral("MatListBox1"));
        c.chosenList = f.list(QStringLiteral("MatListBox2"));
    } else if (page == QLatin1String("Zuschnittliste")) {
        c.available = f.list(QStringLiteral("ZuschnittListbox1"));
        c.chosenGrid = f.grid(QStringLiteral("ZuschnittListbox2"));
    } else {
        c.available = f.list(QStringLiteral("Listbox1_") + page);
        c.chosenGrid = f.grid(QStringLiteral("Listbox2_") + page);
    }
    return c;
}

QStringList orderHeadings(bool nonEmptyOnly)
{
    QStringList out;
    const OrderGrid& g = Order().SG_Quorix;
    // Column 0 is never offered; with nonEmptyOnly, blank headings are skipped too.
    for (int c = 1; c < g.ColCount(); ++c) {
        const QString h = g.Heading(c);
        if (!nonEmptyOnly || !h.trimmed().isEmpty())
            out << h;
    }
    return out;
}

} // namespace

GrundwertHooks& GrundwertHook()
{
    // One set of hooks for the program; each hook that is set replaces the built-in action the
    // functions here would take.
    static GrundwertHooks hooks;
    return hooks;
}

// ------------------------------------------------------------ path grid

void LoadPathGrid(TFO_Grundwerte& f)
{
    GridModel* m = f.gridModel(QStringLiteral("PfadeGrid"));
    if (!m)
        return;
    // Copies each hidden path edit into column 2 of its grid row; rows without an edit keep their
    // cell.
    for (int r = 1; r <= m->Rows(); ++r)
        if (QLineEdit* e = f.pathEdit(r))
            m->SetCellText(2, r, e->text());
}

void PathGridEndEdit(TFO_Grundwerte& f, int row)
{
    GridModel* m = f.gridModel(QStringLiteral("PfadeGrid"));
    if (!m)
        return;
    QLineEdit* e = f.pathEdit(row);
    // A grid row without a matching edit is reported instead of being stored.
    if (!e) {
        platform::showMessage(QStringLiteral("EDIT für Datarow ") + QString::number(row) + QStringLiteral(" fehlt"));
        return;
    }
    const QString text = m->CellText(2, row);
    // The edit is written only when its text differs, so its textChanged handler, which writes the
    // cell back, ends without another change.
    if (e->text() != text)
        e->setText(text);
}

void PathGridButtonClick(TFO_Grundwerte& f, int row)
{
    GridModel* m = f.gridModel(QStringLiteral("PfadeGrid"));
    if (!m || !m->ValidRow(row))
        return;
    const QString current = m->CellText(2, row);
    // Rows 7 and 13 to 16 hold files and get a file dialog; every other row holds a folder.
    const bool file = row == 7 || (row >= 13 && row <= 16);
    const std::optional<QString> chosen = file
        ? chooseFile(QStringLiteral("Datei auswählen"), current, QStringLiteral("Alle Dateien|*.*"))
        : chooseFolder(current);
    if (!chosen)
        return;
    m->SetCellText(2, row, *chosen);
    // The choice goes into the cell and then through PathGridEndEdit into the hidden edit, like a
    // typed value.
    PathGridEndEdit(f, row);
}

// ------------------------------------------------------------ colours

void UpdateColourPanel(TFO_Grundwerte& f, const QString& editName)
{
    // The ColourFields entry supplies the built-in colour; FieldColour turns the edit's text into
    // the panel's colour, using that built-in value as the fallback.
    for (const TFO_Grundwerte::ColourField& field : TFO_Grundwerte::ColourFields()) {
        if (field.edit != editName)
            continue;
        if (TColourPanel* panel = f.colourPanel(editName))
            panel->setColour(FieldColour(editText(f, editName), field.builtIn));
    }
}

std::optional<QColor> ChooseColour(const QColor& current, QWidget* parent)
{
    // A set hook answers instead of the dialog; in unattended runs there is no dialog and no
    // choice.
    if (GrundwertHook().ChooseColour)
        return GrundwertHook().ChooseColour(current);
    if (Unattended())
        return std::nullopt;
    const QColor c = QColorDialog::getColor(current, parent);
    // An invalid colour means the dialog was cancelled.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

void ChooseFieldColour(TFO_Grundwerte& f, const QString& editName)
{
    QLineEdit* e = f.edit(editName);
    if (!e)
        return;
    const TFO_Grundwerte::ColourField* field = nullptr;
    // Finds the entry of this edit; without one the edit has no colour panel and nothing is
    // chosen.
    for (const TFO_Grundwerte::ColourField& c : TFO_Grundwerte::ColourFields())
        if (c.edit == editName)
            field = &c;
    if (!field)
        return;
    const QColor current = FieldColour(e->text(), field->builtIn);
    const std::optional<QColor> chosen = ChooseColour(current, &f);
    if (!chosen)
        return;
    // Only the low 24 bits are kept. For fields with blackEmpties, black (0) is stored as an empty
    // edit rather than "0".
    const quint32 value = grid::fromQColor(*chosen) & 0xFFFFFF;
    e->setText(field->blackEmpties && value == 0 ? QString() : QString::number(value));
}

// ------------------------------------------------------------ linked controls

void UpdateTrimPictures(TFO_Grundwerte& f)
{
    if (f.BoardPicture) {
        // A side of the board is hatched when either its trim or its safety area is checked.
        f.BoardPicture->setBar(TTrimPicture::Left, checked(f, QStringLiteral("Anschnitt_links")) || checked(f, QStringLiteral("Sicherheitsbereich_Links")));
        f.BoardPicture->setBar(TTrimPicture::Right, checked(f, QStringLiteral("Anschnitt_Rechts")) || checked(f, QStringLiteral("Sicherheitsbereich_Rechts")));
        f.BoardPicture->setBar(TTrimPicture::Top, checked(f, QStringLiteral("Anschnitt_oben")) || checked(f, QStringLiteral("Sicherheitsbereich_oben")));
        f.BoardPicture->setBar(TTrimPicture::Bottom, checked(f, QStringLiteral("Anschnitt_Unten")) || checked(f, QStringLiteral("Sicherheitsbereich_unten")));
    }
    if (f.BarPicture) {
        f.BarPicture->setBar(TTrimPicture::Left, checked(f, QStringLiteral("AnschnittStangenLinks")));
        f.BarPicture->setBar(TTrimPicture::Right, checked(f, QStringLiteral("AnschnittStangenRechts")));
    }
    if (f.DirectionPicture) {
        // A missing radio button counts as unchecked, so its line is not drawn.
        auto* h = f.findChild<QRadioButton*>(QStringLiteral("SchnittrichtungWaagerecht"));
        auto* v = f.findChild<QRadioButton*>(QStringLiteral("SchnittrichtungSenkrecht"));
        f.DirectionPicture->setLines(h && h->isChecked(), v && v->isChecked());
    }
}

void UpdateCalculationMarks(TFO_Grundwerte& f)
{
    // With Kalk_dm checked, the listed calculation boxes are marked red and the end-sum note is
    // shown.
    const bool cuts = checked(f, QStringLiteral("Kalk_dm"));
    for (const char* n : {"Kalk2", "Kalk3", "kalk10", "Kalk11", "Kalk12"})
        setBoxMark(f.check(QString::fromLatin1(n)), cuts);
    // With Menge_DM checked, the quantity boxes are marked red in the same way.
    const bool whole = checked(f, QStringLiteral("Menge_DM"));
    for (const char* n : {"Menge1", "Menge2", "Menge3", "Menge10", "Menge11", "Menge12"})
        setBoxMark(f.check(QString::fromLatin1(n)), whole);
    if (QLabel* note = f.findChild<QLabel*>(QStringLiteral("LabelEndsumme")))
        note->setVisible(cuts);
    if (QWidget* times = f.findChild<QWidget*>(QStringLiteral("PanelKalkZeiten")))
        times->setVisible(checked(f, QStringLiteral("kalk10")));
}

void UpdateSecondProduction(TFO_Grundwerte& f)
{
    QListWidget* second = f.list(QStringLiteral("FertigungCheckbox2"));
    // Item 15, the sixteenth, is renamed "Projekt_" followed by the second production's name;
    // shorter lists are left alone.
    if (second && second->count() > 15)
        second->item(15)->setText(QStringLiteral("Projekt_") + editText(f, QStringLiteral("Fertigung2Bezeichnung")));
    // The second list and its export parameter edit, labels included, are shown only while
    // Fertigung2Aktiv is checked.
    const bool active = checked(f, QStringLiteral("Fertigung2Aktiv"));
    setControlVisible(second, active);
    setControlVisible(f.edit(QStringLiteral("QuorixExportParameter2")), active);
}

void RestflaecheChanged(QLineEdit* edit)
{
    if (!edit)
        return;
    const NumberFormat& nf = CurrentNumberFormat();
    QString text = edit->text();
    // Turns the first thousands separator in the text into the decimal separator, so either key
    // enters a decimal point. Example: with '.' for thousands and ',' for decimals, "12.5" becomes
    // "12,5".
    const qsizetype at = text.indexOf(nf.ThousandSeparator);
    // Nothing is done when no separator was typed or both separators are the same character.
    if (at < 0 || nf.ThousandSeparator == nf.DecimalSeparator)
        return;
    text[at] = nf.DecimalSeparator;
    // The caret is put back because setText moves it to the end. The handler is connected to
    // textEdited, so this setText does not call it again.
    const int caret = edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(caret);
}

void CalculationGridEndEdit(TFO_Grundwerte& f, int col, int row)
{
    GridModel* m = f.gridModel(QStringLiteral("KalkulationsGrid"));
    // Columns 0 and 1 hold titles and are not edited here.
    if (!m || col < 2)
        return;
    // Row 2 is fixed at "100 %" whatever was typed.
    if (row == 2) {
        m->SetCellText(col, 2, QStringLiteral("100 %"));
    } else if (row >= 3) {
        // Rows from 3 on are reduced to a whole number with " %"; for example "15%" becomes "15
        // %".
        const int n = qRound(ParseFloat(QString(m->CellText(col, row)).remove(QLatin1Char('%')).trimmed(), 0));
        m->SetCellText(col, row, QStringLiteral("%1 %").arg(n));
    }
    // The chosen calculation comes from the hook or from the order header's KalkAuswahl index.
    // Index k lives in column k + 2, so 1 means column 3, and a negative index falls back to
    // column 2.
    const int chosen = GrundwertHook().ChosenCalculation ? GrundwertHook().ChosenCalculation()
                                                         : Order().Header.index(QStringLiteral("KalkAuswahl"));
    const int chosenCol = chosen >= 0 ? chosen + 2 : 2;
    if (col != chosenCol)
        return;
    // Only an edit of the chosen column passes its rows 3 and 4 on, to the hook or to the header
    // fields Kalkulation_R and Kalkulation_V.
    const QString r = m->CellText(col, 3), v = m->CellText(col, 4);
    if (GrundwertHook().ShowCurrentCalculation) {
        GrundwertHook().ShowCurrentCalculation(r, v);
    } else {
        Order().Header.set(QStringLiteral("Kalkulation_R"), r);
        Order().Header.set(QStringLiteral("Kalkulation_V"), v);
    }
}

// ------------------------------------------------------------ lists

QStringList IdentifierFieldChoices()
{
    const OrderGrid& g = Order().SG_Quorix;
    // The running number comes first as "00: Lfd", whatever the column order.
    QStringList items{QStringLiteral("00: Lfd")};
    for (int c : orderDisplayColumns()) {
        // Columns in display order, skipping column 0, columns of width 1 or less, columns 5 to 13
        // and column 15. Each is numbered with two digits, so column 3 headed "Anzahl" gives "03:
        // Anzahl".
        if (c == 0 || g.ColumnWidth(c) <= 1)
            continue;
        if ((c < 5 || c > 13) && c != 15)
            items << QStringLiteral("%1: ").arg(c, 2, 10, QLatin1Char('0')) + g.Heading(c);
    }
    // Two combined entries, numbered 90 and 91, join the headings of columns 1 and 3 in both
    // orders.
    items << QStringLiteral("90: ") + g.Heading(1) + QLatin1Char('+') + g.Heading(3);
    items << QStringLiteral("91: ") + g.Heading(3) + QLatin1Char('+') + g.Heading(1);
    return items;
}

QStringList CombineColumnChoices()
{
    const OrderGrid& g = Order().SG_Quorix;
    QStringList items;
    // Every column of positive width is offered, column 0 included, in display order.
    for (int c : orderDisplayColumns())
        if (g.ColumnWidth(c) > 0)
            items << g.Heading(c);
    return items;
}

void FillOptionsGrid(TFO_Grundwerte& f)
{
    GridModel* m = f.gridModel(QStringLiteral("SG_Optionen"));
    if (!m)
        return;
    const OrderGrid& g = Order().SG_Quorix;
    // The set-up dialog's "mit Oberfläche": the coatings are optimised too.
    const bool surfaces = settings::checked(QStringLiteral("CB_furnier_optimieren"));
    QStringList materials;
    auto add = [&materials](const QString& text) {
        // Materials are trimmed and upper-cased, and each is listed once, in the order it first
        // appears.
        const QString t = text.trimmed().toUpper();
        if (!t.isEmpty() && !materials.contains(t))
            materials << t;
    };
    for (int r = 1; r <= g.DataRowCount(); ++r) {
        // Order rows without a nonzero length and quantity add no material.
        if (!isNonZero(g.Cell(ColLaenge, r)) || !isNonZero(g.Cell(ColMenge, r)))
            continue;
        add(g.Cell(ColMaterial, r));
        if (surfaces) {
            add(g.Cell(ColBelagOben, r));
            add(g.Cell(ColBelagUnten, r));
        }
    }
    // Options typed for a material stay with it.
    QHash<QString, QStringList> kept;
    // The old rows are read before the resize, keyed by material, so typed options survive a
    // refill; options of materials no longer in the order are dropped.
    for (int r = 1; r <= m->Rows(); ++r)
        kept.insert(m->CellText(1, r), {m->CellText(2, r), m->CellText(3, r)});
    m->SetRows(int(materials.size()));
    for (int r = 1; r <= materials.size(); ++r) {
        const QString& mat = materials.at(r - 1);
        // A new material gets two empty option cells.
        const QStringList k = kept.value(mat, {QString(), QString()});
        m->SetCellText(1, r, mat);
        m->SetCellText(2, r, k.value(0));
        m->SetCellText(3, r, k.value(1));
    }
    // The grid view is made editable by any trigger.
    if (TMyGrid* view = f.grid(QStringLiteral("SG_Optionen")))
        view->setEditTriggers(QAbstractItemView::AllEditTriggers);
}

QStringList GroupedLookupList(const QString& table, const QString& text)
{
    TDatenBank* t = tableByName(table);
    QStringList list;
    if (!t)
        return list;
    // Text starting with '>' names the group to open; any other text opens the top level.
    t->GetGroupList(list, text.startsWith(QLatin1Char('>')) ? text.mid(1) : QString());
    // Bare ">" entries are removed before the list is sorted case-insensitively.
    list.removeAll(QStringLiteral(">"));
    list.sort(Qt::CaseInsensitive);
    return list;
}

std::optional<QString> PickGroupedKey(const QString& table, const QString& start)
{
    // A start value naming a group opens that group; any other start opens the top level.
    QString entry = start.startsWith(QLatin1Char('>')) ? start : QString();
    for (;;) {
        const QStringList items = GroupedLookupList(table, entry);
        if (items.isEmpty())
            return std::nullopt;
        const int k = platform::chooseItem(QStringLiteral("Material"), QStringLiteral("Material auswählen"), items);
        if (k < 0)
            return std::nullopt;
        entry = items.at(k);
        // An entry starting with '>' is a group and opens the next list; any other entry is the
        // chosen key. An empty list or a cancelled choice ends with nullopt.
        if (!entry.startsWith(QLatin1Char('>')))
            return entry;
    }
}

// ------------------------------------------------------------ spreadsheet import

void PrepareExcelGrid(TFO_Grundwerte& f)
{
    GridModel* m = f.gridModel(QStringLiteral("ExcelGrid"));
    if (!m)
        return;
    const OrderGrid& g = Order().SG_Quorix;
    // The titles are ReadFromRow and then the order's headings from column 1, with the material
    // column split into a "(Platten)" and a "(Profile)" row. Example: four columns with the
    // material at 2 give five titles.
    QStringList titles{ReadFromRow};
    for (int k = 1; k < g.ColCount(); ++k) {
        if (k == ColMaterial) {
            titles << g.Heading(k) + QStringLiteral(" (Platten)");
            titles << g.Heading(k) + QStringLiteral(" (Profile)");
        } else {
            titles << g.Heading(k);
        }
    }
    // The grid grows but never shrinks, and only column 1 is rewritten, so entries in columns 2
    // and 3 stay in their rows.
    if (m->Rows() < titles.size())
        m->SetRows(int(titles.size()));
    for (int r = 1; r <= titles.size(); ++r)
        m->SetCellText(1, r, titles.at(r - 1));
    if (QTabWidget* t = f.PageControl3) {
        // The customer tab, index 1, is shown only when a customer definition can be stored; the
        // first tab is selected.
        t->setTabVisible(1, CustomerImportPageAvailable());
        t->setCurrentIndex(0);
    }
}

QString ExcelImportSettingsText(const TFO_Grundwerte& f)
{
    const int unit = groupIndex(f, QStringLiteral("ExcelEinheit"));
    const int articles = groupIndex(f, QStringLiteral("ExcelArtikelImport"));
    // The article group's index 1 gives "N", 2 gives "U", and any other value, -1 included, gives
    // "J".
    const QString a = articles == 1 ? QStringLiteral("N") : articles == 2 ? QStringLiteral("U") : QStringLiteral("J");
    // The head is "unit|articles|sheet filter|accuracy", followed by the rows. Example: unit 0,
    // articles 2, filter "Tab*" and accuracy 1 give "0|U|Tab*|1".
    QString text = QString::number(unit) + QLatin1Char('|') + a + QLatin1Char('|')
        + editText(f, QStringLiteral("ExcelSheetFilter")) + QLatin1Char('|')
        + QString::number(groupIndex(f, QStringLiteral("ExcelGenauigkeit")));
    if (const GridModel* m = f.gridModel(QStringLiteral("ExcelGrid")))
        text += rowsText(*m, excelRowOrder(*m));
    return text;
}

QString ExcelImportSettingsText()
{
    TFO_Grundwerte* f = FO_Grundwerte();
    // Without the dialog there is no definition and the text is empty.
    return f ? ExcelImportSettingsText(*f) : QString();
}

QString CustomerImportText(const TFO_Grundwerte& f)
{
    // The head is "unit|J or N|sheet filter", followed by every grid row in grid order;
    // ApplyCustomerImportText reads this form back.
    QString text = QString::number(groupIndex(f, QStringLiteral("ExcelEinheitKunde"))) + QLatin1Char('|')
        + (checked(f, QStringLiteral("KeineArtikelImportierenKunde")) ? QStringLiteral("J") : QStringLiteral("N"))
        + QLatin1Char('|') + editText(f, QStringLiteral("ExcelSheetFilterKunde"));
    if (const GridModel* m = f.gridModel(QStringLiteral("ExcelGridKunde"))) {
        QList<int> rows;
        for (int r = 1; r <= m->Rows(); ++r)
            rows << r;
        text += rowsText(*m, rows);
    }
    return text;
}

void ApplyCustomerImportText(TFO_Grundwerte& f, const QString& text)
{
    loadingCustomer() = true;
    // Both CRLF and bare LF line ends are accepted, since a trailing '\r' is chopped from each
    // line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    const QStringList head = lines.value(0).split(QLatin1Char('|'));
    bool ok = false;
    // A unit that is not a number becomes -1, which clears the radio group.
    const int unit = head.value(0).trimmed().toInt(&ok);
    setGroupIndex(f, QStringLiteral("ExcelEinheitKunde"), ok ? unit : -1);
    if (QCheckBox* b = f.check(QStringLiteral("KeineArtikelImportierenKunde")))
        b->setChecked(head.value(1).trimmed().compare(QLatin1String("J"), Qt::CaseInsensitive) == 0);
    if (QLineEdit* e = f.edit(QStringLiteral("ExcelSheetFilterKunde")))
        e->setText(head.value(2));
    if (GridModel* m = f.gridModel(QStringLiteral("ExcelGridKunde"))) {
        for (int r = 1; r <= m->Rows(); ++r) {
            const QString line = lines.value(r);
            // Line r fills grid row r and is split at its first '|', so column 3 may itself hold
            // '|'. Missing lines leave both cells empty, and lines beyond the grid's rows are
            // ignored. Example: "2|J|S*\r\nA|B" sets unit 2, checks the box, sets the filter "S*"
            // and row 1 to "A" and "B".
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            m->SetCellText(2, r, bar < 0 ? line : line.left(bar));
            m->SetCellText(3, r, bar < 0 ? QString() : line.mid(bar + 1));
        }
    }
    loadingCustomer() = false;
}

bool CustomerImportPageAvailable()
{
    // Needs a customer name in the order header, the customer table, and an "Excel Import" field
    // in that table.
    return !Order().Header.text(QStringLiteral("Kunde")).trimmed().isEmpty() && Kunden
        && Kunden->HasField(QStringLiteral("Excel Import"));
}

void ShowCustomerImportPage(TFO_Grundwerte& f)
{
    GridModel* source = f.gridModel(QStringLiteral("ExcelGrid"));
    GridModel* m = f.gridModel(QStringLiteral("ExcelGridKunde"));
    if (!source || !m)
        return;
    loadingCustomer() = true;
    // The page mirrors the general grid's titles and starts with empty values, so nothing of the
    // previous customer remains.
    m->SetRows(source->Rows());
    for (int r = 1; r <= m->Rows(); ++r) {
        m->SetCellText(1, r, source->CellText(1, r));
        m->SetCellText(2, r, QString());
        m->SetCellText(3, r, QString());
    }
    const QString customer = Order().Header.text(QStringLiteral("Kunde"));
    std::optional<QString> stored;
    if (!customer.trimmed().isEmpty()) {
        // The definition comes from the hook or, without one, from field 13 of the customer record
        // once LocateKey has found it.
        if (GrundwertHook().ReadCustomerDefinition)
            stored = GrundwertHook().ReadCustomerDefinition(customer);
        else if (Kunden && LocateKey(customer, Kunden))
            stored = Kunden->GetField(13);
    }
    const bool found = stored.has_value();
    const QString text = stored.value_or(QString());
    // A definition is applied only when it was found and is not empty; otherwise the unit, box and
    // filter go back to their empty state.
    if (found && !text.isEmpty()) {
        ApplyCustomerImportText(f, text);
    } else {
        setGroupIndex(f, QStringLiteral("ExcelEinheitKunde"), -1);
        if (QCheckBox* b = f.check(QStringLiteral("KeineArtikelImportierenKunde")))
            b->setChecked(false);
        if (QLineEdit* e = f.edit(QStringLiteral("ExcelSheetFilterKunde")))
            e->clear();
    }
    // Records the customer whose record was found, even one with an empty definition, so later
    // edits can be stored for that customer; with none found the name is empty and
    // StoreCustomerImportDefinition stores nothing.
    f.setProperty("customerLoaded", found ? customer : QString());
    loadingCustomer() = false;
}

void StoreCustomerImportDefinition(TFO_Grundwerte& f)
{
    // Nothing is stored while the page is being filled, or when no customer record was loaded.
    if (loadingCustomer())
        return;
    const QString customer = f.property("customerLoaded").toString();
    if (customer.isEmpty())
        return;
    if (GrundwertHook().WriteCustomerDefinition) {
        GrundwertHook().WriteCustomerDefinition(customer, CustomerImportText(f));
        return;
    }
    // Without the hook the text goes into field 13 of the customer record, the field
    // ShowCustomerImportPage reads; a customer not found stores nothing.
    if (!Kunden || !LocateKey(customer, Kunden))
        return;
    Kunden->Edit();
    Kunden->SetField(13, CustomerImportText(f));
    Kunden->TryPost();
}

void FillMasterDataImportGrid(TFO_Grundwerte& f, const QString& kind)
{
    GridModel* m = f.gridModel(QStringLiteral("SD") + kind + QStringLiteral("Grid"));
    // A grid that already has rows is left as it is, so entries made in it stay.
    if (!m || m->Rows() > 0)
        return;
    QStringList fields;
    if (TDatenBank* t = tableByName(kind))
        t->GetFieldNames(fields);
    // When the table gives no field names, the column names of its text file are used.
    if (fields.isEmpty())
        fields = TDatenBank::DatColumnNames(kind);
    // Row 1 is ReadFromRow and the fields follow from row 2, so three fields give four rows.
    m->SetRows(int(fields.size()) + 1);
    m->SetCellText(1, 1, ReadFromRow);
    for (int i = 0; i < fields.size(); ++i)
        m->SetCellText(1, i + 2, fields.at(i));
}

void UpperCaseSheetColumn(GridModel& m, int col, int row)
{
    // Column 2 is upper-cased in every row but the first, and written only when that changes it.
    if (col == 2 && row != 1) {
        const QString up = m.CellText(2, row).toUpper();
        if (up != m.CellText(2, row))
            m.SetCellText(2, row, up);
    }
}

// ------------------------------------------------------------ export field lists

QStringList CutListFieldChoices()
{
    // The running number, the non-empty order headings and then fixed extra fields.
    QStringList items{QStringLiteral("Lfd. Nr.")};
    items << orderHeadings(true);
    items << QStringLiteral("ZuschnittLänge") << QStringLiteral("ZuschnittBreite") << QStringLiteral("Struktur als J/N")
          << QStringLiteral("Struktur als 1/0") << QStringLiteral("Struktur als L/_") << QStringLiteral("Drehbar als J/N")
          << QStringLiteral("Drehbar als 1/0") << QStringLiteral("Barcode") << QStringLiteral("Auftragsname")
          << QStringLiteral("Leeres Feld");
    return items;
}

QStringList TableGroups(const QString& table)
{
    QStringList groups;
    TDatenBank* t = tableByName(table);
    if (!t)
        return groups;
    int field = 0;
    // The first field named "Gruppe", in any case; field numbers start at 1, and 0 means the table
    // has none.
    for (int i = 1; i <= t->FieldCount() && field == 0; ++i)
        if (t->FieldName(i).compare(QLatin1String("Gruppe"), Qt::CaseInsensitive) == 0)
            field = i;
    if (field == 0 || !t->First())
        return groups;
    // Walks every record from First to Next and collects each trimmed, non-empty group once, in
    // record order; this moves the table's current record.
    do {
        const QString g = t->GetFieldByIndex(field).trimmed();
        if (!g.isEmpty() && !groups.contains(g))
            groups << g;
    } while (t->Next());
    return groups;
}

void ExportAddFields(TFO_Grundwerte& f, const QString& page)
{
    ExportControls c = exportControls(f, page);
    if (!c.available)
        return;
    const QList<QListWidgetItem*> selected = c.available->selectedItems();
    QList<int> rows;
    for (QListWidgetItem* item : selected)
        rows << c.available->row(item);
    // Selected rows are handled in ascending order.
    std::sort(rows.begin(), rows.end());
    if (c.chosenList) {
        // Items are taken from the end so that lower row numbers stay valid, which appends them in
        // reverse order.
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            QListWidgetItem* item = c.available->takeItem(rows.at(i));
            c.chosenList->addItem(item->text());
            delete item;
        }
        // Added in the order they stood.
        const int n = int(rows.size());
        // Swapping the last n items end for end restores the order. Example: rows 1, 4 and 6
        // holding A, B and C are appended as C, B, A and turned into A, B, C.
        for (int i = 0; i < n / 2; ++i) {
            const int a = c.chosenList->count() - n + i, b = c.chosenList->count() - 1 - i;
            const QString t = c.chosenList->item(a)->text();
            c.chosenList->item(a)->setText(c.chosenList->item(b)->text());
            c.chosenList->item(b)->setText(t);
        }
    } else if (c.chosenGrid) {
        GridModel* m = c.chosenGrid->Model();
        // For a grid page the fields are copied to new grid rows and stay in the available list.
        for (int r : rows) {
            const int row = m->AppendRow();
            m->SetCellText(1, row, c.available->item(r)->text());
        }
    }
}

void ExportRemoveFields(TFO_Grundwerte& f, const QString& page)
{
    ExportControls c = exportControls(f, page);
    if (!c.available)
        return;
    if (c.chosenList) {
        QList<int> rows;
        for (QListWidgetItem* item : c.chosenList->selectedItems())
            rows << c.chosenList->row(item);
        std::sort(rows.begin(), rows.end());
        QStringList back;
        // Taken from the end and prepended, so back holds the items in their old order before they
        // return to the available list.
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            QListWidgetItem* item = c.chosenList->takeItem(rows.at(i));
            back.prepend(item->text());
            delete item;
        }
        c.available->addItems(back);
    } else if (c.chosenGrid) {
        GridModel* m = c.chosenGrid->Model();
        const QList<int> rows = selectedGridRows(*m);
        const QStringList have = listItems(c.available);
        // A grid row gives its field back to the available list unless it is empty or already
        // listed there.
        for (int r : rows) {
            const QString field = m->CellText(1, r);
            if (!field.isEmpty() && !have.contains(field))
                c.available->addItem(field);
        }
        // Rows are deleted from the highest down so the remaining numbers stay valid, then the
        // selection is cleared.
        for (int i = int(rows.size()) - 1; i >= 0; --i)
            m->DeleteDataRow(rows.at(i));
        m->ClearSelection();
    }
}

void ExportReset(TFO_Grundwerte& f, const QString& page)
{
    ExportControls c = exportControls(f, page);
    if (!c.available)
        return;
    QStringList fields;
    if (page == QLatin1String("Auftragsliste")) {
        // The order list offers the running number, the non-empty headings and the barcode.
        fields << QStringLiteral("Lfd. Nr.") << orderHeadings(true) << QStringLiteral("Barcode");
    } else if (page == QLatin1String("Refa")) {
        fields = {QStringLiteral("Lieferant"), QStringLiteral("Materialart"), QStringLiteral("Material"),
                  QStringLiteral("Bestellnummer"), QStringLiteral("Auftragsmenge"), QStringLiteral("Lagerbestand"),
                  QStringLiteral("Disposition"), QStringLiteral("Einheit"), QStringLiteral("Länge"), QStringLiteral("Breite")};
    } else if (page == QLatin1String("Zuschnittliste")) {
        fields = CutListFieldChoices();
    } else {
        // A master table in database mode offers its field names; otherwise the column names of
        // its text file are used.
        TDatenBank* t = tableByName(page);
        if (t && t->DatabaseMode())
            t->GetFieldNames(fields);
        // Text tables offer their own column names, as the import's grid does:
        // the export finds its fields by them (a reserved column has none).
        if (fields.isEmpty())
            fields = TDatenBank::DatColumnNames(page);
        // Empty names are removed; the board table also offers "Struktur als 1/0".
        fields.removeAll(QString());
        if (page == QLatin1String("Platten"))
            fields << QStringLiteral("Struktur als 1/0");
    }
    // Reset empties the chosen fields and replaces the available ones with the defaults.
    if (c.chosenList)
        c.chosenList->clear();
    if (c.chosenGrid)
        c.chosenGrid->Model()->SetRows(0);
    c.available->clear();
    c.available->addItems(fields);
}

void FillEmptyExportLists(TFO_Grundwerte& f)
{
    for (const QString& page : {QStringLiteral("Auftragsliste"), QStringLiteral("Refa")}) {
        const ExportControls c = exportControls(f, page);
        // Only the two list pages are reset, and only when both of their lists are empty, so
        // stored choices are kept.
        if (c.available && c.chosenList && c.available->count() == 0 && c.chosenList->count() == 0)
            ExportReset(f, page);
    }
}

void ExportAllFields(TFO_Grundwerte& f)
{
    // The chosen list is replaced by the single entry "[Alle Felder]".
    if (QListWidget* chosen = f.list(QStringLiteral("ListBox2"))) {
        chosen->clear();
        chosen->addItem(QStringLiteral("[Alle Felder]"));
    }
}

// ------------------------------------------------------------ buttons

void OpenHomeFile(const QString& fileName)
{
    // The file is looked for in the home directory without regard to case.
    const QString path = JoinPath(Program().HomeDirectory, fileName);
    QString disk = FindFileNoCase(path);
    if (disk.isEmpty()) {
        disk = ToDiskPath(path);
        // Made empty; a link found at the name is not followed.
        int handle = -1;
        // A failure to create the file is reported and nothing is opened; the handle is needed
        // only to create the file and is closed at once.
        if (filehandle::openPlain(disk, filehandle::Open::Read, filehandle::Missing::Create, &handle) != 0) {
            platform::showMessage(QStringLiteral("Datei ") + path + QStringLiteral(" kann nicht angelegt werden"));
            return;
        }
        ::close(handle);
    }
    // The file, found or new, is opened from the home directory.
    ExecuteFile(disk, QString(), Program().HomeDirectory, true);
}

void DeleteUserIni()
{
    const QString path = Program().UserIniPath;
    // With no path or no file found, the message says the file is not there.
    const QString disk = path.isEmpty() ? QString() : FindFileNoCase(path);
    // Three outcomes are reported: deleted, could not be deleted, or not present.
    if (!disk.isEmpty() && QFileInfo(disk).isFile() && QFile::remove(disk))
        platform::showMessage(path + CRLF + QStringLiteral("Datei wurde gelöscht"));
    else if (!disk.isEmpty() && QFileInfo(disk).isFile())
        platform::showMessage(path + CRLF + QStringLiteral("Datei konnte nicht gelöscht werden"));
    else
        platform::showMessage(path + CRLF + QStringLiteral("Datei nicht vorhanden"));
}

// ------------------------------------------------------------ show and close

void SettingsDialogShown(TFO_Grundwerte& f)
{
    // The languages of [Sprachen] ("Deutsch" first); the chosen one stays.
    if (QComboBox* languages = f.combo(QStringLiteral("Sprachen"))) {
        QStringList items = MainSettings().Languages;
        if (items.isEmpty())
            items << QStringLiteral("Deutsch");
        const QString current = languages->currentText();
        languages->clear();
        languages->addItems(items);
        // The earlier text is kept; with none, the first language is chosen.
        languages->setEditText(current.isEmpty() ? items.first() : current);
    }
    // Controls built from the current order and settings are brought up to date each time the
    // dialog is shown.
    FillOptionsGrid(f);
    UpdateTrimPictures(f);
    UpdateCalculationMarks(f);
    UpdateSecondProduction(f);
    LoadPathGrid(f);
    for (const TFO_Grundwerte::ColourField& c : TFO_Grundwerte::ColourFields())
        UpdateColourPanel(f, c.edit);
    if (GridModel* k = f.gridModel(QStringLiteral("KalkulationsGrid")))
        FillCalculationBuiltIns(*k, true);
}

void SettingsDialogClosed(TFO_Grundwerte&)
{
    // The plans shown are drawn again with the settings as they are now.
    if (!Form1 || !Form1->PlansTab())
        return;
    // The plans are redrawn only when the main window shows the page TabSheet7.
    const QWidget* page = Form1->PageControl1()->currentWidget();
    if (page && page->objectName() == QLatin1String("TabSheet7"))
        Form1->PlansTab()->refresh();
}

// ------------------------------------------------------------ wiring

void InstallGrundwertBehaviour(TFO_Grundwerte& f)
{
    // The lambdas hold this pointer. Every connection uses the form as its context object, so the
    // connections end when the form is destroyed.
    TFO_Grundwerte* fp = &f;
    f.OnShowDialog = [fp] { SettingsDialogShown(*fp); };
    f.OnCloseDialog = [fp] { SettingsDialogClosed(*fp); };

    if (GridModel* k = f.gridModel(QStringLiteral("KalkulationsGrid"))) {
        // Column 1 is made read-only, and ColumnChanged(1) is called after the flag is changed.
        FillCalculationBuiltIns(*k, false);
        k->Column(1).readOnly = true;
        k->ColumnChanged(1);
        k->OnEndCellEdit = [fp](int c, int r) { CalculationGridEndEdit(*fp, c, r); };
    }

    // Path grid and its edits.
    if (GridModel* m = f.gridModel(QStringLiteral("PfadeGrid"))) {
        m->OnEndCellEdit = [fp](int c, int r) {
            // Only edits in column 2 go back to the hidden edits.
            if (c == 2)
                PathGridEndEdit(*fp, r);
        };
        // Edit to cell: a change of the edit, typed or from loaded settings, updates the cell, and
        // the comparison ends the round trip with PathGridEndEdit.
        for (int r = 1; r <= m->Rows(); ++r)
            if (QLineEdit* e = f.pathEdit(r))
                QObject::connect(e, &QLineEdit::textChanged, &f, [m, r](const QString& t) {
                    if (m->CellText(2, r) != t)
                        m->SetCellText(2, r, t);
                });
        if (TMyGrid* g = f.grid(QStringLiteral("PfadeGrid")))
            QObject::connect(g, &QAbstractItemView::clicked, &f, [fp, m](const QModelIndex& i) {
                // A click in data column 3 works as the row's browse button.
                if (m->dataColOfIndex(i.column()) == 3)
                    PathGridButtonClick(*fp, m->dataRowOfIndex(i.row()));
            });
        LoadPathGrid(f);
    }

    // Colour panels.
    for (const TFO_Grundwerte::ColourField& c : TFO_Grundwerte::ColourFields()) {
        // A panel click opens the colour choice; any change of the edit, including the one the
        // choice writes, repaints the panel.
        const QString name = c.edit;
        if (TColourPanel* panel = f.colourPanel(name))
            QObject::connect(panel, &TColourPanel::clicked, &f, [fp, name] { ChooseFieldColour(*fp, name); });
        if (QLineEdit* e = f.edit(name))
            QObject::connect(e, &QLineEdit::textChanged, &f, [fp, name] { UpdateColourPanel(*fp, name); });
        UpdateColourPanel(f, name);
    }

    // Trim pictures and cutting direction.
    for (const char* n : {"Anschnitt_links", "Anschnitt_Rechts", "Anschnitt_oben", "Anschnitt_Unten",
                          "AnschnittStangenLinks", "AnschnittStangenRechts", "Sicherheitsbereich_Links",
                          "Sicherheitsbereich_oben", "Sicherheitsbereich_Rechts", "Sicherheitsbereich_unten"})
        if (QCheckBox* b = f.check(QString::fromLatin1(n)))
            QObject::connect(b, &QCheckBox::toggled, &f, [fp] { UpdateTrimPictures(*fp); });
    // Both direction radios are connected, so the lines are redrawn for each of them when the
    // choice changes.
    for (const char* n : {"SchnittrichtungWaagerecht", "SchnittrichtungSenkrecht"})
        if (auto* r = f.findChild<QRadioButton*>(QString::fromLatin1(n)))
            QObject::connect(r, &QRadioButton::toggled, &f, [fp] { UpdateTrimPictures(*fp); });
    UpdateTrimPictures(f);

    // Calculation lists.
    for (const char* n : {"Kalk_dm", "Menge_DM", "kalk10"})
        if (QCheckBox* b = f.check(QString::fromLatin1(n)))
            QObject::connect(b, &QCheckBox::toggled, &f, [fp] { UpdateCalculationMarks(*fp); });
    UpdateCalculationMarks(f);

    // Radio pairs of the cutting times: typing checks the radio button,
    // checking a radio button empties the other edit.
    struct Pair {
        const char* radio;
        const char* edit;
        const char* otherEdit;
    };
    // Each pair names a radio button, the edit that belongs to it and the edit of the other
    // choice.
    const Pair pairs[] = {{"SchnittzeitNachSec", "TE_SchnittZeit", "TE_Schnittgeschw"},
                          {"SchnittzeitNachMeter", "TE_Schnittgeschw", "TE_SchnittZeit"},
                          {"RB_KostenProSchnitt", "KostenProSchnitt", "TE_Schnittzeit_stange"},
                          {"RB_SchnittzeitProSchnitt", "TE_Schnittzeit_stange", "KostenProSchnitt"}};
    for (const Pair& p : pairs) {
        auto* radio = f.findChild<QRadioButton*>(QString::fromLatin1(p.radio));
        QLineEdit* e = f.edit(QString::fromLatin1(p.edit));
        QLineEdit* other = f.edit(QString::fromLatin1(p.otherEdit));
        if (!radio || !e || !other)
            continue;
        // textEdited fires only on typing, so clearing the other edit from code does not check the
        // other radio button.
        QObject::connect(e, &QLineEdit::textEdited, &f, [radio](const QString& t) {
            if (!t.isEmpty())
                radio->setChecked(true);
        });
        // Only a click that checks the button empties the other edit.
        QObject::connect(radio, &QRadioButton::clicked, &f, [other](bool on) {
            if (on)
                other->clear();
        });
    }

    // Connected to textEdited, so the text that RestflaecheChanged sets does not run it again.
    if (QLineEdit* rest = f.edit(QStringLiteral("Restflaeche")))
        QObject::connect(rest, &QLineEdit::textEdited, &f, [rest] { RestflaecheChanged(rest); });

    // The name and the active box both update the second production controls.
    if (QLineEdit* name = f.edit(QStringLiteral("Fertigung2Bezeichnung")))
        QObject::connect(name, &QLineEdit::textChanged, &f, [fp] { UpdateSecondProduction(*fp); });
    if (QCheckBox* active = f.check(QStringLiteral("Fertigung2Aktiv")))
        QObject::connect(active, &QCheckBox::toggled, &f, [fp] { UpdateSecondProduction(*fp); });
    UpdateSecondProduction(f);

    // Drop-down lists.
    for (const char* n : {"KennungFeldID", "KennungFeldID2", "KennungFeldIDProfile", "KennungFeldIDProfile2",
                          "KennungFeldIDListe", "KennungFeldIDListe2"})
        if (QComboBox* c = f.combo(QString::fromLatin1(n)))
            new DropDownFiller(c, IdentifierFieldChoices);
    if (QComboBox* c = f.combo(QStringLiteral("ZusammenfassenSpalteBeruecksichtigen")))
        new DropDownFiller(c, CombineColumnChoices);
    // Numbers 1, 2, 5 and 6 list the keys of Artikel, and 3 and 4 the keys of Stangen; a missing
    // table gives an empty list.
    for (int i : {1, 2, 5, 6})
        if (QComboBox* c = f.combo(QStringLiteral("ArtikelKennziffer%1").arg(i)))
            new DropDownFiller(c, [] {
                QStringList l;
                if (Artikel)
                    Artikel->GetKeyList(l);
                return l;
            });
    for (int i : {3, 4})
        if (QComboBox* c = f.combo(QStringLiteral("ArtikelKennziffer%1").arg(i)))
            new DropDownFiller(c, [] {
                QStringList l;
                if (Stangen)
                    Stangen->GetKeyList(l);
                return l;
            });
    // Each group combo lists the groups found in its table.
    for (const QString& t : {QStringLiteral("Platten"), QStringLiteral("Stangen"), QStringLiteral("Kanten")})
        if (QComboBox* c = f.combo(QStringLiteral("Gruppe_") + t))
            new DropDownFiller(c, [t] { return TableGroups(t); });

    // Spreadsheet import.
    for (const char* n : {"ExcelGrid", "SDPlattenGrid", "SDStangenGrid"})
        if (GridModel* m = f.gridModel(QString::fromLatin1(n)))
            m->OnEndCellEdit = [m](int c, int r) { UpperCaseSheetColumn(*m, c, r); };
    // The customer grid also stores its definition after each cell edit.
    if (GridModel* m = f.gridModel(QStringLiteral("ExcelGridKunde")))
        m->OnEndCellEdit = [fp, m](int c, int r) {
            UpperCaseSheetColumn(*m, c, r);
            StoreCustomerImportDefinition(*fp);
        };
    // A change of the unit, the check box or the filter alone is saved too.
    if (QButtonGroup* g = f.radioGroup(QStringLiteral("ExcelEinheitKunde")))
        QObject::connect(g, &QButtonGroup::idClicked, &f, [fp] { StoreCustomerImportDefinition(*fp); });
    if (QCheckBox* b = f.check(QStringLiteral("KeineArtikelImportierenKunde")))
        QObject::connect(b, &QCheckBox::clicked, &f, [fp] { StoreCustomerImportDefinition(*fp); });
    if (QLineEdit* e = f.edit(QStringLiteral("ExcelSheetFilterKunde")))
        QObject::connect(e, &QLineEdit::editingFinished, &f, [fp] { StoreCustomerImportDefinition(*fp); });
    // Each master-data page gets a file dialog for its file name edit.
    for (const QString& kind : {QStringLiteral("Platten"), QStringLiteral("Stangen")}) {
        QLineEdit* file = f.edit(QStringLiteral("SD") + kind + QStringLiteral("Dateiname"));
        auto choose = [file] {
            const std::optional<QString> name = chooseFile(QStringLiteral("Excel-Datei importieren"), file->text(),
                                                           QStringLiteral("Excel-Datei|*.XLS;*.XLSX|CSV-Datei|*.CSV"));
            if (name)
                file->setText(*name);
        };
        if (QPushButton* b = f.button(QStringLiteral("BT_SD") + kind + QStringLiteral("Datei")))
            QObject::connect(b, &QPushButton::clicked, &f, choose);
    }
    // Choosing the import tab rebuilds the import grid's titles; choosing the export tab fills any
    // empty list pages.
    if (f.PageControl1)
        QObject::connect(f.PageControl1, &QTabWidget::currentChanged, &f, [fp](int i) {
            QWidget* w = fp->PageControl1->widget(i);
            if (w && w->objectName() == QLatin1String("TS_ExcelImport"))
                PrepareExcelGrid(*fp);
            else if (w && w->objectName() == QLatin1String("TS_Export"))
                FillEmptyExportLists(*fp);
        });
    // The customer page loads the current customer's definition each time it is shown; the
    // master-data pages fill their grids on first use.
    if (f.PageControl3)
        QObject::connect(f.PageControl3, &QTabWidget::currentChanged, &f, [fp](int i) {
            QWidget* w = fp->PageControl3->widget(i);
            const QString n = w ? w->objectName() : QString();
            if (n == QLatin1String("TS_ExcelKunde"))
                ShowCustomerImportPage(*fp);
            else if (n == QLatin1String("TS_SDPlatten"))
                FillMasterDataImportGrid(*fp, QStringLiteral("Platten"));
            else if (n == QLatin1String("TS_SDStangen"))
                FillMasterDataImportGrid(*fp, QStringLiteral("Stangen"));
        });

    // Series parts: a double-click on a material cell picks a board.
    if (TMyGrid* g = f.grid(QStringLiteral("SerienteileGrid")))
        QObject::connect(g, &QAbstractItemView::doubleClicked, &f, [g](const QModelIndex& i) {
            GridModel* m = g->Model();
            const int col = m->dataColOfIndex(i.column()), row = m->dataRowOfIndex(i.row());
            // Only data column 3 holds the material; the pick starts in the group the cell names
            // when it starts with '>'.
            if (col != 3)
                return;
            if (const std::optional<QString> key = PickGroupedKey(QStringLiteral("Platten"), m->CellText(3, row)))
                m->SetCellText(3, row, *key);
        });
    // The default material of the material rows of the import definitions.
    for (const char* n : {"ExcelGrid", "ExcelGridKunde"})
        if (TMyGrid* g = f.grid(QString::fromLatin1(n)))
            QObject::connect(g, &QAbstractItemView::doubleClicked, &f, [g](const QModelIndex& i) {
                GridModel* m = g->Model();
                const int col = m->dataColOfIndex(i.column()), row = m->dataRowOfIndex(i.row());
                const QString title = m->CellText(1, row);
                // Only the material rows react: "(Profile)" picks from Stangen, "(Platten)" from
                // Platten.
                const bool bars = title.contains(QLatin1String("(Profile)"));
                if (col != 3 || (!bars && !title.contains(QLatin1String("(Platten)"))))
                    return;
                const std::optional<QString> key =
                    PickGroupedKey(bars ? QStringLiteral("Stangen") : QStringLiteral("Platten"), m->CellText(3, row));
                if (key) {
                    m->SetCellText(3, row, *key);
                    // EndCellEdit runs the grid's end-of-edit handler, so a pick on the customer
                    // grid is stored like a typed value.
                    m->EndCellEdit(3, row);
                }
            });

    // Export field lists.
    for (const QString& page : {QStringLiteral("Auftragsliste"), QStringLiteral("Refa"), QStringLiteral("Zuschnittliste"),
                                QStringLiteral("Platten"), QStringLiteral("Stangen"), QStringLiteral("Kanten")}) {
        // Buttons follow the page name: BT_Hinzu_, BT_Weg_ and BT_Ruecksetzen_ followed by the
        // page.
        if (QPushButton* b = f.button(QStringLiteral("BT_Hinzu_") + page))
            QObject::connect(b, &QPushButton::clicked, &f, [fp, page] { ExportAddFields(*fp, page); });
        if (QPushButton* b = f.button(QStringLiteral("BT_Weg_") + page))
            QObject::connect(b, &QPushButton::clicked, &f, [fp, page] { ExportRemoveFields(*fp, page); });
        if (QPushButton* b = f.button(QStringLiteral("BT_Ruecksetzen_") + page))
            QObject::connect(b, &QPushButton::clicked, &f, [fp, page] { ExportReset(*fp, page); });
    }
    if (QPushButton* b = f.button(QStringLiteral("BT_AlleFelder")))
        QObject::connect(b, &QPushButton::clicked, &f, [fp] { ExportAllFields(*fp); });
    if (f.PageControl5)
        QObject::connect(f.PageControl5, &QTabWidget::currentChanged, &f, [fp](int i) {
            QWidget* w = fp->PageControl5->widget(i);
            // The cut list's available fields are rebuilt each time its tab is shown, so they
            // follow the current order headings.
            if (w && w->objectName() == QLatin1String("TS_ExpZuschnittliste"))
                if (QListWidget* l = fp->list(QStringLiteral("ZuschnittListbox1"))) {
                    l->clear();
                    l->addItems(CutListFieldChoices());
                }
        });

    // Buttons.
    const std::pair<const char*, const char*> files[] = {{"BT_ListeKennung", "Kennungen.TXT"},
                                                         {"BT_ListeBemerkung", "Bemerkungen.TXT"},
                                                         {"BT_ListeSchnitte", "Schnitte.TXT"},
                                                         {"BT_PDFINI", "PDF.INI"}};
    for (const auto& [button, file] : files) {
        const QString name = QString::fromLatin1(file);
        if (QPushButton* b = f.button(QString::fromLatin1(button)))
            QObject::connect(b, &QPushButton::clicked, &f, [name] { OpenHomeFile(name); });
    }
    if (QPushButton* b = f.button(QStringLiteral("UserINILoeschen")))
        QObject::connect(b, &QPushButton::clicked, &f, [] { DeleteUserIni(); });
    if (QPushButton* b = f.button(QStringLiteral("BT_Schriftart")))
        QObject::connect(b, &QPushButton::clicked, &f, [] {
            // The font is chosen only when the main window exists.
            if (Form1)
                ChooseOrderFont(Form1->SG_QuorixView(), Form1->SG_ZusatzView());
        });
    if (QPushButton* b = f.button(QStringLiteral("Button1")))
        QObject::connect(b, &QPushButton::clicked, &f, [] {
            // Button1 acts only through its hook; without one a click does nothing.
            if (GrundwertHook().ShowCuttingPlanColours)
                GrundwertHook().ShowCuttingPlanColours();
        });
}
