/*
 * Builds two PDF documents from the order grid: the pallet packing list and the work-in-progress
 * sign. CollectPallets groups the complete rows by the short code of their remark and sums each
 * group's part weights. BuildPackingList narrows these pallets to the filter named by the output
 * letters, opens the PDF and has PrintPalletPage fill one page per pallet from PalletRows. Both
 * builders share the PDF form and the print output settings. When they write nothing, they clear
 * the form's file name and return false. Before returning, they reset the duplex page so that
 * later documents do not inherit it.
 */
#include "reports/PalletDocuments.h"

#include "workspace/OrderModel.h"
#include "platform/Clock.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "reports/CheckListDocument.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/PrintDispatch.h"
#include "reports/Services.h"
#include "reports/WorkshopPages.h"

#include <algorithm>

namespace pallets {

namespace {

// Reads the order grid by column and row; every row loop here runs from 1 to lastRow.
QString cell(int col, int row) { return Order().SG_Quorix.Cell(col, row); }
int lastRow() { return Order().SG_Quorix.RowCount() - 1; }
// A row's pallet is the short code of its remark column, so rows without a usable remark get an
// empty code.
QString palletOf(int row) { return MaterialShortCode(cell(ColBemerkung, row)); }

// "<order>_<page>.PDF" becomes "<order>_<page>_<filter>.PDF" (not for merge
// parts, whose names the merge expects).
void nameWithFilter(const QString& filter)
{
    // Without a filter, or while a merge is collected, the name stays as it is.
    if (filter.isEmpty() || PrintOutputSettings().Merge)
        return;
    QString& name = PDF_Form().PDFReport.FileName;
    const QString old = name;
    // Example: "4711_112.PDF" with filter "PA" becomes "4711_112_PA.PDF". A name whose only dot is
    // at position 0, or which has no dot, gets the suffix on the whole name.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    name = (dot > 0 ? name.left(dot) : name) + QLatin1Char('_') + filter + QStringLiteral(".PDF");
    // If the merge list's last entry is the old name, it is renamed too, so the list points at the
    // file actually written.
    QStringList& begun = PrintOutputSettings().MergeFileList;
    if (!begun.isEmpty() && begun.last() == old)
        begun.last() = name;
}

} // namespace

double LookupBoardWeight(const QString& material)
{
    // Field 13 of the board table for this material, read as a number.
    return orderreading::FieldNumberOf(Platten, material, 13);
}

double PartWeightKg(int row)
{
    const double weight = LookupBoardWeight(cell(ColMaterial, row));
    // A material without a positive weight yields 0 before the row's cells are parsed.
    if (weight <= 0)
        return 0;
    // Unparsable cells count as 0. Example: 2 pieces, 20 per m², 1000 x 500 mm give 2 x 20 x 1000
    // x 500 / 1 000 000 = 20 kg.
    return ParseInt(cell(ColMenge, row), 0) * weight * ParseFloat(cell(ColLaenge, row), 0) *
           ParseFloat(cell(ColBreite, row), 0) / 1000000.0;
}

QList<TPallet> CollectPallets()
{
    QList<TPallet> result;
    for (int row = 1; row <= lastRow(); ++row) {
        // Only rows that the check list reports as complete join a pallet.
        if (!checklist::IsCompleteRow(row))
            continue;
        const QString code = palletOf(row);
        if (code.isEmpty())
            continue;
        // A linear search keeps one entry per code; a new code is appended with weight 0 and then
        // receives this row's weight.
        auto it = std::find_if(result.begin(), result.end(), [&](const TPallet& p) { return p.Code == code; });
        if (it == result.end()) {
            result.append({code, 0});
            it = std::prev(result.end());
        }
        it->WeightKg += PartWeightKg(row);
    }
    // Sorting by code fixes the page order of the packing list.
    std::sort(result.begin(), result.end(), [](const TPallet& a, const TPallet& b) { return a.Code < b.Code; });
    return result;
}

QString RemarkOfPalletCode(const QString& code)
{
    // The first complete row carrying the code supplies the remark; if none does, the code itself
    // is returned.
    for (int row = 1; row <= lastRow(); ++row)
        if (checklist::IsCompleteRow(row) && palletOf(row) == code)
            return cell(ColBemerkung, row);
    return code;
}

// Example: letters "WPA" give filter "PA"; a single letter gives an empty filter, which means all
// pallets.
QString PalletFilter(const QString& letters) { return UpperText(letters.mid(1, 3).trimmed()); }

bool OrderHasCncRows(const QString& filter)
{
    for (int row = 1; row <= lastRow(); ++row) {
        // Unlike CollectPallets, this does not require complete rows; any row with a non-blank CNC
        // cell counts.
        if (cell(ColCnc, row).trimmed().isEmpty())
            continue;
        if (filter.isEmpty() || palletOf(row) == filter)
            return true;
    }
    return false;
}

QList<QStringList> PalletRows(const QString& code)
{
    QList<QStringList> rows;
    for (int row = 1; row <= lastRow(); ++row) {
        if (palletOf(row) != code)
            continue;
        // Ten cells per row, with empty cells in positions 2 and 7; length and width have one
        // decimal, and the weight comes from PartWeightKg.
        rows << QStringList{cell(ColPosition, row),
                            QString(),
                            cell(ColInfo, row),
                            cell(ColBemerkung, row),
                            cell(ColKennung, row),
                            cell(ColMenge, row),
                            QString(),
                            FormatNumber(ParseFloat(cell(ColLaenge, row), 0), 1, true),
                            FormatNumber(ParseFloat(cell(ColBreite, row), 0), 1, true),
                            FormatNumber(PartWeightKg(row), 1)};
    }
    return rows;
}

QString PalletLetterPicture(QChar letter)
{
    const QChar upper = letter.toUpper();
    // An empty result tells PrintPalletPage to leave that picture empty.
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
        return {};
    return ExePath() + QStringLiteral("Images/") + upper + QStringLiteral(".JPG");
}

namespace {

// Prints one pallet. The first page opens the document and later pages start with a page break.
// The back page and grid are reset on every call, so nothing of the previous pallet remains.
void PrintPalletPage(int pageNumber, const TPallet& pallet, bool withBackPage)
{
    TPDF_Form& form = PDF_Form();
    TPackingListItems& items = PackingListItems();
    TPRPage& page = form.Packliste;
    items.Kundenauftrag->SetText(FileNameNoExt(Order().CurrentOrderFile) + QStringLiteral(" Pal. ") +
                                 RemarkOfPalletCode(pallet.Code));
    items.Gewicht->SetText(FormatNumber(pallet.WeightKg, 0));
    items.Grid->Clear();
    if (pageNumber == 1)
        BeginPageDocument(form.PDFReport, page);
    else
        NewPageBreak(page); // prints the back page of the pallet before
    if (withBackPage) {
        items.BackText->SetText(pallet.Code);
        // Both pictures are cleared first; a code with an unusable first character keeps both
        // empty.
        items.BackImage1->SetPicture(QImage());
        items.BackImage2->SetPicture(QImage());
        const QString first = PalletLetterPicture(pallet.Code.isEmpty() ? QChar() : pallet.Code.at(0));
        if (!first.isEmpty()) {
            LoadPictureFile(*items.BackImage1, first);
            // Only a two-character code shows a second letter; longer codes show just the first.
            if (pallet.Code.size() == 2) {
                const QString second = PalletLetterPicture(pallet.Code.at(1));
                if (!second.isEmpty())
                    LoadPictureFile(*items.BackImage2, second);
            }
        }
    }
    const QList<QStringList> rows = PalletRows(pallet.Code);
    // Grid cells are 1-based, so list indices are shifted by one.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            items.Grid->SetCells(c + 1, r + 1, rows.at(r).at(c));
    PrintBand(page, form.PDFReport, *items.Grid);
}

} // namespace

bool BuildPackingList(const QString& letters)
{
    TPDF_Form& form = PDF_Form();
    TPackingListItems& items = PackingListItems();
    TPRPage& page = form.Packliste;
    const QString filter = PalletFilter(letters);
    QList<TPallet> chosen = CollectPallets();
    // No complete row carries a pallet remark: the user is told and the empty file name marks that
    // no PDF exists.
    if (chosen.isEmpty()) {
        FrameNotice(QStringLiteral("Kein Paletten eingegeben"));
        form.PDFReport.FileName.clear();
        return false;
    }
    if (!filter.isEmpty()) {
        chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [&](const TPallet& p) { return p.Code != filter; }),
                     chosen.end());
        // A filter that names no pallet of the order: no document.
        if (chosen.isEmpty()) {
            form.PDFReport.FileName.clear();
            return false;
        }
    }

    BeginPdfDocument(letters, page);
    nameWithFilter(filter);
    // Workshop copies (letters beginning with "W") and test mode get the back page printed as the
    // duplex page.
    const bool withBackPage = letters.startsWith(QLatin1Char('W')) || Program().TestMode;
    form.PDFReport.DuplexPrintPage = withBackPage ? &form.Rueckseite : nullptr;
    LoadPictureFile(*items.Logo, JoinPath(ImagesDirectory(), QStringLiteral("LOGO.JPG")));
    items.Optionen->SetText(checklist::CheckListOptionsLine());
    ReadPdfPageSettings(QStringLiteral("Packliste"), &page);

    int number = 0;
    // The pre-increment makes the first pallet page number 1, which opens the document.
    for (const TPallet& pallet : chosen)
        PrintPalletPage(++number, pallet, withBackPage);
    const bool written = EndPageDocument(form.PDFReport, page);
    // Reset after the document ends so that the next document does not print this back page.
    form.PDFReport.DuplexPrintPage = nullptr;
    return FinishPdfDocument(page, letters, false, written);
}

bool BuildWorkInProgressSheet(const QString& letters)
{
    TPDF_Form& form = PDF_Form();
    TWorkSheetItems& items = WorkSheetItems();
    TPRPage& page = form.WareInArbeit;
    const QString filter = PalletFilter(letters);
    if (!OrderHasCncRows(filter)) {
        // The empty file name tells the caller that no PDF was made.
        form.PDFReport.FileName.clear();
        return false;
    }
    BeginPdfDocument(letters, page);
    nameWithFilter(filter);
    // Workshop copies get an empty back page as duplex page.
    form.PDFReport.DuplexPrintPage = letters.startsWith(QLatin1Char('W')) ? &form.Leerseite : nullptr;
    ReadPdfPageSettings(QStringLiteral("WareInArbeit"), &page);
    // The order name is cut to 12 characters.
    items.Text->SetText(QStringLiteral("Ware in Arbeit\r\n") + FileNameNoExt(Order().CurrentOrderFile).left(12) +
                        QStringLiteral("\r\nCNC"));
    items.Text2->SetText(wallclock::Date().toString(QStringLiteral("dd.MM.yyyy")) +
                         QStringLiteral(" / Visum des MA: ______________"));
    const bool written = PrintPages(form.PDFReport, {&page});
    form.PDFReport.DuplexPrintPage = nullptr;
    return FinishPdfDocument(page, letters, false, written);
}

} // namespace pallets

void RegisterWorkshopDocuments()
{
    // Both builders receive the output letter of the print call.
    RegisterDocumentBuilder(111, [](const TPrintCall& call) { PrintCheckList(call.Letter); });
    RegisterDocumentBuilder(112, [](const TPrintCall& call) { PrintPackingList(call.Letter); });
}
