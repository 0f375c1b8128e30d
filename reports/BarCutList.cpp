/*
 * Builds the bar cut list. CutListRows turns the optimisation result lines into one row per bar
 * plan, and AddCutPiece keeps each bar's piece tally and rewrites its pieces text. cutListItems
 * lays out the Schnittliste page once through PageItems and keeps its header and grid.
 * PrintCutList resets the grid to the four designed columns, applies the page settings and any
 * column definitions from the PDF section, then prints. The page's OnBeforePrintPage,
 * SchnittlisteBeforePrintPage, clears the grid and refills it from the current result each time it
 * runs.
 */
#include "reports/BarCutList.h"

#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "optimiser/PlanDrawing.h"
#include "workspace/ResultLine.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "reports/PrintDispatch.h"

#include <algorithm>

namespace {

struct TCutListItems {
    TPRLayoutPanel* Header = nullptr;
    TPRGrid* SchnitteGrid = nullptr;
};

// Each entry gives heading, width and alignment in column order. The fourth column holds the
// pieces text.
const QList<TTableColumn> kColumns = {{"Material", 228, taLeftJustify},
                                      {"Anz * Länge", 147, taLeftJustify},
                                      {"A_Schnitt", 202, taCenter},
                                      {"ZuschnittsListe", 504, taLeftJustify}};

void buildPage(TPRPage& page, TCutListItems& items)
{
    int w = 0;
    auto* header = AddPlanListHeader(page, QStringLiteral("SL_PageHeader"), QStringLiteral("Schnittliste"), 100, w);
    AddBandText(header, 0, 68, w, 28, QStringLiteral("«?Betreff»"), 12)->SetAutoStretch(true);

    auto* grid = new TPRGrid(&page);
    grid->Name = QStringLiteral("SchnitteGrid");
    grid->SetAlign(alTop);
    grid->SetHeight(26);
    grid->AutoStretch = true;
    grid->PrintHeading = true;
    page.Realign();
    items.Header = header;
    items.SchnitteGrid = grid;
    page.OnBeforePrintPage = SchnittlisteBeforePrintPage;
    BindPlanPageEvents(page);
}

TCutListItems& cutListItems()
{
    return PageItems<TCutListItems>(PDF_Form().Schnittliste,
                                    [](TCutListItems& items, TPRPage& page) { buildPage(page, items); });
}

// The four designed columns (definitions of an earlier print undone).
void designColumns(TPRGrid& grid)
{
    for (int k = 1; k <= grid.Cols(); ++k)
        grid.Column(k)->Hint.clear();
    SetTableColumns(grid, kColumns);
    for (int k = 1; k <= grid.Cols(); ++k) {
        TPRText* column = grid.TextColumn(k);
        // By design only the pieces column wraps.
        column->WordWrap = k == 4;
        column->SetAutoStretch(true);
        column->Printable = true;
        column->Frame.FrameDrawTop = column->Frame.FrameDrawLeft = column->Frame.FrameDrawRight =
            column->Frame.FrameDrawBottom = true;
    }
}

} // namespace

void RegisterCutListDocument()
{
    // The builder is registered under document code 13.
    RegisterDocumentBuilder(13, [](const TPrintCall& call) { PrintCutList(call.Letter); });
}

void PrintCutList(const QString& letter)
{
    TPDF_Form& form = PDF_Form();
    TCutListItems& items = cutListItems();
    TPRPage& page = form.Schnittliste;
    BeginPdfDocument(letter, page);
    TPRGrid& grid = *items.SchnitteGrid;
    designColumns(grid);
    ReadPdfPageSettings(QStringLiteral("Schnittliste"), &page);
    // The pieces wrap and the rows grow with them, whatever the page's wrap setting.
    grid.AutoStretch = true;
    if (TPRText* pieces = grid.TextColumn(4)) {
        pieces->WordWrap = true;
        pieces->SetAutoStretch(true);
    }
    // Column definitions from the section are applied after the designed columns, so they override
    // them; without any, the design stands.
    if (HoldsColumnDefinitions(PdfFrame().PdfSection))
        ApplyFieldDefinitions(grid, PdfFrame().PdfSection, nullptr);
    const bool written = PrintPages(form.PDFReport, {&page});
    FinishPdfDocument(page, letter, false, written);
}

void SchnittlisteBeforePrintPage(TPRPage*, TPRCanvas&)
{
    TPRGrid& grid = *cutListItems().SchnitteGrid;
    grid.Clear();
    CuttingPlanWalk().PlanFirstLine = 0;
    int e = 0;
    for (const TCutListRow& row : CutListRows(plans::PlanResult())) {
        ++e;
        // A remnant bar is shown as "R", its id, a colon and the material, e.g. "R12:Alu".
        grid.SetCells(1, e, row.RemnantId.isEmpty() ? row.Material : QStringLiteral("R") + row.RemnantId + ':' + row.Material);
        grid.SetCells(2, e, row.CountAndLength);
        grid.SetCells(3, e, row.FirstCut);
        grid.SetCells(4, e, row.Pieces);
    }
}

QList<TCutListRow> CutListRows(const QStringList& lines)
{
    QList<TCutListRow> rows;
    QStringList pieceList;
    bool inBar = false;
    for (const QString& line : lines) {
        if (const auto p = resultline::parsePlanLine(line)) {
            // A plan line narrower than 10 is a bar. Any wider plan ends collection, so its block
            // lines are skipped until the next bar.
            inBar = p->width < 10;
            if (!inBar)
                continue;
            // Lengths are in tenths and rounded to whole units, e.g. 60004 gives 6000.
            const qint64 length = qint64(RoundHalfAway(p->length / 10.0));
            TCutListRow row;
            // The NUL separator makes material compare first, and a material that is a prefix of
            // another sorts before it. The zero-padded length then orders bars of one material,
            // e.g. "Alu", NUL, "06000".
            row.Sort = p->material + QChar(0) + QStringLiteral("%1").arg(length, 5, 10, QLatin1Char('0'));
            row.Material = p->material;
            row.CountAndLength = QString::number(p->count) + QStringLiteral(" * ") + QString::number(length);
            row.FirstCut = resultline::formatTenths(p->trimLeft()) + QStringLiteral(" _ ") +
                           FormatNumber(p->kerf / 10.0, 1, true);
            row.RemnantId = p->remnant ? p->remnantId : QString();
            rows << row;
            // Each bar starts its own tally, so pieces never merge across bars.
            pieceList.clear();
            continue;
        }
        if (!inBar)
            continue;
        const auto b = resultline::parseBlockLine(line);
        // Only block lines of kind T or R are pieces; any other block line is ignored.
        if (!b || (b->kind != QLatin1Char('T') && b->kind != QLatin1Char('R')))
            continue;
        // A remnant piece that was booked carries its remnant number: it is
        // listed as that remnant, never as the order row of the same number.
        QString key = b->field3 == QLatin1String("0") ? QStringLiteral("R") : b->field3;
        // For example, an R line with field3 "007" gets the key "R7", field3 "0" gives "R", and a
        // T line with field3 "5" keeps "5".
        if (b->kind == QLatin1Char('R') && key != QLatin1String("R"))
            key = QStringLiteral("R") + QString::number(resultline::parseCount(b->field3, 0));
        // rows.last() is the current bar; inBar being set guarantees that a row exists. The length
        // in tenths is passed on in whole units.
        AddCutPiece(pieceList, key, b->nx, rows.last(), b->length / 10.0);
    }
    // A stable sort keeps the result's order for bars of equal material and length.
    std::stable_sort(rows.begin(), rows.end(), [](const TCutListRow& a, const TCutListRow& b) {
        return a.Sort.compare(b.Sort, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

void AddCutPiece(QStringList& pieceList, const QString& rowKey, int count, TCutListRow& row, double length)
{
    // Tally lines have the form key=length*count, e.g. "5=450,0*2"; the trailing star keeps
    // "5=450,0" from matching a longer length.
    const QString key = rowKey + QLatin1Char('=') + FormatNumber(length, 1, true) + QLatin1Char('*');
    bool found = false;
    for (QString& line : pieceList) {
        if (!line.startsWith(key))
            continue;
        // The count is added to a matching line: adding 1 to "5=450,0*2" gives "5=450,0*3".
        line = key + QString::number(line.mid(key.size()).toInt() + count);
        found = true;
        break;
    }
    if (!found)
        pieceList << key + QString::number(count);

    QStringList parts;
    for (const QString& line : pieceList) {
        const int eq = line.indexOf(QLatin1Char('='));
        const int star = line.lastIndexOf(QLatin1Char('*'));
        const QString keyText = line.left(eq);
        const QString lengthText = line.mid(eq + 1, star - eq - 1);
        const int number = line.mid(star + 1).toInt();
        // When IdentifierText yields nothing for the key's integer value (for example for "R",
        // which converts to 0), the key itself is shown.
        QString label = IdentifierText(QLatin1Char('L'), keyText.toInt(), 0);
        if (label.isEmpty())
            label = keyText;
        // A single piece shows its length alone; several show a count, e.g. "[5] 3*450,0".
        parts << QStringLiteral("[") + label + QStringLiteral("] ") +
                     (number == 1 ? lengthText : QString::number(number) + QLatin1Char('*') + lengthText);
    }
    // The whole text is rebuilt from the tally on every call, with the parts separated by two
    // blanks.
    row.Pieces = parts.join(QStringLiteral("  "));
}
