#include "reports/StatisticsDocument.h"

#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "foundation/MemoryTable.h"
#include "optimiser/OptimisationRun.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/OrderStatistics.h"
#include "reports/PrintDispatch.h"
#include "reports/WorkTimes.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>

namespace {

QString& statisticsKind()
{
    static QString kind;
    return kind;
}

struct ColumnDesign {
    const char* heading;
    int width;
    TAlignment alignment;
};
// The count and the three percentages are wide enough for "100,0 %" and
// "Anzahl" at 10 pt: narrower cells would cut the leading digits off.
const ColumnDesign kColumns[12] = {
    {"MaterialArt", 221, taLeftJustify}, {"Anzahl", 72, taCenter},          {"Material m²", 105, taRightJustify},
    {"Auftrag m²", 100, taRightJustify}, {"Schnitt m", 100, taRightJustify}, {"Kanten m", 100, taRightJustify},
    {"Teile", 100, taRightJustify},      {"Ø Fläche m²", 100, taRightJustify}, {"AL %", 72, taRightJustify},
    {"AL %", 72, taRightJustify},        {"AL %", 72, taRightJustify},      {"BestNr", 100, taLeftJustify},
};

// The headings of a kind, columns 1 to 12; "-" keeps the heading.
QStringList headingsOf(const QString& kind)
{
    const QString crlf = QStringLiteral("\r\n");
    if (kind == QLatin1String("P"))
        return {"Platten", "Anzahl", "Material m² ", "Auftrag m² ", "Schnitt m ", "Kante m ", "Teile", "Ø Fläche ",
                "Opt% ", "MaV% ", "AuV% ", "BestellNr "};
    if (kind == QLatin1String("R"))
        return {"Platten", "Anzahl", "Material m² ", "Auftrag m² ", "Schnitt m ", "Kante m" + crlf + "Gesamt ",
                "Kante m" + crlf + "Vorhand.", "Versiegeln ", "Opt% ", "MaV% ", "AuV% ", "-"};
    if (kind == QLatin1String("B"))
        return {"Schichtstoff", "Anzahl", "Material m² ", "Auftrag m² ", "Schnitt m ", "Kante m ", "Teile ",
                "Ø Fläche ", "Opt% ", "MaV% ", "AuV% ", "-"};
    if (kind == QLatin1String("S"))
        return {"Stangen", "Anzahl", "Material m ", "Auftrag m ", "Schnitt Anz ", "Teil A/E ", "Teile ", "Ø Länge ",
                "Opt% ", "MaV% ", "AuV% ", "-"};
    if (kind == QLatin1String("A"))
        return {" Artikel", "Anzahl", "", "", "", "", "", "", "", "", "", "-"};
    if (kind == QLatin1String("K"))
        return {"Kanten", "", "Material m ", "Auftrag m ", "", "", "Kanten ", "Ø Länge ", "", "", "", "-"};
    return {};
}

// The table's twelve columns as designed: headings, widths and alignments,
// black 10 pt Arial without frames, every column printed.
void designColumns(TPRGrid& grid)
{
    grid.SetCols(12);
    for (int c = 1; c <= 12; ++c) {
        TPRText* column = grid.TextColumn(c);
        column->FontName = fnArial;
        column->SetFontSize(10);
        column->SetFontColor(clBlack);
        column->Frame = TPRFrame();
        column->WordWrap = true;
        column->SetAutoStretch(true);
        column->SetHeight(30);
        column->Alignment = kColumns[c - 1].alignment;
        column->SetText(QString::fromUtf8(kColumns[c - 1].heading));
        column->Printable = true;
        grid.SetColWidth(column, kColumns[c - 1].width);
    }
}

TPRGrid*& gridPointer()
{
    static TPRGrid* grid = nullptr;
    return grid;
}

// The bands of the page, made once.
void buildPage(TPRPage& page)
{
    if (gridPointer())
        return;
    page.PrintFirstPageHeader = true;
    page.PrintLastPageFooter = true;
    const int width = 1192 - 64;

    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("Statistik_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->AutoStretch = true;
    header->SetHeight(110);
    AddUserDateLine(header, 0, width, QStringLiteral("Morvi «Nutzer»"));
    AddTitleTexts(header, QStringLiteral("Statistik_Titelzeile"), 34, width, QStringLiteral("Statistik"), 200, 500);
    auto* subject = new TPRText(header);
    subject->SetBounds(0, 70, width, 32);
    subject->SetFontSize(12);
    subject->SetAutoStretch(true);
    subject->SetText(QStringLiteral("«?Betreff»"));

    auto* grid = new TPRGrid(&page);
    grid->Name = QStringLiteral("Statistik_Grid");
    grid->BandType = btDetail;
    grid->SetAlign(alTop);
    grid->AutoStretch = true;
    grid->SetHeight(30);
    grid->PrintHeading = true;
    grid->HeadingColor = clBtnFace;
    designColumns(*grid);
    gridPointer() = grid;
    BindPlanPageEvents(page);
}

// Every section starts from the designed table with the order number column
// hidden (a section's definitions show it by giving it a width): what the
// last section's definitions and its fit to the page set is that section's
// own, never the layout of the next section or of the next document.
void startSectionTable(TPRGrid& g)
{
    g.UndoFit();
    designColumns(g);
    g.SetColWidth(g.Column(12), 0);
}

// The table as the section about to print lays it out: the kind's headings,
// then the section's own page settings and column definitions. Done once per
// section before the table is measured, so that the widths the definitions
// give are where the fitting to the page starts (the table calls its
// BeforePrint for every row: a layout set there would undo the fit).
void prepareSectionTable(TPRPage& page, TPRGrid& g)
{
    const QString kind = statisticsKind();
    const QStringList headings = headingsOf(kind);
    for (int c = 1; c <= headings.size() && c <= g.Cols(); ++c) {
        if (headings.at(c - 1) == QLatin1String("-"))
            continue;
        g.TextColumn(c)->SetText(headings.at(c - 1));
    }
    SetTextWrapAndScale(page, false);
    ReadPdfPageSettings(QStringLiteral("Statistik-") + kind, &page);
    const QStringList& lines = PdfFrame().PdfSection;
    if (HoldsColumnDefinitions(lines))
        ApplyFieldDefinitions(g, lines, nullptr);
    // Headings and names wrap in their columns rather than being cut
    // ("Schnitt Anz" over two lines, long material names likewise); the
    // heading row is as high as its highest heading.
    g.AutoStretch = true;
    for (int c = 1; c <= g.Cols(); ++c)
        if (TPRText* column = g.TextColumn(c))
            column->WordWrap = true;
    g.SetRowHeights(0, 0);
}

// Pixel width of a cell text in the table's font.
int cellTextWidth(const QString& text)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    return QFontMetrics(font).horizontalAdvance(text);
}

void addOrderNumberToMaterialCell(const QString& kind, int column, int row)
{
    QString line;
    for (const QString& l : PdfFrame().PdfSection)
        if (l.left(3) == QLatin1String("00="))
            line = l;
    if (line.isEmpty())
        return;
    const QStringList parts = line.split(QLatin1Char(':'));
    const QString fifth = parts.value(4);
    if (fifth.isEmpty())
        return;
    TPRGrid& grid = StatisticsGrid();
    QString cell = grid.Cells(column, row);
    const QString number = MaterialOrderNumber(kind, cell);
    if (number.isEmpty())
        return;
    const int target = int(RoundHalfAway((ParseColumnWidth(parts.value(1)) - ParseColumnWidth(fifth)) / 2.0));
    cell += QStringLiteral("  ");
    while (cellTextWidth(cell) < target)
        cell += QLatin1Char(' ');
    grid.SetCells(column, row, cell + number);
}

bool withArticlesFlag = false;

void printSection(TPRPage& page, TPReport& report, const QString& kind)
{
    TMemGrid& table = StatisticsTable();
    table.Clear();
    bool hasRows = kind == QLatin1String("K") ? BuildEdgeStatistics() : BuildStatisticsTable(kind);
    if (kind == QLatin1String("A") && !withArticlesFlag)
        hasRows = false;
    TPRGrid& grid = StatisticsGrid();
    grid.Clear();
    statisticsKind() = kind;
    if (!hasRows)
        return;
    startSectionTable(grid);
    const bool sealing = kind == QLatin1String("R");
    const bool edges = kind == QLatin1String("K");
    for (int e = 1; e <= table.Rows(); ++e) {
        grid.SetCells(1, e, table.GetText(2, e));
        addOrderNumberToMaterialCell(kind, 1, e);
        for (int c = 2; c <= 6; ++c)
            grid.SetCells(c, e, table.GetText(c + 1, e));
        if (sealing) {
            grid.SetCells(7, e, table.GetText(11, e));
            grid.SetCells(8, e, FormatNumber(table.GetFloat(7, e) - table.GetFloat(11, e), 1, true));
        } else {
            grid.SetCells(7, e, table.GetText(9, e));
            grid.SetCells(8, e, table.GetText(10, e));
        }
        grid.SetCells(9, e, table.GetText(8, e));
        grid.SetCells(10, e, edges ? QString() : PercentOf(table.GetText(4, e), table.GetText(12, e)));
        grid.SetCells(11, e, edges ? QString() : PercentOf(table.GetText(5, e), table.GetText(12, e)));
    }
    grid.SetCells(1, table.Rows() + 1, QString());
    prepareSectionTable(page, grid);
    // The order numbers where the section's definitions show their column.
    if (grid.Cols() >= 12 && grid.Column(12)->Width() > 0 && grid.Column(12)->Printable)
        for (int e = 1; e <= table.Rows(); ++e)
            grid.SetCells(12, e, MaterialOrderNumber(kind, table.GetText(2, e)));
    PrintBand(page, report, grid);
}

void setOwnHeadings(TPRGrid& grid, const QString& first)
{
    grid.TextColumn(1)->SetText(first);
    for (int c = 2; c <= 11 && c <= grid.Cols(); ++c)
        grid.TextColumn(c)->SetText(QString());
}

void printWorkTimes(TPRPage& page, TPReport& report)
{
    TArbeitszeiten_Rec rec;
    ComputeWorkTimes(rec);
    if (!(rec.BoardCutting.Hours > 0 || rec.BarCutting.Hours > 0 || rec.BarCutting.CutCost > 0 ||
          rec.Edging.Hours > 0 || rec.Production.Hours > 0))
        return;
    TPRGrid& grid = StatisticsGrid();
    grid.Clear();
    statisticsKind() = QStringLiteral("Z");
    startSectionTable(grid);
    setOwnHeadings(grid, QStringLiteral("Arbeitszeiten"));
    int row = 0;
    const auto add = [&](const QString& label, double hours) {
        if (hours > 0)
            grid.SetCells(1, ++row, label + QLatin1Char(' ') + FormatNumber(hours, 2, false, QStringLiteral("Std")));
    };
    add(QStringLiteral("Platten:"), rec.BoardCutting.Hours);
    add(QStringLiteral("Stangen:"), rec.BarCutting.Hours);
    add(QStringLiteral("Kanten: "), rec.Edging.Hours);
    add(QStringLiteral("Artikel:"), rec.Production.Hours);
    prepareSectionTable(page, grid);
    PrintBand(page, report, grid);
}

void printOptimisationTime(TPRPage& page, TPReport& report)
{
    const double seconds = GetOptimisationTime() * 24 * 3600;
    if (!(seconds > 0))
        return;
    TPRGrid& grid = StatisticsGrid();
    grid.Clear();
    statisticsKind() = QStringLiteral("Z");
    startSectionTable(grid);
    setOwnHeadings(grid, QStringLiteral("Zeit: ") + FormatNumber(seconds, 1, true) + QStringLiteral(" Sek"));
    prepareSectionTable(page, grid);
    PrintBand(page, report, grid);
}

} // namespace

TPRGrid& StatisticsGrid()
{
    buildPage(PDF_Form().Statistik);
    return *gridPointer();
}

QString PercentOf(const QString& base, const QString& part)
{
    const double b = ParseFloat(base, 0);
    if (b == 0)
        return QString();
    return FormatNumber(ParseFloat(part, 0) / b * 100, 1, true, QStringLiteral("%"));
}

QString MaterialOrderNumber(const QString& kind, const QString& key)
{
    TDatenBank* table = nullptr;
    int column = 0;
    if (kind == QLatin1String("P") || kind == QLatin1String("B")) {
        table = Platten;
        column = 14;
    } else if (kind == QLatin1String("S")) {
        table = Stangen;
        column = 9;
    } else if (kind == QLatin1String("A")) {
        table = Artikel;
        column = 5;
    } else if (kind == QLatin1String("K")) {
        table = Kanten;
        column = 9;
    }
    if (!table)
        return QString();
    return orderreading::FieldOf(table, key, column);
}

void PrintStatisticsDocument(const QString& letter, bool withArticles, int code)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Statistik;
    buildPage(page);
    withArticlesFlag = withArticles;
    // The sealing variant has a file of its own: printed with the statistics
    // it would otherwise replace them.
    BeginPdfDocument(letter, page, code == 115 ? QStringLiteral("GFK-Statistik") : QString());
    ReadPdfPageSettings(QStringLiteral("Statistik-P"), &page);
    SetTextWrapAndScale(page, false);
    BeginPageDocument(form.PDFReport, page);
    CreateStatisticsTable();
    StatisticsTable().Clear();
    for (const QString& kind : {code == 115 ? QStringLiteral("R") : QStringLiteral("P"), QStringLiteral("B"),
                                QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("K")})
        printSection(page, form.PDFReport, kind);
    printWorkTimes(page, form.PDFReport);
    printOptimisationTime(page, form.PDFReport);
    const bool written = EndPageDocument(form.PDFReport, page);
    FinishPdfDocument(page, letter, false, written);
}

void RegisterStatisticsDocument()
{
    for (int code : {10, 115})
        RegisterDocumentBuilder(code, [](const TPrintCall& call) {
            PrintStatisticsDocument(call.Letter, call.WithArticles, call.Code);
        });
}
