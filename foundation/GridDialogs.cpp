/*
 * Two modal dialogs that edit a TMyStringGrid. TFeld_Eigenschaften edits one column's header text,
 * width, colour and packed format code. Tquorix_Eigenschaft edits the cells of one data row. In
 * the column dialog, Prepare or ShowColumnProperties must run first to set grid_; after that, each
 * control change is written to the grid at once through ApplyColumn, and the loading_ flag keeps
 * the signals raised by LoadColumn and the handlers themselves from writing back. The row dialog
 * keeps no member per control: it finds its controls by object name, gets the grid column from
 * that name through FieldColumn, and moves data with LoadRow and StoreRow.
 */
#include "foundation/GridDialogs.h"

#include "platform/ProgramState.h"
#include "foundation/StringGrid.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// LoadColumn and ApplyColumn use the index, not the text: 0 is text, 1 is numbers (kind bits 3), 2
// is logical (kind bits 2), and 3 is the kind written only for column 0 (kind bits 1).
const QStringList kKinds = {QStringLiteral("Text"), QStringLiteral("Zahlen"), QStringLiteral("Logisch"),
                            QStringLiteral("Zeilennr")};
// The index order maps to the low two format bits: 0 left is code 1, 1 centred is code 2, and 2
// right is code 0.
const QStringList kAlignments = {QStringLiteral("Links"), QStringLiteral("Zentriert"), QStringLiteral("Rechts")};
// A logical column keeps the chosen index in NK, and so in format bits 4 and 5, which hold 0 to 3.
const QStringList kLetters = {QStringLiteral("  J   N"), QStringLiteral("  Y  N"), QStringLiteral("  N   J "),
                              QStringLiteral("  v   X")};

// An unnamed label keeps an empty object name, for which FieldColumn gives 0, so it never counts
// as a row field in Tquorix_Eigenschaft.
QLabel* label(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// TFeld_Eigenschaften

TFeld_Eigenschaften::TFeld_Eigenschaften(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Feld_Eigenschaften"));
    setWindowTitle(QStringLiteral("Feldeigenschaften"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    auto* form = new QGridLayout;
    Column = new QSpinBox(this);
    Column->setObjectName(QStringLiteral("Column"));
    Feldname = new QLineEdit(this);
    Feldname->setObjectName(QStringLiteral("Feldname"));
    Feldbreite = new QSpinBox(this);
    Feldbreite->setObjectName(QStringLiteral("Feldbreite"));
    Feldbreite->setRange(0, 800);
    Feldtyp = new QComboBox(this);
    Feldtyp->setObjectName(QStringLiteral("Feldtyp"));
    Feldtyp->addItems(kKinds);
    NK = new QSpinBox(this);
    NK->setObjectName(QStringLiteral("NK"));
    NK->setRange(0, 200);
    NK_typ = label(QStringLiteral("Nachkomma"), this, QStringLiteral("NK_typ"));
    boolean_box = new QComboBox(this);
    boolean_box->setObjectName(QStringLiteral("boolean_box"));
    boolean_box->addItems(kLetters);
    boolean_box->setVisible(false);
    Ausrichtung = new QComboBox(this);
    Ausrichtung->setObjectName(QStringLiteral("Ausrichtung"));
    Ausrichtung->addItems(kAlignments);
    Feld_aktiv = new QCheckBox(QStringLiteral("Aktiv"), this);
    Feld_aktiv->setObjectName(QStringLiteral("Feld_aktiv"));
    Farbe = new QLineEdit(this);
    Farbe->setObjectName(QStringLiteral("Farbe"));
    Farbe->setReadOnly(true);
    Button1 = new QPushButton(QStringLiteral("Farbe ändern"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    int row = 0;
    form->addWidget(label(QStringLiteral("Spalte"), this), row, 0);
    form->addWidget(Column, row++, 1);
    form->addWidget(label(QStringLiteral("Feldname"), this), row, 0);
    form->addWidget(Feldname, row++, 1);
    form->addWidget(label(QStringLiteral("Feldbreite"), this), row, 0);
    form->addWidget(Feldbreite, row++, 1);
    form->addWidget(label(QStringLiteral("Feldtyp"), this), row, 0);
    form->addWidget(Feldtyp, row++, 1);
    form->addWidget(NK_typ, row, 0);
    form->addWidget(NK, row, 1);
    form->addWidget(boolean_box, row++, 1); // same place as NK
    form->addWidget(label(QStringLiteral("Ausrichtung"), this), row, 0);
    form->addWidget(Ausrichtung, row++, 1);
    form->addWidget(Feld_aktiv, row++, 1);
    form->addWidget(Farbe, row, 0);
    form->addWidget(Button1, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);

    // A cancelled QColorDialog returns an invalid colour; the passed value is then left untouched
    // and false is returned.
    ChooseColour = [this](quint32& colour) {
        const QColor c = QColorDialog::getColor(grid::toQColor(colour), this);
        if (!c.isValid())
            return false;
        colour = grid::fromQColor(c);
        return true;
    };

    // The value handlers reached from here do nothing while loading_ is set, so filling the
    // controls in code does not write to the grid.
    connect(Column, &QSpinBox::valueChanged, this, [this] { ColumnChange(); });
    connect(Feldname, &QLineEdit::textChanged, this, [this] { FeldnameChange(); });
    connect(Feldbreite, &QSpinBox::valueChanged, this, [this] { FeldbreiteChange(); });
    connect(Feldtyp, &QComboBox::currentIndexChanged, this, [this] { FeldtypChange(); });
    connect(NK, &QSpinBox::valueChanged, this, [this] { NKChange(); });
    connect(boolean_box, &QComboBox::activated, this, [this] { boolean_boxChange(); });
    connect(Ausrichtung, &QComboBox::currentIndexChanged, this, [this] { AusrichtungChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // OK writes the controls once more before closing. Abbrechen only closes, so changes the
    // handlers already wrote stay in the grid. A colour picked with Button1 reaches the grid only
    // through a later ApplyColumn.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); accept(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFeld_Eigenschaften::Prepare(TMyStringGrid* grid, int displayPos)
{
    grid_ = grid;
    if (!grid)
        return;
    // Blocks ColumnChange while the range and value are set, then loads once explicitly. setValue
    // emits nothing when the value is unchanged, so the explicit call also covers reopening on the
    // same column.
    loading_ = true;
    // The range clamps the request: with 5 columns it is 0 to 4, and a displayPos of 9 becomes 4.
    // This is why Column->value() is loaded rather than displayPos.
    Column->setRange(0, std::max(0, grid->GetColCount() - 1));
    Column->setValue(displayPos);
    loading_ = false;
    LoadColumn(Column->value());
}

void TFeld_Eigenschaften::ShowColumnProperties(TMyStringGrid* grid, int displayPos)
{
    Prepare(grid, displayPos);
    if (grid && !Unattended())
        exec();
}

void TFeld_Eigenschaften::showColour()
{
    QPalette pal = Farbe->palette();
    pal.setColor(QPalette::Base, grid::toQColor(colour_));
    Farbe->setPalette(pal);
}

void TFeld_Eigenschaften::showLettersBox(bool logical)
{
    boolean_box->setVisible(logical);
    NK->setVisible(!logical);
    NK_typ->setText(logical ? QStringLiteral("J/N Anzeige") : QStringLiteral("Nachkomma"));
}

void TFeld_Eigenschaften::LoadColumn(int p)
{
    if (!grid_)
        return;
    loading_ = true;
    setWindowTitle(QStringLiteral("Eigenschaften für Feld ") + QString::number(grid_->DataColOf(p)));
    Feldname->setText(grid_->GetDisplayCell(p, 0));
    const int width = grid_->GetColumnWidth(p);
    Feldbreite->setValue(width);
    Feld_aktiv->setChecked(width > 3);
    colour_ = grid_->GetColumnColor(p);
    showColour();
    // The format code packs bits 0-1 alignment, bits 2-3 kind, and bits 4-5 decimals or letters
    // index. Example: 44 gives kind 3 (index 1, numbers), alignment 0 (index 2, right) and NK 2.
    const int code = grid_->GetColumnFormat(p);
    switch ((code >> 2) & 3) {
    case 3: Feldtyp->setCurrentIndex(1); break;
    case 2: Feldtyp->setCurrentIndex(2); break;
    case 1: Feldtyp->setCurrentIndex(3); break;
    default: Feldtyp->setCurrentIndex(0); break;
    }
    switch (code & 3) {
    case 0: Ausrichtung->setCurrentIndex(2); break;
    case 2: Ausrichtung->setCurrentIndex(1); break;
    default: Ausrichtung->setCurrentIndex(0); break;
    }
    NK->setValue((code >> 4) & 3);
    const bool logical = Feldtyp->currentIndex() == 2;
    if (logical)
        boolean_box->setCurrentIndex(NK->value());
    showLettersBox(logical);
    loading_ = false;
}

void TFeld_Eigenschaften::ApplyColumn(int p)
{
    if (!grid_ || p < 0 || p >= grid_->GetColCount())
        return;
    // Raised so that the width correction below does not re-enter through FeldbreiteChange. It is
    // restored rather than cleared, so a caller that had it set keeps it set.
    const bool wasLoading = loading_;
    loading_ = true;
    grid_->SetDisplayCell(p, 0, Feldname->text());
    // Keeps width and Aktiv consistent with LoadColumn's test of width > 3: an active column of
    // width 3 or less gets 20, and an inactive one gets 0.
    if (Feld_aktiv->isChecked() && Feldbreite->value() <= 3)
        Feldbreite->setValue(20);
    else if (!Feld_aktiv->isChecked())
        Feldbreite->setValue(0);
    grid_->SetColumnWidth(p, Feldbreite->value());
    // Rebuilds the code that LoadColumn unpacks. Example: right (0), NK 2 (32) and numbers (12)
    // give 44. The same settings on column 0 give 36, because column 0 always gets kind bits 1
    // whatever Feldtyp shows.
    int code = 0;
    switch (Ausrichtung->currentIndex()) {
    case 0: code = 1; break;  // Links
    case 1: code = 2; break;  // Zentriert
    default: code = 0; break; // Rechts
    }
    // NK is capped at 3 so it stays within bits 4 and 5.
    code += 16 * std::min(NK->value(), 3);
    if (p == 0)
        code += 4; // the running-number column
    else if (Feldtyp->currentIndex() == 1)
        code += 12;
    else if (Feldtyp->currentIndex() == 2)
        code += 8;
    // Text, or index 3 on any column but 0, leaves the kind bits at 0, which LoadColumn shows as
    // text.
    grid_->SetColumnFormat(p, code);
    grid_->SetColumnColor(p, colour_);
    loading_ = wasLoading;
}

void TFeld_Eigenschaften::ColumnChange()
{
    if (!loading_)
        LoadColumn(Column->value());
}

void TFeld_Eigenschaften::ColumnEnter()
{
    if (!loading_)
        ApplyColumn(Column->value());
}

void TFeld_Eigenschaften::FeldnameChange()
{
    if (!loading_)
        ApplyColumn(Column->value());
}

void TFeld_Eigenschaften::FeldbreiteChange()
{
    // Width edits go straight to the grid without ApplyColumn, so Aktiv and the format are not
    // rewritten here.
    if (!loading_ && grid_)
        grid_->SetColumnWidth(Column->value(), Feldbreite->value());
}

void TFeld_Eigenschaften::FeldtypChange()
{
    if (loading_)
        return;
    const int kind = Feldtyp->currentIndex();
    loading_ = true;
    // Switching to numbers moves a left alignment to right, and switching to text moves a right
    // alignment to left; other combinations keep the user's choice. This runs under loading_, so
    // AusrichtungChange does not apply halfway.
    if (kind == 1 && Ausrichtung->currentIndex() == 0)
        Ausrichtung->setCurrentIndex(2);
    else if (kind == 0 && Ausrichtung->currentIndex() == 2)
        Ausrichtung->setCurrentIndex(0);
    const bool logical = kind == 2;
    if (logical)
        boolean_box->setCurrentIndex(std::min(NK->value(), 3));
    showLettersBox(logical);
    loading_ = false;
    ApplyColumn(Column->value());
}

void TFeld_Eigenschaften::NKChange()
{
    if (!loading_)
        ApplyColumn(Column->value());
}

void TFeld_Eigenschaften::boolean_boxChange()
{
    if (loading_)
        return;
    loading_ = true;
    // The letters index is stored through NK, which ApplyColumn puts into bits 4-5. loading_ keeps
    // NKChange from applying a second time.
    NK->setValue(boolean_box->currentIndex());
    loading_ = false;
    ApplyColumn(Column->value());
}

void TFeld_Eigenschaften::AusrichtungChange()
{
    if (!loading_)
        ApplyColumn(Column->value());
}

void TFeld_Eigenschaften::Button1Click()
{
    quint32 c = colour_;
    // An empty ChooseColour makes the button do nothing. A chosen colour is only kept in colour_
    // and shown in Farbe.
    if (ChooseColour && ChooseColour(c)) {
        colour_ = c;
        showColour();
    }
}

void TFeld_Eigenschaften::BitBtn1Click()
{
    ApplyColumn(Column->value());
}

// ---------------------------------------------------------------------------
// Tquorix_Eigenschaft

Tquorix_Eigenschaft::Tquorix_Eigenschaft(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("quorix_Eigenschaft"));
    auto* layout = new QGridLayout(this);

    struct LabelDef { int n; const char* text; };
    const LabelDef labels[] = {{1, "Kennung"}, {2, "Stück"}, {3, "Bemerkung"}, {4, "Plattenart"},
                               {5, "Länge"}, {6, "Breite"}, {11, "Furnier Oben"}, {12, "Furnier unten"}};
    QHash<int, QLabel*> labelOf;
    for (const LabelDef& d : labels)
        labelOf[d.n] = label(QString::fromUtf8(d.text), this, QStringLiteral("Feld%1").arg(d.n));
    QHash<int, QLineEdit*> edit;
    for (int n = 1; n <= 12; ++n) {
        edit[n] = new QLineEdit(this);
        edit[n]->setObjectName(QStringLiteral("Edit%1").arg(n));
    }
    // The board outline with the edges around it and the coatings beside it.
    auto* board = new QFrame(this);
    board->setObjectName(QStringLiteral("Shape1"));
    board->setFrameShape(QFrame::Box);
    board->setMinimumSize(160, 80);
    coatingOutline_ = new QFrame(this);
    coatingOutline_->setObjectName(QStringLiteral("Shape2"));
    coatingOutline_->setFrameShape(QFrame::Box);
    coatingOutline_->setVisible(false);

    int r = 0;
    for (int n : {1, 2, 3, 4, 5, 6}) {
        layout->addWidget(labelOf[n], r, 0);
        layout->addWidget(edit[n], r++, 1, 1, 3);
    }
    layout->addWidget(edit[9], r++, 2);        // edge back
    layout->addWidget(edit[8], r, 1);          // edge left
    layout->addWidget(board, r, 2);
    layout->addWidget(edit[10], r++, 3);       // edge right
    layout->addWidget(edit[7], r++, 2);        // edge front
    layout->addWidget(labelOf[11], r, 0);
    layout->addWidget(edit[11], r, 1);
    layout->addWidget(coatingOutline_, r++, 2, 2, 1);
    layout->addWidget(labelOf[12], r, 0);
    layout->addWidget(edit[12], r++, 1);

    // FieldColumn reads 13, 14 and 15 from the two characters after the four-letter prefix, so
    // these boxes map to those grid columns.
    auto* cb13 = new QCheckBox(QStringLiteral("Vorrang beim Optimieren"), this);
    cb13->setObjectName(QStringLiteral("CBFI13"));
    auto* cb14 = new QCheckBox(QStringLiteral("durchgehendes Furnier"), this);
    cb14->setObjectName(QStringLiteral("CBDU14"));
    auto* cb15 = new QCheckBox(QStringLiteral("Teil nicht Optimieren"), this);
    cb15->setObjectName(QStringLiteral("CBFI15"));
    layout->addWidget(cb13, r++, 0, 1, 4);
    layout->addWidget(cb14, r++, 0, 1, 4);
    layout->addWidget(cb15, r++, 0, 1, 4);

    auto* spin = new QWidget(this);
    spin->setObjectName(QStringLiteral("SpinButton1"));
    auto* spinLayout = new QHBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    auto* up = new QToolButton(spin);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(spin);
    down->setArrowType(Qt::DownArrow);
    spinLayout->addWidget(up);
    spinLayout->addWidget(down);
    layout->addWidget(label(QStringLiteral("Zeile auf / ab"), this), r, 0);
    layout->addWidget(spin, r++, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    layout->addWidget(ok, r, 2);
    layout->addWidget(cancel, r, 3);

    // OK stores the row shown before accepting. Abbrechen stores nothing, though rows left with
    // the arrows were already stored.
    connect(up, &QToolButton::clicked, this, [this] { SpinButton1UpClick(); });
    connect(down, &QToolButton::clicked, this, [this] { SpinButton1DownClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Examples: Edit11 gives 11, and Feld1 gives 1 because mid returns the one remaining character.
// CBDU14 gives 14. Shape1 ("e1"), BitBtn1 ("tn") and an empty name give 0.
int Tquorix_Eigenschaft::FieldColumn(const QString& objectName)
{
    bool ok = false;
    const int n = objectName.mid(4, 2).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QList<QWidget*> Tquorix_Eigenschaft::rowFields() const
{
    QList<QWidget*> out;
    // findChildren searches all descendants. Only edits, check boxes and labels with a positive
    // FieldColumn count, which leaves out the unnamed caption label and the buttons.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QLabel*>(w))
            continue;
        if (FieldColumn(w->objectName()) > 0)
            out.append(w);
    }
    return out;
}

void Tquorix_Eigenschaft::LoadRow(TMyStringGrid* grid, int row)
{
    grid_ = grid;
    row_ = row;
    if (!grid)
        return;
    for (QWidget* w : rowFields()) {
        const int n = FieldColumn(w->objectName());
        w->setVisible(true);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(grid->GetCells(n, row));
            if (n == 11)
                coatingOutline_->setVisible(true);
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            // Only the exact text J checks the box; anything else, including empty text or a
            // lower-case j, unchecks it.
            c->setChecked(grid->GetCells(n, row) == QLatin1String("J"));
            // Row 0 holds the captions: check-box and label texts come from the header cell of
            // their column.
            c->setText(grid->GetCells(n, 0));
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(grid->GetCells(n, 0));
        }
    }
    setWindowTitle(QStringLiteral("Eigenschaften der Zeile ") + QString::number(row));
}

void Tquorix_Eigenschaft::ShowRow(TMyStringGrid* grid, int row)
{
    LoadRow(grid, row);
    if (grid && !isVisible() && !Unattended())
        exec();
}

void Tquorix_Eigenschaft::StoreRow()
{
    // Row 0 and rows past the grid are never written, so the header row stays intact.
    if (!grid_ || row_ < 1 || row_ >= grid_->GetRowCount())
        return;
    for (QWidget* w : rowFields()) {
        const int n = FieldColumn(w->objectName());
        // Fields whose grid column has a display width of 2 or less are skipped. Labels fall
        // through both casts and are never written.
        if (grid_->GetColumnWidth(grid_->DisplayColOf(n)) <= 2)
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            grid_->SetCells(n, row_, e->text());
        else if (auto* c = qobject_cast<QCheckBox*>(w))
            grid_->SetCells(n, row_, c->isChecked() ? QStringLiteral("J") : QStringLiteral("N"));
    }
    if (OnRowStored)
        OnRowStored(row_);
}

void Tquorix_Eigenschaft::BitBtn1Click()
{
    StoreRow();
}

void Tquorix_Eigenschaft::SpinButton1DownClick()
{
    // The current row is stored before moving; at the last row it is stored and the dialog stays
    // on it.
    StoreRow();
    if (grid_ && row_ < grid_->GetRowCount() - 1)
        LoadRow(grid_, row_ + 1);
}

void Tquorix_Eigenschaft::SpinButton1UpClick()
{
    StoreRow();
    // Stops at row 1, so header row 0 is never loaded for editing.
    if (grid_ && row_ >= 2)
        LoadRow(grid_, row_ - 1);
}
