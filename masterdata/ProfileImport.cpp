/*
 * Reads a Visio profile spreadsheet row by row and turns each line, plus the accessory digits in
 * its first cell, into pieces. MergeProfilePiece merges equal pieces into counted list entries.
 * Each entry is then written as one order row from the import cursor on, and its board, bar or
 * article is made sure to exist. When the "Ueberlaenge999" setting is checked, the new rows whose
 * material contains "999" fill the long-bar dialog TFormStangen999. Each dialog row shares its
 * index with one TLongBarOffer, and the choices made there go back into those order rows on OK.
 */
#include "masterdata/ProfileImport.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "workspace/ToolDialogRunner.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "masterdata/ImportText.h"
#include "masterdata/MasterDataCheck.h"
#include "masterdata/OrderImport.h"
#include "masterdata/SpreadsheetReading.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace {

double metres(const ExcelZugriffNeu::TExcel& x, int column)
{
    // The sheet's rows are merged into the order's rows: a doubt is named
    // with the sheet's row.
    return double(RoundHalfAway(ImportedSheetSize(x, column, QStringLiteral("Zeile %1").arg(x.CurrentRow())) * 1000.0));
}

// A setting whose text does not parse as a number gives 0.
double settingNumber(const QString& name) { return ParseFloat(settings::text(name), 0); }

// "Auswahl": one digit with a spin button.
class ChoiceDelegate : public TGridCellDelegate {
public:
    using TGridCellDelegate::TGridCellDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* spin = new QSpinBox(parent);
        // 0 picks no stock length; 1 to 3 pick the column "Länge1" to "Länge3", which is how
        // ApplyLongBarChoices reads the cell.
        spin->setRange(0, 3);
        return spin;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // A cell text that is not a number shows as 0.
        static_cast<QSpinBox*>(editor)->setValue(ParseInt(index.data().toString(), 0));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Stored as text because ApplyLongBarChoices parses the cell text.
        model->setData(index, QString::number(static_cast<QSpinBox*>(editor)->value()));
    }
};

} // namespace

// Only an entry of the same kind, material and text can take the piece, and the first such entry
// that does gets its Count raised by one. Articles match on those alone, and boards also need
// equal length and width. A bar from a line itself (position 0) joins any such bar: if the lengths
// differ by more than tolerance the entry is flagged, and it keeps the shorter length. For
// example, 2000 and 2010 with tolerance 5 give 2000, flagged. An accessory bar needs an exactly
// equal length.
void MergeProfilePiece(QList<TProfilePiece>& list, const TProfilePiece& piece, int position, double tolerance)
{
    for (TProfilePiece& r : list) {
        if (r.Kind != piece.Kind || r.Material != piece.Material || r.Text != piece.Text)
            continue;
        if (piece.Kind == QLatin1Char('A')) {
            r.Count += 1;
            return;
        }
        if (piece.Kind == QLatin1Char('P')) {
            if (r.Length == piece.Length && r.Width == piece.Width) {
                r.Count += 1;
                return;
            }
            continue;
        }
        if (position == 0) {
            r.Count += 1;
            if (std::abs(r.Length - piece.Length) > tolerance)
                r.Flagged = true;
            r.Length = std::min(r.Length, piece.Length);
            return;
        }
        if (r.Length == piece.Length) {
            r.Count += 1;
            return;
        }
    }
    // No entry took the piece, so it starts a new entry counted once and unflagged, whatever Count
    // and Flagged it came with.
    TProfilePiece copy = piece;
    copy.Count = 1;
    copy.Flagged = false;
    list.append(copy);
}

void ImportVisioProfile2(const QString& fileName)
{
    QString suffix;
    const QString file = SplitSheetSuffix(fileName, &suffix);
    ExcelZugriffNeu::TExcel x;
    if (!x.OpenWorkbook(ToDiskPath(file)))
        return;
    // The sheet is the first index the file name's suffix gives, or 0 when it gives none. A
    // workbook that won't open or a missing sheet ends the import without writing rows.
    if (!x.SelectSheetByIndex(SheetIndexesOfSuffix(suffix).value(0))) {
        x.FreeCursor();
        return;
    }
    // Row 1 is never read, even when XlsStart is lower.
    const int firstSheetRow = std::max(2, MainSettings().XlsStart);
    // The rows this import brings start here; the rows the order held
    // before (a file added to an order) are not offered whole bars.
    const int firstRow = ImportRow();
    const double tolerance = settingNumber(QStringLiteral("Stangendifferenz"));
    QList<TProfilePiece> list;
    x.First();
    do {
        // continue in a do-while jumps to the condition, so x.Next() still moves on to the next
        // row.
        if (x.CurrentRow() < firstSheetRow)
            continue;
        const QString a = x.CellText(0);
        TProfilePiece work;
        work.Kind = a.isEmpty() ? QChar() : a.at(0);
        // Only lines whose first cell starts with 'S', 'P' or 'A' are pieces; anything else, an
        // empty cell included, is skipped.
        if (work.Kind != QLatin1Char('S') && work.Kind != QLatin1Char('P') && work.Kind != QLatin1Char('A'))
            continue;
        work.Material = x.CellText(1);
        work.Remark = x.CellText(2);
        work.Identifier = x.CellText(3);
        work.Text = x.CellText(7);
        // Articles carry no length; a board takes its width from column 5, or from column 6 when
        // that is 0.
        if (work.Kind != QLatin1Char('A'))
            work.Length = metres(x, 4);
        if (work.Kind == QLatin1Char('P')) {
            work.Width = metres(x, 5);
            if (work.Width == 0)
                work.Width = metres(x, 6);
        }
        MergeProfilePiece(list, work, 0, tolerance);
        // Characters 2 to 7 of the first cell count accessories of this line, and position p takes
        // the material of setting "ArtikelKennziffer<p-1>". For "S12", p 2 adds ArtikelKennziffer1
        // once and p 3 adds ArtikelKennziffer2 twice. Positions past the text, non-digits and
        // empty settings add nothing.
        for (int p = 2; p <= 7; ++p) {
            const QChar digit = p <= a.size() ? a.at(p - 1) : QChar();
            const int n = digit.isDigit() ? digit.digitValue() : 0;
            // Positions 4 and 5 are bars of the stock lengths StangenLaenge3 and StangenLaenge4,
            // set even when the count is 0. work keeps that length for the later positions, whose
            // articles drop it again.
            if (p == 4)
                work.Length = settingNumber(QStringLiteral("StangenLaenge3"));
            else if (p == 5)
                work.Length = settingNumber(QStringLiteral("StangenLaenge4"));
            const QString material = settings::text(QStringLiteral("ArtikelKennziffer%1").arg(p - 1)).trimmed();
            if (n <= 0 || material.isEmpty())
                continue;
            TProfilePiece accessory = work;
            accessory.Material = material;
            accessory.Kind = p == 4 || p == 5 ? QLatin1Char('S') : QLatin1Char('A');
            if (accessory.Kind == QLatin1Char('A'))
                accessory.Length = accessory.Width = 0; // articles have no sizes
            // Each of the n accessories is merged one by one, so a matching entry's Count rises by
            // n.
            for (int i = 0; i < n; ++i)
                MergeProfilePiece(list, accessory, p, tolerance);
        }
    } while (x.Next());
    x.FreeCursor();

    const double cutOff = settingNumber(QStringLiteral("Stangenabzug"));
    // r is a copy: the cut-off comes off the written length of bars only and leaves the merged
    // list as it is.
    for (TProfilePiece r : list) {
        if (r.Kind == QLatin1Char('S'))
            r.Length -= cutOff;
        // An entry whose bars differed by more than the tolerance gets " !!" after its remark.
        SetImportCell(ColBemerkung, r.Flagged ? r.Remark + QStringLiteral(" !!") : r.Remark);
        SetImportCell(ColKennung, r.Identifier);
        SetImportCell(ColAbstand, r.Text);
        SetImportCell(ColMaterial, r.Material);
        // The merged count times the import's quantity factor.
        SetImportCell(ColMenge, FloatToStrGeneral(r.Count * ImportQuantityFactor()));
        // A zero length or width leaves its cell empty.
        SetImportCell(ColLaenge, r.Length != 0 ? FloatToStrGeneral(r.Length) : QString());
        SetImportCell(ColBreite, r.Width != 0 ? FloatToStrGeneral(r.Width) : QString());
        // Makes sure the material exists as a board, bar or article, according to the kind.
        if (r.Kind == QLatin1Char('P'))
            CreateBoardOnRequest(r.Material, QString(), QString());
        else if (r.Kind == QLatin1Char('S'))
            EnsureBar(r.Material);
        else
            EnsureArticle(r.Material);
        NextImportRow();
    }
    SetOrderNameFromFile(file);
    // firstRow was taken before any row was written, so the dialog sees only the rows this import
    // added.
    if (settings::checked(QStringLiteral("Ueberlaenge999")))
        ShowLongBarDialog(firstRow);
}

// ------------------------------------------------------------ long bars

TFormStangen999::TFormStangen999(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormStangen999"));
    setWindowTitle(QStringLiteral("Übernahme mit 999 Profile"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(13);
    setFont(f);
    auto* v = new QVBoxLayout(this);
    Model = new QStandardItemModel(0, 6, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Menge"), QStringLiteral("Material"), QStringLiteral("Länge1"),
                                      QStringLiteral("Länge2"), QStringLiteral("Länge3"), QStringLiteral("Auswahl")});
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("StringGrid1"));
    Grid->setModel(Model);
    // Only "Auswahl" gets the spin editor; AddLongBarRow makes every other cell read-only.
    Grid->setItemDelegateForColumn(5, new ChoiceDelegate(Grid));
    Grid->setStyleSheet(QStringLiteral("QTableView { background-color: #FFFFE0; }"));
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    v->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    Abort = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abort->setObjectName(QStringLiteral("Abort"));
    // The buttons end the dialog with the results that ShowLongBarDialog compares against
    // ToolResultOk.
    connect(OK, &QPushButton::clicked, this, [this] { done(ToolResultOk); });
    connect(Abort, &QPushButton::clicked, this, [this] { done(ToolResultAbort); });
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Abort);
    v->addLayout(buttons);
}

void TFormStangen999::FitToRows()
{
    // The width needed to show every column whole: frames, vertical scroll bar and row header,
    // plus for each column the wider of its contents and its header.
    int width = 2 * Grid->frameWidth() + Grid->verticalScrollBar()->sizeHint().width() +
                Grid->verticalHeader()->sizeHint().width();
    for (int c = 0; c < Model->columnCount(); ++c)
        width += std::max(static_cast<const QAbstractItemView*>(Grid)->sizeHintForColumn(c),
                          Grid->horizontalHeader()->sectionSizeHint(c));
    const QMargins m = layout()->contentsMargins();
    // The dialog only grows; a size that is already wider or taller stays.
    resize(std::max(this->width(), width + m.left() + m.right()), std::max(height(), sizeHint().height()));
}

void TFormStangen999::Clear()
{
    // Rows and offers are cleared together so that model row i keeps belonging to
    // LongBarOffers[i].
    Model->removeRows(0, Model->rowCount());
    LongBarOffers.clear();
}

TFormStangen999& FormStangen999()
{
    // One dialog for the program, made on first use; when it is destroyed the pointer is reset, so
    // the next call makes a new one.
    static TFormStangen999* form = nullptr;
    if (!form) {
        form = new TFormStangen999(ToolWindowParent());
        QObject::connect(form, &QObject::destroyed, [] { form = nullptr; });
    }
    return *form;
}

void AddLongBarRow(TFormStangen999& form, int row, const QString& quantity, const QString& length,
                   const QString& material)
{
    // Only a material found in the bar table Stangen can be offered; its fields 2, 5 and 6 hold
    // the three stock lengths.
    if (!Stangen || material.trimmed().isEmpty() || !LocateKey(material.trimmed(), Stangen))
        return;
    const double stock[3] = {ParseFloat(Stangen->GetField(2), 0), ParseFloat(Stangen->GetField(5), 0),
                             ParseFloat(Stangen->GetField(6), 0)};
    const double need = ParseFloat(length, 0);
    const int count = ParseInt(quantity, 0);
    bool offered = false;
    // A row is offered when at least one stock length is above 0 and shorter than the part.
    for (double l : stock)
        offered = offered || (l > 0 && l < need);
    if (!offered)
        return;
    QList<QStandardItem*> cells;
    auto readOnly = [](const QString& text) {
        auto* item = new QStandardItem(text);
        item->setEditable(false);
        return item;
    };
    cells << readOnly(quantity + QStringLiteral(" X ") + length) << readOnly(material);
    TLongBarOffer offer;
    offer.Row = row;
    double best = 0;
    int choice = 0;
    // A stock length that is not offered stays 0 in the offer and shows as an empty cell.
    for (int k = 0; k < 3; ++k) {
        const double l = stock[k];
        if (!(l > 0 && l < need)) {
            cells << readOnly(QString());
            continue;
        }
        // The fewest bars of this length whose total reaches the part; the check undoes a ceil
        // that rounding pushed one too high. For a 7000 part and 3000 bars this gives 3 bars and a
        // use of 7000/9000 = 78 %, and a quantity of 4 shows "12 X 3000 (78%)".
        int bars = int(std::ceil(need / l));
        if (double(bars - 1) * l >= need)
            --bars;
        const double use = need / (bars * l) * 100.0;
        offer.Length[k] = l;
        offer.Bars[k] = count * bars;
        cells << readOnly(QString::number(count * bars) + QStringLiteral(" X ") + FloatToStrGeneral(l) + QStringLiteral(" (")
                          + QString::number(RoundHalfAway(use)) + QStringLiteral("%)"));
        // The preselected choice is the stock length with the highest use; on a tie the first one
        // wins.
        if (use > best) {
            best = use;
            choice = k + 1;
        }
    }
    cells << new QStandardItem(QString::number(choice));
    form.Model->appendRow(cells);
    form.LongBarOffers.append(offer);
}

void ApplyLongBarChoices(const TFormStangen999& form)
{
    OrderGrid& grid = Order().SG_Quorix;
    // Model rows and offers are paired by index, and the shorter list bounds the loop.
    for (int i = 0; i < form.LongBarOffers.size() && i < form.Model->rowCount(); ++i) {
        const TLongBarOffer& offer = form.LongBarOffers.at(i);
        const int choice = ParseInt(form.Model->item(i, 5)->text(), 0);
        // A choice of 0, or one whose stock length was not offered, leaves quantity and length as
        // they were.
        if (choice >= 1 && choice <= 3 && offer.Bars[choice - 1] > 0) {
            grid.SetCells(ColMenge, offer.Row, QString::number(offer.Bars[choice - 1]));
            grid.SetCells(ColLaenge, offer.Row, FloatToStrGeneral(offer.Length[choice - 1]));
        }
        // Every offered row gets "N" in ColNichtOptimieren, whatever its choice.
        grid.SetCells(ColNichtOptimieren, offer.Row, QStringLiteral("N"));
    }
}

void ShowLongBarDialog(int firstRow)
{
    TFormStangen999& form = FormStangen999();
    form.Clear();
    const OrderGrid& grid = Order().SG_Quorix;
    // Row 0 is never read, even when firstRow is lower.
    for (int r = std::max(1, firstRow); r < grid.GetRowCount(); ++r) {
        const QString material = grid.GetCells(ColMaterial, r);
        if (material.contains(QLatin1String("999")))
            AddLongBarRow(form, r, grid.GetCells(ColMenge, r), grid.GetCells(ColLaenge, r), material);
    }
    form.FitToRows();
    // Choices are applied only when the dialog ends with OK.
    if (RunToolDialog(form) == ToolResultOk)
        ApplyLongBarChoices(form);
}
