#include "reports/CuttingTimes.h"

#include "app/OrderModel.h"
#include "app/SettingsFiles.h"
#include "foundation/LibText.h"
#include "foundation/ProgramState.h"
#include "optimiser/ResultLine.h"
#include "platform/Dialogs.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/WorkTimes.h"

namespace {

struct TTimePages {
    TPRPage* Times = nullptr;
    TPRGrid* Grid_Zuschnittszeiten = nullptr;
    TPRPage* Rolls = nullptr;
    TPRGrid* RollenGrid = nullptr;
};

TTimePages& items()
{
    static TTimePages p;
    return p;
}

struct TColumn {
    const char* Heading;
    int Width;
    TAlignment Alignment;
};

TPRGrid* detailTable(TPRPage& page, const QString& name, const QList<TColumn>& columns)
{
    auto* grid = new TPRGrid(&page);
    grid->Name = name;
    grid->BandType = btDetail;
    grid->SetAlign(alTop);
    grid->SetHeight(30);
    grid->PrintHeading = true;
    grid->SetCols(columns.size());
    for (int c = 1; c <= columns.size(); ++c) {
        TPRText* column = grid->TextColumn(c);
        column->SetFontSize(10);
        column->Alignment = columns[c - 1].Alignment;
        column->SetText(QString::fromUtf8(columns[c - 1].Heading));
        grid->SetColWidth(column, columns[c - 1].Width);
    }
    return grid;
}

// The header of both pages: user line, title, file, customer, subject and,
// with a height above 112, the address.
void header(TPRPage& page, const QString& name, const QString& user, const QString& title, int height)
{
    const int width = 1192 - 64;
    auto* band = new TPRLayoutPanel(&page);
    band->Name = name;
    band->BandType = btPageHeader;
    band->SetAlign(alTop);
    band->SetHeight(height);
    AddUserDateLine(band, 0, width, user);
    TPRLabel* caption = AddBandLabel(band, 0, 36, 300, title, 12);
    caption->FontBold = caption->FontItalic = true;
    AddBandLabel(band, 300, 36, 500, QStringLiteral("«Dateiname»"), 12);
    AddBandText(band, 800, 36, width - 800, 32, QStringLiteral("«Kunde»"), 12, taRightJustify);
    AddBandText(band, 0, 72, width, 30, QStringLiteral("«?Betreff»"), 12);
    if (height > 112)
        AddBandText(band, 0, 106, 600, height - 110, QStringLiteral("«Adresse»"), 12);
}

void buildPages()
{
    TPDF_Form& form = PDF_Form();
    TTimePages& p = items();
    if (p.Times != &form.Zuschnittszeiten) {
        p.Times = &form.Zuschnittszeiten;
        header(form.Zuschnittszeiten, QStringLiteral("Zuschnittszeiten_Kopf"), QStringLiteral("Morvi «Nutzer»"),
               QStringLiteral("Zuschnittszeiten"), 275);
        p.Grid_Zuschnittszeiten = detailTable(form.Zuschnittszeiten, QStringLiteral("Grid_Zuschnittszeiten"),
                                              {{"Material", 425, taLeftJustify},
                                               {"Bearbeitungszeiten", 184, taRightJustify}});
        BindPlanPageEvents(form.Zuschnittszeiten);
    }
    if (p.Rolls != &form.Rollenberechnung) {
        p.Rolls = &form.Rollenberechnung;
        header(form.Rollenberechnung, QStringLiteral("Rollenberechnung_Kopf"), QStringLiteral("«Nutzer»"),
               QStringLiteral("Rollen-Berechnung"), 112);
        p.RollenGrid = detailTable(form.Rollenberechnung, QStringLiteral("RollenGrid"),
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

void fill(TPRGrid& grid, const QList<QStringList>& rows)
{
    grid.Clear();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid.SetCells(c + 1, r + 1, rows[r][c]);
}

} // namespace

QList<QStringList> CuttingTimeRows(const TArbeitszeiten_Rec& times)
{
    QList<QStringList> rows;
    for (const TArbeitszeit* block : {&times.BoardCutting, &times.BarCutting, &times.Edging})
        for (const TMaterialEntry& e : block->MaterialHours)
            rows << QStringList{e.Key, FormatNumber(e.Hours, 2, false, QStringLiteral("Std"))};
    return rows;
}

int AddRollPlan(TMemGrid& table, const QString& material, int count, double kerf, double /*width*/, double length)
{
    const double divisor = Program().LengthDivisor;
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
    buildPages();
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Zuschnittszeiten;
    BeginPdfDocument(letter, page);
    ReadPdfPageSettings(QStringLiteral("Zuschnittszeiten"), &page);
    TArbeitszeiten_Rec times;
    ComputeWorkTimes(times);
    fill(*items().Grid_Zuschnittszeiten, CuttingTimeRows(times));
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void PrintRollCalculation(const QString& letter)
{
    buildPages();
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Rollenberechnung;
    BeginPdfDocument(letter, page);
    ReadPdfPageSettings(QStringLiteral("Rollenberechnung"), &page);
    fill(*items().RollenGrid, RollCalculationRows(BuildRollTable(Order().OptimisationResult)));
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void RegisterCuttingTimeDocuments()
{
    RegisterDocumentBuilder(116, [](const TPrintCall& call) { PrintCuttingTimes(call.Letter); });
    RegisterDocumentBuilder(117, [](const TPrintCall& call) { PrintRollCalculation(call.Letter); });
}
