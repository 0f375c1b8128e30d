/*
 * Prints the tablet cutting plans: for each board plan of the result it prints a page of figures
 * and parts, then a page with the drawn plan. TabletItems hands buildPage to PageItems as the
 * builder of the MobileSchnittplan page. That detail band holds the plan image, the figures grid
 * and the parts list, and all the functions reach those items through TabletItems.
 * PrintTabletCuttingPlans resets the shared CuttingPlanWalk and opens the report, then
 * PrintTabletPlanPages loops on NextTabletPlan. NextTabletPlan draws the plan picture, appends
 * lines to PdfFrame().PlanDescription and fills both tables. The band is printed twice per plan:
 * showDataPage decides whether the grids or the image print, and data mode is restored after each
 * plan and on error.
 */
#include "reports/TabletPlanDocument.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/LibText.h"
#include "optimiser/PlanDrawing.h"
#include "workspace/ResultLine.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"

#include <QPainter>

namespace {

const QString crlf = QStringLiteral("\r\n");
// FillTabletPartsList prints the band and starts a new page once this many part rows are filled.
constexpr int kRowsPerDataPage = 18;

// kLabels and kValues are parallel, 21 entries each. Entry i gives the label and the placeholder
// text of data row i, and empty pairs make blank spacer rows.
const char* const kLabels[] = {"Auftrag:", "", "Anzahl:", "Material:", "Länge x Breite:", "Struktur:",
                               "Schnittstärke:", "", "Anschnitt L:", "Anschnitt O:", "Anschnitt R:", "Anschnitt U:",
                               "", "Übermaß L:", "Übermaß B:", "", "TrennschnittO:", "TrennschnittU:", "", "RestL:",
                               "RestB:"};
const char* const kValues[] = {"«Dateiname»", "", "«Anzahl»", "«Plattenart»", "«Größe»", "«Struktur»",
                               "«Schnittstärke»", "", "«AnschnittL»", "«AnschnittO»", "«AnschnittR»", "«AnschnittU»",
                               "", "«ÜbermaßL»", "«ÜbermaßB»", "", "«TrennschnittO»", "«TrennschnittU»", "", "«RestL»",
                               "«RestB»"};

// Counted from kLabels only; kValues is indexed with the same i, so both arrays must keep the same
// length.
constexpr int kDataRows = int(sizeof(kLabels) / sizeof(kLabels[0]));

// Lays out the 1200 x 640 page with margins of 5. A detail band fills the client height, with the
// image over the whole band, the figures grid at x 0 and the parts list at x 470. The created
// items are stored in items for the other functions.
void buildPage(TPRPage& page, TTabletItems& items)
{
    page.SetBounds(0, 0, 1200, 640);
    // Pointers to the four margin setters, each called with 5.
    for (auto set : {&TPRPage::SetMarginLeft, &TPRPage::SetMarginRight, &TPRPage::SetMarginTop, &TPRPage::SetMarginBottom})
        (page.*set)(5);
    page.Realign();
    auto* detail = new TPRLayoutPanel(&page);
    detail->Name = QStringLiteral("PRLayoutPanel49");
    detail->BandType = btDetail;
    detail->SetAlign(alTop);
    // PrintTabletCuttingPlans sets this height again after the PDF.INI page settings are read,
    // because those settings can change the client rect.
    detail->SetHeight(page.ClientRect().Height() - 2);
    detail->AfterPrint = [](TPRLayoutPanel*, TPRCanvas&, TRect) {};

    auto* image = new TPRImage(detail);
    image->Name = QStringLiteral("IPhoneImage");
    image->SetBounds(0, 0, 1188, 621);
    image->Stretch = smStretchProportional;
    // The image starts hidden because the band starts in data mode; showDataPage(false) makes it
    // printable for the plan page.
    image->SharedImage = false;
    image->Printable = false;

    // The parts list prints first: its rows start at the band's top.
    auto* list = new TPRGrid(detail);
    list->Name = QStringLiteral("IPhoneListe");
    list->BandType = btUndefined;
    // The list starts at x 470, just right of the figures grid, which spans 0 to 461.
    list->SetBounds(470, 0, 697, 30);
    list->PrintHeading = true;
    list->AutoStretch = true;
    // FillTabletPartsList's fallback fills these six columns in this order: row number, count,
    // length, width, order column 3 and order column 1.
    SetTableColumns(*list, {{"Lfd", 45, taLeftJustify},
                            {"Menge", 108, taCenter},
                            {"Länge", 88, taRightJustify},
                            {"Breite", 80, taRightJustify},
                            {"Bemerkung", 180, taLeftJustify},
                            {"Kennung", 148, taLeftJustify}});
    // Each column is framed on all four sides and stretches, so a long cell makes its row taller.
    for (int k = 1; k <= list->Cols(); ++k) {
        TPRText* column = list->TextColumn(k);
        column->SetFontSize(12);
        column->SetAutoStretch(true);
        column->Frame.FrameDrawTop = column->Frame.FrameDrawLeft = column->Frame.FrameDrawRight =
            column->Frame.FrameDrawBottom = true;
    }
    // The plan's figures, a row for each, label and value side by side: a
    // value of several lines moves the rows below it down with it.
    auto* data = new TPRGrid(detail);
    data->Name = QStringLiteral("IPhoneGrid");
    data->BandType = btUndefined;
    data->SetBounds(0, 0, 461, 28);
    data->SetCols(2);
    for (int k = 1; k <= 2; ++k) {
        TPRText* column = data->TextColumn(k);
        column->SetFontSize(12);
        column->SetLeading(28);
        column->SetText(QString());
    }
    // The widths 200 + 261 add up to the 461 of the grid's bounds.
    data->SetColWidth(data->TextColumn(1), 200);
    data->SetColWidth(data->TextColumn(2), 261);

    page.Realign();
    items.Detail = detail;
    items.IPhoneImage = image;
    items.IPhoneGrid = data;
    items.IPhoneListe = list;
    BindPlanPageEvents(page);
}

// True prints the figures grid and parts list and hides the image; false prints only the image.
// Both live in the same band, so printing the band once per state gives two different pages.
void showDataPage(bool data)
{
    TTabletItems& items = TabletItems();
    items.IPhoneImage->Printable = !data;
    items.IPhoneGrid->Printable = data;
    items.IPhoneListe->Printable = data;
}

// The print selection's orientation, restored on every way out.
class OrientationKeep {
public:
    // Takes a copy of the orientation here; the destructor writes it back, also while an exception
    // leaves PrintTabletCuttingPlans.
    OrientationKeep() : saved_(PrintOutputSettings().Orientation) {}
    ~OrientationKeep() { PrintOutputSettings().Orientation = saved_; }
    OrientationKeep(const OrientationKeep&) = delete;
    OrientationKeep& operator=(const OrientationKeep&) = delete;

private:
    QString saved_;
};

} // namespace

TTabletItems& TabletItems()
{
    return PageItems<TTabletItems>(PDF_Form().MobileSchnittplan,
                                    [](TTabletItems& items, TPRPage& page) { buildPage(page, items); });
}

void RegisterTabletPlanDocument()
{
    // Print code 101 runs this document with the call's letter.
    RegisterDocumentBuilder(101, [](const TPrintCall& call) { PrintTabletCuttingPlans(call.Letter); });
}

void PrintTabletCuttingPlans(const QString& letter)
{
    TPDF_Form& form = PDF_Form();
    TTabletItems& items = TabletItems();
    TPRPage& page = form.MobileSchnittplan;
    TPReport& report = form.PDFReport;
    OrientationKeep keep;
    // The frame leaves the page size alone without an orientation.
    PrintOutputSettings().Orientation.clear();
    page.SetBounds(0, 0, 1200, 640);
    BeginPdfDocument(letter, page);
    SetTextWrapAndScale(page, false);
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    // The walk restarts at plan 1. With LastPrintedMaterial empty, NextTabletPlan breaks no page
    // before the first plan.
    walk.PlanNumber = 1;
    walk.PlansFinished = false;
    walk.OneBoardPerPrint = false;
    ReadPdfPageSettings(QStringLiteral("MobileSchnittplan"), &page);
    items.IPhoneListe->AutoStretch = true;
    walk.LastPrintedMaterial.clear();
    walk.PrintedCounts.clear();
    // Runs after ReadPdfPageSettings, so the detail band follows the client height from the page
    // settings.
    items.Detail->SetHeight(page.ClientRect().Height() - 2);
    showDataPage(true);

    bool written = false;
    report.BeginDoc();
    try {
        BeginReportPage(page, report);
        PrintBandsOfType(page, report, btTitle);
        PrintTabletPlanPages();
        PrintDuplexPage(page, report);
        // EndDoc's result goes to FinishPdfDocument as whether the file was written.
        written = report.EndDoc();
    } catch (...) {
        report.AbortDoc();
        showDataPage(true);
        throw;
    }
    showDataPage(true);
    FinishPdfDocument(page, letter, true, written);
}

// For each plan, the band first prints in data mode, then after a page break in image mode.
// PlanNumber is only raised after both pages, so NextTabletPlan draws with the number of the plan
// it has just found.
void PrintTabletPlanPages()
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.MobileSchnittplan;
    TPReport& report = form.PDFReport;
    while (NextTabletPlan()) {
        showDataPage(true);
        PrintBandsOfType(page, report, btDetail);
        NewPageBreak(page);
        showDataPage(false);
        PrintBandsOfType(page, report, btDetail);
        ++CuttingPlanWalk().PlanNumber;
        showDataPage(true);
    }
}

bool NextTabletPlan()
{
    TCuttingPlanWalk& walk = CuttingPlanWalk();
    TPRPage& page = PDF_Form().MobileSchnittplan;
    bool found = false;
    // Sets found to false when no plan is left; PlansFinished then records that the walk has
    // ended.
    SchnittplanNeedData(nullptr, found, 0);
    if (!found) {
        walk.PlansFinished = true;
        return false;
    }
    // The material is read by letting SchnittplanReplaceVars replace the variable name PLATTENART
    // in place.
    QString material = QStringLiteral("PLATTENART");
    SchnittplanReplaceVars(nullptr, material);
    if (!walk.LastPrintedMaterial.isEmpty())
        NewPageBreak(page);
    walk.LastPrintedMaterial = material.isEmpty() ? QStringLiteral(" ") : material;

    // The plan's picture, and the figures of the plan drawn.
    TPRImage& image = *TabletItems().IPhoneImage;
    // Sized to the image item, but at least 1 x 1, so an item of zero width or height still gives
    // a valid QImage.
    QImage picture(std::max(1, image.Width()), std::max(1, image.Height()), QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Cleared before drawing, so a plan whose drawing sets no separating cuts shows empty texts
    // rather than the previous plan's.
    plans::DrawState().SeparatingCutFirst.clear();
    plans::DrawState().SeparatingCutSecond.clear();
    {
        QPainter painter(&picture);
        plans::TPlanCanvasRec rec;
        plans::PreparePlanBitmap(picture, painter, rec);
        plans::DrawPlan(walk.PlanNumber, rec);
    }
    image.SetPicture(picture);
    // The remnants stay 0 unless a parsed plan starts at walk.PlanFirstLine; if several plans
    // match, the last one wins.
    double remnantLength = 0, remnantWidth = 0;
    const resultline::ParsedResult parsed = resultline::parseResult(plans::PlanResult());
    for (const resultline::PlanView& plan : parsed.plans)
        if (plan.lineIndex == walk.PlanFirstLine) {
            const plans::PlanFigures figures = plans::ComputePlanFigures(plan);
            remnantLength = figures.minRemainLength;
            remnantWidth = figures.minRemainWidth;
        }
    QString& description = PdfFrame().PlanDescription;
    // A description such as "A=1" gets a CRLF first, so the four new lines start on a line of
    // their own. Each remnant is formatted with one decimal and "mm".
    if (!description.isEmpty() && !description.endsWith(crlf))
        description += crlf;
    description += QStringLiteral("TrennSchnittO=") + plans::DrawState().SeparatingCutFirst + crlf +
                   QStringLiteral("TrennSchnittU=") + plans::DrawState().SeparatingCutSecond + crlf +
                   QStringLiteral("RestL=") + FormatNumber(remnantLength, 1, true, QStringLiteral("mm")) + crlf +
                   QStringLiteral("RestB=") + FormatNumber(remnantWidth, 1, true, QStringLiteral("mm"));
    FillTabletPlanFigures();
    PrepareTabletPartsList();
    return true;
}

void FillTabletPlanFigures()
{
    TPRGrid& data = *TabletItems().IPhoneGrid;
    // The grid is cleared and refilled with 21 rows. Each value is the placeholder text after the
    // value column's ReplacePlaceholders.
    data.Clear();
    TPRText& values = *data.TextColumn(2);
    for (int i = 0; i < kDataRows; ++i) {
        data.SetCells(1, i + 1, QString::fromUtf8(kLabels[i]));
        data.SetCells(2, i + 1, values.ReplacePlaceholders(QString::fromUtf8(kValues[i])));
    }
}

// Lines look like "key=count|material". A match adds to the count and keeps the line's material,
// so "00012=4|Spanplatte" plus 3 becomes "00012=7|Spanplatte". A new key is appended as
// "00012=3|<material>".
void AddTabletPartLine(QStringList& lines, const QString& key, int count, const QString& material)
{
    for (QString& line : lines) {
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        const int bar = line.indexOf(QLatin1Char('|'));
        const int eq = key.size();
        // The count is the text between "=" and "|"; the part from "|" on is kept as it was.
        line = key + QLatin1Char('=') + QString::number(line.mid(eq + 1, bar - eq - 1).toInt() + count) + line.mid(bar);
        return;
    }
    lines << key + QLatin1Char('=') + QString::number(count) + QLatin1Char('|') + material;
}

void PrepareTabletPartsList()
{
    TabletItems().IPhoneListe->Clear();
    const TCuttingPlanWalk& walk = CuttingPlanWalk();
    const QStringList& result = plans::PlanResult();
    QString material;
    // Blocks before the first plan line count as from a single board.
    int boards = 1;
    QStringList lines;
    // Scans the current plan's result lines. A plan line sets the material and board count for the
    // block lines after it.
    for (int i = std::max(walk.PlanFirstLine, 0); i <= walk.PlanLastLine && i < result.size(); ++i) {
        if (const auto p = resultline::parsePlanLine(result.at(i))) {
            material = p->material;
            boards = p->count;
            continue;
        }
        const auto b = resultline::parseBlockLine(result.at(i));
        // Only blocks of kind T with a row of 0 or more are counted as parts.
        if (!b || b->kind != QLatin1Char('T') || b->row() < 0)
            continue;
        // For example, 2 boards of a block that is 3 across and 2 down give 12 pieces of that row.
        const int n = boards * b->nx * b->ny;
        AddPrintedCount(b->row(), n);
        AddTabletPartLine(lines, QStringLiteral("%1").arg(b->row(), 5, 10, QLatin1Char('0')), n, material);
    }
    lines.sort();
    FillTabletPartsList(lines);
}

// Parses each "rrrrr=count|material" line. The row number is the first five characters, the count
// runs from index 6 to the bar, and the material follows the bar.
void FillTabletPartsList(const QStringList& lines)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.MobileSchnittplan;
    TPRGrid& table = *TabletItems().IPhoneListe;
    const QStringList& definitions = PdfFrame().PdfSection;
    const OrderGrid& grid = Order().SG_Quorix;
    int tableRow = 0;
    for (const QString& line : lines) {
        const int r = line.left(5).toInt();
        const int bar = line.indexOf(QLatin1Char('|'));
        const int c = line.mid(6, bar - 6).toInt();
        const QString material = line.mid(bar + 1);
        // When 18 rows are full, the band is printed as it stands, the page broken and the table
        // cleared. So 40 parts give pages of 18, 18 and 4 rows, and the caller prints the last
        // page.
        if (tableRow == kRowsPerDataPage) {
            PrintBandsOfType(page, form.PDFReport, btDetail);
            NewPageBreak(page);
            table.Clear();
            tableRow = 0;
        }
        ++tableRow;
        const int quantity = int(ParseFloat(orderreading::Cell(2, r), 0));
        // "printed / ordered", e.g. "12 / 20", followed by the finished symbol once IsRowComplete
        // holds for the row.
        QString count = QString::number(c) + QStringLiteral(" / ") + QString::number(quantity);
        if (IsRowComplete(r, quantity))
            count += MainSettings().FertigSymbol;
        double length = 0, width = 0;
        PrintedPartSize(r, material, length, width);
        // With column definitions in the PDF.INI section the row follows them, except that
        // definition columns 2, 5 and 6 get the count and the printed length and width in the
        // definition's decimals. Without definitions the fixed six-column layout is used.
        if (HoldsColumnDefinitions(definitions)) {
            FillGridRowFromDefinitions(table, r, tableRow, grid, definitions,
                                       [&](const TFeldDefinition& d, QString& value) {
                                           if (d.Column == 2)
                                               value = count;
                                           else if (d.Column == 5)
                                               value = PrintedSizeText(length, d.Decimals);
                                           else if (d.Column == 6)
                                               value = PrintedSizeText(width, d.Decimals);
                                       });
        } else {
            table.SetCells(1, tableRow, QString::number(r));
            table.SetCells(2, tableRow, count);
            table.SetCells(3, tableRow, PrintedSizeText(length, 1));
            table.SetCells(4, tableRow, PrintedSizeText(width, 1));
            table.SetCells(5, tableRow, orderreading::Cell(3, r));
            table.SetCells(6, tableRow, orderreading::Cell(1, r));
        }
    }
}
