/*
 * Prints the fixed-price list: every order row priced for the customer, then the extra items and
 * the optional work times, then one total. The page is built once into three table bands, and the
 * static TFestpreisPage keeps pointers to them. Each print clears and refills the first two grids
 * and ends with the sum in the third. PriceOrderRow prices one order row with the three overhead
 * rates that PrintFixedPriceList fetches once per print. The sum is the total of the line amounts
 * after rounding to cents, so it matches the printed lines.
 */
#include "reports/FixedPriceList.h"

#include "workspace/OrderModel.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "reports/CostCalculation.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/WorkTimes.h"
#include "platform/FileHandle.h"

#include <QFile>

using orderreading::Cell;
using orderreading::ExtraCell;
using orderreading::FieldNumber;
using orderreading::Locate;
using orderreading::Number;

namespace {

// Eleven columns: running number, quantity, sizes, material, remark, identifier, size per piece,
// unit price, piece price and line total; the order of the cells built in PrintFixedPriceList must
// match this order.
const QList<TTableColumn> Grid1Columns = {{"Lfd", 49, taRightJustify},     {"Menge", 72, taRightJustify},
                                  {"Länge", 85, taRightJustify},   {"Breite", 85, taRightJustify},
                                  {"Material", 192, taLeftJustify}, {"Bemerkung", 150, taLeftJustify},
                                  {"Kennung", 100, taLeftJustify}, {"m²", 60, taRightJustify},
                                  {"Preis/m²", 110, taRightJustify}, {"EPreis", 110, taRightJustify},
                                  {"GPreis", 110, taRightJustify}};
// The empty fourth column lends its width to the fifth, so that
// "Schnittkosten Stangen" is printed whole.
const QList<TTableColumn> Grid2Columns = {{"Lfd", 49, taRightJustify},      {"Menge", 72, taRightJustify},
                                  {"Einheit", 150, taLeftJustify},  {"", 0, taLeftJustify},
                                  {"Material", 212, taLeftJustify}, {"Kategorie", 150, taLeftJustify},
                                  {"Kennung", 100, taLeftJustify},  {"", 60, taRightJustify},
                                  {"", 110, taRightJustify},        {"EPreis", 110, taRightJustify},
                                  {"GPreis", 110, taRightJustify}};

// The page these bands belong to and the bands themselves; Page records which page was built, so
// buildPage builds it only once.
struct TFestpreisPage {
    TPRPage* Page = nullptr;
    TPRJpegImage* Festpreisimage = nullptr;
    TPRGrid* Grid1 = nullptr;
    TPRGrid* Grid2 = nullptr;
    TPRGrid* Grid3 = nullptr;
};

// One shared record for the whole program; it stays empty until the first buildPage.
TFestpreisPage& items()
{
    static TFestpreisPage p;
    return p;
}

void buildPage(TPRPage& page)
{
    TFestpreisPage& f = items();
    // A page already built for is left alone, so repeated prints do not add a second set of bands.
    if (f.Page == &page)
        return;
    f.Page = &page;
    const int width = 1192 - 64;
    auto* title = new TPRLayoutPanel(&page);
    title->Name = QStringLiteral("Festpreis_Titel");
    title->BandType = btTitle;
    title->SetAlign(alTop);
    title->AutoStretch = true;
    // The title band starts at height 0; loadPicture raises it to 200 only when a picture was
    // loaded.
    title->SetHeight(0);
    f.Festpreisimage = new TPRJpegImage(title);
    f.Festpreisimage->Name = QStringLiteral("Festpreisimage");
    f.Festpreisimage->SetBounds(0, 0, width, 0);
    f.Festpreisimage->Stretch = smStretchProportional;

    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("Festpreis_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->AutoStretch = true;
    header->SetHeight(150);
    AddUserDateLine(header, 0, width, QStringLiteral("«Nutzer»"));
    AddTitleTexts(header, QStringLiteral("FestpreisTitelzeile"), 36, width, QStringLiteral("Festpreisliste"), 300, 500);
    AddBandText(header, 0, 72, width, 30, QStringLiteral("«?Betreff»"), 12)->SetAutoStretch(true);
    // The address box 600 wide; a longer word takes the width of the page.
    AddBandTexts(header, QStringLiteral("FestpreisAdresse"), 0, 106, width, 30, {{"«Adresse»", 600, taLeftJustify}}, 12);

    f.Grid1 = AddTableBand(&page, QStringLiteral("FestpreisGrid1"), btSummary, Grid1Columns);
    f.Grid2 = AddTableBand(&page, QStringLiteral("FestpreisGrid2"), btSummary, Grid2Columns);
    // Two columns for the "Summe:" label and the amount, without the repeated heading row that the
    // other tables get.
    f.Grid3 = AddTableBand(&page, QStringLiteral("FestpreisGrid3"), btSummary,
                           {{"", 974, taRightJustify}, {"", 150, taRightJustify}}, false);
    page.OnNeedData = AuftragslisteNeedData;
    BindPlanPageEvents(page);
}

// Unit and piece prices are kept to four decimals, line amounts to two (cents).
double currency(double v) { return RoundDecimals(v, 4); }
double cents(double v) { return RoundDecimals(v, 2); }
QString money(double v) { return FormatCurrencyText(v, true); }

// The picture above the list when the images folder has one.
void loadPicture(TPRJpegImage& image)
{
    const QString file = FindFileNoCase(ImagesDirectory() + QStringLiteral("\\FestpreisListe.JPG"));
    QFile in;
    bool loaded = false;
    // A missing or unreadable file leaves the picture unloaded, with no message.
    if (!file.isEmpty() && filehandle::openToRead(in, file) == 0)
        loaded = image.SetJpeg(in.readAll());
    // Without a picture, the image and its title band both collapse to height 0 and the image is
    // not printed, so the header moves up.
    image.Printable = loaded;
    image.SetHeight(loaded ? 200 : 0);
    if (auto* band = dynamic_cast<TPRLayoutPanel*>(image.Parent()))
        band->SetHeight(loaded ? 200 : 0);
}

} // namespace

TRowPrice PriceOrderRow(int row, const double overheads[3])
{
    TRowPrice p;
    const double quantity = Number(Cell(2, row));
    const double length = Number(Cell(5, row)), width = Number(Cell(6, row));
    const QString material = Cell(4, row);
    const bool first = FirstPriceChosen();
    // A row with a length is material: with a width it is a board priced per area, without one a
    // bar priced per length. A row without a length is looked up as an article.
    if (length > 0) {
        const bool board = width > 0;
        TDatenBank* master = board ? Platten : Stangen;
        // The order's own price for the material comes first; only when it is 0 is the board or
        // bar table used. FirstPriceChosen picks which of its two price fields is read.
        double base = MaterialOrderPrice(material);
        if (base == 0 && Locate(master, material))
            base = FieldNumber(master, board ? (first ? 12 : 43) : (first ? 7 : 18));
        // The overhead of its kind is added in per cent: base 20 with 10 % overhead gives a unit
        // price of 22.
        p.UnitPrice = currency(base + base * overheads[board ? 0 : 1] / 100);
        // The size of one piece is the area or the length divided by the program's divisor; the
        // piece price is size times unit price, rounded to cents. For example, a size of 0.5 at 22
        // gives 11.
        p.Size = board ? length * width / Program().AreaDivisor : length / Program().LengthDivisor;
        p.Piece = cents(p.Size * p.UnitPrice);
    } else if (Locate(Artikel, material)) {
        const double price = FieldNumber(Artikel, first ? 3 : 9);
        p.Piece = currency(price + price * overheads[2] / 100);
    }
    // With 3 pieces at 11 the line total is 33.
    p.LineTotal = cents(p.Piece * quantity);
    return p;
}

void PrintFixedPriceList(const QString& letter)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Festpreisliste;
    buildPage(page);
    TFestpreisPage& f = items();
    BeginPdfDocument(letter, page);
    loadPicture(*f.Festpreisimage);
    ReadPdfPageSettings(QStringLiteral("FestpreisListe"), &page);
    double overheads[3] = {0, 0, 0};
    GetCalculationRates(overheads[0], overheads[1], overheads[2]);
    double sum = 0;

    TPRGrid& g1 = *f.Grid1;
    g1.Clear();
    // The grid is printed only once at least one row is written, so an order without priceable
    // rows leaves out the table with its heading.
    g1.Printable = false;
    for (int row = 1, n = 0; row <= orderreading::LastRow(); ++row) {
        const QString material = Cell(4, row);
        const TRowPrice p = PriceOrderRow(row, overheads);
        // Skips rows that have no material and no price, such as empty rows, while a priced row
        // without material still prints.
        if (material.isEmpty() && p.Piece == 0)
            continue;
        // The "Lfd" cell is the order row number, not the printed line count n, so skipped rows
        // leave gaps in the numbering.
        const QStringList cells = {QString::number(row),
                                   FloatToStrGeneral(Number(Cell(2, row))),
                                   FormatNumber(Number(Cell(5, row)), 1, true),
                                   FormatNumber(Number(Cell(6, row)), 1, true),
                                   material,
                                   Cell(3, row),
                                   Cell(1, row),
                                   FormatNumber(p.Size, 1, true),
                                   money(p.UnitPrice),
                                   money(p.Piece),
                                   money(p.LineTotal)};
        ++n;
        for (int c = 0; c < cells.size(); ++c)
            g1.SetCells(c + 1, n, cells[c]);
        g1.Printable = true;
        sum += p.LineTotal;
    }

    TPRGrid& g2 = *f.Grid2;
    g2.Clear();
    g2.Printable = false;
    int n2 = 0;
    // Adds a row to the second grid and makes it printable; extra items and work times share one
    // running row number n2.
    const auto addRow = [&](const QStringList& cells) {
        ++n2;
        for (int c = 0; c < cells.size(); ++c)
            g2.SetCells(c + 1, n2, cells[c]);
        g2.Printable = true;
    };
    for (int e = 1; e <= orderreading::LastExtraRow(); ++e) {
        const double quantity = Number(ExtraCell(2, e));
        const QString article = ExtraCell(1, e);
        // An extra item's typed price is taken as it stands, with no overhead; only rounding is
        // applied.
        const double price = currency(Number(ExtraCell(4, e)));
        const double total = cents(price * quantity);
        if (article.isEmpty() && price == 0)
            continue;
        addRow({QString::number(e), FloatToStrGeneral(quantity), ExtraCell(3, e), {}, article, ExtraCell(5, e),
                ExtraCell(6, e), {}, {}, money(price), money(total)});
        sum += total;
    }
    // Work times are added only when the setting "kalk10" is ticked.
    if (settings::checked(QStringLiteral("kalk10"))) {
        TArbeitszeiten_Rec times;
        ComputeWorkTimes(times);
        const auto workRow = [&](const TArbeitszeit& block, const char* text) {
            // A block with no hours or no hourly rate prints no row.
            if (block.Hours == 0 || block.HourlyRate == 0)
                return;
            // The hours are rounded to two decimals before pricing, so the amount matches the
            // printed hours times rate.
            const double hours = RoundDecimals(block.Hours, 2);
            const double amount = cents(block.HourlyRate * hours);
            addRow({{}, FloatToStrGeneral(hours), QStringLiteral("Std"), {}, QString::fromLatin1(text), {}, {}, {}, {},
                    money(block.HourlyRate), money(amount)});
            sum += amount;
        };
        workRow(times.BoardCutting, "Arbeitszeit Platten");
        // A non-zero bar cut cost is shown as one fixed amount in place of the bar work hours.
        if (times.BarCutting.CutCost != 0) {
            addRow({{}, {}, {}, {}, QStringLiteral("Schnittkosten Stangen"), {}, {}, {}, {},
                    money(times.BarCutting.HourlyRate), money(times.BarCutting.CutCost)});
            sum += times.BarCutting.CutCost;
        } else {
            workRow(times.BarCutting, "Arbeitszeit Stangen");
        }
        workRow(times.Edging, "Arbeitszeit Kanten");
        workRow(times.Production, "Arbeitszeit Artikel");
    }

    TPRGrid& g3 = *f.Grid3;
    g3.Clear();
    // Grid 3 has a single row holding the label and the sum of all the line amounts added above.
    g3.SetCells(1, 1, QStringLiteral("Summe:"));
    g3.SetCells(2, 1, money(sum));

    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void RegisterFixedPriceList()
{
    // Code 114 of the print dispatch prints this list for the letter of the call.
    RegisterDocumentBuilder(114, [](const TPrintCall& call) { PrintFixedPriceList(call.Letter); });
}
