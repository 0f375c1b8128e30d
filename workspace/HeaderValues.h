#pragma once
// The values of the current order's header as every output reads them: the
// edge and coating names the digit codes of the part rows stand for, the
// calculation scheme chosen by KalkAuswahl, and the header texts of printed
// documents (the workshop's address, the order's address, the customer).
// The values live in Order().Header; the main window's header page
// (app/OrderHeader.h) edits them.

#include <QString>
#include <QStringList>
#include <array>

class GridModel;

// --- Codes of the part rows ---------------------------------------------------

// "10" and "0" give the text of Kante10, a one-character "1" to "9" the text
// of Kante1 to Kante9; any other text comes back unchanged.
QString EdgeNameOfCode(const QString& text);
// A one-character "1" to "5" gives the text of Belag1 to Belag5; any other
// text comes back unchanged.
QString CoatingNameOfCode(const QString& text);

// The header panels that show the order's edges and coatings. A digit typed
// into an edge or coating cell names a header entry only while its panel is
// shown. All panels are shown unless the main window says otherwise.
enum class HeaderPanel { Kante1Panel, Kante2Panel, BelagPanel };
void SetHeaderPanelShown(HeaderPanel panel, bool shown);
bool HeaderPanelShown(HeaderPanel panel);
// One digit while one of the two edge panels is shown.
bool IsEdgeDigitCode(const QString& text);
// One digit while the coating panel is shown.
bool IsCoatingDigitCode(const QString& text);

// --- Calculation scheme ---------------------------------------------------------

// A calculation scheme: its name and five whole per-cent rates (remnants,
// waste, overheads of boards, bars and articles/edges).
struct TKalkulation {
    QString Name;
    std::array<int, 5> Values{};
};
// The scheme chosen by KalkAuswahl: column item + 2 of the settings grid
// KalkulationsGrid (column 2 when no item is chosen), the name from row 1,
// the rates from rows 3 to 7. Without the settings dialog the built-in sets
// answer.
TKalkulation CurrentCalculation();
// The names of the five schemes (row 1 of columns 2 to 6).
QStringList CalculationNames();
// What the header's calculation choice KalkAuswahl shows: the name of the
// scheme chosen.
QString CalculationChoiceText();
// The items of the header's price choice Preisauswahl, and the one chosen
// (the item's text; a text the order file gave stands as it is).
const QStringList& PriceChoiceNames();
QString PriceChoiceText();
// The built-in calculation sets of KalkulationsGrid for rows not stored.
void FillCalculationBuiltIns(GridModel& grid, bool onlyEmpty);

// --- Header texts of printed documents ------------------------------------------------

// The user header lines (the start window's memo), kept here for the documents.
QStringList& UserHeaderLines();
// Two blanks, then two blanks and each of the first five user header lines.
QString UserHeaderText();
// The workshop's own address: the user header lines, each followed by CR LF.
QString WorkshopAddressText();
// Every line of the order's address, each followed by CR LF.
QString OrderAddressText();
// The customer number (column 12), a blank and the name (column 1) of the
// order's customer; "" when the customer table does not hold it.
QString CustomerNumberText();
