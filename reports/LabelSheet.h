#pragma once
// The label sheet: one label for every cut part of the order, for every offcut
// kept as a remnant or for every chosen record of the remnant table, laid out
// as a matrix of up to eight positions across on the report page "Etiketten".
//
// Every label is a label item placed Count times; the matrix holds one key per
// printed label ("Kind|Row|Count|[Material|RemnantId|Length|Width|
// StoragePlace|Origin|]Number"). As each row of the matrix prints, each
// position's label text (the RTF of the designer) gets its placeholders
// replaced by the label's data: "<K>" the customer, "<5\Z>" the length minus
// the edges, "<B1/2/40/4>" a barcode, "<c10/10>" the edge pictogram, ...
//
// Geometry is in millimetres, converted to layout units (half points) by
// mm x 5.67.

#include "workspace/ResultLine.h"
#include "platform/Barcode.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TPRImage;

// One label source.
struct TEtikett {
    QChar Kind = QLatin1Char(' ');   // ' ' used label, 'A' part, 'R' remnant
    int Row = 0;                     // order row; -1 remnant-table record; 0 offcut
    int Count = 0;
    QString Material;
    QString StoragePlace;
    QString Origin;
    double Length = 0;
    double Width = 0;
    QString RemnantId;
};

// The key of the label number (1 to Count) of an item, and back.
QString LabelKey(const TEtikett& item, int number);
// False for an empty key.
bool ParseLabelKey(const QString& key, TEtikett& item, int& number);

// The matrix of the sheet being made.
struct TLabelMatrix {
    QList<QStringList> Rows;       // eight cells each
    QList<QList<int>> Running;     // running number of each cell's label (0 none)
    int Column = 1;
    int Row = 1;
    int Across = 1;
    int Down = 1;
    bool ColumnWise = false;
    int Counted = 0;               // labels with a text so far
    // The cell of position 1..8 in row 1..; "" outside.
    QString Cell(int position, int row) const;
};
TLabelMatrix& LabelMatrix();
// Empties the matrix and takes across, down and the print direction from the
// designer.
void ResetLabelMatrix();
// Places Count labels of the item from the current cell on.
void AddLabelToMatrix(const TEtikett& item);
// Labels already used on the first sheet (the label print dialog sets it).
QString& UsedLabelCount();
bool& LabelSheetTestMode();
// The running number of the label at a cell: labels with a text counted in
// fill order up to and including this one (0 for an empty or used position).
int RunningLabelNumber(int position, int row);

// The T and R lines of the optimisation result in order, each with its index
// among the lines, the number (1-based), material and repeat count of its plan.
struct TLabelResultLine {
    int Index = 0;
    int Plan = 0;
    QString Material;
    int Repeat = 1;
    resultline::BlockRecord Block;
};
void ForEachLabelResultLine(const std::function<void(const TLabelResultLine& line)>& visit);

// Fills the matrix: used labels, then part labels and offcut labels of the
// order, or the remnant-table labels.
void CollectLabelItems(bool remnantTable);
void AddRemnantTableLabel();

// The label being filled: its item, its number within the item and its
// position (1 to 8) in the current matrix row.
struct TLabelContext {
    TEtikett Item;
    int Number = 0;
    int Position = 1;
    int MatrixRow = 1;
};

// The label text of a position of the current row: the RTF with every
// placeholder replaced; "" for an empty or used position.
QString FillLabelText(int position, int matrixRow, const QString& rtf);
// The value of one placeholder (text between "<" and ">"), padded and cut,
// escaped for RTF; barcodes, pictures and pictograms are placed as a side
// effect.
QString ExpandLabelPlaceholder(const QString& placeholder, const TLabelContext& label);
// The unescaped value (before RTF escaping).
QString LabelPlaceholderValue(const QString& placeholder, const TLabelContext& label);
// "\", "{" and "}" escaped, characters beyond Windows-1252 as \uN.
QString EscapeRtfText(const QString& text);

// The size shown on a label for the letters after "\" of a placeholder.
double AdjustLabelLength(const QString& letters, int row, double value);
double AdjustLabelWidth(const QString& letters, int row, double value);
// One field (1 to 6) of [Barcode] as text for the label.
QString BarcodeFieldValue(const TLabelContext& label, int field);
// The barcode's text of a label (all fields).
QString LabelBarcodeText(const TLabelContext& label);
void BuildLabelBarcode(const QString& key, const TLabelContext& label);
// A scanner needs ten modules of blank paper after the last bar.
constexpr int kBarcodeQuietModules = 10;
// The resolution label barcodes are drawn for where the print system does
// not tell the printer's: a 203 dpi label printer, the coarsest in use, on
// which the narrowest bar is two dots, 0.25 mm.
constexpr int kLabelFallbackDpi = 203;
// The narrowest bar a scanner reads reliably on paper: 0.169 mm, two dots
// of a 300 dpi printer.
constexpr double kNarrowestBarcodeMm = 2 * 25.4 / 300;
// The dots per inch of the printer the labels of a print with `letter` go
// to ("D" to a printer that the print system tells it of), else
// kLabelFallbackDpi.
int LabelPrinterDpi(const QString& letter);
// The narrowest bar on a printer of `dpi` dots per inch, in whole dots: two
// at least and never below kNarrowestBarcodeMm.
int NarrowestBarcodeDots(int dpi);
// A wide bar in whole dots for a narrow one of `narrow` dots and the
// wide-to-narrow ratio: the ratio's width rounded, wider than the narrow bar.
int WideBarcodeDots(int narrow, double ratio);
// The narrow bar (whole dots of a printer of `dpi` dots per inch) of a label
// barcode with room layout units from its left end to the label's right
// edge, its quiet zone included: the narrowest when it fits there or the
// room is not known, 0 when it does not fit.
int LabelBarcodeDots(platform::BarcodeType type, const QString& text, double ratio, int room, int dpi);
void PlaceLabelPicture(const QString& key, const TLabelContext& label);
void PlaceEdgePictogram(const QString& key, const TLabelContext& label);
// "V", "L", "H", "R" or "-" for the edges front, left, back, right of a row.
QString EdgePictogramCode(int row);

// The images of positions 1 to 4 (barcode, edge pictogram, picture).
struct TLabelImages {
    TPRImage* Barcode = nullptr;
    TPRImage* Edge = nullptr;
    TPRImage* Picture = nullptr;
};
TLabelImages LabelImages(int position);

// Builds and outputs the sheet ("ETIKETT", "ETIKETT-TEST", "RESTETIKETT").
void PrintLabels(const QString& letter, const QString& documentName);

// Registers the label print with the print dispatcher (document code 5).
void RegisterLabelPrinting();
