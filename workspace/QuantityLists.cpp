/*
 * Builds the quantity lists of an order and groups its materials by supplier. All state lives in
 * function-level statics: the list rows, the supplier groups, the current supplier and a CSV file
 * name. BuildMengenliste clears the rows and then either adds edge metres from the order rows or
 * parses the optimisation result. In the second case it walks each row's material and two coatings
 * once per name, adding board and bar needs from the plans, article sums, remnants or raw coating
 * areas, and then sorts the rows. With Seitenwechsel 2 only entries of CurrentSupplier are added;
 * the supplier groups come from BuildSupplierGroups.
 */
#include "workspace/QuantityLists.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "workspace/OrderReading.h"

#include <cmath>

using namespace orderreading;

// The lists are kept in function-level statics that last between builds; BuildMengenliste clears
// the rows at its start.
QVector<TabellenRec>& QuantityListRows()
{
    static QVector<TabellenRec> rows;
    return rows;
}

QVector<SupplierGroup>& SupplierGroups()
{
    static QVector<SupplierGroup> groups;
    return groups;
}

QString& CurrentSupplier()
{
    static QString supplier;
    return supplier;
}

QString& PurchaseListCsvFile()
{
    static QString name;
    return name;
}

QuantityListSettings QuantityListSettings::fromSettings()
{
    QuantityListSettings s;
    // A Seitenwechsel of 2 restricts the lists to the current supplier (see IsSupplierCurrent).
    s.Seitenwechsel = settings::index(QStringLiteral("Seitenwechsel"), 0);
    s.FlawMode = Program().FlawMode;
    s.DatabaseMode = Program().DatabaseMode;
    return s;
}

void AddTabellenRec(const QString& kind, const QString& key, const QString& orderNumber, double weightFactor,
                    double width, double length, const QString& material, const QString& quantityText,
                    double stock, double quantity)
{
    // A zero quantity adds no row. Rows merge on key and order number: the descriptive fields take
    // the latest call's values, while quantity and weight add up.
    if (quantity == 0)
        return;
    QVector<TabellenRec>& rows = QuantityListRows();
    TabellenRec* r = nullptr;
    for (TabellenRec& e : rows)
        if (e.Key == key && e.OrderNumber == orderNumber) {
            r = &e;
            break;
        }
    if (!r) {
        rows.append(TabellenRec());
        r = &rows.last();
    }
    r->Kind = kind;
    r->Key = key;
    r->OrderNumber = orderNumber;
    r->Stock = stock;
    r->QuantityText = quantityText;
    r->Material = material;
    r->Length = length;
    r->Width = width;
    r->Quantity += quantity;
    // Weight is by area for boards, by metres for bars and by count for the rest. Example: 2
    // boards of 2800 x 2070 with factor 10 add 2 * 10 * 2.8 * 2.07 = 115.92.
    if (kind == QLatin1String("P"))
        r->Weight += quantity * weightFactor * length / 1000 * width / 1000;
    else if (kind == QLatin1String("S"))
        r->Weight += quantity * weightFactor * length / 1000;
    else
        r->Weight += quantity * weightFactor;
}

void SortQuantityListRows()
{
    QVector<TabellenRec>& rows = QuantityListRows();
    // The kind of the first row of each pair decides the rule. Boards sort by material without
    // regard to case, then longer first, then wider first; other rows sort by key without regard
    // to case.
    QuickSortCount(
        [&rows](int i, int j) {
            const TabellenRec& a = rows[i];
            const TabellenRec& b = rows[j];
            if (a.Kind == QLatin1String("P")) {
                const int c = QString::compare(a.Material, b.Material, Qt::CaseInsensitive);
                if (c != 0)
                    return c;
                if (a.Length != b.Length)
                    return a.Length > b.Length ? -1 : 1;
                if (a.Width != b.Width)
                    return a.Width > b.Width ? -1 : 1;
                return 0;
            }
            return QString::compare(a.Key, b.Key, Qt::CaseInsensitive);
        },
        [&rows](int i, int j) { std::swap(rows[i], rows[j]); }, int(rows.size()));
}

// --- suppliers ---------------------------------------------------------------------------

namespace {

// A linear search over all groups; the key must already be upper case.
const SupplierGroup* groupOf(const QString& kind, const QString& upperKey)
{
    for (const SupplierGroup& g : SupplierGroups())
        for (const SupplierEntry& e : g.Entries)
            if (e.Kind == kind && e.Key == upperKey)
                return &g;
    return nullptr;
}

void registerSupplier(const QString& kind, const QString& key)
{
    // Each kind and key is registered once. The supplier field depends on the kind (articles 6,
    // edges 7, boards 45, bars 20). Other kinds, and keys that are not found, get an empty
    // supplier. Keys whose suppliers are equal by TextEquals share a group.
    if (key.isEmpty())
        return;
    const QString k = UpperText(key);
    if (groupOf(kind, k))
        return;
    QString supplier;
    if (kind == QLatin1String("A"))
        supplier = FieldOf(Artikel, key, 6);
    else if (kind == QLatin1String("K"))
        supplier = FieldOf(Kanten, key, 7);
    else if (kind == QLatin1String("P"))
        supplier = FieldOf(Platten, key, 45);
    else if (kind == QLatin1String("S"))
        supplier = FieldOf(Stangen, key, 20);
    for (SupplierGroup& g : SupplierGroups())
        if (TextEquals(g.Supplier, supplier)) {
            g.Entries.append(SupplierEntry{kind, k});
            return;
        }
    SupplierGroups().append(SupplierGroup{supplier, {SupplierEntry{kind, k}}});
}

} // namespace

void BuildSupplierGroups()
{
    // Groups are only added to here, and rows with quantity 0 are skipped. Edge and coating codes
    // are turned into names first, and registerSupplier drops empty names.
    for (int row = 1; row <= LastRow(); ++row) {
        if (Number(Cell(2, row)) == 0)
            continue;
        const double length = Number(Cell(5, row)) / 1000, width = Number(Cell(6, row)) / 1000;
        // Example: length 2800 with width 0 gives "S", both sizes set gives "P", and no length
        // gives "A".
        const QString kind = length > 0 && width > 0 ? QStringLiteral("P")
                             : length > 0            ? QStringLiteral("S")
                                                     : QStringLiteral("A");
        registerSupplier(kind, Cell(4, row));
        for (int col : {8, 10, 7, 9})
            registerSupplier(QStringLiteral("K"), EdgeNameOfCode(Cell(col, row)));
        for (int col : {11, 12})
            registerSupplier(QStringLiteral("P"), CoatingNameOfCode(Cell(col, row)));
    }
}

bool IsSupplierCurrent(const QString& kind, const QString& key)
{
    const SupplierGroup* g = groupOf(kind, UpperText(key));
    // A key in no group is compared as if its supplier were empty.
    return TextEquals(g ? g->Supplier : QString(), CurrentSupplier());
}

// --- the lists ------------------------------------------------------------------------------

namespace {

qint64 whole(double v) { return RoundHalfAway(v); }
QString oneDecimal(double v) { return FloatToText(v, 0, 1); }

void addBoardSizeRow(const QString& material, const QString& key, double length, double width, int count)
{
    QString orderNumber;
    double stock = 0, factor = 0;
    // The defaults from the board row (order number 14, stock 15, weight factor 13) are replaced
    // by each size slot whose rounded length and width match, with later slots winning. The slots
    // are 8/9, 10/11 and seven pairs from 22/23 to 34/35, with stock columns 16, 17 and 36 to 42
    // and order columns 50, 51 and 52 to 58.
    if (Locate(Platten, material)) {
        orderNumber = Field(Platten, 14);
        stock = TextToInt(Field(Platten, 15));
        factor = FieldNumber(Platten, 13);
        const qint64 l = whole(length), w = whole(width);
        auto match = [&](int lengthCol, int widthCol, int stockCol, int orderCol) {
            // A size as the table writes it ("2800") or with a thousands mark ("2.800,0").
            if (whole(FieldNumber(Platten, lengthCol)) == l && whole(FieldNumber(Platten, widthCol)) == w) {
                stock = TextToInt(Field(Platten, stockCol));
                orderNumber = Field(Platten, orderCol);
            }
        };
        match(8, 9, 16, 50);
        match(10, 11, 17, 51);
        for (int i = 0; i <= 6; ++i)
            match(22 + 2 * i, 23 + 2 * i, 36 + i, 52 + i);
        // Order stock replaces the stock entirely: it is 0 unless an item has the size to within
        // 0.001, and the last such item wins.
        if (HasOrderStock(material)) {
            TAuftragsBestand items;
            GetOrderStock(material, items);
            stock = 0;
            for (const TAuftragsBestandItem& it : items)
                if (std::fabs(it.Length - length) < 0.001 && std::fabs(it.Width - width) < 0.001)
                    stock = it.Count;
        }
    }
    // The quantity text is in square metres: 3 boards of 2800 x 2070 give 5.796 * 3 = 17.388,
    // written "17.4".
    AddTabellenRec(QStringLiteral("P"), key, orderNumber, factor, width, length, material,
                   oneDecimal(length * width / 1000000 * count), stock, count);
}

void addBarLengthRow(const QString& material, const QString& key, double length, int count,
                     const QuantityListSettings& s)
{
    QString orderNumber;
    double stock = 0, factor = 0;
    // This works as for boards. The defaults are order number 9, stock 10 and factor 8. Then come
    // slots 5 and 6 (stock 11 and 12, order 101 and 102), then lengths from column 21 on, with
    // stock from 38 and order from 103: seven slots in database mode, otherwise seventeen.
    if (Locate(Stangen, material)) {
        orderNumber = Field(Stangen, 9);
        stock = FieldNumber(Stangen, 10);
        factor = FieldNumber(Stangen, 8);
        const qint64 l = whole(length);
        auto match = [&](int lengthCol, int stockCol, int orderCol) {
            if (whole(FieldNumber(Stangen, lengthCol)) == l) {
                stock = FieldNumber(Stangen, stockCol);
                orderNumber = Field(Stangen, orderCol);
            }
        };
        match(5, 11, 101);
        match(6, 12, 102);
        const int last = s.DatabaseMode ? 6 : 16;
        for (int i = 0; i <= last; ++i)
            match(21 + i, 38 + i, 103 + i);
    }
    // The quantity text is in metres: 4 bars of 6000 give "24.0".
    AddTabellenRec(QStringLiteral("S"), key, orderNumber, factor, 0, length, material,
                   oneDecimal(length / 1000 * count), stock, count);
}

// One row per size of the material's plans, sizes in ordinal order of their
// keys. Remnant boards are not counted; a size is listed whenever its stock
// boards count, also when a remnant plan of that size comes last.
bool addBoardNeeds(const QString& kind, const QString& materialText, const resultline::ParsedResult& result,
                   const QuantityListSettings& s)
{
    const QString material = UpperText(materialText);
    struct Line {
        QString key;
        double length, width;
        int count;
        int remnant;
    };
    QVector<Line> lines;
    for (const resultline::PlanView& plan : result.plans) {
        const resultline::PlanHeader& h = plan.header;
        if (UpperText(h.material) != material)
            continue;
        Line l;
        // Plan sizes are in tenths of a millimetre; a width under 0.2 leaves the width out of the
        // key.
        l.length = h.length / 10.0;
        l.width = h.width / 10.0;
        l.count = h.count;
        l.remnant = h.remnant ? TextToInt(h.remnantId) : -1;
        l.key = material + QLatin1Char(' ') + QString::number(whole(l.length));
        if (l.width >= 0.2)
            l.key += QStringLiteral(" x ") + QString::number(whole(l.width));
        // In flaw mode the plan's stock text is the key, and no plan counts as a remnant.
        if (s.FlawMode) {
            l.key = h.stockText;
            l.remnant = -1;
        }
        lines.append(l);
    }
    bool written = false;
    QString previous;
    // Each pass picks the smallest key above the previous one by ordinal comparison, so each
    // distinct key is handled once, in order. An empty key is never picked.
    for (;;) {
        const Line* current = nullptr;
        for (const Line& l : lines)
            if (QString::compare(l.key, previous) > 0 && (!current || QString::compare(l.key, current->key) < 0))
                current = &l;
        if (!current)
            break;
        int count = 0, lastRemnant = -1;
        for (const Line& l : lines) {
            if (l.key != current->key)
                continue;
            lastRemnant = l.remnant;
            if (l.remnant < 0)
                count += l.count;
        }
        // lastRemnant belongs to the last plan with the key. Example: a stock plan of 2 and a
        // remnant plan 3 give a row of 2, while remnant plans alone with numbers from 1 give no
        // row. A remnant number of 0 passes this test, but a count of 0 adds no row in
        // AddTabellenRec.
        if (count > 0 || lastRemnant < 1) {
            if (kind == QLatin1String("S"))
                addBarLengthRow(material, current->key, current->length, count, s);
            else
                addBoardSizeRow(material, current->key, current->length, current->width, count);
            written = true;
        }
        previous = current->key;
    }
    return written;
}

// An article row with the order number, stock and unit of the article
// table (empty and 0 for a key that is not there).
void addArticleRow(const QString& key, double quantity)
{
    QString orderNumber, unit;
    double stock = 0;
    if (Locate(Artikel, key)) {
        // The order number comes from column 5, the stock from column 4 and the unit from column
        // 8.
        orderNumber = Field(Artikel, 5);
        stock = TextToInt(Field(Artikel, 4));
        unit = Field(Artikel, 8);
    }
    AddTabellenRec(QStringLiteral("A"), key, orderNumber, 0, 0, 0, QString(), unit, stock, quantity);
}

bool addArticleNeeds(const QString& key, int fromRow)
{
    const QString k = UpperText(key);
    double quantity = 0;
    bool any = false;
    // Rows before fromRow are not read; BuildMengenliste passes the first row that names the key.
    for (int row = fromRow; row <= LastRow(); ++row) {
        if (UpperText(Cell(4, row)) != k)
            continue;
        quantity += Number(Cell(2, row));
        any = true;
    }
    addArticleRow(key, quantity);
    return any;
}

// A coating that no plan cut: its area from the order rows, with the
// oversize of the coating.
void addRawAreaRow(const QString& coating)
{
    const QString c = UpperText(coating);
    const double factor = FieldNumberOf(Platten, coating, 13);
    const cutsize::Options options = cutsize::Options::fromSettings();
    double area = 0;
    for (int row = 1; row <= LastRow(); ++row) {
        int n = 0;
        // A row counts once per coating column naming the coating, so a part coated on both sides
        // counts twice. Example: 2 parts of 1000 x 500, coated on both sides, with 10 mm oversize
        // each way give 4 * 1010 * 510 / 1000000 = 2.0604, written "2.1".
        for (int col : {11, 12})
            if (UpperText(CoatingNameOfCode(Cell(col, row))) == c)
                n += TextToInt(Cell(2, row));
        if (n <= 0)
            continue;
        const auto [oL, oW] = cutsize::MaterialOversize(coating, Cell(7, row), Cell(8, row), Cell(9, row),
                                                        Cell(10, row), options, Lookup());
        area += n * (Number(Cell(5, row)) + oL) * (Number(Cell(6, row)) + oW) / 1000000;
    }
    if (area <= 0)
        return;
    TabellenRec r;
    r.Kind = QStringLiteral("P");
    r.Key = c;
    r.QuantityText = oneDecimal(area);
    r.Material = coating;
    r.Weight = factor * area;
    // The row is appended directly, so it does not merge with another row.
    QuantityListRows().append(r);
}

void addRemnantRows(const QString& material, const resultline::ParsedResult& result)
{
    const QString m = UpperText(material);
    for (const resultline::PlanView& plan : result.plans) {
        const resultline::PlanHeader& h = plan.header;
        // Only remnant plans with a number above 0 give rows. The key uses two blanks and a width
        // of 0 when the width is under 0.2. The kind is P from a width of 1 on, the count serves
        // as both stock and quantity, and "Rest" with the number is the order number.
        const int number = h.remnant ? TextToInt(h.remnantId) : 0;
        if (UpperText(h.material) != m || number <= 0)
            continue;
        const double length = h.length / 10.0, width = h.width / 10.0;
        const QString key = material + QStringLiteral("  ") + QString::number(whole(length)) + QStringLiteral(" x ") +
                            QString::number(whole(width < 0.2 ? 0 : width));
        AddTabellenRec(width >= 1 ? QStringLiteral("P") : QStringLiteral("S"), key,
                       QStringLiteral("Rest ") + QString::number(number), 0, 0, 0, m, QString(), h.count,
                       h.count);
    }
}

void buildEdgeNeeds(const QuantityListSettings& s)
{
    QuantityListRows().clear();
    for (int row = 1; row <= LastRow(); ++row) {
        const int quantity = TextToInt(Cell(2, row));
        // Sizes are in metres: edges 7 and 9 run along the length, and 8 and 10 along the width.
        // Each piece gets the edge table's column 4, in millimetres, added. Example: 3 parts of
        // length 800 with 30 extra give 3 * 0.83 = 2.49 lfm.
        const double length = Number(Cell(5, row)) / 1000, width = Number(Cell(6, row)) / 1000;
        const struct {
            int col;
            double side;
        } edges[] = {{7, length}, {9, length}, {8, width}, {10, width}};
        for (const auto& e : edges) {
            const QString name = EdgeNameOfCode(Cell(e.col, row));
            if (name.isEmpty())
                continue;
            double metres = e.side;
            QString orderNumber;
            if (Locate(Kanten, name)) {
                metres += FieldNumber(Kanten, 4) / 1000;
                orderNumber = Field(Kanten, 9);
            }
            if (s.Seitenwechsel == 2 && !IsSupplierCurrent(QStringLiteral("K"), name))
                continue;
            // Edge rows merge on their upper-case name and order number, and they carry no weight.
            AddTabellenRec(QStringLiteral("K"), UpperText(name), orderNumber, 0, 0, 0, QString(),
                           QStringLiteral("lfm"), 0, quantity * metres);
        }
    }
}

QString rowKindOf(int row)
{
    // A board material's width without a length is a part the run does not
    // optimise: it needs no board of a plan and is no article either.
    if (cutsize::IsBoardPartWithoutLength(Cell(4, row), Cell(5, row), Cell(6, row), Lookup()))
        return QStringLiteral("P");
    // Sizes are read as whole numbers: no length gives an article, and a length without a width
    // gives a bar.
    if (TextToInt(Cell(5, row)) == 0)
        return QStringLiteral("A");
    if (TextToInt(Cell(6, row)) == 0)
        return QStringLiteral("S");
    return QStringLiteral("P");
}

void addMaterialNeeds(const QString& kind, const QString& text, int row, const resultline::ParsedResult& result,
                      const QuantityListSettings& s)
{
    // Kind "R" lists remnant plans, and "O" (coatings) is handled like boards. A text whose row
    // kind differs from the list's kind adds nothing.
    if (kind == QLatin1String("R")) {
        addRemnantRows(text, result);
        return;
    }
    const QString rowKind = rowKindOf(row);
    const QString wanted = kind == QLatin1String("O") ? QStringLiteral("P") : kind;
    if (rowKind != wanted)
        return;
    if (rowKind == QLatin1String("A")) {
        addArticleNeeds(text, row);
        return;
    }
    // A coating that no plan cut is measured from the order rows instead.
    if (!addBoardNeeds(rowKind, text, result, s) && kind == QLatin1String("O"))
        addRawAreaRow(text);
}

} // namespace

void BuildMengenliste(const QString& kind, const QuantityListSettings& settings)
{
    // Uses the stored optimisation result of the current order.
    BuildMengenliste(kind, Order().OptimisationResult, settings);
}

void BuildMengenliste(const QString& kind, const QStringList& resultLines, const QuantityListSettings& s)
{
    QuantityListRows().clear();
    // Edge lists come from the order rows alone, so the result is not parsed.
    if (kind == QLatin1String("K")) {
        buildEdgeNeeds(s);
        return;
    }
    const resultline::ParsedResult result = resultline::parseResult(resultLines);
    QStringList materials; // upper case, of every row
    for (int row = 1; row <= LastRow(); ++row)
        materials.append(UpperText(Cell(4, row)));
    // Material lists ("P") skip coatings, and the coating list ("O") takes only coatings that no
    // row uses as its material.
    const bool coatings = kind == QLatin1String("O");
    const QString supplierKind = coatings ? QStringLiteral("P") : kind;
    QStringList handled;
    for (int row = 1; row <= LastRow(); ++row) {
        const QString texts[3] = {Cell(4, row), CoatingNameOfCode(Cell(11, row)), CoatingNameOfCode(Cell(12, row))};
        for (int i = 0; i < 3; ++i) {
            const QString& text = texts[i];
            const bool coating = i > 0;
            if (text.isEmpty())
                continue;
            if (kind == QLatin1String("P") && coating)
                continue;
            if (coatings && (!coating || materials.contains(UpperText(text))))
                continue;
            if (s.Seitenwechsel == 2 && !IsSupplierCurrent(supplierKind, text))
                continue;
            const QString upper = UpperText(text);
            // Each name is handled once, in upper case, at the first row and column that name it.
            if (handled.contains(upper))
                continue;
            handled.append(upper);
            addMaterialNeeds(kind, text, row, result, s);
        }
    }
    if (kind == QLatin1String("A")) {
        // Extra items join the article list through AddTabellenRec, so they add to a grid row with
        // the same key and order number.
        for (int row = 1; row <= LastExtraRow(); ++row) {
            const QString key = ExtraCell(1, row);
            if (s.Seitenwechsel == 2 && !IsSupplierCurrent(QStringLiteral("A"), key))
                continue;
            addArticleRow(key, Number(ExtraCell(2, row)));
        }
    }
    SortQuantityListRows();
}
