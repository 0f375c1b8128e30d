#include "reports/EdgePartsList.h"

#include "foundation/DatenBank.h"
#include "foundation/LibText.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/OrderReading.h"
#include "reports/PrintDispatch.h"

#include <algorithm>

namespace {

TPRGrid* edgeTable()
{
    static TPRGrid* grid = nullptr;
    TPDF_Form& form = PDF_Form();
    static TPDF_Form* builtFor = nullptr;
    if (builtFor == &form && grid)
        return grid;
    builtFor = &form;
    TPRPage& page = form.KantenStueckliste;
    page.Realign();
    const int w = page.ClientRect().Width() > 0 ? page.ClientRect().Width() : 1128;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("KSL_PageHeader");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->SetHeight(72);
    TPRLabel* user = AddUserDateLine(header, 0, w, QStringLiteral("Morvi «Nutzer»"));
    user->Frame.FrameDrawTop = user->Frame.FrameDrawLeft = user->Frame.FrameDrawRight = true;
    auto* title = AddBandLabel(header, 0, 34, 300, QStringLiteral("Kanten-Stückliste"), 12);
    title->FontBold = title->FontItalic = true;
    AddBandLabel(header, 310, 34, 400, QStringLiteral("«Dateiname»"), 12);
    AddBandText(header, w - 420, 34, 420, 28, QStringLiteral("«Kunde»"), 12, taRightJustify);

    grid = new TPRGrid(&page);
    grid->Name = QStringLiteral("KantenlisteGrid");
    grid->SetAlign(alTop);
    grid->SetHeight(26);
    grid->PrintHeading = true;
    grid->SetCols(3);
    const QList<std::tuple<QString, int, TAlignment>> columns = {{QStringLiteral("Material"), 229, taLeftJustify},
                                                                 {QStringLiteral("Menge"), 72, taRightJustify},
                                                                 {QStringLiteral("Länge"), 120, taRightJustify}};
    for (int k = 1; k <= 3; ++k) {
        TPRText* column = grid->TextColumn(k);
        const auto& [heading, width, alignment] = columns.at(k - 1);
        column->SetText(heading);
        column->SetFontSize(10);
        column->Alignment = alignment;
        grid->SetColWidth(column, width);
    }
    page.Realign();
    BindPlanPageEvents(page);
    return grid;
}

} // namespace

void RegisterEdgePartsListDocument()
{
    RegisterDocumentBuilder(31, [](const TPrintCall& call) { PrintEdgePartsList(call.Letter); });
}

void AddEdgePiece(QList<TEdgePiece>& list, const QString& banding, int quantity, double size)
{
    if (banding.isEmpty())
        return;
    if (!orderreading::Locate(Kanten, banding) || orderreading::Field(Kanten, 6) != QLatin1String("KSL"))
        return;
    const QString length = FormatNumber(orderreading::FieldNumber(Kanten, 4) + size, 1, true);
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
        if (Cell(4, row).isEmpty() || Cell(5, row).isEmpty() || Cell(6, row).isEmpty())
            continue;
        const int quantity = ParseInt(Cell(2, row), 0);
        if (quantity == 0)
            continue;
        double length = 0, width = 0;
        PartSizeWithOversize(row, {}, length, width);
        AddEdgePiece(list, Cell(7, row), quantity, length);
        AddEdgePiece(list, Cell(9, row), quantity, length);
        AddEdgePiece(list, Cell(8, row), quantity, width);
        AddEdgePiece(list, Cell(10, row), quantity, width);
    }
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
    grid.Clear();
    const QList<TEdgePiece> list = CollectEdgeParts();
    if (list.isEmpty())
        return;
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
    grid.Clear();
}
