/*
 * Prints the formula grid of the assemblies tab as a landscape PDF sheet, headed by the formula
 * file's name and the customer. buildPage lays out the KELVAFormeln page once and keeps pointers
 * to its file-name text and grid in a function-local static. writeFormulaSheet fills these from
 * the assembly workspace and prints the page. The letter overload finishes the PDF like any other
 * document. The printer-choice overload turns the choice into printer jobs with PrinterJobsOf,
 * writes the sheet, and sends the written file to each printer, reporting each failure.
 */
#include "reports/AssemblyFormulaSheet.h"

#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "masterdata/Services.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintFile.h"
#include "reports/Services.h"
#include "platform/PrinterSetup.h"

#include <QFileInfo>

namespace {

struct TFormulaPage {
    TPRPage* Page = nullptr;
    TPRText* FormelDateiname = nullptr;
    TPRGrid* FormelGrid = nullptr;
};

TFormulaPage& formulaPage()
{
    // Shared by every call. Page records which form page has already been laid out.
    static TFormulaPage p;
    return p;
}

void buildPage()
{
    TPDF_Form& form = PDF_Form();
    TFormulaPage& p = formulaPage();
    // The layout is built only once for a form. If PDF_Form() returns a different form object, the
    // page is laid out again.
    if (p.Page == &form.KELVAFormeln)
        return;
    TPRPage& page = form.KELVAFormeln;
    p.Page = &page;
    page.SetMarginTop(32);
    page.SetMarginLeft(32);
    page.SetMarginRight(32);
    page.SetMarginBottom(32);
    page.PrintFirstPageHeader = true;
    page.PrintLastPageFooter = true;
    // The usable width is the page width of 1684 less the two 32-unit side margins.
    const int width = 1684 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("KELVA_Header");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->SetHeight(80);
    AddUserDateLine(header, 0, width, QStringLiteral("«Nutzer»"));
    auto* title = new TPRLabel(header);
    title->SetBounds(0, 40, 300, 32);
    title->SetFontSize(12);
    title->FontBold = title->FontItalic = true;
    title->Caption = QStringLiteral("KELVA Formeln");
    p.FormelDateiname = AddBandText(header, 300, 40, 700, 32, QStringLiteral("«FormelDateiname»"), 12);
    p.FormelDateiname->Name = QStringLiteral("FormelDateiname");
    AddBandText(header, 1000, 40, width - 1000, 32, QStringLiteral("«Kunde»"), 12, taRightJustify);
    p.FormelGrid = new TPRGrid(&page);
    p.FormelGrid->Name = QStringLiteral("FormelGrid");
    p.FormelGrid->BandType = btSummary;
    p.FormelGrid->SetAlign(alTop);
    p.FormelGrid->SetHeight(30);
    p.FormelGrid->PrintHeading = true;
    p.FormelGrid->HeadingColor = clBtnFace;
    // CopyFormulaGrid replaces these 22 designed columns with the screen grid's column count at
    // each print.
    p.FormelGrid->SetCols(22);
    BindPlanPageEvents(page);
}

TAlignment alignmentOf(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return taRightJustify;
    if (a & Qt::AlignHCenter)
        return taCenter;
    return taLeftJustify;
}

} // namespace

void CopyFormulaGrid(TPRGrid& table, const GridModel& grid)
{
    table.Clear();
    table.SetCols(grid.Cols());
    // Any column the table keeps beyond the grid's count is hidden rather than left printable with
    // stale content.
    for (int i = 1; i <= table.Cols(); ++i) {
        TPRText* column = table.TextColumn(i);
        if (!column)
            continue;
        if (i > grid.Cols()) {
            column->Printable = false;
            continue;
        }
        // DataColAt maps a screen position to its data column, so the printed columns follow the
        // order the screen shows.
        const GridColumn& c = grid.Column(grid.DataColAt(i));
        // For example, a screen width of 100 gives 130, and a width of 45 gives 58.5, which rounds
        // away from zero to 59.
        table.SetColWidth(column, int(RoundHalfAway(c.width * 1.3)));
        column->SetText(c.heading);
        column->SetFontSize(7);
        column->WordWrap = true;
        column->Alignment = alignmentOf(c.alignment);
        column->Printable = true;
    }
    // Cells start at row 1; the headings come from the column texts set above.
    for (int j = 1; j <= grid.Rows(); ++j)
        for (int i = 1; i <= grid.Cols(); ++i)
            table.SetCells(i, j, grid.CellText(grid.DataColAt(i), grid.DataRowAt(j)));
}

namespace {
// Writes the sheet; true when its file was written.
bool writeFormulaSheet(const QString& letter)
{
    buildPage();
    TPDF_Form& form = PDF_Form();
    TFormulaPage& p = formulaPage();
    TPRPage& page = form.KELVAFormeln;
    BeginPdfDocument(letter, page);
    SetTextWrapAndScale(page, false);
    // Always landscape, whatever orientation the frame chose.
    page.SetPageSize(psA4Landscape);
    const TAssemblyWorkspace& w = AssemblyWorkspace();
    // Backslashes are turned into slashes so that QFileInfo strips a Windows-style directory on
    // any platform, e.g. "C:\Daten\x.frm" gives "x.frm".
    p.FormelDateiname->SetText(QFileInfo(QString(w.BGRFormelnDateiname).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName());
    CopyFormulaGrid(*p.FormelGrid, w.BGRFormelGrid);
    return PrintPages(form.PDFReport, {&page});
}
} // namespace

void PrintAssemblyFormulaDocument(const QString& letter)
{
    const bool written = writeFormulaSheet(letter);
    // The flag tells the finishing step whether a file was actually written.
    FinishPdfDocument(PDF_Form().KELVAFormeln, letter, false, written);
}

QList<TPrinterJob> PrinterJobsOf(const TPrinterChoice& choice)
{
    QList<TPrinterJob> jobs;
    // Copies is one less than the number of prints. For example, Copies 2 gives 3 prints; with
    // "Kopie drucken" and a copy printer, that is 1 on the printer and 2 on the copy printer.
    const int copies = choice.Copies + 1;
    if (choice.Action == QLatin1String("Faxen")) {
        // The length of the "Faxen:" prefix is cut from the printer text, e.g. "Faxen:Fax1" gives
        // "Fax1".
        jobs.append({choice.Printer.mid(QStringLiteral("Faxen:").size()), 1});
    } else if (choice.Action == QLatin1String("Drucken")) {
        if (choice.PrintCopy && !choice.CopiesPrinter.isEmpty() && copies > 1) {
            jobs.append({choice.Printer, 1});
            jobs.append({choice.CopiesPrinter, copies - 1});
        } else {
            jobs.append({choice.Printer, copies});
        }
    }
    return jobs;
}

void PrintAssemblyFormulaDocument(const TPrinterChoice& choice)
{
    const QList<TPrinterJob> jobs = PrinterJobsOf(choice);
    // An action that neither prints nor faxes falls back to the letter overload, with the action
    // used as the letter.
    if (jobs.isEmpty()) {
        PrintAssemblyFormulaDocument(choice.Action);
        return;
    }
    // Nothing is sent to a printer when the sheet was not written.
    if (!writeFormulaSheet(choice.Action))
        return;
    const QString file = PDF_Form().PDFReport.FileName;
    for (const TPrinterJob& job : jobs) {
        QString reason;
        // An empty printer name stands for the effective printer, and the failure notice names
        // that printer.
        if (!PrintDocumentFile(file, job.Printer, job.Copies, &reason))
            PrintFailureNotice(job.Printer.isEmpty() ? platform::EffectivePrinter() : job.Printer, reason);
    }
}
