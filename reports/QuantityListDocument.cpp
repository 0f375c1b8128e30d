/*
 * Prints the quantity list, the requirement list, the planning summary and the remnant list onto
 * one shared report page. buildPage adds the page's bands once per page object and keeps the bands
 * it later changes in a static TMengenPage. PrintQuantityListDocument resets the grid columns and
 * the file-wide DocumentState and sets title, language and file name by document code. It then
 * prints the sections P, O, S, A and K, once or once per supplier group, then the planning summary
 * for code 110 and finally the remnant section R. Each section fills QuantityListRows, writes one
 * grid row per record with material subtotals and a grand total or reserve rows, and prints the
 * grid as one band.
 */
#include "reports/QuantityListDocument.h"

#include "workspace/OrderModel.h"
#include "export/Services.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "platform/LibText.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"
#include "reports/CuttingPlanDocument.h"
#include "reports/DocumentBands.h"
#include "reports/DocumentFrame.h"
#include "workspace/OrderReading.h"
#include "reports/OrderStatistics.h"
#include "reports/PlanningSummary.h"
#include "reports/PrintDispatch.h"
#include "reports/PrintTextTranslation.h"
#include "workspace/QuantityLists.h"
#include "reports/Services.h"

#include <QDir>
#include <QMap>
#include <algorithm>

namespace {

const QString crlf = QStringLiteral("\r\n");

struct ColumnDesign {
    const char* heading;
    int width;
    TAlignment alignment;
};
// Designed heading, width and alignment of grid columns 1 to 7, indexed by column minus one.
const ColumnDesign kColumns[7] = {
    {"Material", 625, taLeftJustify}, {"Artikelnummer", 1, taLeftJustify}, {"Auftrag", 90, taRightJustify},
    {"Fläche", 137, taRightJustify},  {"Lager", 90, taRightJustify},       {"Dispo", 90, taRightJustify},
    {"Gewicht", 90, taRightJustify},
};

// The bands that later code changes; Page records which page object they were built on.
struct TMengenPage {
    TPRPage* Page = nullptr;
    TPRText* PRLabel3 = nullptr;
    TPRText* CPOUT_Info = nullptr;
    TPRText* PRText61 = nullptr;
    TPRText* PRText68 = nullptr;
    TPRGrid* MENGE_Grid = nullptr;
    TPRLayoutPanel* CPOUT_Summary = nullptr;
};

TMengenPage& items()
{
    static TMengenPage p;
    return p;
}

void buildPage(TPRPage& page)
{
    TMengenPage& m = items();
    // Bands are added only once per page object; calling again for the same page keeps the
    // existing bands.
    if (m.Page == &page)
        return;
    m.Page = &page;
    const int width = 1192 - 64;
    auto* header = new TPRLayoutPanel(&page);
    header->Name = QStringLiteral("MENGE_Kopf");
    header->BandType = btPageHeader;
    header->SetAlign(alTop);
    header->AutoStretch = true;
    header->SetHeight(150);
    AddUserDateLine(header, 0, width, QStringLiteral("Morvi «Nutzer»"));
    // Column 1 of the title texts serves as the document title label.
    m.PRLabel3 = AddTitleTexts(header, QStringLiteral("MENGE_Titelzeile"), 34, width, {}, 420, 400)->TextColumn(1);
    m.PRLabel3->Name = QStringLiteral("PRLabel3");
    m.CPOUT_Info = AddBandText(header, 0, 70, width, 30, QStringLiteral("«CPOUT»"), 10);
    m.CPOUT_Info->Name = QStringLiteral("CPOUT_Info");
    m.CPOUT_Info->SetAutoStretch(true);
    auto* subject = AddBandText(header, 0, 104, width, 30, QStringLiteral("«?Betreff»"), 12);
    subject->SetAutoStretch(true);

    auto* addresses = new TPRLayoutPanel(&page);
    addresses->Name = QStringLiteral("MENGE_Adressen");
    addresses->BandType = btPageHeader;
    addresses->SetAlign(alTop);
    addresses->AutoStretch = true;
    addresses->SetHeight(40);
    // Two address texts side by side with 20 units between them; with width 1128 each is 554 wide,
    // starting at 0 and at 574.
    m.PRText61 = AddBandText(addresses, 0, 4, width / 2 - 10, 30, {}, 10);
    m.PRText61->Name = QStringLiteral("PRText61");
    m.PRText61->SetAutoStretch(true);
    m.PRText68 = AddBandText(addresses, width / 2 + 10, 4, width / 2 - 10, 30, {}, 10);
    m.PRText68->Name = QStringLiteral("PRText68");
    m.PRText68->SetAutoStretch(true);

    auto* grid = new TPRGrid(&page);
    grid->Name = QStringLiteral("MENGE_Grid");
    grid->BandType = btDetail;
    grid->SetAlign(alTop);
    grid->SetHeight(30);
    grid->PrintHeading = true;
    grid->HeadingColor = clBtnFace;
    // Seven columns; headings, widths and fonts are set by resetColumns.
    grid->SetCols(7);
    m.MENGE_Grid = grid;

    m.CPOUT_Summary = new TPRLayoutPanel(&page);
    m.CPOUT_Summary->Name = QStringLiteral("CPOUT_Summary");
    m.CPOUT_Summary->BandType = btDetail;
    m.CPOUT_Summary->SetAlign(alTop);
    BuildPlanningSummaryPanel(*m.CPOUT_Summary);

    auto* footer = new TPRLayoutPanel(&page);
    footer->Name = QStringLiteral("MENGE_Fuss");
    footer->BandType = btPageFooter;
    footer->SetAlign(alBottom);
    footer->SetHeight(10);
    BindPlanPageEvents(page);
}

// The columns as designed (a document before may have rearranged them).
void resetColumns(TPRGrid& grid)
{
    grid.SetCols(7);
    for (int c = 1; c <= 7; ++c) {
        TPRText* column = grid.TextColumn(c);
        column->FontName = fnArial;
        column->SetFontSize(10);
        column->Alignment = kColumns[c - 1].alignment;
        column->SetText(QString::fromUtf8(kColumns[c - 1].heading));
        column->Printable = true;
        grid.SetColWidth(column, kColumns[c - 1].width);
    }
}

// Totals for the whole section and for the current material group. Printed carries over between
// sections and decides page breaks.
struct SectionState {
    QString Kind;
    int Rows = 0, GroupRows = 0;
    double Quantity = 0, GroupQuantity = 0;
    double Weight = 0, GroupWeight = 0, GroupWidth = 0;
    QString Group;
    bool Printed = false;
};

struct DocumentState {
    bool PlanningSummary = false;
    bool ReserveRowsMode = false;
    int Code = 4;
    SectionState Section;
};
// State of the document being printed; reset at the start of every document.
DocumentState doc;

// When IniVersion begins with "BA", plate rows (kind "P") are grouped by width as well and their
// subtotal shows the summed width in metres.
bool variantBA() { return Program().IniVersion.left(2) == QLatin1String("BA"); }

QString num(double value, int decimals) { return FormatNumber(value, decimals, true); }

// The index one past the last row, where the next SetCells writes.
int appendRow(TPRGrid& grid) { return grid.RowCount() + 1; }

void printGroupSubtotal(TPRGrid& grid)
{
    SectionState& s = doc.Section;
    // A subtotal appears only for a group with more than one counted row; the group totals are
    // reset either way.
    if (s.GroupRows > 1) {
        const int row = appendRow(grid);
        const bool ba = variantBA() && s.Kind == QLatin1String("P");
        // With the "BA" grouping a summed width of 2500 shows as 2.5 with two decimals plus " m";
        // otherwise the group's material name.
        const QString label = ba ? FormatNumber(s.GroupWidth / 1000, 2) + QStringLiteral(" m") : s.Group;
        grid.SetCells(1, row, QStringLiteral(" SUMME ") + label + QLatin1Char(' ') + QString(39, QLatin1Char('-')));
        // K counts go to column 3 with no decimals, O/P/S areas or lengths to column 4 with one
        // decimal; A and R show only the weight.
        if (s.Kind == QLatin1String("K"))
            grid.SetCells(3, row, num(s.GroupQuantity, 0));
        else if (s.Kind == QLatin1String("O") || s.Kind == QLatin1String("P") || s.Kind == QLatin1String("S"))
            grid.SetCells(4, row, num(s.GroupQuantity, 1));
        grid.SetCells(7, row, QLatin1Char('[') + num(s.GroupWeight, 0) + QStringLiteral("]     "));
    }
    s.GroupRows = 0;
    s.GroupQuantity = s.GroupWeight = s.GroupWidth = 0;
}

void printGrandTotal(TPRGrid& grid)
{
    SectionState& s = doc.Section;
    // A grand total appears only when more than one row was counted.
    if (s.Rows <= 1)
        return;
    const int row = appendRow(grid);
    grid.SetCells(1, row, QStringLiteral(" GESAMTSUMME  ") + QString(38, QLatin1Char('-')));
    if (s.Kind == QLatin1String("K"))
        grid.SetCells(3, row, num(s.Quantity, 0));
    else if (s.Kind == QLatin1String("O") || s.Kind == QLatin1String("P") || s.Kind == QLatin1String("S"))
        grid.SetCells(4, row, num(s.Quantity, 1));
    grid.SetCells(7, row, num(s.Weight, 0));
}

void printReserveRows(TPRGrid& grid)
{
    QVector<TReserveRow>& rows = ReserveRows();
    rows.clear();
    // Gathers order rows with a nonzero quantity whose column 15 is "J", merging rows with the
    // same text. For example quantity 2 of 500 x 400 adds 2 to the count and 2*500*400/1000000 =
    // 0.4 to the area.
    for (int r = 1; r <= orderreading::LastRow(); ++r) {
        const int quantity = ParseInt(orderreading::Cell(2, r), 0);
        if (quantity == 0 || orderreading::Cell(15, r) != QLatin1String("J"))
            continue;
        const double length = orderreading::Number(orderreading::Cell(5, r));
        const double width = orderreading::Number(orderreading::Cell(6, r));
        const QString text = orderreading::Cell(23, r) + QStringLiteral(" Reserve ") +
                             QString::number(RoundHalfAway(length)) + QStringLiteral(" x ") +
                             QString::number(RoundHalfAway(width));
        auto it = std::find_if(rows.begin(), rows.end(), [&](const TReserveRow& e) { return e.Text == text; });
        if (it == rows.end())
            it = rows.insert(rows.end(), TReserveRow{text, 0, 0});
        it->Count += quantity;
        it->Area += quantity * length * width / 1000000;
    }
    for (const TReserveRow& e : rows) {
        const int row = appendRow(grid);
        grid.SetCells(1, row, e.Text);
        grid.SetCells(3, row, QString::number(e.Count));
        grid.SetCells(4, row, FormatNumber(e.Area, 1));
    }
}

QString remnantStorageText(const QString& orderNumber)
{
    // Field 7 of the remnant record whose key is the order number from its sixth character on.
    return orderreading::FieldOf(Rest, orderNumber.mid(5), 7);
}

void writeQuantityRow(TPRGrid& grid, TabellenRec& rec)
{
    rec.Quantity = RoundDecimals(rec.Quantity, 0, QStringLiteral("+"));
    // With index 1 of this setting, rows whose quantity does not exceed stock are not written; the
    // caller still adds them to the totals.
    if (settings::index(QStringLiteral("CBMengenliste9"), 0) == 1 && !(rec.Quantity > rec.Stock))
        return;
    const int row = appendRow(grid);
    grid.SetCells(1, row, rec.Key);
    if (settings::checked(QStringLiteral("CBMengenliste1")))
        grid.SetCells(2, row, rec.OrderNumber);
    if (settings::checked(QStringLiteral("CBMengenliste2"))) {
        // A zero quantity leaves column 3 blank.
        if (rec.Quantity != 0)
            grid.SetCells(3, row, QString::number(qint64(rec.Quantity)));
        grid.SetCells(4, row, rec.QuantityText);
    }
    const QString& kind = doc.Section.Kind;
    // In the remnant section column 4 shows the storage place, replacing the quantity text.
    if (kind == QLatin1String("R"))
        grid.SetCells(4, row, remnantStorageText(rec.OrderNumber));
    // Stock and shortage apply to records other than edges and outside the remnant section;
    // quantity 10 with stock 4 shows 4 in column 5 and 6 in column 6.
    if (rec.Kind != QLatin1String("K") && kind != QLatin1String("R")) {
        if (settings::checked(QStringLiteral("CBMengenliste3")) && qint64(rec.Stock) != 0)
            grid.SetCells(5, row, QString::number(qint64(rec.Stock)));
        if (settings::checked(QStringLiteral("CBMengenliste4")) && rec.Quantity > rec.Stock &&
            qint64(rec.Quantity - rec.Stock) != 0)
            grid.SetCells(6, row, QString::number(qint64(rec.Quantity - rec.Stock)));
    }
    grid.SetCells(7, row, num(rec.Weight, 0));
}

void accumulateQuantityRow(const TabellenRec& rec)
{
    SectionState& s = doc.Section;
    // The measure summed per kind: the count for K, quantity*length*width/1000000 for O and P,
    // quantity*length/1000 for S, and nothing for A and R.
    double measure = 0;
    if (s.Kind == QLatin1String("K"))
        measure = rec.Quantity;
    else if (s.Kind == QLatin1String("O") || s.Kind == QLatin1String("P"))
        measure = rec.Quantity * rec.Length * rec.Width / 1000000;
    else if (s.Kind == QLatin1String("S"))
        measure = rec.Quantity * rec.Length / 1000;
    if (variantBA() && s.Kind == QLatin1String("P"))
        s.GroupWidth += rec.Width;
    // Rows with neither measure nor weight are not counted, and so cannot trigger a subtotal or
    // total.
    if (measure == 0 && rec.Weight == 0)
        return;
    ++s.Rows;
    ++s.GroupRows;
    s.Quantity += measure;
    s.GroupQuantity += measure;
    s.Weight += rec.Weight;
    s.GroupWeight += rec.Weight;
}

void printQuantitySection(TPRPage& page, TPReport& report, const QString& kind)
{
    QuantityListRows().clear();
    TPRGrid& grid = QuantityGrid();
    grid.Clear();
    // Column 4 is set back to width 130, since the remnant section widens it to 1400.
    grid.SetColWidth(grid.Column(4), 130);
    struct Heading {
        const char* kind;
        const char* box;
        const char* first;
        const char* second;
        const char* fourth;
    };
    static const Heading headings[] = {
        {"P", "CBMengenliste5", "  Plattenwerkstoffe", "Artikelnummer", "m²"},
        {"O", "CBMengenliste5", "  Oberfläche", "Artikelnummer", "m²"},
        {"S", "CBMengenliste6", "  Stangenwerkstoffe", "Artikelnummer", "lfm"},
        {"A", "CBMengenliste7", "  Artikel", "Artikelnummer", "Einheit"},
        {"K", "CBMengenliste8", "  Kanten", "Artikelnummer", "Einheit"},
        {"R", "CBMengenliste5", "  Reste", "RestID", "Lagerort"},
    };
    for (const Heading& h : headings) {
        if (kind != QLatin1String(h.kind))
            continue;
        // A section whose setting box is unchecked prints nothing.
        if (!settings::checked(QString::fromLatin1(h.box)))
            return;
        grid.TextColumn(1)->SetText(QString::fromUtf8(h.first));
        grid.TextColumn(2)->SetText(QString::fromUtf8(h.second));
        grid.TextColumn(4)->SetText(QString::fromUtf8(h.fourth));
        const bool remnants = kind == QLatin1String("R");
        grid.TextColumn(4)->Alignment = remnants ? taLeftJustify : taRightJustify;
        if (remnants)
            grid.SetColWidth(grid.Column(4), 1400);
        // Fills QuantityListRows with this kind's records.
        BuildMengenliste(kind);
    }
    QVector<TabellenRec>& rows = QuantityListRows();
    // With no rows nothing is printed and Printed keeps its value.
    if (rows.isEmpty())
        return;
    for (int c = 1; c <= grid.Cols(); ++c)
        if (TPRText* column = grid.TextColumn(c))
            column->SetText(TranslatePrintText(column->Text()));
    // Fresh totals for this section; Printed is kept from earlier sections.
    doc.Section = SectionState{kind, 0, 0, 0, 0, 0, 0, 0, {}, doc.Section.Printed};
    // After a planning summary the remnant section starts on a new page.
    if (kind == QLatin1String("R") && doc.PlanningSummary)
        NewPageBreak(page);
    const bool ba = variantBA() && kind == QLatin1String("P");
    for (int i = 0; i < rows.size(); ++i) {
        QString group = rows[i].Material;
        if (ba)
            group += QString::number(RoundHalfAway(rows[i].Width));
        // A change of group closes the previous one before the new row is written.
        if (i > 0 && group != doc.Section.Group)
            printGroupSubtotal(grid);
        doc.Section.Group = group;
        writeQuantityRow(grid, rows[i]);
        accumulateQuantityRow(rows[i]);
    }
    // Equal counts mean all counted rows belong to one group, which gets only the grand total.
    // With groups of 2 and 3 rows, Rows 5 differs from GroupRows 3, so the last group gets its
    // subtotal.
    if (doc.Section.Rows != doc.Section.GroupRows)
        printGroupSubtotal(grid);
    // In reserve-rows mode the reserve rows replace the grand total.
    if (doc.ReserveRowsMode)
        printReserveRows(grid);
    else
        printGrandTotal(grid);
    if (grid.RowCount() > 0) {
        // An empty row is added after the section.
        grid.SetCells(1, grid.RowCount() + 1, QString());
        // With index 1 of "Seitenwechsel" each section after the first printed one starts a new
        // page.
        if (settings::index(QStringLiteral("Seitenwechsel"), 0) == 1 && doc.Section.Printed)
            NewPageBreak(page);
        PrintBand(page, report, grid);
        doc.Section.Printed = true;
    }
}

// Sections in print order; the remnant section R is printed separately at the end of the document.
void printSections(TPRPage& page, TPReport& report)
{
    for (const char* kind : {"P", "O", "S", "A", "K"})
        printQuantitySection(page, report, QString::fromLatin1(kind));
}

// A name in the folder of the document begun last.
QString absoluteInDocumentFolder(const QString& name)
{
    return QDir(PdfFrame().Folder).absoluteFilePath(name);
}

} // namespace

QVector<TReserveRow>& ReserveRows()
{
    // Cleared at the start of every document and rebuilt by every section printed in reserve-rows
    // mode.
    static QVector<TReserveRow> rows;
    return rows;
}

QString& PlanningSummaryName()
{
    // Set once to the translated default when empty, then kept for later documents.
    static QString name;
    return name;
}

QString PlanningSummaryFileName(const QString& name)
{
    // For example order name "A1" with an empty name gives "A1_" + the translated default +
    // ".PDF".
    return DocumentOrderName() + QLatin1Char('_') +
           (name.isEmpty() ? TranslatePrintText(QStringLiteral("OriginalplattenBedarf_PV")) : name) +
           QStringLiteral(".PDF");
}

TPRGrid& QuantityGrid()
{
    // The page is built on first use.
    buildPage(PDF_Form().Mengenliste);
    return *items().MENGE_Grid;
}

QString ReportLanguageFromNotes()
{
    const OrderGrid& notes = Order().Notiz1;
    // Scans column 1 of the notes for the first ".Language=" line, in any case; ".language=EN"
    // gives "EN".
    for (int row = 1; row < notes.RowCount(); ++row) {
        const QString text = notes.Cell(1, row);
        if (text.startsWith(QLatin1String(".Language="), Qt::CaseInsensitive))
            return text.mid(text.indexOf(QLatin1Char('=')) + 1);
    }
    return QString();
}

void PrintQuantityListDocument(const QString& letter, int code, bool requirementList)
{
    TPDF_Form& form = PDF_Form();
    TPRPage& page = form.Mengenliste;
    buildPage(page);
    TMengenPage& m = items();
    TPRGrid& grid = *m.MENGE_Grid;
    // Columns go back to their design, since an earlier document may have changed them.
    resetColumns(grid);
    doc = DocumentState();
    doc.Code = code;
    // Reserve rows of an earlier document never count in this one.
    ReserveRows().clear();
    doc.PlanningSummary = code == 110;
    // Reserve-rows mode needs pallet mode and does not apply to requirement lists.
    doc.ReserveRowsMode = Program().PalletMode && !requirementList;
    const QString title = requirementList ? QStringLiteral("Bedarfsliste") : QStringLiteral("Mengenliste");
    m.CPOUT_Summary->Printable = doc.PlanningSummary;
    m.CPOUT_Info->Printable = doc.PlanningSummary;
    m.PRLabel3->SetText(title);
    m.PRText61->SetText(QString());
    m.PRText68->SetText(QString());
    BeginPdfDocument(letter, page);
    form.PDFReport.DuplexPrintPage = letter.startsWith(QLatin1Char('W')) ? &form.Leerseite : nullptr;
    // Language and translation file are reset for every document; only reserve-rows mode takes a
    // language from the notes, and a language other than "DE" uses the file in the parent folder.
    PrintLanguage().clear();
    TranslationFileName() = QStringLiteral("Languages.CSV");
    if (doc.ReserveRowsMode) {
        PrintLanguage() = ReportLanguageFromNotes();
        if (!PrintLanguage().isEmpty() && PrintLanguage() != QLatin1String("DE"))
            TranslationFileName() = QStringLiteral("..\\Languages.CSV");
    }
    // Merge parts keep the letter names the merge expects.
    const bool ownName = !PrintOutputSettings().Merge;
    if (doc.PlanningSummary) {
        // The file names alone: the list holds the folder as the export wrote it.
        QString info = FileNameOnly(CreatedCpoutFiles());
        // The first notes row is shown as colour only when the notes have more than one row.
        const QString colour = Order().Notiz1.RowCount() > 1 ? Order().Notiz1.Cell(1, 1) : QString();
        if (!colour.isEmpty())
            info += crlf + TranslatePrintText(QStringLiteral("Farbe")) + QLatin1Char('=') + colour;
        m.CPOUT_Info->SetText(info);
        m.PRLabel3->SetText(TranslatePrintText(QStringLiteral("Originalplatten Bedarf")));
        m.PRText61->SetText(QStringLiteral("«Auftraggeber»"));
        m.PRText68->SetText(QStringLiteral("«Lieferant»"));
        if (PlanningSummaryName().isEmpty())
            PlanningSummaryName() = TranslatePrintText(QStringLiteral("OriginalplattenBedarf_PV"));
        if (ownName)
            form.PDFReport.FileName = absoluteInDocumentFolder(PlanningSummaryFileName(PlanningSummaryName()));
    }
    if (code == 113) {
        m.PRLabel3->SetText(QStringLiteral("Resteliste"));
        if (ownName)
            form.PDFReport.FileName =
                absoluteInDocumentFolder(DocumentOrderName() + QStringLiteral("_ResteListe.PDF"));
    }
    ReadPdfPageSettings(title, &page);
    // A heading from the document's PDF section replaces the heading of column 3.
    const QString heading3 = PdfSectionValue(QStringLiteral("Überschrift"));
    if (!heading3.isEmpty())
        grid.TextColumn(3)->SetText(heading3);
    if (HoldsColumnDefinitions(PdfFrame().PdfSection))
        ApplyFieldDefinitions(grid, PdfFrame().PdfSection, nullptr);
    const QString client = PdfSectionValue(QStringLiteral("Auftraggeber"));
    if (!client.isEmpty())
        m.PRText61->SetText(client + crlf + QStringLiteral("«Auftraggeber»"));
    CurrentSupplier().clear();
    const QString contractor = PdfSectionValue(QStringLiteral("Auftragnehmer"));
    if (!contractor.isEmpty()) {
        m.PRText68->SetText(contractor + crlf + QStringLiteral("«Lieferant»"));
        QStringList suppliers;
        // The suppliers "Auftragnehmer1" to "Auftragnehmer4" are joined line by line into
        // CurrentSupplier.
        for (int i = 1; i <= 4; ++i) {
            const QString v = PdfSectionValue(QStringLiteral("Auftragnehmer") + QString::number(i));
            if (!v.isEmpty())
                suppliers << v;
        }
        CurrentSupplier() = suppliers.join(crlf);
    }
    grid.Clear();
    QuantityListRows().clear();
    SupplierGroups().clear();
    // With index 2 of "Seitenwechsel" the sections print once per supplier group, each group after
    // a page break and with CurrentSupplier set to its supplier.
    if (settings::index(QStringLiteral("Seitenwechsel"), 0) == 2) {
        BuildSupplierGroups();
        bool first = true;
        for (const SupplierGroup& group : SupplierGroups()) {
            CurrentSupplier() = group.Supplier;
            if (first)
                BeginPageDocument(form.PDFReport, page);
            else
                NewPageBreak(page);
            first = false;
            // Reset so the first section of each group does not add a page break of its own.
            doc.Section.Printed = false;
            printSections(page, form.PDFReport);
        }
        // Without any group the document still gets its page.
        if (first)
            BeginPageDocument(form.PDFReport, page);
    } else {
        BeginPageDocument(form.PDFReport, page);
        doc.Section.Printed = false;
        if (code != 113)
            printSections(page, form.PDFReport);
    }
    if (doc.PlanningSummary) {
        CreateStatisticsTable();
        BuildStatisticsTable(QStringLiteral("P"));
        PrintPlanningSummary(page, form.PDFReport);
    }
    // The remnant section is printed for every document code, subject to its setting box and to
    // having rows.
    printQuantitySection(page, form.PDFReport, QStringLiteral("R"));
    // Whether anything was written goes to FinishPdfDocument.
    const bool written = EndPageDocument(form.PDFReport, page);
    form.PDFReport.DuplexPrintPage = nullptr;
    FinishPdfDocument(page, letter, false, written);
}

void PrintRequirementList(const QString& letter)
{
    // Code 0 and the requirement-list flag: title "Bedarfsliste" and never reserve-rows mode.
    PrintQuantityListDocument(letter, 0, true);
    // The next document finds the page as designed.
    resetColumns(QuantityGrid());
}

void RegisterQuantityListDocuments()
{
    // Codes 4, 110 and 113 print the quantity list with the code passed through; code 120 prints
    // the requirement list.
    for (int code : {4, 110, 113})
        RegisterDocumentBuilder(code, [](const TPrintCall& call) {
            PrintQuantityListDocument(call.Letter, call.Code, false);
        });
    RegisterDocumentBuilder(120, [](const TPrintCall& call) { PrintRequirementList(call.Letter); });
}
