/*
 * Expands an assembly's formula grid into rows of the order. A dialog first collects a count, an
 * identifier, variable values and material choices, filled from the workspace's value and material
 * grids. ExpandAssemblyFormulas then evaluates each formula row's quantity, length, width and text
 * formulas against those inputs, writing order rows or extra items. A library row recurses through
 * ExpandLibraryAssembly, which uses file-static stacks of open library paths, their writers and
 * their names to refuse self-inclusion and to limit which files are read. ExpansionLevel and one
 * shared notes record track the nesting, so only the outermost expansion reports what was skipped,
 * kept as written or divided by 0.
 */
#include "masterdata/AssemblyExpansion.h"

#include "workspace/ExtraItems.h"
#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/Evaluator.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/LookupList.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "masterdata/AssemblyFiles.h"
#include "masterdata/AssemblyInsertDialog.h"
#include "masterdata/ImportText.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// One dialog instance is reused across calls; QPointer turns null if it is destroyed, and
// ShowAssemblyInput then creates a new one.
QPointer<TSTKEingabeForm>& formPointer()
{
    static QPointer<TSTKEingabeForm> form;
    return form;
}

// Libraries being expanded, outermost first (paths on disk, for the guard
// against a library that contains itself).
QStringList& openLibraries()
{
    // A function-local static, so every nested expansion sees the same list; ExpandLibraryAssembly
    // appends before recursing and removes after.
    static QStringList list;
    return list;
}

// Beside the open libraries, the users who could have written each formula
// file being expanded (none: the grid was made here): a library a file
// names is read only where every one of them could read it himself.
std::vector<std::optional<filehandle::Writers>>& libraryNamers()
{
    // back() holds the writers of the file whose rows are being expanded; ExpandLibraryAssembly
    // reads it for any library that file names. expandFormulaGrid seeds one entry before the
    // outermost expansion.
    static std::vector<std::optional<filehandle::Writers>> namers;
    return namers;
}

// Pads to at least two digits: 3 gives "03" and 12 gives "12"; 100 or more gives three characters,
// which lengthens the group code.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The highest veneer group already used at this level: rows whose group
// begins with the level as two digits, the group read from character 3.
int veneerOffset(int level)
{
    const OrderGrid& q = Order().SG_Quorix;
    const QString prefix = twoDigits(level);
    int highest = 0;
    // Only rows 1 up to RowCount()-1 are scanned; row 0 is not read.
    for (int r = 1; r < q.RowCount(); ++r) {
        const QString fu = q.Cell(ColFuge, r);
        // At level 1, "0104" and "0112" match the prefix "01" and give 4 and 12, so 12 is
        // returned; "0204" belongs to level 2 and is ignored.
        if (fu.startsWith(prefix))
            highest = std::max(highest, int(TextToInt(fu.mid(2, 9))));
    }
    return highest;
}

// Columns 1 to ColCount()-1 are checked and column 0 is skipped; a cell holding only spaces counts
// as empty.
bool rowIsEmpty(const OrderGrid& q, int row)
{
    for (int c = 1; c < q.ColCount(); ++c)
        if (!q.Cell(c, row).trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

// ------------------------------------------------------------ input dialog

TSTKEingabeForm::TSTKEingabeForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("STKEingabeForm"));
    setWindowTitle(QStringLiteral("Stückliste importieren"));
    setProperty(kPlacesItself, true); // kept with its column width
    setWindowFlag(Qt::Tool);
    // Four columns, no rows; ShowAssemblyInput adds the rows each time the dialog is shown.
    Model = new GridModel(4, 0, this);
    Model->setObjectName(QStringLiteral("StuecklisteEingabeModel"));
    const QStringList headings = {QStringLiteral("Bezeichnung"), QStringLiteral("Eingabe"), QStringLiteral("Standard"),
                                  QStringLiteral("AuswahlTyp")};
    for (int c = 1; c <= 4; ++c)
        Model->SetHeading(c, headings.at(c - 1));
    Model->SetColumnWidth(1, 160);
    // Column 4 gets width 0: for material rows it holds the material grid's column 2 value without
    // showing it.
    Model->SetColumnWidth(4, 0);
    Model->Column(1).readOnly = true;
    Model->Column(3).readOnly = true;
    Model->Column(3).color = grid::kColorSilver;
    Model->Column(2).maskName = QStringLiteral("%0.1f");
    Model->Column(3).maskName = QStringLiteral("%0.1f");
    for (int c = 1; c <= 3; ++c)
        Model->ColumnChanged(c);
    // In parts-lists mode the count cell cannot be edited, since ExpandPartsLists takes each
    // list's count from the parts-list grid instead of the dialog.
    Model->CellReadOnly = [this](int col, int row) {
        return col == 2 && row == 1 && property("partsListsMode").toBool();
    };
    auto* layout = new QVBoxLayout(this);
    StuecklisteEingabe = new TMyGrid(Model, this);
    StuecklisteEingabe->setObjectName(QStringLiteral("StuecklisteEingabe"));
    // The defaults column stays in the model but is hidden in the grid view.
    StuecklisteEingabe->setColumnHidden(3, true);
    // Lets eventFilter catch F4 and Alt+Down before the grid handles them.
    StuecklisteEingabe->installEventFilter(this);
    layout->addWidget(StuecklisteEingabe);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    QString extra;
    // The extra text is the width of column 1 that done() stored under the same key.
    RestoreWindowPosEx(this, QStringLiteral("QuorixStückliste"), extra, false);
    const int width = ParseInt(extra, 0);
    // A missing or unreadable stored width gives 0 from ParseInt and keeps the default of 160; so
    // does any value of 10 or less.
    if (width > 10)
        Model->SetColumnWidth(1, width);
}

void TSTKEingabeForm::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
}

bool TSTKEingabeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StuecklisteEingabe && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F4 or Alt+Down opens the pick list for the current cell; the column and row are captured
        // at the key press.
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
            const int col = Model->CurrentDataCol(), row = Model->CurrentDataRow();
            GridModel* m = Model;
            ShowLookupList(StuecklisteEingabe, [m, col, row](QWidget*, QListWidget* list, const QString& text) {
                FillAssemblyPickList(*m, col, row, list, text);
            }, true, 0);
            // Returning true keeps the grid from acting on the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSTKEingabeForm::done(int r)
{
    // done() runs for OK and Cancel alike, so the column width is saved either way.
    SaveWindowPos(this, QStringLiteral("QuorixStückliste"), QString::number(Model->Column(1).width));
    QDialog::done(r);
}

// Null until ShowAssemblyInput has created the dialog, or after the dialog is destroyed; the
// Input* readers below then fall back to defaults.
TSTKEingabeForm* STKEingabeForm() { return formPointer().data(); }

std::function<bool(TSTKEingabeForm& form)>& AssemblyInputExec()
{
    // Returned by reference so the way the dialog is run can be replaced; the default one shows
    // nothing when unattended and reports false, so no expansion starts.
    static std::function<bool(TSTKEingabeForm&)> exec = [](TSTKEingabeForm& form) {
        if (Unattended())
            return false;
        return form.exec() == QDialog::Accepted;
    };
    return exec;
}

bool ShowAssemblyInput(bool partsListsMode)
{
    if (!formPointer())
        formPointer() = new TSTKEingabeForm;
    TSTKEingabeForm& form = *formPointer();
    TAssemblyWorkspace& w = AssemblyWorkspace();
    GridModel& g = *form.Model;
    form.setProperty("partsListsMode", partsListsMode);
    // Clearing all rows drops the previous run's entries; row 1 is then the count and row 2 the
    // identifier, positions that InputCount, InputIdentifier and the value search rely on.
    g.SetRows(0);
    g.AppendRow();
    g.AppendRow();
    g.SetCellText(1, 1, QStringLiteral("Anzahl"));
    g.SetCellMask(2, 1, QStringLiteral("%0.0f"));
    g.SetCellMask(3, 1, QStringLiteral("%0.0f"));
    g.SetCellText(2, 1, QStringLiteral("1"));
    g.SetCellText(3, 1, QStringLiteral("1"));
    g.SetCellText(1, 2, QStringLiteral("Kennung"));
    g.SetCellMask(2, 2, QStringLiteral("%s"));
    g.SetCellMask(3, 2, QStringLiteral("%s"));
    // Empty in parts-lists mode or when the formula grid has no rows; otherwise the identifier
    // column of the first row in display order.
    const QString identifier = partsListsMode || w.BGRFormelGrid.Rows() < 1
                                   ? QString()
                                   : w.BGRFormelGrid.CellText(BgrKennung, w.BGRFormelGrid.DataRowAt(1));
    g.SetCellText(2, 2, identifier);
    g.SetCellText(3, 2, identifier);
    const GridModel& values = w.BgrWerteGrid;
    // Only value rows whose column 4 is checked are offered; each is added in display order, with
    // DataRowAt mapping to the stored row.
    for (int d = 1; d <= values.Rows(); ++d) {
        const int v = values.DataRowAt(d);
        if (!values.CellBool(4, v))
            continue;
        const int r = g.AppendRow();
        // The caption "name [variable]" carries the variable in brackets, which AssemblyInputValue
        // searches for: a row with name "Höhe" and variable "H" shows "Höhe [H]".
        g.SetCellText(1, r, values.CellText(1, v) + QStringLiteral(" [") + values.CellText(2, v) + QLatin1Char(']'));
        g.SetCellText(2, r, values.CellText(3, v));
        g.SetCellText(3, r, values.CellText(3, v));
        if (values.CellColor(1, v) != grid::kColorNone)
            g.SetCellColor(1, r, values.CellColor(1, v));
    }
    const GridModel& material = w.BgrMaterialGrid;
    // Material rows with column 4 checked follow the value rows; their caption is the slot name
    // exactly, as AssemblyInputMaterial compares it.
    for (int d = 1; d <= material.Rows(); ++d) {
        const int m = material.DataRowAt(d);
        if (!material.CellBool(4, m))
            continue;
        const int r = g.AppendRow();
        g.SetCellText(1, r, material.CellText(1, m));
        g.SetCellMask(2, r, QStringLiteral("%s"));
        g.SetCellMask(3, r, QStringLiteral("%s"));
        g.SetCellText(2, r, material.CellText(3, m));
        g.SetCellText(3, r, material.CellText(3, m));
        g.SetCellText(4, r, material.CellText(2, m));
        if (material.CellColor(1, m) != grid::kColorNone)
            g.SetCellColor(1, r, material.CellColor(1, m));
    }
    // The cursor starts in the count's input cell.
    g.SetCurrentCell(2, 1);
    return AssemblyInputExec()(form);
}

int InputCount()
{
    const TSTKEingabeForm* form = STKEingabeForm();
    // Row 1 column 2 is the count as typed; 0 when no dialog exists, which ExpandCurrentAssembly
    // treats as cancel.
    return form ? int(TextToInt(form->Model->CellText(2, 1))) : 0;
}

QString InputIdentifier()
{
    const TSTKEingabeForm* form = STKEingabeForm();
    return form ? form->Model->CellText(2, 2) : QString();
}

namespace {

// A value as a formula takes it: read as every reader of the program reads
// a number ("562.5" is 562,5); one that is no number stays text, so a sum
// with it is refused by name instead of counting it as 0.
QVariant variableValue(const QString& text)
{
    // NaN as the fallback marks text that is no number; an infinite value also stays text.
    const double v = ParseFloat(text, std::nan(""));
    return std::isfinite(v) ? QVariant(v) : QVariant(text);
}

} // namespace

bool AssemblyInputValue(const QString& name, QVariant& value)
{
    const TSTKEingabeForm* form = STKEingabeForm();
    if (!form)
        return false;
    const GridModel& g = *form->Model;
    const QString key = QLatin1Char('[') + name + QLatin1Char(']');
    // The search starts at row 2, so the count row is never matched; the first caption containing
    // "[name]", in any case, wins: "b" finds "Breite [B]".
    for (int r = 2; r <= g.Rows(); ++r) {
        if (g.CellText(1, r).contains(key, Qt::CaseInsensitive)) {
            value = variableValue(g.CellText(2, r));
            return true;
        }
    }
    return false;
}

bool AssemblyInputMaterial(const QString& slot, QString& material)
{
    const TSTKEingabeForm* form = STKEingabeForm();
    if (!form)
        return false;
    const GridModel& g = *form->Model;
    for (int r = 2; r <= g.Rows(); ++r) {
        // An exact, case-sensitive caption match, so value rows, whose captions end in
        // "[variable]", are not found by a plain slot name.
        if (g.CellText(1, r) == slot) {
            material = g.CellText(2, r);
            return true;
        }
    }
    return false;
}

// ----------------------------------------------------------- evaluation

void AssemblyVariableValue(const QString& name, QVariant& value, bool& found)
{
    // The dialog's entry wins over the value grid; rows not offered in the dialog, or any name
    // when no dialog exists, are looked up by column 2 and read from column 3.
    found = AssemblyInputValue(name, value);
    if (found)
        return;
    // When the name is in neither place, found stays false as AssemblyInputValue left it and value
    // is untouched.
    const GridModel& values = AssemblyWorkspace().BgrWerteGrid;
    for (int r = 1; r <= values.Rows(); ++r) {
        if (values.CellText(2, r) == name) {
            value = variableValue(values.CellText(3, r));
            found = true;
            return;
        }
    }
}

QString EvaluateAssemblyFormula(const QString& formula, bool wholeNumbers, QString* why, bool* dividedByZero)
{
    QVariant result;
    const EvaluatorCallback callback = [](const QString& name, QVariant& value, bool& found) {
        found = false;
        // Names ending in "(" are not looked up as variables and stay unfound.
        if (!name.endsWith(QLatin1Char('(')))
            AssemblyVariableValue(name, value, found);
    };
    ExpressionNotes notes;
    const bool ok = EvaluateExpression(formula, result, callback, &notes);
    if (dividedByZero)
        *dividedByZero = notes.dividedByZero;
    // On failure the formula comes back unchanged and the evaluator's message, carried in the
    // result, goes to why.
    if (!ok) {
        if (why)
            *why = result.toString();
        return formula;
    }
    // Numbers are formatted with no or one decimal: 12.34 gives "12" with wholeNumbers and "12.3"
    // otherwise; any other result is given as plain text.
    if (result.typeId() == QMetaType::Double)
        return grid::formatPattern(wholeNumbers ? QStringLiteral("%0.0f") : QStringLiteral("%0.1f"), result.toDouble());
    return ExpressionPlainText(result);
}

// Each "<formula>" is replaced by its value and the text around it kept: "Höhe <H*2> mm" with H =
// 300 and wholeNumbers gives "Höhe 600 mm". A "<" without ">" takes the rest of the text as its
// formula.
QString ExpandTextFormulas(const QString& text, bool wholeNumbers, QStringList* why)
{
    QString rest = text;
    QString out;
    while (!rest.isEmpty()) {
        const qsizetype open = rest.indexOf(QLatin1Char('<'));
        if (open < 0) {
            out += rest;
            break;
        }
        out += rest.left(open);
        // Drops the text before "<" and the "<" itself, so the formula starts at index 0.
        rest.remove(0, open + 1);
        qsizetype close = rest.indexOf(QLatin1Char('>'));
        if (close < 0)
            close = rest.size();
        QString reason;
        const QString formula = rest.left(close);
        out += EvaluateAssemblyFormula(formula, wholeNumbers, &reason);
        if (!reason.isEmpty() && why)
            why->append(QStringLiteral("\"<") + FormulaAsNamed(formula) + QStringLiteral(">\": ") + FormulaAsNamed(reason, 200));
        // Removes the formula and its ">"; when no ">" was found the count runs past the end and
        // rest becomes empty, ending the loop.
        rest.remove(0, close + 1);
    }
    return out;
}

QString ResolveMaterialSlot(const QString& text)
{
    // Only text starting with "<" is a slot reference; anything else is a material name and comes
    // back trimmed.
    if (!text.startsWith(QLatin1Char('<')))
        return text.trimmed();
    // The first and last character are dropped: "<Korpus>" gives the slot "Korpus".
    const QString slot = text.mid(1, text.size() - 2);
    QString material;
    if (AssemblyInputMaterial(slot, material))
        return material;
    // Without a dialog entry the material grid's column 3 for that slot is taken; when neither
    // knows the slot, the reference itself comes back as written.
    const GridModel& m = AssemblyWorkspace().BgrMaterialGrid;
    for (int r = 1; r <= m.Rows(); ++r)
        if (m.CellText(1, r) == slot)
            return m.CellText(3, r);
    return text.trimmed();
}

// ------------------------------------------------------------- expansion

int& ExpansionLevel()
{
    // -1 while nothing expands; ExpandAssemblyFormulas raises it on entry, so the outermost
    // expansion runs at 0 and each nested library one higher, and that level prefixes veneer
    // groups.
    static int level = -1;
    return level;
}

namespace {

// What an expansion could not take as written, told in one notice when the
// outermost expansion is done: rows left out, formulas that could not be
// read (their text is in the order), and formulas that divided by 0 (their
// value, that division counted as 0, is in the order).
struct ExpansionNotes {
    int open = 0;            // expansions running, the outermost included
    QStringList libraries;   // the libraries being expanded, by name
    QStringList skipped;
    QStringList kept;
    QStringList divided;
    // Lines not named because the three lists already held MaxNamedRows together; only their
    // number is reported.
    int more = 0;
};

ExpansionNotes& notes()
{
    // One record shared by all nested expansions; the outermost resets it by assigning a fresh
    // record once it has reported.
    static ExpansionNotes n;
    return n;
}

// Rows a notice names at most; the rest are counted.
constexpr int MaxNamedRows = 30;

void note(QStringList& list, const QString& line)
{
    ExpansionNotes& n = notes();
    // The cap counts the three lists together: once they hold 30 lines, each further line only
    // increases more, whichever list it was meant for.
    if (n.skipped.size() + n.kept.size() + n.divided.size() < MaxNamedRows)
        list << line;
    else
        ++n.more;
}

// A quantity, length or width: the value of its formula as the order shows
// it (one decimal), or, when the formula cannot be read or gives no number
// (a text), the formula as written and the reason.
struct SizeValue {
    QString text;
    std::optional<double> number;
    QString why;
    bool dividedByZero = false;   // the number counts a division by 0 as 0
};

SizeValue evaluateSize(const QString& formula)
{
    SizeValue v;
    // An empty formula gives no text, no number and no reason, so it passes the checks for values
    // of 0 or less and a library is then expanded once.
    if (formula.trimmed().isEmpty())
        return v;
    QString why;
    v.text = EvaluateAssemblyFormula(formula, false, &why, &v.dividedByZero);
    // On an evaluation failure text is already the formula as written, since
    // EvaluateAssemblyFormula returns it.
    if (!why.isEmpty()) {
        v.why = FormulaAsNamed(why, 200);
        return v;
    }
    const double d = ParseFloat(v.text, std::nan(""));
    // Only a finite number in which NumberUnit finds no unit counts as a number; a text result
    // gets a reason and the formula goes back into text.
    if (std::isfinite(d) && NumberUnit(v.text).isEmpty()) {
        v.number = d;
    } else if (!v.text.trimmed().isEmpty()) {
        v.why = QStringLiteral("ergibt \"") + FormulaAsNamed(v.text) + QStringLiteral("\", keine Zahl");
        v.text = formula;
    }
    return v;
}

// " (\"formula\" teilt durch 0)" after a value that counts a division by 0.
QString divisionText(const QString& formula, const SizeValue& v)
{
    // Empty unless the value counted a division by 0, so it can be appended to any message.
    return v.dividedByZero ? QStringLiteral(" (\"") + FormulaAsNamed(formula) + QStringLiteral("\" teilt durch 0)") : QString();
}

} // namespace

void ExpandAssemblyFormulas(const GridModel& grid, int count, const QString& heading, const QString& identifier)
{
    // Raised first so veneerOffset and the group codes below use this expansion's depth; lowered
    // again at the very end.
    ++ExpansionLevel();
    ExpansionNotes& named = notes();
    // Counts nested calls; only the call that brings it back to 0 builds and shows the notice.
    ++named.open;
    OrderGrid& q = Order().SG_Quorix;
    // b: the row the next part goes to.
    int b = q.RowCount();
    // RowCount() 2 means one row besides row 0; it is reused only when empty.
    if (b == 2) {
        // The order's one row is reused when it is empty; a filled one stays.
        b = rowIsEmpty(q, 1) ? 1 : 2;
    }
    // A heading gets a row of its own in the remark column, and the parts follow below it.
    if (!heading.isEmpty()) {
        if (q.RowCount() < b + 1)
            q.SetRowCount(b + 1);
        q.SetCell(ColBemerkung, b, heading);
        ++b;
    }
    // A count of 0 means one: a library with an empty quantity passes "0" and is expanded once.
    if (count == 0)
        count = 1;
    // Groups this level already uses are skipped: with groups up to 7 in the order, group 2
    // becomes 9.
    const int offset = veneerOffset(ExpansionLevel());
    const bool toExtraItems = settings::checked(QStringLiteral("UebernahmeInZusatzGrid"));
    for (int d = 1; d <= grid.Rows(); ++d) {
        const int r = grid.DataRowAt(d);
        const auto cell = [&grid, r](int c) { return grid.CellText(c, r); };
        // Where the row stands, for what is said about it.
        QString where = QStringLiteral("Formelzeile %1").arg(d);
        if (!named.libraries.isEmpty())
            where = named.libraries.join(QStringLiteral(" > ")) + QStringLiteral(", ") + where;
        const QString part = !cell(BgrBemerkung).trimmed().isEmpty() ? cell(BgrBemerkung).trimmed() : cell(BgrKennung).trimmed();
        if (!part.isEmpty())
            where += QStringLiteral(" (") + part + QLatin1Char(')');

        const QString quantityFormula = cell(BgrAnzahl);
        // The count multiplies the whole formula: "2*B" with count 3 is evaluated as "(2*B)*3"; a
        // count of 1 or an empty formula leaves it as it is.
        SizeValue quantity = evaluateSize(
            count == 1 || quantityFormula.trimmed().isEmpty()
                ? quantityFormula
                : QLatin1Char('(') + quantityFormula + QStringLiteral(")*") + QString::number(count));
        // On failure text would hold the wrapped formula, so the plain one is shown in its place.
        if (!quantity.why.isEmpty())
            quantity.text = quantityFormula; // as written, without the count

        // An identifier passed in, the dialog's for the outermost expansion and passed on to
        // libraries, overrides each row's own identifier.
        const QString rowIdentifier = identifier.isEmpty() ? cell(BgrKennung) : identifier;
        // A row naming a library is expanded into that library's rows instead of becoming a part
        // itself.
        if (!cell(BgrBibliothek).isEmpty()) {
            // A library is expanded as often as its quantity says: none for
            // 0 or less, or for a quantity that is no whole number of pieces.
            const QString library = QStringLiteral("Bibliothek ") + cell(BgrBibliothek);
            if (!quantity.why.isEmpty()) {
                note(named.skipped, where + QStringLiteral(": Menge \"") + FormulaAsNamed(quantityFormula) +
                                        QStringLiteral("\" kann nicht berechnet werden (") + quantity.why +
                                        QStringLiteral("); ") + library + QStringLiteral(" wird nicht übernommen"));
                continue;
            }
            int times = 0; // an empty quantity: once
            if (quantity.number) {
                const double v = *quantity.number;
                // A quantity of 0, -1 or 2.5 leaves the library out with a note.
                if (v <= 0 || v != std::round(v)) {
                    note(named.skipped, where + QStringLiteral(": Menge ") + quantity.text + divisionText(quantityFormula, quantity) +
                                            (v <= 0 ? QStringLiteral(" ist nicht größer als 0; ")
                                                    : QStringLiteral(" ist keine ganze Zahl; ")) +
                                            library + QStringLiteral(" wird nicht übernommen"));
                    continue;
                }
                times = int(v);
                // A quantity that divided by 0 still expands the library and is only noted.
                if (quantity.dividedByZero)
                    note(named.divided, where + QStringLiteral(": Menge \"") + FormulaAsNamed(quantityFormula) +
                                            QStringLiteral("\" = ") + quantity.text);
            }
            // The library starts at row b: the rows from b on are empty ones.
            q.SetRowCount(b);
            ExpandLibraryAssembly(cell(BgrBibliothek), QString::number(times), QString(), rowIdentifier);
            // The library leaves one empty row after its parts: the next part takes it.
            b = std::max(b, q.RowCount() - 1);
            continue;
        }
        // From here on the row is a single part.
        const SizeValue length = evaluateSize(cell(BgrLaenge));
        const SizeValue width = evaluateSize(cell(BgrBreite));
        const QString material = ResolveMaterialSlot(cell(BgrMaterial));
        // A value of 0 or less, or no material: the row is left out. A
        // formula that cannot be read is taken over as written.
        QStringList reasons, unread, divided;
        // The three values are checked in one loop, each with its caption and formula for the
        // messages.
        const struct {
            QString caption;
            QString formula;
            const SizeValue* v;
        } values[] = {{QStringLiteral("Menge"), quantityFormula, &quantity},
                      {QStringLiteral("Länge"), cell(BgrLaenge), &length},
                      {QStringLiteral("Breite"), cell(BgrBreite), &width}};
        for (const auto& [caption, formula, v] : values) {
            // The order of checks decides the outcome: a value of 0 or less leaves the row out, an
            // unreadable formula is taken over as written and noted, and a division by 0 is only
            // noted. An empty formula matches none of the three.
            if (v->number && *v->number <= 0)
                reasons << caption + QLatin1Char(' ') + v->text + divisionText(formula, *v) + QStringLiteral(" ist nicht größer als 0");
            else if (!v->why.isEmpty())
                unread << caption + QStringLiteral(" \"") + FormulaAsNamed(v->text) + QStringLiteral("\": ") + v->why;
            else if (v->dividedByZero)
                divided << caption + QStringLiteral(" \"") + FormulaAsNamed(formula) + QStringLiteral("\" = ") + v->text;
        }
        if (material.isEmpty())
            reasons << QStringLiteral("kein Material");
        // Any reason leaves the row out; the reasons are named together in one line.
        if (!reasons.isEmpty()) {
            note(named.skipped, where + QStringLiteral(": ") + reasons.join(QStringLiteral("; ")));
            continue;
        }
        // The row comes in with the values its formulas gave.
        if (!divided.isEmpty())
            note(named.divided, where + QStringLiteral(": ") + divided.join(QStringLiteral("; ")));
        // With the setting on, a row with a quantity but neither a length nor a width formula goes
        // to the extra items instead of the order grid.
        if (toExtraItems && !quantity.text.isEmpty() && cell(BgrLaenge).isEmpty() && cell(BgrBreite).isEmpty()) {
            // Noted here because continue skips the notes at the end of the loop.
            for (const QString& u : unread)
                note(named.kept, where + QStringLiteral(": ") + u);
            OrderGrid& z = Order().SG_Zusatz;
            const int e = NextExtraItemRow();
            // Column 1 takes the material, 2 the quantity and 6 the identifier; LookupExtraItem is
            // then given the material and the row.
            z.SetCell(1, e, material);
            z.SetCell(2, e, quantity.text);
            z.SetCell(6, e, rowIdentifier);
            LookupExtraItem(material, e);
            continue;
        }
        const int e = b;
        // The grid grows only when the part does not fit in an existing row.
        if (q.RowCount() < e + 1)
            q.SetRowCount(e + 1);
        b = e + 1;
        q.SetCell(ColKennung, e, rowIdentifier);
        q.SetCell(ColMenge, e, quantity.text);
        q.SetCell(ColBemerkung, e, cell(BgrBemerkung));
        q.SetCell(ColMaterial, e, material);
        q.SetCell(ColLaenge, e, length.text);
        q.SetCell(ColBreite, e, width.text);
        // Edge, facing and no-optimize columns may each name a material slot and are resolved like
        // the material.
        const std::pair<int, int> slotColumns[] = {{BgrKV, ColKanteVorne}, {BgrKH, ColKanteHinten}, {BgrKL, ColKanteLinks},
                                             {BgrKR, ColKanteRechts}, {BgrBO, ColBelagOben}, {BgrBU, ColBelagUnten},
                                             {BgrOpt, ColNichtOptimieren}};
        for (const auto& [from, to] : slotColumns)
            q.SetCell(to, e, ResolveMaterialSlot(cell(from)));
        // The group is written only when the veneer cell resolves to something; its number is read
        // from the cell as written, plus the offset. At level 1, "3" with offset 4 gives "0107".
        if (!ResolveMaterialSlot(cell(BgrFU)).isEmpty()) {
            int group = TextToInt(cell(BgrFU));
            if (offset > 0)
                group += offset;
            q.SetCell(ColFuge, e, twoDigits(ExpansionLevel()) + twoDigits(group));
        }
        const std::pair<int, int> texts[] = {{BgrWText3, ColInfo},     {BgrWText1, ColAnzahlGesamt},
                                             {BgrWText2, ColPosition}, {BgrWText4, ColCnc},
                                             {BgrWText5, ColAbstand},  {BgrSchnitt, ColSchnitte},
                                             {BgrDrehen, ColDrehung},  {BgrTUEL, ColUebermassLaenge},
                                             {BgrTUEB, ColUebermassBreite}};
        // Only columns the formula grid has are read; the total count and position texts are
        // formatted as whole numbers, the others with one decimal.
        for (const auto& [from, to] : texts)
            if (grid.ValidCol(from) && !cell(from).isEmpty())
                q.SetCell(to, e, ExpandTextFormulas(cell(from), from == BgrWText1 || from == BgrWText2, &unread));
        // Unread text formulas join the unread size formulas, so one line per row names them all.
        for (const QString& u : unread)
            note(named.kept, where + QStringLiteral(": ") + u);
    }
    // One empty row is left after the parts; a library's caller moves b onto it.
    q.SetRowCount(b + 1);
    // Only the outermost expansion reports, covering every nested library's notes.
    if (--named.open == 0) {
        QStringList lines;
        if (!named.skipped.isEmpty())
            lines << QStringLiteral("Es wurden nicht alle Materialen übernommen\r\n(Menge/Länge/Breite/Material leer)")
                  << named.skipped;
        if (!named.kept.isEmpty())
            lines << QStringLiteral("Diese Formeln können nicht berechnet werden; sie stehen so im Auftrag:") << named.kept;
        if (!named.divided.isEmpty())
            lines << QStringLiteral("Diese Formeln teilen durch 0; die Division zählt als 0, die Werte stehen so im Auftrag:")
                  << named.divided;
        if (named.more > 0)
            lines << QStringLiteral("... und %1 weitere Zeilen.").arg(named.more);
        // The notes are reset before the message is shown.
        named = ExpansionNotes();
        if (!lines.isEmpty())
            platform::showMessage(lines.join(QStringLiteral("\r\n")));
    }
    // Marked modified even when every row was left out.
    Order().MarkOrderModified(true);
    --ExpansionLevel();
}

void ExpandLibraryAssembly(const QString& name, const QString& countText, const QString& heading,
                           const QString& identifier)
{
    // The library name gets the ".WKA" extension and is resolved to an absolute path.
    const QString path = AbsoluteFromKelvaPath(name + QStringLiteral(".WKA"));
    // A library is read only where the writers of what named it - the
    // formula file, and the settings file naming the assembly folder -
    // could read it; whether it is there is said only where they could see.
    std::optional<filehandle::Writers> namedBy = libraryNamers().empty() ? std::nullopt : libraryNamers().back();
    if (const std::optional<filehandle::Writers> folder = KelvaFolderNamers(name + QStringLiteral(".WKA")))
        namedBy = namedBy ? filehandle::joinedWriters(*namedBy, *folder) : *folder;
    // Found case-insensitively; empty when no file matches.
    const QString disk = FindFileNoCase(path);
    if (disk.isEmpty()) {
        // When one of the naming writers could not see the path, the open is tried as them only to
        // get the reason; a handle that did open is closed at once.
        if (namedBy && !filehandle::writerWhoMayNotSee(*namedBy, ToDiskPath(path)).isEmpty()) {
            int handle = -1;
            const int refused = filehandle::openNamedToRead(*namedBy, ToDiskPath(path), &handle);
            if (refused == 0)
                ::close(handle);
            platform::showMessage(path + QStringLiteral(" kann nicht gelesen werden:\r\n") +
                                  filehandle::openReason(refused, ToDiskPath(path)));
            return;
        }
        platform::showMessage(QStringLiteral("Bibliothek ist nicht vorhanden: ") + path);
        return;
    }
    const QString key = QFileInfo(disk).absoluteFilePath();
    // Compared by absolute path, in any case: a library A naming B which names A stops at the
    // second A. The top-level formula file is in the list as well.
    if (openLibraries().contains(key, Qt::CaseInsensitive)) {
        platform::showMessage(QStringLiteral("Bibliothek enthält sich selbst und wird übersprungen: ") + name);
        return;
    }
    QVector<TAssemblyGridBlock> blocks;
    QString why;
    filehandle::Writers writers;
    // The read is restricted to what the naming writers could read; writers receives this
    // library's writers, which become the restriction for the libraries it names.
    if (!ReadAssemblyFile(disk, QStringLiteral("WKA"), blocks, &why, namedBy ? &*namedBy : nullptr, &writers) ||
        blocks.isEmpty()) {
        // A library the naming file's writers could not read is named with why.
        platform::showMessage(path + QStringLiteral(" kann nicht gelesen werden") +
                              (why.isEmpty() ? QString() : QStringLiteral(":\r\n") + why));
        return;
    }
    GridModel library;
    // Only the file's first block is expanded.
    ApplyAssemblyGridBlock(blocks.first(), library);
    // The three stacks are pushed together and popped in reverse after the recursion;
    // ExpandAssemblyFormulas has no early return, so the pops follow every push.
    openLibraries().append(key);
    libraryNamers().push_back(writers);
    notes().libraries.append(name);
    ExpandAssemblyFormulas(library, TextToInt(countText), heading, identifier);
    notes().libraries.removeLast();
    libraryNamers().pop_back();
    openLibraries().removeLast();
}

namespace {
// Expands the formula grid as the file it came from.
void expandFormulaGrid(int count, const QString& heading)
{
    // Every stack is reset first: the formula file's writers limit its libraries, and its own path
    // keeps it from naming itself.
    TAssemblyWorkspace& w = AssemblyWorkspace();
    openLibraries().clear();
    libraryNamers().assign(1, w.BGRFormelnWriters);
    if (!w.BGRFormelnDateiname.isEmpty()) {
        const QString disk = FindFileNoCase(AbsoluteFromKelvaPath(w.BGRFormelnDateiname));
        if (!disk.isEmpty())
            openLibraries().append(QFileInfo(disk).absoluteFilePath());
    }
    // -1 so the outermost expansion runs at level 0.
    ExpansionLevel() = -1;
    ExpandAssemblyFormulas(w.BGRFormelGrid, count, heading, InputIdentifier());
    openLibraries().clear();
    libraryNamers().clear();
}
} // namespace

bool ExpandCurrentAssembly()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    // Both the material and the formula grid must hold rows.
    if (w.BgrMaterialGrid.Rows() == 0 || w.BGRFormelGrid.Rows() == 0) {
        platform::showMessage(QStringLiteral("Keine Baugruppen-Daten vorhanden!"));
        return false;
    }
    if (!ShowAssemblyInput(false))
        return false;
    const int count = InputCount();
    // A count of 0 or less, or an entry that is no number, ends without expanding.
    if (count <= 0)
        return false;
    // The heading is the formula file's name without its extension.
    expandFormulaGrid(count, FileNameNoExt(w.BGRFormelnDateiname));
    return true;
}

bool ExpandPartsLists()
{
    TAssemblyWorkspace& w = AssemblyWorkspace();
    if (w.BgrMaterialGrid.Rows() == 0) {
        platform::showMessage(QStringLiteral("Keine Baugruppen-Daten vorhanden!"));
        return false;
    }
    if (w.StuecklistenGrid.Rows() == 0) {
        platform::showMessage(QStringLiteral("Keine Stücklisten vorhanden!"));
        return false;
    }
    // The formula grid is replaced by each parts list: unsaved formulas first.
    if (!QuerySaveAssembly(AssemblyModifiedFlags().Formulas, false))
        return false;
    if (!ShowAssemblyInput(true))
        return false;
    // Each parts-list row gives a count in column 1 and a file name without extension in column 2;
    // the file is loaded into the formula grid and expanded with that count, and a count of 0 is
    // expanded once.
    for (int r = 1; r <= w.StuecklistenGrid.Rows(); ++r) {
        const int count = TextToInt(w.StuecklistenGrid.CellText(1, r));
        const QString file = AbsoluteFromKelvaPath(w.StuecklistenGrid.CellText(2, r)) + QStringLiteral(".WKA");
        w.BGRFormelGrid.SetRows(0);
        LoadAssemblyFormulas(file, true);
        expandFormulaGrid(count, FileNameNoExt(file));
    }
    // Afterwards the formula grid holds none of the user's formulas, so it is emptied, unnamed and
    // marked unmodified.
    w.BGRFormelGrid.SetRows(0);
    w.BGRFormelnDateiname.clear();
    AssemblyModifiedFlags().Formulas = false;
    ShowFormulaPicture();
    // Notifies whoever set the workspace's change callback.
    if (w.Changed)
        w.Changed();
    return true;
}

bool ImportAssemblyPartsList()
{
    for (;;) {
        // A cancelled dialog or missing data ends the loop with false.
        if (!ExpandCurrentAssembly())
            return false;
        platform::DialogRequest ask;
        ask.kind = platform::DialogRequest::Kind::Confirm;
        ask.text = QStringLiteral("Import der Stückliste beendet");
        ask.icon = platform::Icon::Information;
        ask.buttons = {platform::Button::Yes, platform::Button::No, platform::Button::Retry};
        ask.buttonCaptions = {QStringLiteral("Zurück zum Auftrag"), QStringLiteral("Gleiche Stückliste"),
                              QStringLiteral("Neue Stückliste")};
        ask.defaultButton = platform::Button::Yes;
        const platform::Button answer = platform::dialogs().exec(ask).button;
        // Yes returns true and Retry runs another import; No or any other answer ends with false.
        if (answer == platform::Button::Yes)
            return true;
        if (answer != platform::Button::Retry)
            return false;
    }
}
