// The stock-retrieval list.

#include "export/StockRetrievalList.h"

#include "workspace/OrderModel.h"
#include "workspace/ToolDialogRunner.h"
#include "export/ExportFiles.h"
#include "platform/Codepage.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "foundation/Grid.h"
#include "platform/ProgramState.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "workspace/OrderReading.h"
#include "workspace/QuantityLists.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace sti {

namespace {

// Columns of one stock slot of a board or bar row.
struct SlotColumns {
    // Each field is a master-row column number read through ChooseSlot's field callback; a slot
    // whose flag column reads "J" is passed over.
    int flag, length, width, article, place, x, y, z;
};

// The ten board slots, tried by ChooseSlot in array order; a slot's columns are not at a fixed
// distance from the previous slot's, hence the table.
constexpr SlotColumns boardSlots[10] = {
    {19, 2, 3, 14, 72, 126, 136, 146},  {20, 8, 9, 50, 73, 127, 137, 147},   {21, 10, 11, 51, 74, 128, 138, 148},
    {82, 22, 23, 52, 75, 129, 139, 149}, {83, 24, 25, 53, 76, 130, 140, 150}, {84, 26, 27, 54, 77, 131, 141, 151},
    {85, 28, 29, 55, 78, 132, 142, 152}, {86, 30, 31, 56, 79, 133, 143, 153}, {87, 32, 33, 57, 80, 134, 144, 154},
    {88, 34, 35, 58, 81, 135, 145, 155}};
// Bars have no width column (0).
constexpr SlotColumns barSlots[10] = {
    {14, 2, 0, 100, 110, 122, 132, 142}, {15, 5, 0, 101, 111, 123, 133, 143}, {16, 6, 0, 102, 112, 124, 134, 144},
    {64, 21, 0, 103, 113, 125, 135, 145}, {65, 22, 0, 104, 114, 126, 136, 146}, {66, 23, 0, 105, 115, 127, 137, 147},
    {67, 24, 0, 106, 116, 128, 138, 148}, {68, 25, 0, 107, 117, 129, 139, 149}, {69, 26, 0, 108, 118, 130, 140, 150},
    {70, 27, 0, 109, 119, 131, 141, 151}};

// Linear search with exact double equality on the sizes, so entries merge only when their numbers
// are identical; for bars the width is not compared. The pointer is used at once by callers,
// before the list grows.
StiEntry* findEntry(QList<StiEntry>& list, const QString& name, double length, double width, bool bar)
{
    for (StiEntry& e : list)
        if (e.name == name && e.length == length && (bar || e.width == width))
            return &e;
    return nullptr;
}

// Fixed two decimal places, e.g. 2.5 gives "2.50" and 3 gives "3.00".
QString twoDecimals(double v)
{
    return QString::asprintf("%.2f", v);
}

} // namespace

// Walks the result lines split at '|'. A "P" line sets the current material, size and plan count,
// and is merged into the board or bar list; each following "R" line adds its offcut to the entry
// of the last P line, so R lines depend on the P line before them.
QList<StiEntry> CollectStiEntries(const QStringList& result)
{
    QList<StiEntry> boards, bars;
    QString name;
    double length = 0, width = 0;
    int count = 0;
    // name, length, width and count carry over from the last P line to the R lines after it; R
    // lines before any P line look up an empty name and find nothing.
    for (const QString& line : result) {
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.value(0) == QLatin1String("P")) {
            name = UpperText(f.value(1));
            length = TextToFloat(f.value(3));
            width = TextToFloat(f.value(4));
            // A count that is no number adds 0 boards.
            count = ParseInt(f.value(8), 0);
            const bool bar = width < 1;
            QList<StiEntry>& list = bar ? bars : boards;
            // Duplicate plans merge: two P lines of the same 2800×2070 board with counts 3 and 2
            // give one entry with count 5.
            if (StiEntry* e = findEntry(list, name, length, width, bar)) {
                e->count += count;
            } else {
                StiEntry n;
                n.bar = bar;
                n.name = name;
                n.length = length;
                n.width = bar ? 0 : width;
                n.count = count;
                list << n;
            }
        } else if (f.value(0) == QLatin1String("R")) {
            // nx × ny copies of an offcut of l × w; "T" swaps the sizes, which only changes bars,
            // since they use l alone.
            const int nx = ParseInt(f.value(9), 0), ny = ParseInt(f.value(10), 0);
            double l = TextToFloat(f.value(11)), w = TextToFloat(f.value(12));
            if (f.value(13) == QLatin1String("T"))
                std::swap(l, w);
            if (width > 1) {
                if (StiEntry* e = findEntry(boards, name, length, width, false))
                    e->offcut += l * w * count * nx * ny;
            } else if (StiEntry* e = findEntry(bars, name, length, 0, true)) {
                // Bar offcut in mm: length × copies × plan count.
                e->offcut += count * l * nx * ny;
            }
        }
    }
    // Boards come before bars in the returned list.
    return boards + bars;
}

// Expects an entry with an empty article, as CollectStiEntries makes it. Takes the first unflagged
// slot of the entry's exact size; otherwise the fields of the first unflagged slot with an article
// (or the last unflagged slot if none has one), scaling the count to that slot's size.
void ChooseSlot(StiEntry& e, const std::function<QString(int column)>& field)
{
    const SlotColumns* table = e.bar ? barSlots : boardSlots;
    double takenLength = 0, takenWidth = 0;
    bool matched = false;
    // The loop ends right after a matching slot, so a later slot cannot overwrite its fields.
    for (int s = 0; s < 10 && !matched; ++s) {
        const SlotColumns& c = table[s];
        if (field(c.flag) == QLatin1String("J"))
            continue;
        const double l = ParseFloat(field(c.length), 0);
        const double w = e.bar ? 0 : ParseFloat(field(c.width), 0);
        matched = l == e.length && (e.bar || w == e.width);
        // Without a match, the first unflagged slot fills the fields; a later one replaces them
        // only while the article is still empty.
        if (matched || e.article.isEmpty()) {
            e.article = field(c.article);
            e.place = field(c.place);
            e.x = field(c.x);
            e.y = field(c.y);
            e.z = field(c.z);
            takenLength = l;
            takenWidth = w;
        }
    }
    // A slot of the entry's size leaves count and size unchanged.
    if (matched)
        return;
    if (e.bar) {
        if (takenLength != 0) {
            // Converts to the stock length: 4 bars of 3000 from a 6000 slot become 2 bars of 6000.
            e.count = e.count * e.length / takenLength;
            e.length = takenLength;
        } else {
            // A slot without a length (or no slot at all) gives a count of 1.
            e.count = 1;
        }
    } else if (takenLength != 0 && takenWidth != 0) {
        // Converts by area: 10 boards of 2800×2070 from a 4100×2070 slot give 10·2800/4100 ≈ 6.83
        // boards.
        e.count = e.count * e.length * e.width / (takenLength * takenWidth);
        e.length = takenLength;
        e.width = takenWidth;
    } else {
        e.count = 1;
    }
}

// Builds tab-separated lines of article, quantity with two decimals, "TAKE", place, x, y, z and
// the three customer texts: first the grid rows, then articles, then edge bandings.
QStringList StiListLines(const GridModel& grid, const QList<StiRow>& rows, const NameValues& articles,
                         const NameValues& edges, const StiCustomer& customer,
                         const std::function<bool(const QString& key, QStringList& fields)>& articleFields,
                         const std::function<bool(const QString& key, QStringList& fields)>& edgeFields)
{
    QStringList out;
    auto line = [&](const QString& article, double q, const QString& place, const QString& x, const QString& y,
                    const QString& z) {
        out << QStringList{article, twoDecimals(q), QStringLiteral("TAKE"), place, x, y, z, customer.customer,
                           customer.field1, customer.field2}
                   .join(QLatin1Char('\t'));
    };
    // Grid row r (from 1) belongs to rows[r - 1], as AddRow appends both together; the loop stops
    // at the shorter of the two.
    for (int r = 1; r <= grid.Rows() && r <= rows.size(); ++r) {
        if (!grid.CellBool(3, r))
            continue;
        // Only rows with "Aktiv" ticked are written; without "mit Rest" the offcut is left in
        // stock and subtracted, e.g. 5 boards with rest 0.75 write 4.25.
        double q = rows[r - 1].quantity;
        if (!grid.CellBool(4, r))
            q -= rows[r - 1].rest;
        line(grid.CellText(2, r), q, grid.CellText(6, r), grid.CellText(7, r), grid.CellText(8, r),
             grid.CellText(9, r));
    }
    // Writes each name's quantity unchanged; a name is skipped when no lookup is given, the key is
    // not found or its article number is empty.
    auto fromList = [&](const NameValues& list, const std::function<bool(const QString&, QStringList&)>& lookup) {
        for (const auto& [name, value] : list) {
            QStringList f; // article number, place, x, y, z
            if (!lookup || !lookup(name, f) || f.value(0).isEmpty())
                continue;
            line(f.value(0), value, f.value(1), f.value(2), f.value(3), f.value(4));
        }
    };
    fromList(articles, articleFields);
    fromList(edges, edgeFields);
    return out;
}

} // namespace sti

// ---- the dialog ---------------------------------------------------------------

TSTIForm::TSTIForm(QWidget* parent) : QDialog(parent)
{
    // Builds the 10-column grid; columns 6 to 9 (place, X, Y, Z) are filled by AddRow and read by
    // StiListLines but hidden.
    setObjectName(QStringLiteral("STIForm"));
    setWindowTitle(QStringLiteral("STI-Mengenliste"));
    auto* v = new QVBoxLayout(this);
    Grid = new TMyGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Model = Grid->Model();
    Model->SetCols(10);
    const char* headings[] = {"Typ", "Material", "Aktiv", "mit Rest", "Menge", "Lagerort", "X", "Y", "Z", "Reste"};
    for (int c = 1; c <= 10; ++c)
        Model->SetHeading(c, QString::fromUtf8(headings[c - 1]));
    // Only the two check-box columns and place/X/Y/Z stay editable.
    for (int c : {1, 2, 5, 10})
        Model->Column(c).readOnly = true;
    for (int c : {3, 4}) {
        Model->Column(c).checkBox = true;
        Model->Column(c).formatKind = 2;
    }
    // Article numbers are longer than the other cells.
    Model->Column(1).width = 40;
    Model->Column(2).width = 120;
    for (int c = 6; c <= 9; ++c)
        Model->Column(c).width = 0;
    for (int c = 1; c <= 10; ++c)
        Model->ColumnChanged(c);
    // A row without offcut keeps "mit Rest" and "Reste" as they are.
    Model->CellReadOnly = [this](int col, int row) {
        // The row range check keeps Rows[row - 1] inside the list when the grid has more rows than
        // Rows.
        return (col == 4 || col == 10) && row >= 1 && row <= Rows.size() && Rows[row - 1].rest == 0;
    };
    // The view counts columns from 0, the model from 1, hence c - 1.
    for (int c = 6; c <= 9; ++c)
        Grid->setColumnHidden(c - 1, true);
    // A header click gives a view section, which is mapped back to the model column before
    // GridHeadingClick checks it.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int s) { GridHeadingClick(Model->dataColOfIndex(s)); });
    v->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout();
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    v->addLayout(buttons);
    Grid->applyLayout();
    const QMargins m = v->contentsMargins();
    // At least 620 pixels wide, wider when the visible columns need it.
    resize(std::max(620, Grid->ColumnsWidth() + m.left() + m.right()), 300);
}

// Grid rows and Rows are cleared together so that row r keeps matching Rows[r - 1].
void TSTIForm::Clear()
{
    Model->SetRows(0);
    Rows.clear();
}

// Bars become metres: 2 bars of 6000 mm give 12 m, an offcut of 1500 mm gives 1.5 m. Boards keep
// their count, and the offcut in mm² becomes boards: 900000 / (2800·2070) ≈ 0.16.
void TSTIForm::AddRow(const sti::StiEntry& e)
{
    sti::StiRow row;
    QString amount;
    if (e.bar) {
        row.quantity = e.length * e.count / 1000;
        row.rest = e.offcut / 1000;
        amount = FormatNumber(row.quantity, 2, true) + QStringLiteral(" m");
    } else {
        row.quantity = e.count;
        row.rest = e.length * e.width != 0 ? e.offcut / (e.length * e.width) : 0;
        amount = FormatNumber(row.quantity, 2, true) + QStringLiteral(" Platten");
    }
    Rows << row;
    const int r = Model->Rows() + 1;
    Model->SetRows(r);
    Model->SetCellText(1, r, e.bar ? QStringLiteral("S") : QStringLiteral("P"));
    Model->SetCellText(2, r, e.article);
    // New rows are active and without rest, so the offcut is subtracted unless the user ticks "mit
    // Rest".
    Model->SetCellBool(3, r, true);
    Model->SetCellBool(4, r, false);
    Model->SetCellText(5, r, amount);
    Model->SetCellText(6, r, e.place);
    Model->SetCellText(7, r, e.x);
    Model->SetCellText(8, r, e.y);
    Model->SetCellText(9, r, e.z);
    Model->SetCellText(10, r, FormatNumber(row.rest, 2));
}

void TSTIForm::GridHeadingClick(int dataCol)
{
    if (dataCol != 3 && dataCol != 4)
        return;
    // Each cell is inverted by itself, so mixed ticks stay mixed.
    for (int r = 1; r <= Model->Rows(); ++r)
        Model->SetCellBool(dataCol, r, !Model->CellBool(dataCol, r));
}

TSTIForm& STIForm()
{
    // One form, made on first use; when it is destroyed the pointer is reset so the next call
    // makes a new one.
    static TSTIForm* form = nullptr;
    if (!form) {
        form = new TSTIForm(ToolWindowParent());
        QObject::connect(form, &QObject::destroyed, [] { form = nullptr; });
    }
    return *form;
}

// ---- the command ------------------------------------------------------------

namespace {

sti::NameValues quantityList(const QString& kind)
{
    // BuildMengenliste fills QuantityListRows, which is copied out here before the next call
    // rebuilds it.
    BuildMengenliste(kind);
    sti::NameValues list;
    for (const TabellenRec& r : QuantityListRows())
        list << qMakePair(r.Key, r.Quantity);
    return list;
}

std::function<bool(const QString&, QStringList&)> masterFields(TDatenBank* table, QList<int> columns)
{
    // The column list must give article number, place, x, y, z in that order, as StiListLines
    // reads them.
    return [table, columns](const QString& key, QStringList& fields) {
        if (!orderreading::Locate(table, key))
            return false;
        for (int c : columns)
            fields << table->GetField(c);
        return true;
    };
}

} // namespace

void ExportStiQuantityList(const QString& baseName, const QString& customerText)
{
    const OrderModel& order = Order();
    // Without an optimisation result there are no boards or bars to list.
    if (order.OptimisationResult.isEmpty()) {
        platform::showMessage(QStringLiteral("Der Auftrag wurde noch nicht optimiert!"));
        return;
    }
    sti::StiCustomer customer;
    customer.customer = order.Header.text(QStringLiteral("Kunde"));
    if (!customerText.isEmpty()) {
        // "text1,text2" gives field1 "text1" and field2 "text2"; text after a second comma is
        // dropped, and a text without a comma leaves field2 empty.
        customer.field1 = customerText.section(QLatin1Char(','), 0, 0);
        customer.field2 = customerText.section(QLatin1Char(','), 1, 1);
    }
    TSTIForm& form = STIForm();
    // The form outlives each export, so rows of the previous run are removed first.
    form.Clear();
    QList<sti::StiEntry> entries = sti::CollectStiEntries(order.OptimisationResult);
    const sti::NameValues edges = quantityList(QStringLiteral("K"));
    const sti::NameValues articles = quantityList(QStringLiteral("A"));
    for (sti::StiEntry& e : entries) {
        TDatenBank* table = e.bar ? Stangen : Platten;
        // Entries whose material has no master row are left out.
        if (!orderreading::Locate(table, e.name))
            continue;
        sti::ChooseSlot(e, [table](int column) { return table->GetField(column); });
        // An entry for which no slot gave an article number is not shown and so not written.
        if (!e.article.isEmpty())
            form.AddRow(e);
    }
    // A batch takes the list as proposed.
    const int answer = Program().BatchRunning ? int(QDialog::Accepted) : RunToolDialog(form);
    if (answer != QDialog::Accepted)
        return;
    // The lines come from the grid after the user's changes to the ticks.
    const QStringList lines = sti::StiListLines(*form.Model, form.Rows, articles, edges, customer,
                                                masterFields(Artikel, {5, 11, 12, 13, 14}),
                                                masterFields(Kanten, {9, 14, 15, 16, 17}));
    WriteExportLines(baseName + QStringLiteral(".TXT"), lines);
}
