/*
 * Builds and prints the calculation list (code 3) and the price list (code 103) on the shared
 * Kalkulation page. buildPage creates the header band and a six-column table the first time it
 * sees a page, and keeps pointers to them in one function-static TKalkPage. PrintCalculation fills
 * the header values through PdfFrame().PlanDescription, runs the cost calculation and then walks
 * CalculationLines(). Each heading line prints the rows collected so far as one band and sets new
 * column headings, and every other line adds a table row. RegisterCalculationDocument sends both
 * codes to PrintCalculation.
 */
#include "reports/CalculationDocument.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "reports/CostCalculation.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"
#include "platform/LibText.h"

namespace {

// Pointers to the items buildPage creates, kept so that each PrintCalculation run can change their
// texts and visibility.
struct TKalkPage {
    TPRPage* Page = nullptr;
    TPRLabel* TitelMorvi = nullptr;
    TPRText* LabelTitel = nullptr;
    QList<TPRLabel*> ParameterLabels;
    TPRGrid* KALK_Grid = nullptr;
};

// One shared instance for the program; its Page field records which page the items belong to.
TKalkPage& items()
{
    static TKalkPage p;
    return p;
}

void buildPage(TPRPage& page)
{
    TKalkPage& k = items();
    // The bands are built once per page object; a repeated call returns here so the header and
    // table are not added twice.
    if (k.Page == &page)
        return;
    k.Page = &page;
    const int width = 1192 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("KALK_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->SetHeight(275);
    k.TitelMorvi = AddUserDateLine(header, 0, width, QStringLiteral("Morvi «Nutzer»"));
    k.TitelMorvi->Name = QStringLiteral("TitelMorvi");
    // Only the text in column 1 of the title band is kept, because PrintCalculation replaces it
    // with the list's title on every run.
    k.LabelTitel = AddTitleTexts(header, QStringLiteral("KALK_Titelzeile"), 34, width, {}, 420, 400)->TextColumn(1);
    k.LabelTitel->Name = QStringLiteral("LabelTitel");
    // The address box 560 wide; a longer word takes the room up to the
    // figures beside it.
    AddBandTexts(header, QStringLiteral("KALK_Adresse"), 0, 76, 640, 150, {{"«Adresse»", 560, taLeftJustify}}, 10);
    const QStringList names = {QStringLiteral("Preis"), QStringLiteral("Kalkulation"), QStringLiteral("Rest"),
                               QStringLiteral("Verschnitt")};
    const QStringList values = {QStringLiteral("«Preis1_2»"), QStringLiteral("«Kalk1_2»"), QStringLiteral("«Rest»"),
                                QStringLiteral("«Verschnitt»")};
    // Four name/value label pairs stacked 30 apart, starting at y 76; for example i = 2 puts
    // "Rest" at y 136 with its value at x 800. The value placeholders match the keys
    // PrintCalculation writes into PlanDescription.
    for (int i = 0; i < 4; ++i) {
        k.ParameterLabels << AddBandLabel(header, 640, 76 + i * 30, 160, names.at(i), 10);
        k.ParameterLabels << AddBandLabel(header, 800, 76 + i * 30, width - 800, values.at(i), 10);
    }
    auto* subject = new TPRText(header);
    subject->SetBounds(0, 232, width, 32);
    subject->SetFontSize(12);
    subject->SetText(QStringLiteral("«Betreff»"));

    k.KALK_Grid = AddTableBand(&page, QStringLiteral("KALK_Grid"), btDetail,
                               {{"Bezeichnung", 425, taLeftJustify},
                                {"Volumen", 108, taRightJustify},
                                {"%", 100, taRightJustify},
                                {"Menge", 144, taRightJustify},
                                {"Einzelpreis", 165, taRightJustify},
                                {"Gesamtpreis", 176, taRightJustify}});
    BindPlanPageEvents(page);
}

// Letters of the two measure columns and the title of the section.
void readCalculationColumns(QString& letter1, QString& letter2, QString& title)
{
    QString v1 = PdfSectionValue(QStringLiteral("Spalte1"));
    QString v2 = PdfSectionValue(QStringLiteral("Spalte2"));
    if (v1.isEmpty())
        v1 = QStringLiteral("Volumen");
    if (v2.isEmpty())
        v2 = QStringLiteral("Prozent");
    // Only the upper-cased first letter is used, so the defaults "Volumen" and "Prozent" give "V"
    // and "P".
    letter1 = UpperText(v1.left(1));
    letter2 = UpperText(v2.left(1));
    // title serves as both the key and the result: a non-empty section value under the default
    // title's key replaces it.
    const QString own = PdfSectionValue(title);
    if (!own.isEmpty())
        title = own;
}

} // namespace

QString CalculationMeasureText(const TDruckDaten& line, const QString& letter)
{
    if (letter == QLatin1String("V"))
        return line.VolumeText;
    if (letter == QLatin1String("P"))
        return line.PercentText;
    if (letter == QLatin1String("G"))
        return line.WeightText;
    if (letter == QLatin1String("O"))
        return line.SurfaceText;
    return letter + QStringLiteral(" Undefiniert ");
}

void PrintCalculation(const QString& letter, int code, const QString& name, bool withMaterialTimes)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Kalkulation;
    buildPage(page);
    TKalkPage& k = items();
    // The price list differs from the calculation list only through this flag: its caption,
    // default names, hidden parameter labels and empty parameter values.
    const bool priceList = code == 103;
    // Without a name the price list is written under its own name, so that it
    // never replaces the calculation list of the same order.
    const QString documentName =
        !name.isEmpty() ? name : priceList ? QStringLiteral("Preisliste") : QStringLiteral("Kalkulation");
    BeginPdfDocument(letter, page, documentName);
    QString title = priceList ? QStringLiteral("Preisliste") : QStringLiteral("Kalkulationsliste");
    k.TitelMorvi->Caption = priceList ? QStringLiteral("«Nutzer»") : QStringLiteral("Morvi «Nutzer»");
    ReadPdfPageSettings(documentName, &page);
    QString letter1, letter2;
    // The default title is set before this call so that the PDF.INI section can override it.
    readCalculationColumns(letter1, letter2, title);
    k.LabelTitel->SetText(title);
    TPRGrid& grid = *k.KALK_Grid;
    grid.Clear();
    // The price list hides all eight parameter labels, and its PlanDescription below gives every
    // key an empty value.
    for (TPRLabel* l : k.ParameterLabels)
        l->Printable = !priceList;
    const QString crlf = QStringLiteral("\r\n");
    const OrderHeader& header = Order().Header;
    if (priceList)
        PdfFrame().PlanDescription = QStringLiteral("Preis1_2=\r\nKalk1_2=\r\nRest=\r\nVerschnitt=\r\n");
    else
        PdfFrame().PlanDescription = QStringLiteral("Preis1_2=") + PriceChoiceText() + crlf +
                                     QStringLiteral("Kalk1_2=") + CalculationChoiceText() + crlf +
                                     QStringLiteral("Rest=") + header.text(QStringLiteral("Kalkulation_R")) + crlf +
                                     QStringLiteral("Verschnitt=") + header.text(QStringLiteral("Kalkulation_V"));
    // The calculation has to run before CalculationLines() is read in the loop.
    ComputeOrderCalculation(withMaterialTimes);
    SetTextWrapAndScale(page, false);
    BeginPageDocument(form.PDFReport, page);
    const QString blank = QStringLiteral(" ");
    for (const TDruckDaten& line : CalculationLines()) {
        // A heading line closes the previous section. Its collected rows print as one band before
        // the grid is cleared, so each section prints under its own headings.
        if (line.Kind != 0) {
            if (grid.RowCount() > 0) {
                PrintBand(page, form.PDFReport, grid);
                grid.Clear();
            }
            const QStringList headings = {line.Text, CalculationMeasureText(line, letter1),
                                          CalculationMeasureText(line, letter2), line.QuantityText,
                                          line.UnitPriceText, line.TotalText};
            for (int c = 1; c <= 6; ++c) {
                const QString& h = headings.at(c - 1);
                // Headings are padded with a blank on each side. An "Undefiniert" text already
                // ends in a blank, so it only gets the leading one.
                grid.TextColumn(c)->SetText(h.endsWith(QLatin1String(" Undefiniert ")) ? blank + h : blank + h + blank);
            }
            continue;
        }
        // Table rows are 1-based, and each new line goes after the last row.
        const int row = grid.RowCount() + 1;
        grid.SetCells(1, row, blank + line.Text);
        grid.SetCells(2, row, CalculationMeasureText(line, letter1));
        grid.SetCells(3, row, CalculationMeasureText(line, letter2));
        grid.SetCells(4, row, line.QuantityText);
        grid.SetCells(5, row, line.UnitPriceText);
        // When a line has a subtotal, that subtotal is shown in brackets followed by three blanks
        // in place of the total.
        grid.SetCells(6, row, line.SubtotalText.isEmpty() ? line.TotalText
                                                          : QLatin1Char('[') + line.SubtotalText + QStringLiteral("]   "));
    }
    // The last section has no heading line after it, so its rows are printed here.
    if (grid.RowCount() > 0)
        PrintBand(page, form.PDFReport, grid);
    const bool written = EndPageDocument(form.PDFReport, page);
    FinishPdfDocument(page, letter, false, written);
}

void RegisterCalculationDocument()
{
    // Both codes share one builder; call.Code tells PrintCalculation which of the two lists to
    // build.
    for (int code : {3, 103})
        RegisterDocumentBuilder(code, [](const TPrintCall& call) {
            PrintCalculation(call.Letter, call.Code, call.DocumentName, call.WithTimes);
        });
}
