#pragma once
// The document frame: every PDF document of the program is made in it.
//
// How a document builder works
// ----------------------------
// Take the page of the report form that belongs to the document, begin the
// document on it, read its section of PDF.INI, fill it, let the engine print
// it and finish with the engine's result:
//
//     TPDF_Form& form = PDF_Form();                      // created on first use, kept
//     TPRPage& page = form.Auftragsliste;
//     BeginPdfDocument(letter, page);                    // names and places the file
//     ReadPdfPageSettings("AuftragsListe1", &page);      // format, margins, logos, scaling
//     SetupTableFromGrid(*table, Order().SG_Quorix);     // columns (or the user's definitions)
//     FillTableFromGrid(*table, Order().SG_Quorix, false, false);
//     const bool written = PrintPages(form.PDFReport, {&page});
//     FinishPdfDocument(page, letter, false, written);   // shows it, tells where, or stays quiet
//
// BeginPdfDocument names the file <order>_<page name>.PDF (or <order>_<Name>.PDF
// when a name is given, or A.PDF, B.PDF ... while documents are merged),
// enters the PDF folder (the workshop folder for letters beginning with "W",
// the tablet folder for MobileSchnittplan), fixes the orientation and reads
// the global margins and font scaling. A builder that lays out its bands by
// itself uses BeginPageDocument/EndPageDocument of the engine in place of
// PrintPages and hands EndPageDocument's result to FinishPdfDocument.
// Builders read the tables through PdfFrame().PdfSection: when it holds
// lines the user defined the columns (ApplyFieldDefinitions and
// FillGridRowFromDefinitions), else the builder's default columns apply.
//
// Output letters: "D" print, "A" show, "W" workshop copy (never shown, always
// portrait), "$" print selection and batch (keeps the selection's merge and
// orientation). How a finished file is delivered follows the output mode of
// PrintOutputSettings() (0 show, 1 save and tell where, 2 quiet).
//
// PDF.INI lies in the home folder; it is read through platform::IniFile, so
// section and key names are found without regard to case and keep their
// umlauts ("[Kanten/Belag]", "Schriftgröße", "Fuß").

#include "reports/ReportEngine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TMyStringGrid;

// The report form: the report and one page component per document.
class TPDF_Form {
public:
    TPDF_Form();
    TPDF_Form(const TPDF_Form&) = delete;
    TPDF_Form& operator=(const TPDF_Form&) = delete;

    TPReport PDFReport;
    TPRPage Schnittplan, Etiketten, Auftragsliste, Kalkulation, Mengenliste, Lieferschein, Statistik,
        Kanten_BelagListe, KELVAFormeln, Schnittliste, Stammdaten, Belagplanung, Checkliste, Schnittliste_CP,
        Packliste, SchnittplanProfile, MobileSchnittplan, Festpreisliste, Zuschnittszeiten, KantenStueckliste,
        Rollenberechnung, RasterlisteReport, Rueckseite, Leerseite, WareInArbeit, Lagerliste;

    // The 26 pages in tab order.
    QList<TPRPage*> Pages();
    // The page of that component name (exact), nullptr when none.
    TPRPage* PageByName(const QString& name);
};

// The form, created on first use and kept until the program ends its work
// (ReleaseDocuments, reports/Services.h).
TPDF_Form& PDF_Form();
// True once the form exists.
bool PdfFormExists();

// State the frame shares with the documents.
struct TPdfFrameState {
    // "key=value" lines of the section last read by ReadPdfPageSettings, in
    // file order (a key may repeat: several "--" columns); empty when the
    // section or the file is missing.
    QStringList PdfSection;
    int FontScalePercent = 0;    // 0: no scaling
    int LineSpacingPercent = 100;
    // Header column widths of the order lists (layout units).
    int AddressColumnWidth = 0, Edge1ColumnWidth = 0, Edge2ColumnWidth = 0, SurfaceColumnWidth = 0,
        VeneerColumnWidth = 0;
    // "name=value" lines the placeholders look up first (the plan being
    // printed, extra variables of a document); cleared by BeginPdfDocument.
    QString PlanDescription;
    // The folder (absolute, on disk) of the document begun last: the PDF,
    // workshop or tablet folder, else the home folder.
    QString Folder;
};
TPdfFrameState& PdfFrame();

// Ties the items of a page's bands that reach the band's right edge to that
// edge, so that a wider page (landscape, narrower margins) uses its width for
// them: pictures placed right of the left edge (barcodes) move along, other
// items (texts, the plan picture, tables) stretch. Items tied once stay tied;
// BeginPdfDocument runs it before it sets the page's orientation.
void AnchorBandItemsToRightEdge(TPRPage& page);
// The order's name in the names of its documents: the order file's name
// without folder and extension, "Auftrag" for an order without a file.
QString DocumentOrderName();
// The name a document of a page gets outside a merge: "<order>_<page name>.PDF",
// or "<order>_<name>.PDF" when a name is given.
QString DocumentFileName(const TPRPage& page, const QString& name = {});
// Begins a document on a page (see the guide above).
void BeginPdfDocument(const QString& letter, TPRPage& page, const QString& name = {});
// Delivers the document the engine wrote: written is the engine's result
// (PrintPages, EndPageDocument). Without a file nothing is shown and nothing
// is reported as saved. Merge parts stay quiet unless showEvenWhenMerging
// (the tablet plans). Returns written.
bool FinishPdfDocument(TPRPage& page, const QString& letter, bool showEvenWhenMerging, bool written);

// Where a document goes. The tablet plan: the tablet folder (SPMobil_Pfad)
// when one is set. A workshop document (a letter beginning with "W"): the
// workshop folder (Werkstattpfad, else PDF_Pfad). Any other: the PDF folder
// (PDF_Pfad). No folder set: the home folder. `pdfFolder`, when given, stands
// for PDF_Pfad (what a "PDF DIR" line still to come will set it to).
// BeginPdfDocument places every document by it; a batch run asks it where
// its documents will go before it books.
struct DocumentFolder {
    QString folder;  // absolute, on disk; empty when the folder set is not there
    QString setting; // the setting's text that chose it (empty: none set, the home folder)
    QString missing; // the notice for a folder set that is not there
    // Why the folder set is not used (empty folder): the file that gave the
    // setting may not lead the documents there (see settings::folderRefusal).
    QString refused;
};
DocumentFolder DocumentFolderFor(const QString& letter, bool tablet,
                                 const std::optional<QString>& pdfFolder = std::nullopt);

// The value of a key of PdfSection (ignoring case); empty when missing.
QString PdfSectionValue(const QString& key);
// Reads [section] of PDF.INI into PdfSection; with a page also applies the
// page settings (format, margins, logos, header widths, wrap and scaling).
void ReadPdfPageSettings(const QString& section, TPRPage* page);
// [Rand] and [Schrift] of PDF.INI.
void ReadPageMarginsAndFontScale(TPRPage& page);
// Word wrap and font scaling of every text and table inside a page or band.
void SetTextWrapAndScale(TPRComponent& panel, bool wrap);
// The path of PDF.INI (in the home folder).
QString PdfIniPath();

// True when the lines hold a column definition (a key beginning with a digit
// or "--"). A section of page keys alone keeps a document's default columns.
bool HoldsColumnDefinitions(const QStringList& lines);

// One column definition of PdfSection.
struct TFeldDefinition {
    int Column = -1;         // order-grid data column; 0 the row number; -2 a blank column; -1 none
    QString Heading;
    int Width = 0;           // layout units
    int Decimals = -1;       // -1: text unchanged
    QChar Alignment = QLatin1Char('L');
    int BackColor = -1;
    int FontColor = -1;
};
// Parses line index of PdfSection; with a grid an empty heading and a width
// of 0 are taken from the grid's column.
TFeldDefinition ReadFieldDefinition(int index, const TMyStringGrid* grid);
// The columns of a report table from definition lines. Lists of records
// (the master-data lists) leave out the blank "--" columns and the colours.
struct TFieldDefinitionUse {
    bool BlankColumns = true;
    bool Colours = true;
};
void ApplyFieldDefinitions(TPRGrid& table, const QStringList& lines, const TMyStringGrid* grid,
                           TFieldDefinitionUse use = {});
// The definitions of lines that make table columns ("--" blank columns
// included), in the order of the table's columns.
QList<TFeldDefinition> TableColumnDefinitions(const QStringList& lines, const TMyStringGrid* grid);
// One table row from one grid row by the definitions.
// adjust, when given, may rewrite each cell's text after it was read.
using CellAdjuster = std::function<void(const TFeldDefinition& definition, QString& value)>;
void FillGridRowFromDefinitions(TPRGrid& table, int row, int tableRow, const TMyStringGrid& grid,
                                const QStringList& lines, const CellAdjuster& adjust = {});
// A report table with the visible columns of a screen grid (or the defined
// columns), and its rows.
void SetupTableFromGrid(TPRGrid& table, const TMyStringGrid& grid);
// The display columns count table columns take from a screen grid: for table
// column k (1-based) the display column and its screen width x factor; columns
// whose width rounds below 1 are skipped below display column 30.
QList<std::pair<int, int>> GridColumnsForTable(const TMyStringGrid& grid, int count, double factor);
// Widths, headings and alignment of a table's columns from those display
// columns; the column of zeroWidthDataCol (a data column) gets width 0.
void SetupTableColumnsFromGrid(TPRGrid& table, const TMyStringGrid& grid, double factor, int zeroWidthDataCol = -1);
// A column's alignment by its format (bits 0 and 1: 0 right, 1 left, 2 centre).
TAlignment AlignmentOfColumnFormat(int format, TAlignment current);
void FillTableFromGrid(TPRGrid& table, const TMyStringGrid& grid, bool withCutSizes, bool onlyRowsWithEdges);
void CopyTextItemStyle(const TPRText& source, TPRText& target);

// A logo name resolved against the images folder; a missing file gives a
// notice and the name is kept.
// A picture PDF.INI names (`namedBy`: the writers of PDF.INI) is said to
// be missing only where each of them could see that himself; the read
// says why it is not read otherwise.
QString ResolveLogoFile(const QString& name, const filehandle::Writers& namedBy = {});
void SetA3PageSize(TPRPage& page, bool portrait);
// "20mm" gives 120; other texts an integer (0 when none). A width below 0
// ("-40", "-2mm") is read as 0: for a column of a grid the width of the
// column on the screen, as a width of 0 written.
int ParseColumnWidth(const QString& text);
// The column definitions of a section's lines whose width is written below
// 0, as they stand; ReadPdfPageSettings names them, once in a run.
QStringList NegativeColumnWidths(const QStringList& lines);
// ParseInt when the text consists of digits only, else def.
int IntOrDefault(const QString& text, int def);

// Writes the next running number into PDF.LFD and releases it. False when
// it could not be written (PDF.LFD keeps the number it had; one made for
// this run is removed again), with the file's full name and the reason in
// `reason`.
bool WritePdfRunningNumber(int number, QString* reason = nullptr);
// The shared OnNeedData of the pages whose detail prints exactly once.
void AuftragslisteNeedData(TPRPage* page, bool& moreData, int detailCount);

// Length and width of an order row (columns 5 and 6) with the material's
// oversize added when "Mit_Uebermass" is ticked; the row's own material
// unless one is given.
void PartSizeWithOversize(int row, const QString& material, double& length, double& width);

// A notice of the frame: a message, in a batch a line of the batch log.
void FrameNotice(const QString& text);
