#pragma once
// The bar cutting plan ("Profile Schnittplan", page SchnittplanProfile): one
// table row per bar plan of the optimisation result - a summary line
// (material, trims, kerf, oversize, utilisation, number of bars, bar length)
// and a picture of the bar drawn while the row prints: the pieces in their
// row colours with their labels, dimensions under the pieces (identical
// neighbours share one) and the key line of all pieces on top. With
// "Listendruck im Schnittplan" a small table of the order rows the bar cuts
// follows under each row, a table of the document fitted to the page like
// every other. All bars share one scale: the longest fills the picture's
// width.
//
// PDF.INI section "Profile Schnittplan": page settings, the columns of the
// small table ("00=Lfd:8mm:R" ...; "Z" centres), "Seitenumbruch=J" (a new
// page when the material changes) and "Bemerkung1"/"Bemerkung2" (an order
// column printed under each dimension; 0 the row number).

#include "reports/ReportEngine.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class QPainter;

// One piece (or a run of equal pieces) of a bar plan.
struct TBarPiece {
    int Row = 0;            // order-grid row; 0 for a remnant piece
    int Count = 0;          // pieces in the line
    double Length = 0;      // mm
    QString RemnantText;    // remnant pieces: the remnant number as text
};

// One bar plan of the result.
struct TBarPlan {
    QString Material;
    double BarLength = 0;   // mm
    int Count = 0;          // identical bars
    double LeftTrim = 0, RightTrim = 0, Kerf = 0;
    bool IsRemnant = false;
    QString RemnantId;
    QVector<TBarPiece> Pieces;
};

// The state of one bar cutting plan document.
struct TBarPlanState {
    QVector<TBarPlan> BarPlans;
    int BarPlanIndex = 0;          // the plan whose picture is drawn next
    double LongestBarLength = 0;
    QString LastBreakMaterial;
    int BarRemarkHeight = 0;
    int MaterialCounter = 0;       // material changes of the rows so far
    int FreshPageTop = -1;         // print position right below the page header
    int ListedRow = 0;             // the last row whose table of order rows printed
};
TBarPlanState& BarPlanState();

// The bands and items of page "SchnittplanProfile", made on first use.
struct TBarPlanItems {
    TPRLayoutPanel* Header = nullptr;
    TPRImage* ProfileBarcode = nullptr;
    TPRGrid* PR_Grid = nullptr;
    TPRText* PR_SchnittplanText = nullptr;
    TPRImage* PR_SchnittPlanImage = nullptr;
    TPRGrid* PR_ListGrid = nullptr;   // the order rows a bar cuts
    TPRLayoutPanel* Footer = nullptr;
};
TBarPlanItems& BarPlanItems();

// The document (the builder of code 30); nothing without a bar row in the order.
void PrintBarCuttingPlan(const QString& letter);
void RegisterBarPlanDocument();

// Page events.
void SchnittplanProfileBeforePrintPage(TPRPage* page, TPRCanvas& canvas);
void PR_GridBeforePrint(TPRLayoutPanel* band, TPRCanvas& canvas, TRect rect);
void DrawBarPlanImage(TPRImage* image);

// The five default columns when the section defines none above column 0.
void AddDefaultBarListColumns();
// Reads the bar plans of the result (not excluded materials) into the table.
void CollectBarPlans();
void AddBarPlanRow(int index);
// Pieces (remnant pieces too) over the bar length, in per cent.
double BarPlanUtilisation(int index);
// Distinct order rows among the plan's pieces (remnant pieces left out).
int CountPlanPartRows(int index);
// Colour of a piece of an order row ($BBGGRR).
TColor PieceColour(int row);

// The key line of a plan: "[12] 3*450,0  [R0] 820,0".
QString BarPiecesLineText(const TBarPlan& plan);

// A dimension under the bar: from start to end (mm along the bar) for a
// group of equal neighbours, showing the length of one piece.
struct TBarDimension {
    double Start = 0, End = 0;
    int Row = 0;
    double Length = 0;
};
// The dimensions DrawBar draws for a plan (BemassungProTeil: one per piece).
QVector<TBarDimension> BarDimensions(const TBarPlan& plan, bool perPiece);

// Draws bar plan index into a picture area (pixels) on the colour.
void DrawBar(int index, QPainter& painter, const QRect& area, TColor colour);
// The text under a dimension for "Bemerkung1"/"Bemerkung2" of an order row.
QString BarRemarkText(const QString& key, int row);

// The order rows cut from a bar plan with their pieces over all its bars,
// in order of first appearance.
struct TBarListEntry {
    int Row = 0;
    int Quantity = 0;
    double Length = 0;
};
QVector<TBarListEntry> BarListEntries(int index);
// The cell texts of the small table: for a heading row (entry nullptr) the
// order grid's headings; one text per column definition of the section.
QStringList BarListRowTexts(const TBarListEntry* entry);
// The columns of the small table from the section's definitions (blank and
// invalid ones left out): their widths are where the fitting to the page
// starts, "R" aligns right, "Z" centres.
void SetupBarListColumns();
// Fills the small table with the order rows of bar plan index (counting
// their printed pieces) and, while a document is being made, prints it
// where the bar's row ended.
void PrintBarList(TPRPage& page, int index);
