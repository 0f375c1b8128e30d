/*
 * Builds and prints two table pages of the report form, the cutting times and the roll
 * calculation, and registers them as print codes 116 and 117. Each print first lets buildPages
 * make the bands of both pages for the current form. printTable then begins the PDF document,
 * reads the page's settings section, fills the grid from a row function and prints the page. The
 * cutting-time rows come from the computed work times. The roll rows come from a table built from
 * the parsed optimisation result, one row per material, which RollCalculationRows turns into seven
 * text cells with a surcharge and an average length.
 */
#include "reports/CuttingTimes.h"

#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "workspace/ResultLine.h"
#include "platform/Dialogs.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/WorkTimes.h"

#include <functional>

namespace {

// The pages whose bands were built and their grids; each page pointer records which form object
// the bands were added to.
struct TTimePages {
    TPRPage* Times = nullptr;
    TPRGrid* Grid_Zuschnittszeiten = nullptr;
    TPRPage* Rolls = nullptr;
    TPRGrid* RollenGrid = nullptr;
};

TTimePages& items()
{
    // One static instance is shared by every print, so the grids found by buildPages are the ones
    // printTable fills.
    static TTimePages p;
    return p;
}

// The header of both pages: user line, title, file, customer, subject and,
// with a height above 112, the address.
void header(TPRPage& page, const QString& name, const QString& user, const QString& title, int height)
{
    // Band width 1192 - 64 = 1128. With the heights buildPages passes, the cutting-times header
    // (275) gets an address box 275 - 110 = 165 high at y 106, and the roll header (112) gets
    // none.
    const int width = 1192 - 64;
    auto* band = new TPRLayoutPanel(&page);
    band->Name = name;
    band->BandType = btPageHeader;
    band->SetAlign(alTop);
    band->SetHeight(height);
    AddUserDateLine(band, 0, width, user);
    AddTitleTexts(band, name + QStringLiteral("_Titelzeile"), 36, width, title, 300, 500);
    AddBandText(band, 0, 72, width, 30, QStringLiteral("«?Betreff»"), 12);
    // The address box 600 wide; a longer word takes the width of the page.
    if (height > 112)
        AddBandTexts(band, name + QStringLiteral("_Adresse"), 0, 106, width, height - 110,
                     {{"«Adresse»", 600, taLeftJustify}}, 12);
}

void buildPages()
{
    TPDF_Form& form = PDF_Form();
    TTimePages& p = items();
    // Bands are added only when the stored page differs from the form's page, so calling
    // buildPages before every print adds no duplicate bands to the same form and rebuilds them for
    // a new form object.
    if (p.Times != &form.Zuschnittszeiten) {
        p.Times = &form.Zuschnittszeiten;
        header(form.Zuschnittszeiten, QStringLiteral("Zuschnittszeiten_Kopf"), QStringLiteral("Morvi «Nutzer»"),
               QStringLiteral("Zuschnittszeiten"), 275);
        p.Grid_Zuschnittszeiten = AddTableBand(&form.Zuschnittszeiten, QStringLiteral("Grid_Zuschnittszeiten"),
                                               btDetail,
                                               {{"Material", 425, taLeftJustify},
                                                {"Bearbeitungszeiten", 184, taRightJustify}});
        BindPlanPageEvents(form.Zuschnittszeiten);
    }
    if (p.Rolls != &form.Rollenberechnung) {
        p.Rolls = &form.Rollenberechnung;
        header(form.Rollenberechnung, QStringLiteral("Rollenberechnung_Kopf"), QStringLiteral("«Nutzer»"),
               QStringLiteral("Rollen-Berechnung"), 112);
        // Seven columns, in the same order as the seven cells RollCalculationRows gives each row.
        p.RollenGrid = AddTableBand(&form.Rollenberechnung, QStringLiteral("RollenGrid"), btDetail,
                                    {{"Material", 337, taLeftJustify},
                                    {"Auftrag [m]", 125, taRightJustify},
                                    {"Material [m]", 125, taRightJustify},
                                    {"Aufschlag [%]", 128, taRightJustify},
                                    {"Material [m]", 125, taRightJustify},
                                    {"Teile", 76, taRightJustify},
                                    {"Ø Länge [m]", 125, taRightJustify}});
        BindPlanPageEvents(form.Rollenberechnung);
    }
}

// One table on a page: begin, read the page's section, fill, print, finish.
void printTable(const QString& letter, TPRPage& page, const QString& section, TPRGrid& grid,
                const std::function<QList<QStringList>()>& rows)
{
    // The document is begun before the section is read, and rows() runs only after the page
    // settings are read, so the work times, the roll table and any surcharge prompt all come after
    // the settings. FinishPdfDocument is told whether PrintPages wrote anything.
    BeginPdfDocument(letter, page);
    ReadPdfPageSettings(section, &page);
    FillTable(grid, rows());
    const bool written = PrintPages(PDF_Form().PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

} // namespace

QList<QStringList> CuttingTimeRows(const TArbeitszeiten_Rec& times)
{
    QList<QStringList> rows;
    // Rows follow the block order board cutting, bar cutting, edging, each in the order of its
    // MaterialHours; a material found in two blocks gives two rows.
    for (const TArbeitszeit* block : {&times.BoardCutting, &times.BarCutting, &times.Edging})
        for (const TMaterialEntry& e : block->MaterialHours)
            rows << QStringList{e.Key, FormatNumber(e.Hours, 2, false, QStringLiteral("Std"))};
    return rows;
}

int AddRollPlan(TMemGrid& table, const QString& material, int count, double kerf, double /*width*/, double length)
{
    const double divisor = Program().LengthDivisor;
    // The kerf is taken off twice per piece. Example: count 3, length 250, kerf 0.4 (result values
    // already divided by 10) gives an order length of 3 × 249.2 / divisor = 747.6 / divisor and a
    // material length of 750 / divisor.
    const double orderLength = count * (length - 2 * kerf) / divisor;
    const double materialLength = count * length / divisor;
    int row = table.Find(1, material, true);
    if (row < 0)
        return table.AddRow({material, orderLength, materialLength, QVariant()});
    table.SetFloat(2, row, table.GetFloat(2, row) + orderLength);
    table.SetFloat(3, row, table.GetFloat(3, row) + materialLength);
    return row;
}

TMemGrid BuildRollTable(const QStringList& resultLines)
{
    TMemGrid table{"Material", "AuftragLänge", "MaterialLänge", "Teile"};
    const resultline::ParsedResult result = resultline::parseResult(resultLines);
    for (const resultline::PlanView& plan : result.plans) {
        const resultline::PlanHeader& h = plan.header;
        const int row = AddRollPlan(table, h.material, h.count, h.kerf / 10.0, h.width / 10.0, h.length / 10.0);
        for (const resultline::BlockRecord& t : plan.parts) {
            // Only part lines with a positive order row set Teile, and each overwrites it, so over
            // all plans of a material the last such line wins.
            const int orderRow = t.row();
            // The last part line of the material decides.
            if (orderRow > 0)
                table.SetInt(4, row, ParseInt(orderreading::Cell(2, orderRow), 0));
        }
    }
    table.SortBy(1, true);
    return table;
}

QList<QStringList> RollCalculationRows(const TMemGrid& table)
{
    QList<QStringList> rows;
    const MainSettingsValues& settings = MainSettings();
    for (int i = 1; i <= table.Rows(); ++i) {
        // A negative setting means "not set": the prompt then appears once for every row, and a
        // cancelled prompt gives 0.
        double surcharge = settings.RollenBerechnungAufschlag;
        if (surcharge < 0) {
            const std::optional<QString> answer = platform::inputText(
                QStringLiteral("Aufschlag für Rollenberechnung"), QStringLiteral("Aufschlag für Rollenberechnung"),
                QStringLiteral("0"));
            surcharge = answer ? ParseFloat(*answer, 0) : 0;
        }
        const double materialLength = table.GetFloat(3, i);
        const double withSurcharge = materialLength * (1 + surcharge / 100);
        const int parts = table.GetInt(4, i);
        // Example: 12 parts with factor 0.5 give n = 6; with 7.5 m material and a surcharge of 10
        // %, 8.25 m are divided into an average of 1.375 m.
        const int n = int(RoundHalfAway(parts * settings.RollenberechnungDurchschnittswert));
        // No parts, or a factor that rounds them to none: no average.
        const double average = parts != 0 && n != 0 ? withSurcharge / n : 0;
        rows << QStringList{table.GetText(1, i),
                            FormatNumber(table.GetFloat(2, i), 2, true),
                            FormatNumber(materialLength, 2, true),
                            FloatToStrGeneral(surcharge),
                            FormatNumber(withSurcharge, 2, true),
                            QString::number(n),
                            FormatNumber(average, 2, true)};
    }
    return rows;
}

void PrintCuttingTimes(const QString& letter)
{
    // Builds the bands first, so the grid pointer dereferenced here is set.
    buildPages();
    printTable(letter, PDF_Form().Zuschnittszeiten, QStringLiteral("Zuschnittszeiten"),
               *items().Grid_Zuschnittszeiten, [] {
                   TArbeitszeiten_Rec times;
                   ComputeWorkTimes(times);
                   return CuttingTimeRows(times);
               });
}

void PrintRollCalculation(const QString& letter)
{
    buildPages();
    // The roll table is built from the order's optimisation result at the moment the page is
    // filled.
    printTable(letter, PDF_Form().Rollenberechnung, QStringLiteral("Rollenberechnung"), *items().RollenGrid,
               [] { return RollCalculationRows(BuildRollTable(Order().OptimisationResult)); });
}

void RegisterCuttingTimeDocuments()
{
    RegisterDocumentBuilder(116, [](const TPrintCall& call) { PrintCuttingTimes(call.Letter); });
    RegisterDocumentBuilder(117, [](const TPrintCall& call) { PrintRollCalculation(call.Letter); });
}
