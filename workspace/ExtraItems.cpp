/*
 * Fills and maintains the extra-item rows of the current order from the article and service
 * tables. LookupExtraItem locates a key among the articles first, then among the services, and
 * fillFromRecord copies category, unit and price from the table's current record into the row.
 * InsertExtraItemGroup does the same for a whole group, inserting rows as it goes.
 * RefreshExtraItemPrices skips prices carrying the hand-price colour and ExtraItemCellEdited sets
 * that colour, so typed prices survive repricing.
 */
#include "workspace/ExtraItems.h"

#include "workspace/OrderFile.h"
#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QWidget>

namespace {

enum class ItemKind { Article, Service };

constexpr int ColKey = 1, ColQuantity = 2, ColUnit = 3, ColPrice = 4, ColCategory = 5;

// Item 1 of Preisauswahl selects the second price; any other index, -1 included, selects the
// first.
bool secondPriceChosen() { return Order().Header.index(QStringLiteral("Preisauswahl")) == 1; }

// Writes category, unit and price of the current record of the article or
// service table into the row.
void fillFromRecord(OrderGrid& z, int row, ItemKind kind)
{
    // Reads the table's current record, so LocateKey must have moved the table to the key just
    // before this call.
    TDatenBank* t = kind == ItemKind::Article ? Artikel : Service;
    QString price;
    QString unit;
    if (kind == ItemKind::Article) {
        unit = t->GetField(8);
        price = t->GetField(secondPriceChosen() ? 9 : 3);
    } else {
        // Services have one price, used for either price choice.
        unit = t->GetField(4);
        price = t->GetField(3);
    }
    z.SetCell(ColCategory, row, kind == ItemKind::Article ? QStringLiteral("A") : QStringLiteral("S"));
    z.SetCell(ColUnit, row, unit);
    // The price is parsed with 0 as the fallback and rewritten with two decimals; the invalid
    // QColor removes the hand-price mark.
    z.SetCell(ColPrice, row, FormatNumber(ParseFloat(price, 0), 2, true));
    z.SetCellColour(ColPrice, row, QColor());
}

// Rows are 1-based data rows; row 0 and rows past the last one are invalid.
bool validRow(const OrderGrid& z, int row) { return row >= 1 && row <= z.DataRowCount(); }

void fillQuantity(OrderGrid& z, int row)
{
    if (z.Cell(ColQuantity, row).isEmpty())
        z.SetCell(ColQuantity, row, QStringLiteral("1"));
}

// The keys of one group of the article or service table, in table order.
QStringList groupKeys(TDatenBank* t, int groupCol, const QString& group)
{
    QStringList keys;
    if (!t)
        return keys;
    // The bookmark is saved and restored so that the scan leaves the table on the record it was
    // on.
    const QString mark = t->GetBookmark();
    if (t->First()) {
        // A table with no first record gives no keys; otherwise each record whose groupCol equals
        // the group under TextEquals adds its key.
        do
            if (TextEquals(t->GetField(groupCol), group))
                keys.append(t->GetField(1));
        while (t->Next());
    }
    t->SetBookmark(mark);
    return keys;
}

// A text the order file could keep: no leading double quote, no "|", no
// line break.
QString keepableText(const QString& text)
{
    QString s = text;
    // Only leading quotes are removed and quotes further in stay; every "|" becomes "/".
    while (s.startsWith(QLatin1Char('"')))
        s.remove(0, 1);
    // CRLF is replaced first so that such a line break becomes one space, not two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('|'), QLatin1Char('/'));
    return s;
}

} // namespace

bool LookupExtraItem(const QString& key, int row)
{
    OrderGrid& z = Order().SG_Zusatz;
    if (!validRow(z, row))
        return false;
    fillQuantity(z, row);
    // An article wins over a service with the same key. The quantity is already set at this point,
    // so a failed lookup still leaves "1".
    if (Artikel && LocateKey(key, Artikel))
        fillFromRecord(z, row, ItemKind::Article);
    else if (Service && LocateKey(key, Service))
        fillFromRecord(z, row, ItemKind::Service);
    else
        return false;
    return true;
}

int InsertExtraItemGroup(const QString& entry, int row)
{
    // When the closing quote is missing, or the name between the quotes is empty, nothing is
    // inserted.
    const int open = int(entry.indexOf(QLatin1Char('"')));
    const int close = open < 0 ? -1 : int(entry.indexOf(QLatin1Char('"'), open + 1));
    if (close < 0)
        return 0;
    const QString group = entry.mid(open + 1, close - open - 1);
    if (group.isEmpty())
        return 0;
    OrderGrid& z = Order().SG_Zusatz;
    int r = row;
    int filled = 0;
    auto put = [&](const QString& key, ItemKind kind) {
        // The first key goes into Row when that row exists, else into a new row appended at the
        // end. Each further key gets a row inserted right after the previous one, which pushes
        // later rows down.
        if (filled == 0 && !validRow(z, r)) {
            r = z.DataRowCount() + 1;
            z.InsertDataRows(r, 1);
        } else if (filled > 0) {
            ++r;
            z.InsertDataRows(r, 1);
        }
        z.SetCell(ColKey, r, key);
        fillQuantity(z, r);
        TDatenBank* t = kind == ItemKind::Article ? Artikel : Service;
        // If the lookup fails, the row keeps only its key and quantity.
        if (LocateKey(key, t))
            fillFromRecord(z, r, kind);
        ++filled;
    };
    for (const QString& key : groupKeys(Artikel, 7, group))
        put(key, ItemKind::Article);
    for (const QString& key : groupKeys(Service, 5, group))
        put(key, ItemKind::Service);
    // Nothing is marked when the group had no keys.
    if (filled > 0)
        Order().MarkOrderModified(true);
    return filled;
}

void RefreshExtraItemPrices()
{
    OrderGrid& z = Order().SG_Zusatz;
    const QColor hand = HandPriceColour();
    bool changed = false;
    for (int row = 1; row <= z.DataRowCount(); ++row) {
        const QString key = z.Cell(ColKey, row);
        // Empty rows and hand-typed prices are skipped, so a typed price survives a change of the
        // price choice.
        if (key.isEmpty() || z.CellColour(ColPrice, row) == hand)
            continue;
        const QString before = z.Cell(ColPrice, row);
        LookupExtraItem(key, row);
        // Only the price text is compared; a changed unit or category alone does not mark the
        // order.
        changed = changed || z.Cell(ColPrice, row) != before;
    }
    if (changed)
        Order().MarkOrderModified(false);
}

void ExtraItemCellEdited(int col, int row)
{
    OrderGrid& z = Order().SG_Zusatz;
    if (!validRow(z, row))
        return;
    const QString text = z.Cell(col, row);
    // On a problem the message is shown, the cell is rewritten with keepableText, and handling
    // goes on with the cleaned text.
    const QString problem = OrderEntryProblem(OrderEntryKind::ExtraItem, text);
    if (!problem.isEmpty()) {
        platform::showMessage(problem);
        z.SetCell(col, row, keepableText(text));
    }
    if (col == ColKey) {
        // A new key without a category defaults to article before the lookup; a key found as a
        // service then overwrites it with "S".
        if (z.Cell(ColCategory, row).isEmpty())
            z.SetCell(ColCategory, row, QStringLiteral("A"));
        const QString key = z.Cell(ColKey, row);
        if (!key.isEmpty())
            LookupExtraItem(key, row);
    } else if (col == ColPrice) {
        // Any finished edit of the price column marks the price as typed by hand, whether or not
        // its value changed.
        z.SetCellColour(ColPrice, row, HandPriceColour());
    }
}

void ConnectExtraItems(QWidget* page)
{
    if (!page)
        return;
    if (auto* price = page->findChild<QComboBox*>(QStringLiteral("Preisauswahl")))
        QObject::connect(price, &QComboBox::activated, price, [](int) {
            RefreshExtraItemPrices();
            // The order counts as modified even when no price changed.
            Order().MarkOrderModified(false);
        });
}
