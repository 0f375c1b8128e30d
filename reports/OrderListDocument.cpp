/*
 * Builds and prints two PDF documents from the open order: the order list on the Auftragsliste
 * page and the edge and coating list on the Kanten_BelagListe page. buildPages adds each page's
 * bands only once, recording the built pages in a function-static TListPages, so both print
 * functions call it first. Each print begins the document, reads the page settings of its section,
 * and sets up and fills its summary table from the order grid SG_Quorix. It then applies the
 * header column widths, prints the page and finishes the document. The order list adds a second
 * table from SG_Zusatz only when that grid holds a non-blank cell below its first row.
 */
#include "reports/OrderListDocument.h"

#include "workspace/OrderModel.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"

namespace {

// Fallback widths: applyHeaderWidths uses them for each header text whose section gives no width
// above 0.
constexpr int kAddressWidth = 300;   // designed widths of the header texts
constexpr int kPanelWidth = 200;

// The five header texts side by side (AddBandTexts): a long word of the
// address takes room the edge columns leave, or a smaller type, before it
// breaks.
struct THeaderTexts {
    TPRGrid* Table = nullptr;
    TPRText* Address = nullptr;
    TPRText* Edge1 = nullptr;
    TPRText* Edge2 = nullptr;
    TPRText* Surface = nullptr;
    TPRText* Veneer = nullptr;
    TPRLayoutPanel* Band = nullptr;
};

// Each page pointer records the form page its bands were built on. If PDF_Form() yields a page at
// another address, buildPages builds that page again.
struct TListPages {
    TPRPage* Auftragsliste = nullptr;
    THeaderTexts AuftragsHeader;
    TPRGrid* AUF_Grid = nullptr;
    TPRGrid* AUF_Grid2 = nullptr;
    TPRPage* KantenBelag = nullptr;
    THeaderTexts KantenHeader;
    TPRGrid* Kanten_Belag_Grid = nullptr;
};

// Single process-wide instance shared by buildPages and both print functions.
TListPages& pages()
{
    static TListPages p;
    return p;
}

// The band auto-stretches, so a long «?Betreff» subject grows the header instead of being cut. The
// user and date line sits at 36 and the title texts at 70.
void titleBand(TPRPage& page, const QString& prefix, const QString& title, const QString& userLine)
{
    const int width = 1192 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = prefix + QStringLiteral("_Haeder");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->AutoStretch = true;
    header->SetHeight(110);
    auto* subject = AddBandText(header, 0, 0, width, 30, QStringLiteral("«?Betreff»"), 12);
    subject->SetAutoStretch(true);
    AddUserDateLine(header, 36, width, userLine);
    AddTitleTexts(header, prefix + QStringLiteral("_Titelzeile"), 70, width, title, 300, 500);
}

// The five texts share one stretching band. Each edge, coating and veneer text is five placeholder
// lines joined by CR LF: lines("K", 6) gives «K6» through «K10», and lines("FU", 1) gives «FU1»
// through «FU5».
THeaderTexts headerTexts(TPRPage& page, const QString& prefix)
{
    const int width = 1192 - 64;
    THeaderTexts h;
    h.Band = new TPRLayoutPanel(&page);
    h.Band->BandType = btPageHeader;
    h.Band->SetAlign(alTop);
    h.Band->AutoStretch = true;
    h.Band->SetHeight(130);
    const auto lines = [](const char* name, int first) {
        QStringList l;
        for (int i = first; i < first + 5; ++i)
            l << QStringLiteral("«%1%2»").arg(QLatin1String(name)).arg(i);
        return l.join(QStringLiteral("\r\n"));
    };
    h.Table = AddBandTexts(h.Band, prefix + QStringLiteral("Texte"), 0, 4, width, 30,
                           {{"«Adresse»", kAddressWidth, taLeftJustify},
                            {"", kPanelWidth, taLeftJustify},
                            {"", kPanelWidth, taLeftJustify},
                            {"", kPanelWidth, taLeftJustify},
                            {"", kPanelWidth, taLeftJustify}},
                           10);
    h.Address = h.Table->TextColumn(1);
    h.Edge1 = h.Table->TextColumn(2);
    h.Edge2 = h.Table->TextColumn(3);
    h.Surface = h.Table->TextColumn(4);
    h.Veneer = h.Table->TextColumn(5);
    h.Edge1->SetText(lines("K", 1));
    h.Edge2->SetText(lines("K", 6));
    h.Surface->SetText(lines("B", 1));
    h.Veneer->SetText(lines("FU", 1));
    // The prefix keeps the two pages' texts apart: for example AUFPanelAdresse on the order list
    // and PanelAdresse on the edge and coating list.
    h.Address->Name = prefix + QStringLiteral("Adresse");
    h.Edge1->Name = prefix + QStringLiteral("Kante1");
    h.Edge2->Name = prefix + QStringLiteral("Kante2");
    h.Surface->Name = prefix + QStringLiteral("Oberflaeche");
    h.Veneer->Name = prefix + QStringLiteral("Furnier");
    return h;
}

void buildPages()
{
    TPDF_Form& form = PDF_Form();
    TListPages& p = pages();
    // Compared by address. Building again on the same page would add its bands a second time.
    if (p.Auftragsliste != &form.Auftragsliste) {
        p.Auftragsliste = &form.Auftragsliste;
        titleBand(form.Auftragsliste, QStringLiteral("AUF"), QStringLiteral("Stückliste"), QStringLiteral("«Nutzer»"));
        p.AuftragsHeader = headerTexts(form.Auftragsliste, QStringLiteral("AUFPanel"));
        p.AUF_Grid = AddSummaryTable(form.Auftragsliste, QStringLiteral("AUF_Grid"));
        p.AUF_Grid2 = AddSummaryTable(form.Auftragsliste, QStringLiteral("AUF_Grid2"));
        auto* end = new TPRLayoutPanel(&form.Auftragsliste);
        end->BandType = btSummary;
        end->SetAlign(alTop);
        end->SetHeight(10);
        BindPlanPageEvents(form.Auftragsliste);
    }
    if (p.KantenBelag != &form.Kanten_BelagListe) {
        p.KantenBelag = &form.Kanten_BelagListe;
        form.Kanten_BelagListe.OnBeforePrintPage = [](TPRPage*, TPRCanvas&) {};
        titleBand(form.Kanten_BelagListe, QStringLiteral("KB"), QStringLiteral("Kanten/Belag"),
                  QStringLiteral("Morvi «Nutzer»"));
        p.KantenHeader = headerTexts(form.Kanten_BelagListe, QStringLiteral("Panel"));
        p.Kanten_Belag_Grid = AddSummaryTable(form.Kanten_BelagListe, QStringLiteral("Kanten_Belag_Grid"));
        p.Kanten_Belag_Grid->AutoStretch = true;
        BindPlanPageEvents(form.Kanten_BelagListe);
    }
}

// The header widths of the section read last, the designed ones where it
// gives none (a document before may have set others).
void applyHeaderWidths(THeaderTexts& h)
{
    const TPdfFrameState& f = PdfFrame();
    // Each entry pairs a text with the section's width and its designed width. An Edge1ColumnWidth
    // of 0, for example, gives 200.
    const QList<std::tuple<TPRText*, int, int>> widths = {{h.Address, f.AddressColumnWidth, kAddressWidth},
                                                          {h.Edge1, f.Edge1ColumnWidth, kPanelWidth},
                                                          {h.Edge2, f.Edge2ColumnWidth, kPanelWidth},
                                                          {h.Surface, f.SurfaceColumnWidth, kPanelWidth},
                                                          {h.Veneer, f.VeneerColumnWidth, kPanelWidth}};
    for (const auto& [t, w, designed] : widths)
        h.Table->SetColWidth(t, w > 0 ? w : designed);
}

// Row 0 is not searched. A cell holding only spaces counts as empty.
bool hasExtraItems()
{
    const OrderGrid& extra = Order().SG_Zusatz;
    for (int row = 1; row < extra.RowCount(); ++row)
        for (int c = 0; c < extra.ColCount(); ++c)
            if (!extra.Cell(c, row).trimmed().isEmpty())
                return true;
    return false;
}

} // namespace

void PrintOrderListDocument(const QString& letter)
{
    buildPages();
    TPDF_Form& form = PDF_Form();
    TListPages& p = pages();
    TPRPage& page = form.Auftragsliste;
    BeginPdfDocument(letter, page);
    // These settings are still the last ones read when applyHeaderWidths runs below, so the header
    // widths come from AuftragsListe1, not from Auftragsliste2.
    ReadPdfPageSettings(QStringLiteral("AuftragsListe1"), &page);
    SetupTableFromGrid(*p.AUF_Grid, Order().SG_Quorix);
    FillTableFromGrid(*p.AUF_Grid, Order().SG_Quorix, false, false);
    applyHeaderWidths(p.AuftragsHeader);
    // Cleared on every print, so an order without extra items prints no rows left from an earlier
    // order.
    p.AUF_Grid2->Clear();
    if (!hasExtraItems()) {
        p.AUF_Grid2->Printable = false;
    } else {
        p.AUF_Grid2->Printable = true;
        // Read only after the first table is filled, so that table keeps the AuftragsListe1
        // settings.
        ReadPdfPageSettings(QStringLiteral("Auftragsliste2"), &page);
        SetupTableFromGrid(*p.AUF_Grid2, Order().SG_Zusatz);
        FillTableFromGrid(*p.AUF_Grid2, Order().SG_Zusatz, false, false);
    }
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void PrintEdgeCoatingList(const QString& letter)
{
    buildPages();
    TPDF_Form& form = PDF_Form();
    TListPages& p = pages();
    TPRPage& page = form.Kanten_BelagListe;
    BeginPdfDocument(letter, page);
    ReadPdfPageSettings(QStringLiteral("Kanten/Belag"), &page);
    SetupTableFromGrid(*p.Kanten_Belag_Grid, Order().SG_Quorix);
    // This differs from the order list's fill only in its last argument.
    FillTableFromGrid(*p.Kanten_Belag_Grid, Order().SG_Quorix, false, true);
    applyHeaderWidths(p.KantenHeader);
    SetTextWrapAndScale(*p.KantenHeader.Band, false);
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void RegisterOrderListDocuments()
{
    // The order list is registered under 0 and the edge and coating list under 100.
    RegisterDocumentBuilder(0, [](const TPrintCall& call) { PrintOrderListDocument(call.Letter); });
    RegisterDocumentBuilder(100, [](const TPrintCall& call) { PrintEdgeCoatingList(call.Letter); });
}
