#pragma once
// The planning summary at the end of the full-board requirement list:
// the stock and parts areas, the reserve boards, the saw-cut and edge
// lengths, the straight and bevelled cut-out lengths, the drill holes and
// corner cuts of the order's parts and two waste figures, under a note on
// the optimisation settings. The cut-out and drilling figures come from the
// CNC annotations imported orders carry (order columns 21, 24 and 27).

#include <QString>

class TPRGrid;
class TPRLayoutPanel;
class TPRPage;
class TPRText;
class TPReport;

// The machining of one order row, for all its pieces.
struct TCatDaten {
    double Straight = 0; // mm of axis-parallel cut-out
    double Bevel = 0;    // mm of oblique and arc cut-out
    int Holes = 0;
};

// Holes and cut-out lengths of an order row: CellText is column 21 (a total
// hole count or "Cell…" items), CncText column 24, Width/Length the part's
// sizes (columns 6 and 5).
TCatDaten ParsePartCncData(int quantity, const QString& cellText, const QString& cncText, double width,
                           double length);
// Adds the cut-out lengths of a contour text ("DXF x;y x;y A…" with "H="
// starting further contours) to data; segments on the part's outline do not count.
void ParseContour(const QString& text, double width, double length, TCatDaten& data);
// Corner cuts of a row by its placement rule (column 27).
int CornerCutCount(int quantity, const QString& ruleText);
// The overlap correction (mm) of the bevelled length for the given corner
// cuts from the note "Ueberlappen=". Without an overlap the corner-cut label
// gets the mark " ¤"; with one every mark is taken off.
double CornerCutCorrection(int corners, QString& cornerLabel);
// True when a board of the result was cut with less trim than its material sets.
bool TrimsUndercut();
// The precision the optimisation reached: the last field of the first plan line.
QString OptimisationPrecisionText();
// "(Ø d)" from the sixth note; empty when that note is empty.
QString DrillDiameterText();
// (Stock − Parts) ÷ Parts in percent with one decimal; empty unless both are above 0.
QString WastePercentText(const QString& stock, const QString& parts);
// The same from the two areas as numbers (unrounded).
QString WastePercentText(double stock, double parts);

// Puts the text OptimierungsEinstellungen and the table CPOUT_Summe on the panel.
void BuildPlanningSummaryPanel(TPRLayoutPanel& panel);
TPRGrid& PlanningSummaryTable();
TPRText& PlanningSummarySettingsText();
// Fills the panel from the order, the board statistics and the reserve rows
// and prints it.
void PrintPlanningSummary(TPRPage& page, TPReport& report);
