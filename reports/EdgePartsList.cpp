/*
 * Builds and prints the edge parts list from the rows of the current order. CollectEdgeParts walks
 * the order rows and passes each side of a part, together with that side's edge cell, to
 * AddEdgePiece. AddEdgePiece keeps only bandings of group "KSL" and merges equal pieces into one
 * line. PrintEdgePartsList fetches the page's grid through edgeTable, which builds the page on
 * first use, and fills one grid row per line. It then prints the page and clears the grid again.
 */
#include "reports/EdgePartsList.h"

#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"

#include <algorithm>

namespace {

// Holds the grid that buildPage creates, so that later prints reach it without searching the page.
struct TEdgeListItems {
    TPRGrid* KantenlisteGrid = nullptr;
};

// Lays out the header band and the three-column detail table, then realigns the page so the bands
// stack before events are bound.
void buildPage(TPRPage& page, TEdgeListItems& items)
{
    int w = 0;
    auto* header =
        AddPlanListHeader(page, QStringLiteral("KSL_PageHeader"), QStringLiteral("Kanten-Stückliste"), 72, w);
    header->AutoStretch = false;

    TPRGrid* grid = AddTableBand(&page, QStringLiteral("KantenlisteGrid"), btDetail,
                                 {{"Material", 229, taLeftJustify}, {"Menge", 72, taRightJustify},
                                  {"Länge", 120, taRightJustify}});
    page.Realign();
    BindPlanPageEvents(page);
    items.KantenlisteGrid = grid;
}

// Returns the page's grid; PageItems is handed buildPage to build the page, and the grid pointer
// comes from the items it keeps.
TPRGrid* edgeTable()
{
    return PageItems<TEdgeListItems>(PDF_Form().KantenStueckliste,
                                    [](TEdgeListItems& items, TPRPage& page) { buildPage(page, items); })
        .KantenlisteGrid;
}

} // namespace

void RegisterEdgePartsListDocument()
{
    // Code 31 of the print dispatch prints this list for the letter of the call.
    RegisterDocumentBuilder(31, [](const TPrintCall& call) { PrintEdgePartsList(call.Letter); });
}

void AddEdgePiece(QList<TEdgePiece>& list, const QString& cell, int quantity, double size)
{
    // An edge cell "1" to "10" names the edge banding of the order header,
    // as everywhere the order's edges are read.
    const QString banding = orderreading::Lookup().edgeNameOfCode(cell);
    // A cell with no banding behind it adds nothing.
    if (banding.isEmpty())
        return;
    // The banding must exist in the edge table with "KSL" in field 6; any other group is skipped.
    if (!orderreading::Locate(Kanten, banding) || orderreading::Field(Kanten, 6) != QLatin1String("KSL"))
        return;
    // The piece length is the side plus field 4 of the banding, as text with one decimal: a side
    // of 600 with 20 in field 4 gives 620 with one decimal. Lines are compared on this text, so
    // two lengths that format alike merge.
    const QString length = FormatNumber(orderreading::FieldNumber(Kanten, 4) + size, 1, true);
    // An existing line with the same banding (case ignored) and the same length text takes the
    // quantity; otherwise a new line is appended.
    for (TEdgePiece& piece : list)
        if (piece.Banding.compare(banding, Qt::CaseInsensitive) == 0 && piece.Length == length) {
            piece.Quantity += quantity;
            return;
        }
    list << TEdgePiece{banding, length, quantity};
}

QList<TEdgePiece> CollectEdgeParts()
{
    QList<TEdgePiece> list;
    using orderreading::Cell;
    for (int row = 1; row <= orderreading::LastRow(); ++row) {
        // Rows missing the material or either size are not parts and are skipped.
        if (Cell(4, row).isEmpty() || Cell(5, row).isEmpty() || Cell(6, row).isEmpty())
            continue;
        const int quantity = ParseInt(Cell(2, row), 0);
        // A quantity that is empty, not a number or zero adds no pieces.
        if (quantity == 0)
            continue;
        double length = 0, width = 0;
        // Length and width include the part's oversize, so the edges are cut to the oversized
        // part.
        PartSizeWithOversize(row, {}, length, width);
        // Edge cells 7 and 9 run along the length, cells 8 and 10 along the width; each non-empty
        // cell adds a piece for that side.
        AddEdgePiece(list, Cell(7, row), quantity, length);
        AddEdgePiece(list, Cell(9, row), quantity, length);
        AddEdgePiece(list, Cell(8, row), quantity, width);
        AddEdgePiece(list, Cell(10, row), quantity, width);
    }
    // Sorts by banding name ignoring case, in locale order, and within one banding the longest
    // piece first; stable_sort keeps the first-seen order of lines that compare equal.
    std::stable_sort(list.begin(), list.end(), [](const TEdgePiece& a, const TEdgePiece& b) {
        const int byName = a.Banding.toLower().localeAwareCompare(b.Banding.toLower());
        if (byName != 0)
            return byName < 0;
        return ParseFloat(a.Length, 0) > ParseFloat(b.Length, 0);
    });
    return list;
}

void PrintEdgePartsList(const QString& letter)
{
    TPRGrid& grid = *edgeTable();
    // Cleared first, so rows from an earlier print never show when this print stops early.
    grid.Clear();
    const QList<TEdgePiece> list = CollectEdgeParts();
    // With no "KSL" piece nothing is printed; the user is told why instead.
    if (list.isEmpty()) {
        FrameNotice(QStringLiteral("Keine Kanten-Stückliste geschrieben: keine Kante an den Teilen des Auftrags gehört "
                                   "in den Kanten-Stammdaten zur Gruppe \"KSL\"."));
        return;
    }
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.KantenStueckliste;
    BeginPdfDocument(letter, page);
    SetTextWrapAndScale(page, false);
    ReadPdfPageSettings(QStringLiteral("Kanten-Stückliste"), &page);
    int r = 0;
    for (const TEdgePiece& piece : list) {
        ++r;
        grid.SetCells(1, r, piece.Banding);
        grid.SetCells(2, r, QString::number(piece.Quantity));
        grid.SetCells(3, r, piece.Length);
    }
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
    // Cleared after printing so the grid holds no rows between prints.
    grid.Clear();
}
