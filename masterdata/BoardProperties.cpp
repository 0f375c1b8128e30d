/*
 * Edits one record of the Platten table in a fixed dialog made of named line edits, group combos,
 * a table of number edits and a 7 by 10 grid of stock sizes, whose cells map to table columns
 * through BoardSizeRow. FillFromBoard copies the current record into the controls and keeps a
 * snapshot of each number edit and size cell as shown. EntryProblem and StoreBoardProperties
 * compare against that snapshot, so FillFromBoard must run before them. OK and the two row arrow
 * buttons run the same chain: CheckEntries, then ConfirmRename, then StoreBoardProperties, and
 * finally accept or a move to the next or previous record with a refill. One dialog instance is
 * shared through Platten_Eigenschaften and opened by ShowBoardProperties.
 */
#include "masterdata/BoardProperties.h"

#include "workspace/ToolDialogRunner.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "masterdata/RecordForm.h"
#include "masterdata/Services.h"
#include "platform/Dialogs.h"
#include "platform/ListRows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

// Maps a size row to its six Platten columns. Rows 1 to 3 are listed as they are. From row 4 on,
// each column advances by a fixed step per row, and length and width advance by two because they
// alternate. Row 5 gives i = 1 and {24, 25, 37, 83, 53, 76}; row 10 gives i = 6 and {34, 35, 42,
// 88, 58, 81}. Callers in this file pass 1 to 10 only.
TBoardSizeRow BoardSizeRow(int row)
{
    switch (row) {
    case 1: return {2, 3, 15, 19, 14, 72};
    case 2: return {8, 9, 16, 20, 50, 73};
    case 3: return {10, 11, 17, 21, 51, 74};
    default: {
        const int i = row - 4;
        return {22 + 2 * i, 23 + 2 * i, 36 + i, 82 + i, 52 + i, 75 + i};
    }
    }
}

QString OptimiseCellOfLock(const QString& lock)
{
    // The grid shows "N" only for a lock of "J", in any case; every other lock text, empty
    // included, shows "J". The mapping does not invert exactly: a lock of "x" shows "J" and would
    // be written back as "N". StoreBoardProperties writes a lock only when its cell changed, so
    // such a text survives an untouched row.
    return lock.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0 ? QStringLiteral("N") : QStringLiteral("J");
}

QString LockOfOptimiseCell(const QString& optimise)
{
    // Turns an "Optimieren" cell back into a lock: a checked "J" (any case) stores "N", and
    // anything else stores "J".
    return optimise.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0 ? QStringLiteral("N") : QStringLiteral("J");
}

namespace {
// Grid columns are 1-based. ColLength to ColPlace (2 to 7) hold the six fields of BoardSizeRow,
// and shownSizes_ keeps them at index column minus ColLength, 0 to 5.
enum SizeCol { ColLabel = 1, ColLength, ColWidth, ColStock, ColOptimise, ColOrderNo, ColPlace };

// A number shown with its decimals; a text that is no number is shown as it is.
QString shownNumber(const QString& stored, int decimals)
{
    if (stored.trimmed().isEmpty())
        return QString();
    // NAN as the fallback marks text that ParseFloat cannot read; such text comes back unchanged,
    // so the user sees what the table holds.
    const double v = ParseFloat(stored, NAN);
    if (std::isnan(v))
        return stored;
    return FormatNumber(v, decimals);
}
} // namespace

// Builds every control once and reads nothing from the table, so FillFromBoard has to fill them
// before each showing.
TPlatten_Eigenschaften::TPlatten_Eigenschaften(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Platten_Eigenschaften"));
    setWindowTitle(QStringLiteral("Eigenschaften der Platte"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    outer->addLayout(form);
    int row = 0;
    // Lays the controls out as two label/control pairs per grid row. Call n (counting from 0) goes
    // to grid row n/2, with its label in column 0 or 2 and the control beside it. The fifth call
    // (row = 4) lands in grid row 2, columns 0 and 1; the sixth lands in row 2, columns 2 and 3.
    auto place = [&](const QString& caption, QWidget* w) {
        form->addWidget(new QLabel(caption, this), row / 2, (row % 2) * 2);
        form->addWidget(w, row / 2, (row % 2) * 2 + 1);
        ++row;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    Plattenart = edit("Plattenart");
    QFont bold = Plattenart->font();
    bold.setBold(true);
    Plattenart->setFont(bold);
    place(QStringLiteral("Plattenart"), Plattenart);
    // The three group combos share one drop-down handler, which refills the list from all boards
    // each time the list opens.
    auto combo = [this](const char* name) {
        auto* c = new TDropDownCombo(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        platform::FitRowsToAccents(*c->view());
        c->OnDropDown = [this, c] { GruppeDropDown(c); };
        return c;
    };
    Gruppe = combo("Gruppe");
    place(QStringLiteral("Gruppe"), Gruppe);
    Gruppe1 = combo("Gruppe1");
    place(QStringLiteral("Gruppe I"), Gruppe1);
    Gruppe2 = combo("Gruppe2");
    place(QStringLiteral("Gruppe II"), Gruppe2);
    // Each entry gives a number edit's name, its label, its Platten column and the decimals shown.
    // The column is what FillFromBoard reads and what StoreBoardProperties writes.
    const struct {
        const char* name;
        const char* caption;
        int column;
        int decimals;
    } numbers[] = {{"Anschnitt", "Anschnitt", 5, 1},    {"SchnittStaerke", "Schnittstärke", 6, 1},
                   {"Staerke", "Stärke", 4, 1},         {"OptStufe", "Opt.-Stufe", 48, 0},
                   {"Gewicht", "Gewicht", 13, 1},       {"Preis1", "Preis", 12, 2},
                   {"Preis2", "Preis 2", 43, 2},        {"Preis3", "Preis 3", 64, 2},
                   {"Preis4", "Preis 4", 66, 2},        {"Preis4Ab", "ab", 67, 0},
                   {"Preis5", "Preis 5", 68, 2},        {"Preis5Ab", "ab", 69, 0},
                   {"Preis6", "Preis 6", 70, 2},        {"Preis6Ab", "ab", 71, 0},
                   {"AnschnittL", "Anschnitt Links", 59, 1}, {"AnschnittR", "Anschnitt Rechts", 60, 1},
                   {"AnschnittV", "Anschnitt Vorne", 61, 1}, {"AnschnittH", "Anschnitt Hinten", 62, 1}};
    for (const auto& n : numbers) {
        NumberField f;
        f.edit = edit(n.name);
        f.column = n.column;
        f.decimals = n.decimals;
        // The caption names the field in messages. For "Preis4Ab" the character at index 5 is '4',
        // which gives "Preis 4 ab", while the label and tooltip keep the short "ab".
        f.caption = QString::fromUtf8(n.caption);
        // "ab" is read beside its price; a message names both.
        if (QLatin1String(n.name).endsWith(QLatin1String("Ab")))
            f.caption = QStringLiteral("Preis %1 ab").arg(QLatin1Char(n.name[5]));
        // Trims, kerf, thickness, weight and quantities cannot be negative;
        // the quantity from which a price applies and the level are counts.
        const QString name = QLatin1String(n.name);
        // Anschnitt gets Trim and prices without "Ab" accept any sign. OptStufe and the three "ab"
        // quantities have 0 decimals and must be whole and not negative. The remaining edits, the
        // four side trims among them, must not be negative.
        if (name == QLatin1String("Anschnitt"))
            f.rule = NumberRule::Trim;
        else if (name.startsWith(QLatin1String("Preis")) && !name.endsWith(QLatin1String("Ab")))
            f.rule = NumberRule::Any;
        else if (n.decimals == 0)
            f.rule = NumberRule::WholeNotNegative;
        else
            f.rule = NumberRule::NotNegative;
        // numbers_ is a hash with no fixed order, so this list keeps the table's order.
        // EntryProblem walks it and reports the first wrong edit in the order the user sees them.
        numberOrder_.append(name);
        f.edit->setToolTip(QString::fromUtf8(n.caption));
        numbers_.insert(QLatin1String(n.name), f);
        place(QString::fromUtf8(n.caption), f.edit);
    }
    Struktur = new QCheckBox(QStringLiteral("Struktur"), this);
    Struktur->setObjectName(QStringLiteral("Struktur"));
    place(QString(), Struktur);
    Preiseinheit = edit("Preiseinheit");
    place(QStringLiteral("Preiseinheit"), Preiseinheit);
    RALText = edit("RALText");
    place(QStringLiteral("RAL"), RALText);
    RAL_Nr = edit("RAL_Nr");
    place(QStringLiteral("RAL-Nr."), RAL_Nr);
    RAL_Farbe = edit("RAL_Farbe");
    place(QStringLiteral("RAL-Farbe"), RAL_Farbe);

    // One row per stock size. Column 1 holds only the fixed labels "Größe1" to "Größe10" and
    // cannot be edited.
    GroesseModel = new GridModel(7, 10, this);
    GroesseModel->SetCheckBoxValues(QStringLiteral("J|N"));
    const QStringList headings{QString(), QStringLiteral("Länge"), QStringLiteral("Breite"), QStringLiteral("Bestand"),
                               QStringLiteral("Optimieren"), QStringLiteral("BestellNr"), QStringLiteral("Lagerort")};
    for (int c = 1; c <= 7; ++c)
        GroesseModel->SetHeading(c, headings.at(c - 1));
    GroesseModel->Column(ColLabel).readOnly = true;
    // The optimise column is a check box whose two texts are "J" and "N", the same texts
    // OptimiseCellOfLock produces.
    GroesseModel->Column(ColOptimise).checkBox = true;
    GroesseModel->Column(ColOptimise).checkBoxValues = QStringLiteral("J|N");
    GroesseModel->ColumnChanged(ColLabel);
    GroesseModel->ColumnChanged(ColOptimise);
    for (int r = 1; r <= 10; ++r)
        GroesseModel->SetCellText(ColLabel, r, QStringLiteral("Größe") + QString::number(r));
    Groesse = new TMyGrid(GroesseModel, this);
    Groesse->setObjectName(QStringLiteral("Groesse"));
    outer->addWidget(Groesse);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Abbruch"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    SpinUp = new QToolButton(this);
    SpinUp->setObjectName(QStringLiteral("SpinButton1Up"));
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = new QToolButton(this);
    SpinDown->setObjectName(QStringLiteral("SpinButton1Down"));
    SpinDown->setArrowType(Qt::DownArrow);
    buttons->addWidget(new QLabel(QStringLiteral("Zeile auf / ab"), this));
    buttons->addWidget(SpinUp);
    buttons->addWidget(SpinDown);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    outer->addLayout(buttons);
    // OK stores through BitBtn1Click, while Abbruch rejects and writes nothing. The up arrow moves
    // to the previous board and the down arrow to the next one, each after storing.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpinUp, &QToolButton::clicked, this, [this] { SpinButton1UpClick(); });
    connect(SpinDown, &QToolButton::clicked, this, [this] { SpinButton1DownClick(); });
    // Return moves from field to field; OK stores the board by its click or its own key.
    EnterMovesFocus(this);
}

// Reads the record Platten currently stands on. It must run before EntryProblem or
// StoreBoardProperties, whose "left alone" tests compare against the stored and shown texts kept
// here.
void TPlatten_Eigenschaften::FillFromBoard()
{
    TDatenBank* t = Platten;
    Plattenart->setText(t->GetField(1));
    Gruppe->setEditText(t->GetField(18));
    for (auto it = numbers_.begin(); it != numbers_.end(); ++it) {
        NumberField& f = it.value();
        // stored keeps the raw table text and shown the formatted one. An edit still showing shown
        // counts as unchanged and gets its stored text written back, so rounding to the shown
        // decimals never reaches the table.
        f.stored = t->GetField(f.column);
        f.shown = shownNumber(f.stored, f.decimals);
        f.edit->setText(f.shown);
    }
    Struktur->setChecked(JNToBool(t->GetField(7), false));
    Preiseinheit->setText(t->GetField(63));
    // Cleared on every fill so that no row snapshot belongs to a previous board.
    shownSizes_.clear();
    for (int r = 1; r <= 10; ++r) {
        const TBoardSizeRow s = BoardSizeRow(r);
        GroesseModel->SetCellText(ColLength, r, t->GetField(s.Length));
        GroesseModel->SetCellText(ColWidth, r, t->GetField(s.Width));
        GroesseModel->SetCellText(ColStock, r, t->GetField(s.Stock));
        // The grid holds the inverse of the lock field; see OptimiseCellOfLock.
        GroesseModel->SetCellText(ColOptimise, r, OptimiseCellOfLock(t->GetField(s.Lock)));
        GroesseModel->SetCellText(ColOrderNo, r, t->GetField(s.OrderNo));
        GroesseModel->SetCellText(ColPlace, r, t->GetField(s.Place));
        // The snapshot is read back from the model rather than taken from the field texts, so a
        // later CellText of an untouched cell compares equal to it.
        QStringList shown;
        for (int c = ColLength; c <= ColPlace; ++c)
            shown << GroesseModel->CellText(c, r);
        shownSizes_.append(shown);
    }
    // Gruppe1, Gruppe2 and the three RAL edits are emptied and disabled on every fill;
    // StoreBoardProperties never reads them.
    for (QComboBox* c : {static_cast<QComboBox*>(Gruppe1), static_cast<QComboBox*>(Gruppe2)}) {
        c->clear();
        c->setEditText(QString());
        c->setEnabled(false);
    }
    for (QLineEdit* e : {RALText, RAL_Nr, RAL_Farbe}) {
        e->clear();
        e->setEnabled(false);
    }
    setWindowTitle(QStringLiteral("Eigenschaften der Platte"));
}

// Writes into the current record only and does not move the cursor. Key, group, price unit, order
// number and storage place go through setText, which can report a text the table keeps in another
// form. Numbers, lengths, widths, stocks and locks are written without that check.
void TPlatten_Eigenschaften::StoreBoardProperties()
{
    TDatenBank* t = Platten;
    // A text the table holds in another form is named once it is written.
    QStringList notKept;
    auto setText = [&](int column, const QString& text) {
        t->SetField(column, text);
        // No report is gathered in database mode. The key is written first, so for every later
        // field t->GetField(1) names the board by its new key.
        if (!t->DatabaseMode())
            if (const QString line = TextNotKeptInTable(t, t->GetField(1), column, text); !line.isEmpty())
                notKept << line;
    };
    setText(1, Plattenart->text());
    setText(18, Gruppe->currentText());
    for (const NumberField& f : std::as_const(numbers_)) {
        // A control the user left alone keeps the board's own text (not the
        // rounded text it shows).
        const QString text = f.edit->text();
        t->SetField(f.column, text == f.shown ? f.stored : text);
    }
    // The check box is written only when its state differs from how JNToBool reads the stored
    // text, so a stored text that reads the same is left as it is.
    if (Struktur->isChecked() != JNToBool(t->GetField(7), false))
        t->SetField(7, BoolToJN(Struktur->isChecked()));
    setText(63, Preiseinheit->text());
    // Each size row writes only the cells whose text differs from the snapshot. The bounds check
    // lets this run even when shownSizes_ is empty, and in that case every cell is written.
    for (int r = 1; r <= 10; ++r) {
        const TBoardSizeRow s = BoardSizeRow(r);
        const struct {
            int cell;
            int field;
        } sizeCells[] = {{ColLength, s.Length}, {ColWidth, s.Width},     {ColStock, s.Stock},
                         {ColOptimise, s.Lock}, {ColOrderNo, s.OrderNo}, {ColPlace, s.Place}};
        for (const auto& slot : sizeCells) {
            const QString text = GroesseModel->CellText(slot.cell, r);
            if (r - 1 < shownSizes_.size() && text == shownSizes_.at(r - 1).value(slot.cell - ColLength))
                continue;
            // An edited optimise cell goes back through LockOfOptimiseCell, so a cell showing "J"
            // stores "N".
            if (slot.cell == ColOptimise)
                t->SetField(slot.field, LockOfOptimiseCell(text));
            else if (slot.cell == ColOrderNo || slot.cell == ColPlace)
                setText(slot.field, text);
            else
                t->SetField(slot.field, text);
        }
    }
    // The collected lines are handed over in one call, after all fields are written.
    TellTextsNotKeptInTable(t, notKept);
}

// Picks the control for a Platten column. Fixed fields come first, then number edits. The grid is
// searched only if nothing matched, and the matching cell becomes the grid's current index. A
// column not found, 0 included, leaves OK as the target.
void TPlatten_Eigenschaften::SelectField(int field)
{
    QWidget* target = BitBtn1;
    if (field == 1)
        target = Plattenart;
    else if (field == 18)
        target = Gruppe;
    else if (field == 7)
        target = Struktur;
    else if (field == 63)
        target = Preiseinheit;
    for (const NumberField& f : std::as_const(numbers_))
        if (f.column == field)
            target = f.edit;
    for (int r = 1; r <= 10 && target == BitBtn1; ++r) {
        const TBoardSizeRow s = BoardSizeRow(r);
        for (const auto& [cell, column] : {std::pair{int(ColLength), s.Length}, {int(ColWidth), s.Width},
                                           {int(ColStock), s.Stock}, {int(ColOptimise), s.Lock},
                                           {int(ColOrderNo), s.OrderNo}, {int(ColPlace), s.Place}})
            if (column == field) {
                // DisplayRowOf and DisplayColOf return 1-based display positions here while the
                // model index is 0-based, so both are reduced by one.
                Groesse->setCurrentIndex(
                    GroesseModel->index(GroesseModel->DisplayRowOf(r) - 1, GroesseModel->DisplayColOf(cell) - 1));
                target = Groesse;
            }
    }
    // Given the keys as a tab gives them: a line's text is selected.
    target->setFocus(Qt::TabFocusReason);
    // For an editable combo the selection is made on its line edit. A check box, the grid or OK
    // only get the focus.
    if (auto* line = qobject_cast<QLineEdit*>(target))
        line->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

// With no table, or with the key unchanged, there is nothing to confirm. The question names the
// old and new key. Any answer other than Yes returns false and puts the key field back in focus
// with its text selected, so OK and the arrow buttons stop before anything is written.
bool TPlatten_Eigenschaften::ConfirmRename()
{
    const QString stored = Platten ? Platten->GetField(1) : QString();
    const QString typed = Plattenart->text();
    if (!Platten || typed == stored)
        return true;
    const QString question = QStringLiteral("Die Plattenart \"%1\" wird in \"%2\" umbenannt.\n"
                                            "Soll die Platte umbenannt werden?")
                                 .arg(stored, typed);
    if (platform::confirm(question, platform::Icon::Question, {platform::Button::Yes, platform::Button::No},
                          platform::Button::No, QStringLiteral("Eigenschaften der Platte")) == platform::Button::Yes)
        return true;
    SelectField(1);
    return false;
}

// Checks in the order the user meets the fields: the empty key, the key check of FieldEditProblem,
// the number edits in numberOrder_, then lengths, widths and stocks row by row. It returns the
// first problem found. Untouched values are never checked. Only a grid problem sets sizeRow and
// sizeCol; otherwise they keep what the caller passed.
QString TPlatten_Eigenschaften::EntryProblem(QWidget** field, int* sizeRow, int* sizeCol) const
{
    if (field)
        *field = nullptr;
    if (Plattenart->text().trimmed().isEmpty()) {
        if (field)
            *field = Plattenart;
        return QStringLiteral("Die Plattenart darf nicht leer sein.");
    }
    // A changed key takes the check of every key typed into the master
    // data: a name another board has would hide one of the two from every
    // run.
    if (const QString key = Platten ? FieldEditProblem(Platten, Platten->KeyFieldIndex(), Platten->GetField(1),
                                                       Plattenart->text())
                                    : QString();
        !key.isEmpty()) {
        if (field)
            *field = Plattenart;
        return key;
    }
    for (const QString& name : numberOrder_) {
        const NumberField& f = numbers_[name];
        // A value the user left alone is the board's own and stays as it is.
        if (f.edit->text() == f.shown)
            continue;
        const QString problem = NumberFieldProblem(f.caption, f.edit->text(), f.rule);
        if (!problem.isEmpty()) {
            if (field)
                *field = f.edit;
            return problem;
        }
    }
    for (int r = 1; r <= 10; ++r)
        for (int c : {int(ColLength), int(ColWidth), int(ColStock)}) {
            const QString text = GroesseModel->CellText(c, r);
            if (r - 1 < shownSizes_.size() && text == shownSizes_.at(r - 1).value(c - ColLength))
                continue;
            // The message names the heading and the size; column ColWidth in row 3 gives "Breite
            // (Größe 3)". Order number, storage place and the optimise column are not checked.
            const QString caption = GroesseModel->Column(c).heading + QStringLiteral(" (Größe ") + QString::number(r) + QLatin1Char(')');
            const QString problem =
                NumberFieldProblem(caption, text, NumberRule::NotNegative);
            if (!problem.isEmpty()) {
                if (field)
                    *field = Groesse;
                if (sizeRow)
                    *sizeRow = r;
                if (sizeCol)
                    *sizeCol = c;
                return problem;
            }
        }
    return {};
}

// Shows the message first. For a grid cell it then moves the current index to that cell before
// focusing, so the user lands on the cell to correct.
bool TPlatten_Eigenschaften::CheckEntries()
{
    QWidget* field = nullptr;
    int row = 0, col = 0;
    const QString problem = EntryProblem(&field, &row, &col);
    if (problem.isEmpty())
        return true;
    platform::showMessage(problem);
    if (field == Groesse && row > 0) {
        Groesse->setCurrentIndex(GroesseModel->index(GroesseModel->DisplayRowOf(row) - 1, GroesseModel->DisplayColOf(col) - 1));
    }
    if (field)
        field->setFocus();
    return false;
}

void TPlatten_Eigenschaften::BitBtn1Click()
{
    // Nothing is written until every entry is right; the dialog stays open.
    if (!CheckEntries() || !ConfirmRename())
        return;
    // Storing comes only after both checks pass; accept then closes the dialog with the record
    // changed but not moved.
    StoreBoardProperties();
    accept();
}

// The board is stored before the move, so the checks and the rename question guard every step. A
// step forward counts as done only when Next lands on a record rather than at Eof. After a failed
// step forward, Last puts the cursor on the final board; a failed Prior gets no repositioning. In
// every case the dialog is refilled from wherever the cursor stands.
void TPlatten_Eigenschaften::moveAndRefill(bool next)
{
    if (!CheckEntries() || !ConfirmRename())
        return;
    StoreBoardProperties();
    const bool moved = next ? Platten->Next() && !Platten->Eof() : Platten->Prior();
    if (!moved) {
        // At the first or last board the dialog stays on the stored board.
        if (next)
            Platten->Last();
        FillFromBoard();
        return;
    }
    FillFromBoard();
}

// Down steps to the next board, up to the previous one.
void TPlatten_Eigenschaften::SpinButton1DownClick() { moveAndRefill(true); }
void TPlatten_Eigenschaften::SpinButton1UpClick() { moveAndRefill(false); }

// Walks every record from First and collects the distinct non-empty texts of column 18 in table
// order. It then restores the saved bookmark so the cursor returns to the board being edited. All
// three combos get the same list, and the typed text is put back after clear() wipes it.
void TPlatten_Eigenschaften::GruppeDropDown(QComboBox* combo)
{
    const QString bookmark = Platten->GetBookmark();
    QStringList groups;
    if (Platten->First()) {
        do {
            const QString g = Platten->GetField(18);
            if (!g.isEmpty() && !groups.contains(g))
                groups.append(g);
        } while (Platten->Next());
    }
    Platten->SetBookmark(bookmark);
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(groups);
    combo->setEditText(text);
}

// One dialog for the whole program, made on first use with the tool window parent. When it is
// destroyed the pointer is cleared, so the next call builds a new dialog.
TPlatten_Eigenschaften& Platten_Eigenschaften()
{
    static TPlatten_Eigenschaften* form = nullptr;
    if (!form) {
        form = new TPlatten_Eigenschaften(ToolWindowParent());
        QObject::connect(form, &QObject::destroyed, [] { form = nullptr; });
    }
    return *form;
}

// Does nothing without a Platten table. The key is set in the dialog before the record form test.
// If a record form parses, the editor's page for the board opens instead and the dialog is not
// filled. A dialog that is already visible is only refilled and focused, not run again.
void ShowBoardProperties(int field)
{
    if (!Platten)
        return;
    TPlatten_Eigenschaften& dialog = Platten_Eigenschaften();
    dialog.Plattenart->setText(Platten->GetField(1));
    if (RecordFormParses(QStringLiteral("Platten"))) {
        ShowStammdaten(Platten, 1, Platten->GetField(1));
        return;
    }
    dialog.FillFromBoard();
    dialog.SelectField(field);
    if (dialog.isVisible())
        return;
    RunToolDialog(dialog);
}
