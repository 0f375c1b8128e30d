/*
 * Builds and prints the grid parts list, where every cut board is followed by its part blocks.
 * BuildGridPartsRows fills the shared board data list for the variant and counts the "-6" and "-7"
 * boards. It then turns every physical cut into rows and closes each group of boards with a totals
 * row. PrintGridPartsList puts the counts into the header and feeds all rows into one grid. The
 * grid's BeforePrint handler, breakAfterTotals, moves the row after each totals row to a new page.
 */
#include "reports/GridPartsList.h"

#include "workspace/SettingsFiles.h"
#include "export/BoardDataList.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"

namespace {

// Every row, the totals rows included, has this many cells.
constexpr int Columns = 6;
const QList<TTableColumn> ColumnDesign = {{"Folien-Art", 209, taLeftJustify},    {"Vorlage", 76, taLeftJustify},
                                          {"TafelNr", 100, taLeftJustify},       {"Auftrag / Pos", 192, taLeftJustify},
                                          {"Breite x Höhe", 148, taLeftJustify}, {"Anz / Pos", 124, taLeftJustify}};

// The page this was built for and the two items that change per print; the counts text and the
// table.
struct TRasterPage {
    TPRPage* Page = nullptr;
    TPRText* AnzahlPlatten = nullptr;
    TPRGrid* RasterListeGrid = nullptr;
};

TRasterPage& items()
{
    static TRasterPage p;
    return p;
}

// RasterListeGridBeforePrint: the row after a totals row starts a new page.
void breakAfterTotals(TPRLayoutPanel* band, TPRCanvas&, TRect)
{
    // The handler is only bound to the grid, so the band is always a TPRGrid.
    auto* grid = static_cast<TPRGrid*>(band);
    const int row = grid->PrintingRow;
    // Row 1 has no row before it and so never follows a totals row.
    if (row < 2)
        return;
    const QString before = grid->Cells(1, row - 1);
    // A totals row starts with "Gesamt-6:" or "Gesamt:", as BuildGridPartsRows writes it.
    if (!before.startsWith(QLatin1String("Gesamt-6:"), Qt::CaseInsensitive) &&
        !before.startsWith(QLatin1String("Gesamt:"), Qt::CaseInsensitive))
        return;
    // Asks for more room than a page has, so the next row starts on a new page; this is done only
    // while the page belongs to a report with a document.
    if (TPRPage* page = grid->Page(); page && page->Report && page->Report->Document())
        EnsurePageSpace(*page, 99999);
}

void buildPage(TPRPage& page)
{
    TRasterPage& r = items();
    // A page already built is left as it is, so repeated prints do not add a second set of bands.
    if (r.Page == &page)
        return;
    r.Page = &page;
    const int width = 1192 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("Raster_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->AutoStretch = true;
    header->SetHeight(140);
    AddUserDateLine(header, 0, width, QStringLiteral("«Nutzer»"));
    AddTitleTexts(header, QStringLiteral("Raster_Titelzeile"), 36, width, QStringLiteral("Ablängung"), 300, 500);
    AddBandText(header, 0, 72, 800, 30, QStringLiteral("«?Betreff»"), 12);
    // The right part of the second header line holds the board counts written on each print.
    r.AnzahlPlatten = AddBandText(header, 800, 72, width - 800, 60, {}, 9, taRightJustify);
    r.AnzahlPlatten->Name = QStringLiteral("AnzahlPlatten");
    // The heading row repeats on every page the table reaches.
    TPRGrid* grid = AddTableBand(&page, QStringLiteral("RasterListeGrid"), btDetail, ColumnDesign);
    grid->BeforePrint = breakAfterTotals;
    r.RasterListeGrid = grid;
    BindPlanPageEvents(page);
}

// Turns a length in millimetres into metres, using the program's length divisor, with two decimals
// and "m" added.
QString metres(double mm) { return FormatNumber(mm / Program().LengthDivisor, 2, true) + QStringLiteral("m"); }

} // namespace

TGridPartsRows BuildGridPartsRows(int variant)
{
    TGridPartsRows result;
    TPlattenDatenArray& list = SharedBoardDataList();
    // Fills the list shared with other users of the board data, so its contents are replaced on
    // every call.
    BuildBoardDataList(list, variant, true);
    for (const TPlattenDaten& b : list) {
        // Counts every physical board: Count is how often the board is cut.
        if (b.Suffix == QLatin1String("-6"))
            result.Count6 += b.Count;
        else if (b.Suffix == QLatin1String("-7"))
            result.Count7 += b.Count;
    }
    // Without boards there are no groups, and no totals row is written.
    if (list.isEmpty())
        return result;
    double total6 = 0, totalOther = 0;
    QList<QStringList> group;
    // Closes the current group with its totals row and starts a new one. When both "-6" and other
    // boards have length, two separate totals are written; otherwise a single one. The totals are
    // reset for the next group.
    const auto totals = [&] {
        QStringList row(Columns);
        if (total6 != 0 && totalOther != 0) {
            row[0] = QStringLiteral("Gesamt-6: ") + metres(total6);
            row[1] = QStringLiteral("Gesamt-7: ") + metres(totalOther);
        } else {
            row[0] = QStringLiteral("Gesamt: ") + metres(total6 + totalOther);
        }
        total6 = totalOther = 0;
        group << row;
        result.Groups << group;
        group.clear();
    };
    const QString prefix = MainSettings().EditionCode;
    QString lastKey;
    for (const TPlattenDaten& b : list) {
        // Variant 1 starts a group for each material and size class, any other variant for each
        // size class only.
        const QString key = variant == 1 ? b.Material + b.Suffix : b.Suffix;
        for (int cut = 1; cut <= b.Count; ++cut) {
            // A negative board number is shown as "R" and its absolute value. Otherwise each cut
            // gets its own number: number 5 cut 3 times gives prefix-5, prefix-6 and prefix-7.
            QString number = b.Number < 0 ? QStringLiteral("R") + QString::number(-b.Number)
                                          : prefix + QLatin1Char('-') + QString::number(b.Number + cut - 1);
            if (b.Cross)
                number.prepend(QLatin1Char('Q'));
            for (int k = 0; k < b.Parts.size(); ++k) {
                // A new key closes the previous group before its first row is added; the very
                // first key has nothing to close.
                if (key != lastKey) {
                    if (!lastKey.isEmpty())
                        totals();
                    lastKey = key;
                }
                const TTeile& t = b.Parts[k];
                // Only the first part row of a cut shows the board length and number; the rows
                // after it leave those cells empty.
                const bool first = k == 0;
                group << QStringList{b.Material + b.Suffix,
                                     first ? QString::number(RoundHalfAway(b.Length)) : QString(),
                                     first ? number : QString(),
                                     t.Remark + QStringLiteral(" / ") + t.Identifier,
                                     QString::number(RoundHalfAway(t.Length)) + QStringLiteral(" x ") +
                                         QString::number(RoundHalfAway(t.Width)),
                                     QString::number(t.Across * t.Down)};
                // The board length counts once per cut, on the first part row, so the totals are
                // the lengths of the cut boards.
                if (first)
                    (b.Suffix == QLatin1String("-6") ? total6 : totalOther) += b.Length;
            }
        }
    }
    // Closes the last group; a list whose boards have no parts still gets one totals row.
    totals();
    return result;
}

void PrintGridPartsList(const QString& letter, int variant)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.RasterlisteReport;
    buildPage(page);
    TRasterPage& r = items();
    BeginPdfDocument(letter, page);
    ReadPdfPageSettings(QStringLiteral("Rasterliste"), &page);
    const TGridPartsRows rows = BuildGridPartsRows(variant);
    QStringList counts;
    if (rows.Count6 > 0)
        counts << QStringLiteral("Anz. -6: %1 Stück").arg(rows.Count6);
    if (rows.Count7 > 0)
        counts << QStringLiteral("Anz. -7: %1 Stück").arg(rows.Count7);
    r.AnzahlPlatten->Lines = counts;
    TPRGrid& grid = *r.RasterListeGrid;
    QList<QStringList> all;
    for (const QList<QStringList>& group : rows.Groups)
        all += group;
    FillTable(grid, all);
    // Printing starts from row 0 again, so breakAfterTotals sees fresh row numbers on each print.
    grid.PrintingRow = 0;
    const bool written = PrintPages(form.PDFReport, {&page});
    // The finished file is shown whenever pages were written, whatever the letter of the call.
    if (written)
        ShowReportFile(form.PDFReport);
}

void RegisterGridPartsList()
{
    // Both codes print the list, each with the variant of its call.
    for (int code : {11, 12})
        RegisterDocumentBuilder(code, [](const TPrintCall& call) { PrintGridPartsList(call.Letter, call.Variant); });
}
