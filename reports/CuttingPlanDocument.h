#pragma once
// The cutting-plan document: every board plan of the optimised order on the
// page "Schnittplan" of the report form - the plan's header (trims, kerf,
// structure, oversize, material, an optional barcode), the drawn plan and the
// list of the order rows it cuts with the pieces placed so far. Plans of
// materials left out in the print dialog and bar plans are skipped. In a
// quiet output (batch) with [Grundwerte] SchnittplanEinzelneSeiten every
// board to cut gets a file of its own, numbered from PDF.LFD, with its DXF
// and JPEG files when the batch asked for them.
//
// For the other documents
// -----------------------
// Every page of the report form answers its «NAME» placeholders through
// SchnittplanReplaceVars and refreshes the plan shown in its header through
// SP_PageHeaderBeforePrint; a builder binds both while it makes its bands:
//
//     page.OnReplaceVars = SchnittplanReplaceVars;       // «Nutzer», «Kunde», «K1» ...
//     header->BeforePrint = SP_PageHeaderBeforePrint;    // header band of the page
//
// BindPlanPageEvents(page) does both for a page and every header band it
// holds. SchnittplanReplaceVars looks at the "name=value" lines of
// PdfFrame().PlanDescription first (a document may put its own variables
// there after BeginPdfDocument), then at:
//   NUTZER, DATEINAME, BETREFF, ADRESSE, AUFTRAGGEBER, LIEFERANT, KUNDE,
//   CPOUT, K1..K10 ("KA 1=".."KA10=" + edge), B1..B5 ("OF n=" + coating),
//   FU1..FU5 ("FU n=").
// The tests run one after the other on the value, so a value that equals a
// later name is replaced again (a subject "KUNDE" prints the customer).

#include "reports/ReportEngine.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TPDF_Form;

// The walk over the plans of one document.
struct TCuttingPlanWalk {
    int PlanNumber = 1;          // the plan to print next, counted over all plans of the result
    int PlanFirstLine = -1;      // result line of the current plan's P line; -1 none
    int PlanLastLine = -1;
    bool PlansFinished = false;
    QString LastPrintedMaterial; // empty: no plan printed yet in this document
    QVector<int> PrintedCounts;  // pieces of each order row placed in the plans printed so far
    // Per-board files: every printed plan stands for one board.
    bool OneBoardPerPrint = false;
};
TCuttingPlanWalk& CuttingPlanWalk();

// Threads that draw the plan pictures of a print ahead of its pages (0, the
// default: one per core, three at most; 1: none, each picture is drawn when
// its page is printed). The files are the same whatever the number.
int& PlanPictureThreads();

// The document (the builder of code 1).
void PrintCuttingPlans(const QString& letter);
// One PDF file per board to cut (see above).
void PrintPlansAsSeparateFiles();
// Registers the document with the print dispatch (code 1).
void RegisterCuttingPlanDocument();

// The bands and items of page "Schnittplan", made on first use.
struct TSchnittplanItems {
    TPRLayoutPanel* SP_PageHeader = nullptr;
    TPRImage* BarcodeImage = nullptr;
    TPRLayoutPanel* SP_Detail = nullptr;
    TPRImage* SchnittplanImage = nullptr;
    TPRGrid* SP_Grid = nullptr;
    TPRLayoutPanel* SP_PageFooter = nullptr;
};
TSchnittplanItems& SchnittplanItems();

// Page events.
void SchnittplanBeforePrintPage(TPRPage* page, TPRCanvas& canvas);
// Without a page only searches the next plan to print.
void SchnittplanNeedData(TPRPage* page, bool& moreData, int detailCount);
void SP_PageHeaderBeforePrint(TPRLayoutPanel* band, TPRCanvas& canvas, TRect rect);
void SchnittplanReplaceVars(TPRItem* item, QString& variable);
// Binds SchnittplanReplaceVars to a page and SP_PageHeaderBeforePrint to
// each of its page header bands that has no handler of its own.
void BindPlanPageEvents(TPRPage& page);

// The parts table of the current plan.
void PreparePlanPartsList();
// One table row per "rrrrr=count|material" entry.
void FillPlanPartsList(const QStringList& entries);

// Number of identical boards of the P line at lineIndex; 1 for any other line.
int PlanRepeatCount(int lineIndex);
// Length and width printed for an order row ([Grundwerte] LaengeBreiteOption).
void PrintedPartSize(int row, const QString& material, double& length, double& width);
// A printed size: with "Maße in cm drucken" in cm with one decimal more.
// Without decimals (< 0) the size prints as the order holds it: 176,5 stays
// 176,5 (no rounding to a column's display format).
QString PrintedSizeText(double mm, int decimals);
void AddPrintedCount(int row, int count);
int PrintedCount(int row);
bool IsRowComplete(int row, int quantity);
// The current plan is a bar plan (IstPlatte=N).
bool IsBarPlan();

// [Grundwerte] SchnittplanBarcode with <Dateiname>, <Schnittplan>, <>> and <<>.
QString PlanBarcodeText();
// The barcode of the plan into the image, its right edge kept.
void BuildPlanBarcode(TPRImage& image);
// The address of CurrentSupplier(); empty without one.
QString SupplierAddressText();
