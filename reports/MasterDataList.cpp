/*
 * Prints one whole master table as a PDF list on the form's Stammdaten page. PrintMasterDataList
 * maps the document code to a table and builds the page once, keeping its title text and grid in a
 * function-static TMasterPage. It then lays out the grid columns, either from the section's field
 * definitions or from the table's first fields, and walks the records into rows. In database mode
 * the walk sorts through the SQL table, fills the computed columns through MasterValueCell and
 * StockQuantity, and collects MasterListTotals for the closing total rows. Text tables are first
 * copied into an in-memory grid and sorted there. The table's cursor is bookmarked before the walk
 * and set back afterwards.
 */
#include "reports/MasterDataList.h"

#include "foundation/MasterTable.h"
#include "foundation/MasterTableSql.h"
#include "platform/LibText.h"
#include "foundation/MemoryTable.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"

#include <QComboBox>

namespace {

// The grid always has this many columns. Without definitions, at most this many fields are shown
// and the remaining columns are made unprintable.
constexpr int ListColumns = 30;

// Pointers into the page's bands, created by buildPage and used by every later print of the list.
struct TMasterPage {
    TPRPage* Page = nullptr;
    TPRText* StammdatenTitel = nullptr;
    TPRGrid* StammdatenGrid = nullptr;
};

// Single process-wide instance shared by buildPage and PrintMasterDataList.
TMasterPage& items()
{
    static TMasterPage p;
    return p;
}

// Builds only when given a page other than the one built last. A repeated call for the same page
// returns at once, so its bands are not added a second time.
void buildPage(TPRPage& page)
{
    TMasterPage& m = items();
    if (m.Page == &page)
        return;
    m.Page = &page;
    const int width = 1192 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("Stammdaten_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->SetHeight(78);
    AddUserDateLine(header, 0, width, QStringLiteral("«Nutzer»"));
    // Column 1 of the title row becomes the title text; PrintMasterDataList sets it to the table
    // name on each print.
    m.StammdatenTitel =
        AddTitleTexts(header, QStringLiteral("Stammdaten_Titelzeile"), 36, width, {}, 600, 0)->TextColumn(1);
    m.StammdatenTitel->Name = QStringLiteral("StammdatenTitel");

    // Thirty equal left-justified columns of width 150. PrintMasterDataList clears them and either
    // applies the section's definitions or renames and hides them per table.
    m.StammdatenGrid = AddTableBand(&page, QStringLiteral("StammdatenGrid"), btDetail,
                                    QList<TTableColumn>(ListColumns, TTableColumn{"", 150, taLeftJustify}));
    BindPlanPageEvents(page);
}

// Codes 200 to 206 map to the global master tables. Any other code gives null, and
// PrintMasterDataList then returns without printing.
TDatenBank* tableOfCode(int code)
{
    switch (code) {
    case 200: return Kunden;
    case 201: return Artikel;
    case 202: return Platten;
    case 203: return Stangen;
    case 204: return Kanten;
    case 205: return Service;
    case 206: return Rest;
    default: return nullptr;
    }
}

double number(TDatenBank& table, int column) { return ParseFloat(table.GetField(column), 0); }

// Adds one stock slot: count x length (and x width) in metres.
void addSlot(double& sum, double count, double length, double width, bool board)
{
    // Slots with a count or length of zero or less add nothing. Lengths are in millimetres, so
    // each factor is divided by 1000. A board with count 2, length 2800 and width 2070 adds 2 ×
    // 2.8 × 2.07 = 11.592 m². A bar with count 3 and length 6000 adds 18 m.
    if (count <= 0 || length <= 0)
        return;
    const double product = board ? count * length / 1000 * width / 1000 : count * length / 1000;
    // A board slot with width 0 gives product 0 and is skipped here.
    if (product > 0)
        sum += product;
}

// Index into the three-element arrays of TMasterListTotals: boards 0, bars 1, articles 2. None
// gives -1, and callers then skip the totals.
int kindIndex(TStockKind kind)
{
    switch (kind) {
    case TStockKind::Board: return 0;
    case TStockKind::Bar: return 1;
    case TStockKind::Article: return 2;
    default: return -1;
    }
}

// The definition lines of the section that name a column of the record.
QList<TFeldDefinition> recordDefinitions()
{
    // Keeps the section's line order, so the n-th definition fills grid column n in
    // PrintMasterDataList.
    QList<TFeldDefinition> list;
    for (int i = 0; i < PdfFrame().PdfSection.size(); ++i) {
        const TFeldDefinition d = ReadFieldDefinition(i, nullptr);
        if (d.Column >= 0)
            list << d;
    }
    return list;
}

QString withDecimals(const TFeldDefinition& d, const QString& text)
{
    // Text that does not parse is formatted as 0 with the definition's decimals.
    return FormatNumber(ParseFloat(text, 0), d.Decimals, true);
}

} // namespace

// Single instance. It is reset at the start of each database-mode walk and read for the total rows
// at its end.
TMasterListTotals& MasterListTotals()
{
    static TMasterListTotals t;
    return t;
}

// Each slot is a count field plus length (and width) fields. For boards, the loop reads count 36+i
// with length 22+2i and width 23+2i: i = 0 reads fields 36, 22 and 23, and i = 6 reads 42, 34 and
// 35. For bars, the loop reads count 38+i with length 21+i, up to count 54 and length 37.
double StockQuantity(TDatenBank& t, TStockKind& kind)
{
    double sum = 0;
    const QString name = t.TableName();
    if (name == QLatin1String("Platten")) {
        kind = TStockKind::Board;
        addSlot(sum, number(t, 15), number(t, 2), number(t, 3), true);
        addSlot(sum, number(t, 16), number(t, 8), number(t, 9), true);
        addSlot(sum, number(t, 17), number(t, 10), number(t, 11), true);
        for (int i = 0; i <= 6; ++i)
            addSlot(sum, number(t, 36 + i), number(t, 22 + 2 * i), number(t, 23 + 2 * i), true);
    } else if (name == QLatin1String("Stangen")) {
        kind = TStockKind::Bar;
        addSlot(sum, number(t, 10), number(t, 2), 0, false);
        addSlot(sum, number(t, 11), number(t, 5), 0, false);
        addSlot(sum, number(t, 12), number(t, 6), 0, false);
        for (int i = 0; i <= 16; ++i)
            addSlot(sum, number(t, 38 + i), number(t, 21 + i), 0, false);
    } else if (name == QLatin1String("Rest")) {
        // A remnant with a positive width in field 4 is summed as a board in m², otherwise as a
        // bar in m.
        const double width = number(t, 4);
        kind = width > 0 ? TStockKind::Board : TStockKind::Bar;
        addSlot(sum, number(t, 5), number(t, 3), width, width > 0);
    } else if (name == QLatin1String("Artikel")) {
        kind = TStockKind::Article;
        // Articles take field 4 as it stands, with no unit conversion.
        sum = number(t, 4);
    } else {
        // Other tables give kind None and quantity 0.
        kind = TStockKind::None;
    }
    return sum;
}

QString MasterValueCell(TDatenBank& t, int column, double& quantity, TStockKind& kind, int decimals)
{
    // Column 201 reads the first price field and 202 the second. Column 203 also takes the second
    // field, but only the quantity is used for it.
    const bool first = column == 201;
    const QString name = t.TableName();
    double price = 0;
    if (name == QLatin1String("Platten")) {
        price = number(t, first ? 12 : 43);
    } else if (name == QLatin1String("Stangen")) {
        price = number(t, first ? 7 : 18);
    } else if (name == QLatin1String("Artikel")) {
        price = number(t, first ? 3 : 9);
    } else if (name == QLatin1String("Rest")) {
        // A remnant has no price of its own. Its price is read from the Platten or Stangen record
        // whose key matches the remnant's field 2, chosen by whether the remnant has a width. If
        // no record matches, the price stays 0.
        if (column == 201 || column == 202) {
            const bool board = number(t, 4) > 0;
            TDatenBank* material = board ? Platten : Stangen;
            if (material && LocateKey(t.GetField(2), material))
                price = number(*material, board ? (first ? 12 : 43) : (first ? 7 : 18));
        }
    } else {
        // Tables without stock values, such as Kunden, give empty cells.
        return {};
    }
    // Quantity is computed by the first computed column of a row and reused by the later ones,
    // because the caller passes the same variable, starting at -1 on each row.
    if (quantity < 0)
        quantity = StockQuantity(t, kind);
    if (quantity <= 0)
        return {};
    // 11.592 m² at a price of 25.50 gives 295.596, rounded to 4 decimals.
    const double value = RoundDecimals(quantity * price, 4);
    const int k = kindIndex(kind);
    // Only the price columns add to the totals here. The quantity total is added by the caller
    // once per row, so a row with several computed columns is not counted twice.
    if (column == 201 || column == 202) {
        if (value <= 0)
            return {};
        if (k >= 0)
            (first ? MasterListTotals().FirstPrice : MasterListTotals().SecondPrice)[k] += value;
        // Without decimals (below 0) the value is written as currency text.
        return decimals >= 0 ? FormatNumber(value, decimals, true) : FormatCurrencyText(value, true);
    }
    if (column == 203)
        return FormatNumber(quantity, decimals >= 0 ? decimals : 1, true);
    return {};
}

QString MasterListSortField(TDatenBank& t, const QString& sortText)
{
    const int count = t.FieldCount();
    // Field names are numbered from 1 and compared exactly, including case.
    for (int i = 1; i <= count; ++i)
        if (t.FieldName(i) == sortText)
            return sortText;
    // The key column of the text table, found in the database's own field order.
    return t.FieldName(t.DatabaseMode() ? t.MapColumn(t.KeyColumn(), false) : t.KeyColumn());
}

void PrintMasterDataList(const QString& letter, int code)
{
    TDatenBank* table = tableOfCode(code);
    // An unknown code prints nothing.
    if (!table)
        return;
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Stammdaten;
    buildPage(page);
    TMasterPage& m = items();
    TPRGrid& grid = *m.StammdatenGrid;
    BeginPdfDocument(letter, page);
    const QString name = table->TableName();
    // The table name serves both as the printed title and as the name of the page-settings
    // section.
    m.StammdatenTitel->SetText(name);
    ReadPdfPageSettings(name, &page);

    // Columns.
    grid.Clear();
    const QList<TFeldDefinition> definitions = recordDefinitions();
    const bool defined = HoldsColumnDefinitions(PdfFrame().PdfSection);
    // With definitions, all 30 column texts are cleared first, so headings left from another
    // table's print do not remain. ApplyFieldDefinitions then lays out the grid.
    if (defined) {
        for (int c = 1; c <= grid.Cols(); ++c)
            grid.TextColumn(c)->SetText(QString());
        ApplyFieldDefinitions(grid, PdfFrame().PdfSection, nullptr, {false, false});
    } else {
        // A table with 12 fields shows its field names in columns 1 to 12; columns 13 to 30 are
        // set unprintable.
        const int count = std::min(table->FieldCount(), ListColumns);
        for (int c = 1; c <= grid.Cols(); ++c) {
            TPRText* column = grid.TextColumn(c);
            column->Printable = c <= count;
            if (c > count)
                continue;
            column->SetText(table->FieldName(c));
            column->Alignment = taLeftJustify;
            grid.SetColWidth(column, 150);
        }
        // Every field's words and numbers whole: a record takes as many
        // lines of columns as the page needs for them (every table does).
    }

    // The sort text comes from the print dialog's StammdatenSortierung combo box.
    const QString sortField = MasterListSortField(*table, FO_Drucken().StammdatenSortierung->currentText());
    const int fieldCount = table->FieldCount();
    int row = 0;
    // The walk moves the table's cursor (a master-data editor on the table
    // follows it); afterwards it stands on its record again.
    const QString bookmark = table->GetBookmark();
    if (table->DatabaseMode()) {
        SqlTable* sql = table->Table();
        // The SQL table's sort order is changed only for this walk and set back afterwards, so
        // other users of the table keep their order.
        const QString oldSort = sql->SortedFields();
        sql->SetSortedFields(sortField);
        // Cleared before the walk, so the total rows hold only this list's records.
        MasterListTotals() = TMasterListTotals();
        if (table->First()) {
            do {
                ++row;
                if (defined) {
                    // -1 marks the quantity as not yet computed for this row; see MasterValueCell.
                    double quantity = -1;
                    TStockKind kind = TStockKind::None;
                    int c = 0;
                    for (const TFeldDefinition& d : definitions) {
                        QString text;
                        // Definition columns above 200 are computed. The others are read by field
                        // index and reformatted when the definition gives decimals.
                        if (d.Column > 200)
                            text = MasterValueCell(*table, d.Column, quantity, kind, d.Decimals);
                        else if (d.Decimals >= 0)
                            text = withDecimals(d, table->GetFieldByIndex(d.Column));
                        else
                            text = table->GetFieldByIndex(d.Column);
                        if (d.Decimals < 0 && text == QLatin1String("0"))
                            text.clear();
                        else if (text == QLatin1String("0"))
                            text.clear();
                        // c counts the definitions, so cells fill the grid columns in definition
                        // order.
                        grid.SetCells(++c, row, text);
                    }
                    // Added once per row, and only when a computed column ran and found a known
                    // kind.
                    const int k = kindIndex(kind);
                    if (quantity > 0 && k >= 0)
                        MasterListTotals().Quantity[k] += quantity;
                } else {
                    // Without definitions, each of the first fields goes unchanged into the column
                    // of the same number.
                    for (int n = 1; n <= std::min(fieldCount, grid.Cols()); ++n)
                        grid.SetCells(n, row, table->GetFieldByIndex(n));
                }
            } while (table->Next());
        }
        sql->SetSortedFields(oldSort);

        // One total row per kind of material.
        const TMasterListTotals& totals = MasterListTotals();
        // Total rows come only with definitions and a non-zero quantity sum. The increment below
        // leaves one empty row between the records and the totals.
        const bool any = totals.Quantity[0] != 0 || totals.Quantity[1] != 0 || totals.Quantity[2] != 0;
        if (defined && any) {
            ++row;
            // The labels follow kindIndex: 0 boards, 1 bars, 2 articles.
            const char* kinds[3] = {"Platten", "Profile", "Artikel"};
            for (int k = 0; k < 3; ++k) {
                // A kind with no quantity gets no total row.
                if (totals.Quantity[k] <= 0)
                    continue;
                ++row;
                int c = 0;
                for (const TFeldDefinition& d : definitions) {
                    // Computed sums keep their value when the column has
                    // decimals: the money text is not read back as a number.
                    const auto sum = [&](double value, bool money) {
                        if (d.Decimals >= 0)
                            return FormatNumber(value, d.Decimals, true);
                        return money ? FormatCurrencyText(value, true) : FormatNumber(value, 1, true);
                    };
                    QString text;
                    switch (d.Column) {
                    // The first column holds the label and the second the kind name. The computed
                    // columns get the sums, and every other column stays empty.
                    case 1: text = QStringLiteral("GESAMTSUMME:"); break;
                    case 2: text = QString::fromLatin1(kinds[k]); break;
                    case 201: text = sum(totals.FirstPrice[k], true); break;
                    case 202: text = sum(totals.SecondPrice[k], true); break;
                    case 203: text = sum(totals.Quantity[k], false); break;
                    default: break;
                    }
                    if (d.Decimals >= 0 && d.Column < 201)
                        text = withDecimals(d, text);
                    grid.SetCells(++c, row, text);
                }
            }
        }
    } else {
        // The copy carries the record's place behind its fields, so that
        // records of equal sort text keep the table's order.
        QStringList names;
        for (int n = 1; n <= fieldCount; ++n)
            names << table->FieldName(n);
        // indexOf gives -1 for a missing name, so sortColumn 0 means unsorted. With 8 fields, the
        // record place sits in column 9, and the sort uses it as the second key.
        const int sortColumn = names.indexOf(sortField) + 1;
        names << QStringLiteral("#");
        TMemGrid copy(names);
        if (table->First()) {
            do {
                QVariantList values;
                for (int n = 1; n <= fieldCount; ++n)
                    values << table->GetFieldByIndex(n);
                // The place is the copy's row count before the row is added, so records are
                // numbered 1, 2, 3 in table order.
                values << copy.Rows() + 1;
                copy.AddRow(values);
            } while (table->Next());
        }
        if (sortColumn > 0)
            copy.Sort(sortColumn, fieldCount + 1, true, false);
        for (int r = 1; r <= copy.Rows(); ++r) {
            ++row;
            if (defined) {
                int c = 0;
                for (const TFeldDefinition& d : definitions) {
                    // In text mode, definitions outside the table's fields give empty cells;
                    // computed columns are never filled.
                    QString text = d.Column >= 1 && d.Column <= fieldCount ? copy.GetText(d.Column, r) : QString();
                    if (d.Decimals >= 0)
                        text = withDecimals(d, text);
                    grid.SetCells(++c, row, text);
                }
            } else {
                for (int n = 1; n <= std::min(fieldCount, grid.Cols()); ++n)
                    grid.SetCells(n, row, copy.GetText(n, r));
            }
        }
    }

    // Puts the cursor back on the record it stood on before the walk.
    table->SetBookmark(bookmark);

    // PrintPages reports whether pages were written, and FinishPdfDocument is told so.
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void RegisterMasterDataLists()
{
    // All seven codes share one builder; the call's code selects the table.
    for (int code = 200; code <= 206; ++code)
        RegisterDocumentBuilder(code, [](const TPrintCall& call) { PrintMasterDataList(call.Letter, call.Code); });
}
