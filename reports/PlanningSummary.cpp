/*
 * Builds and prints the planning summary band: a settings text and a two-column table of order
 * totals. BuildPlanningSummaryPanel creates the panel's text and grid and stores them in items(),
 * so it must run before the accessors or PrintPlanningSummary. PrintPlanningSummary adds up each
 * order row's cutouts and holes through ParsePartCncData and ParseContour and counts corner cuts.
 * It also sums the reserve areas and the rows of the statistics table, which must already hold the
 * board figures. It then fills fourteen table rows and prints the panel. The waste helpers give
 * percentages relative to the parts area; the table's waste row is relative to the stock.
 */
#include "reports/PlanningSummary.h"

#include "workspace/OrderModel.h"
#include "export/DxfDocument.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "foundation/MemoryTable.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "workspace/OrderReading.h"
#include "reports/OrderStatistics.h"
#include "reports/PrintTextTranslation.h"
#include "reports/QuantityListDocument.h"
#include "reports/ReportEngine.h"

#include <QStringList>
#include <cmath>

namespace {

// Tolerance under which two coordinates or an arc sweep count as equal.
constexpr double kSame = 0.00001;

struct Point {
    double First = 0;  // along the part's length
    double Second = 0; // along its width
};

// Children of the summary panel; they stay null until BuildPlanningSummaryPanel sets them.
struct SummaryItems {
    TPRText* Settings = nullptr;
    TPRGrid* Table = nullptr;
    TPRLayoutPanel* Panel = nullptr;
};
SummaryItems& items()
{
    static SummaryItems s;
    return s;
}

double number(const QString& text) { return orderreading::Number(text.trimmed()); }

// Parses "first;second"; a missing field is read from an empty text.
Point pointOf(const QString& text)
{
    const QStringList xy = text.split(QLatin1Char(';'));
    return {number(xy.value(0)), number(xy.value(1))};
}

// Sorts a contour segment. Axis-parallel segments lying on the part's outline (first at 0 or
// length, second at 0 or width) are skipped. Other axis-parallel ones go to Straight, and diagonal
// ones go to Bevel by their distance. Lengths of 0.1 or less are ignored. Example: (100;0) to
// (100;50) in a part of length 600 adds 50 to Straight.
void addSegment(const Point& a, const Point& b, double width, double length, TCatDaten& data)
{
    double straight = 0;
    if (std::abs(a.First - b.First) <= kSame) {
        if (std::abs(a.First) <= kSame || std::abs(a.First - length) <= kSame)
            return;
        straight = std::abs(b.Second - a.Second);
    } else if (std::abs(a.Second - b.Second) <= kSame) {
        if (std::abs(a.Second) <= kSame || std::abs(a.Second - width) <= kSame)
            return;
        straight = std::abs(b.First - a.First);
    } else {
        const double d = PointDistance(a.First, a.Second, b.First, b.Second);
        if (d > 0.1)
            data.Bevel += d;
        return;
    }
    if (straight > 0.1)
        data.Straight += straight;
}

// Degrees of p around the centre, as the contours of the imports measure it.
double angleAround(const Point& p, const Point& centre)
{
    // atan2 takes the difference along the length first, so the angle is measured from the width
    // axis.
    return std::atan2(p.First - centre.First, p.Second - centre.Second) * 180.0 / M_PI;
}

// Counts non-blank items between slashes: "1;2/3;4//" gives 2.
int countItems(const QString& list)
{
    int n = 0;
    for (const QString& item : list.split(QLatin1Char('/')))
        if (!item.trimmed().isEmpty())
            ++n;
    return n;
}

QString notesCell(int row)
{
    const OrderGrid& notes = Order().Notiz1;
    // Notes rows past the end read as empty.
    return row < notes.RowCount() ? notes.Cell(1, row) : QString();
}

// Normal and minimum trim of a trim text "min-normal" or "normal".
void trimsOf(const QString& text, double& minimum, double& normal, bool& hasMinimum)
{
    // Example: "3-10" gives minimum 3 and normal 10 with hasMinimum set. "10" gives normal 10 and
    // leaves minimum as the caller set it.
    const int dash = text.indexOf(QLatin1Char('-'));
    hasMinimum = dash >= 0;
    if (hasMinimum) {
        minimum = number(text.left(dash));
        normal = number(text.mid(dash + 1));
    } else {
        normal = number(text);
    }
}

} // namespace

// The first token is dropped. "H=" starts a new contour by resetting the counter, and the rest of
// that token is read as its first point. A token's first point only sets the start. Later points
// add a segment from the previous point, and arcs add their length to Bevel. At the end, a closing
// segment to the start is added when the last point lies 0.1 or more away on either axis.
void ParseContour(const QString& text, double width, double length, TCatDaten& data)
{
    QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!tokens.isEmpty())
        tokens.removeFirst();
    Point start, previous;
    int counter = 0;
    bool any = false;
    for (QString token : tokens) {
        token = token.trimmed();
        if (token.startsWith(QLatin1String("H="))) {
            token = token.mid(2);
            counter = 0;
            if (token.isEmpty())
                continue;
        }
        if (token.startsWith(QLatin1Char('A'))) {
            // "A" arcs run with increasing angle and "AR" arcs run the other way; both carry end
            // point then centre.
            const bool reverse = token.startsWith(QLatin1String("AR"));
            const QStringList f = token.mid(reverse ? 2 : 1).split(QLatin1Char(';'));
            const Point end{number(f.value(0)), number(f.value(1))};
            const Point centre{number(f.value(2)), number(f.value(3))};
            if (counter == 0) {
                start = end;
            } else {
                const double radius = PointDistance(end.First, end.Second, centre.First, centre.Second);
                const double startAngle = angleAround(previous, centre);
                double endAngle = angleAround(end, centre);
                double sweep;
                if (reverse) {
                    // Example: start 30°, end 60° on an "AR" arc: the end becomes -300° and the
                    // sweep 330°.
                    if (endAngle > startAngle)
                        endAngle -= 360;
                    sweep = startAngle - endAngle;
                } else {
                    if (endAngle < startAngle)
                        endAngle += 360;
                    sweep = endAngle - startAngle;
                }
                // Equal start and end angles mean a full circle.
                if (std::abs(sweep) <= kSame)
                    sweep = 360;
                // Arc length is radius x pi x sweep / 180; radius 10 and sweep 90 add about 15.7.
                data.Bevel += radius * M_PI * sweep / 180;
            }
            previous = end;
        } else {
            const Point p = pointOf(token);
            if (counter == 0)
                start = p;
            else
                addSegment(previous, p, width, length, data);
            previous = p;
        }
        any = true;
        ++counter;
    }
    if (any && (std::abs(previous.First - start.First) >= 0.1 || std::abs(previous.Second - start.Second) >= 0.1))
        addSegment(previous, start, width, length, data);
}

// Returns holes, straight and bevel cutout lengths for all pieces of an order row. The cell text
// gives holes per piece, either as a total divided by the quantity or as "Cell" keys. The CNC text
// gives the contour or the stored lengths and a hole list.
TCatDaten ParsePartCncData(int quantity, const QString& cellText, const QString& cncText, double width,
                           double length)
{
    QString cell = cellText, cnc = cncText;
    LocaliseDecimalSeparator(cell);
    LocaliseDecimalSeparator(cnc);
    TCatDaten data;
    int perPiece = 0;
    if (!cell.isEmpty()) {
        if (!cell.startsWith(QLatin1String("Cell"))) {
            // Integer division: 10 holes over 3 pieces give 3 per piece.
            perPiece = quantity != 0 ? ParseInt(cell, 0) / quantity : 0;
        } else {
            int across = 0, down = 0;
            for (const QString& item : cell.split(QLatin1Char(';'))) {
                const QString name = item.section(QLatin1Char('='), 0, 0).trimmed();
                const QString value = item.section(QLatin1Char('='), 1);
                const auto numbered = [&](const char* prefix) {
                    return name.size() == 6 && name.startsWith(QLatin1String(prefix)) && name[5] >= QLatin1Char('1') &&
                           name[5] <= QLatin1Char('9');
                };
                // Example: "CellWL=..;CellW1=..;CellHAnz=3" counts across 2 and sets down 3,
                // giving 6 holes per piece. A "...Anz" key overrides the counted entries before
                // it.
                if (name == QLatin1String("CellWL") || numbered("CellW"))
                    ++across;
                else if (name == QLatin1String("CellWAnz"))
                    across = ParseInt(value, 0);
                else if (name == QLatin1String("CellHO") || numbered("CellH"))
                    ++down;
                else if (name == QLatin1String("CellHAnz"))
                    down = ParseInt(value, 0);
            }
            perPiece = across * down;
        }
    }
    QString holeList;
    // For a DXF text, the contour is the part before "B=" up to its first slash; the hole list is
    // the text after "B=" up to the next space.
    if (cnc.startsWith(QLatin1String("DXF"))) {
        const int b = cnc.indexOf(QLatin1String("B="));
        QString contour = b >= 0 ? cnc.left(b) : cnc;
        contour = contour.section(QLatin1Char('/'), 0, 0);
        ParseContour(contour, width, length, data);
        if (b >= 0)
            holeList = cnc.mid(b + 2).section(QLatin1Char(' '), 0, 0);
    } else if (!cnc.isEmpty()) {
        // The search position ends on the ninth slash; with fewer than nine slashes it becomes -1
        // and nothing is read.
        int from = 0;
        for (int i = 0; i < 9 && from >= 0; ++i) {
            from = cnc.indexOf(QLatin1Char('/'), from);
            if (from >= 0 && i < 8)
                ++from;
        }
        if (from >= 0) {
            // "/S=straight/bevel" after that slash gives per-piece lengths directly, and the hole
            // search then starts behind it.
            const int s = cnc.indexOf(QLatin1String("/S="), from);
            if (s >= 0) {
                const QStringList f = cnc.mid(s + 3).split(QLatin1Char('/'));
                data.Straight = number(f.value(0));
                data.Bevel = number(f.value(1));
                from = s + 3;
            }
            const int b = cnc.indexOf(QLatin1String("B="), from);
            if (b >= 0)
                holeList = cnc.mid(b + 2);
        }
    }
    // The hole list counts only when the cell text gave no holes.
    if (perPiece == 0)
        perPiece = countItems(holeList);
    // All per-piece figures are multiplied by the quantity.
    data.Holes = perPiece * quantity;
    data.Straight *= quantity;
    data.Bevel *= quantity;
    return data;
}

// Characters 2 and 3 of the rule: "11" means two corner cuts per piece, "01" or "10" one. Example:
// "x11" with 4 pieces gives 8.
int CornerCutCount(int quantity, const QString& ruleText)
{
    if (ruleText.size() < 3)
        return 0;
    const QString rule = ruleText.mid(1, 2);
    if (rule == QLatin1String("11"))
        return 2 * quantity;
    if (rule == QLatin1String("01") || rule == QLatin1String("10"))
        return quantity;
    return 0;
}

// Looks for the first notes row from row 1 starting with "Ueberlappen=", in any case. With a
// positive overlap o, it removes the marker from the label and returns corners x sqrt((o+5)² +
// (o/2)²). For o = 10 that is about 15.81 per corner. Otherwise it appends the marker to the label
// and returns 0. With no corners, it returns 0 and leaves the label unchanged.
double CornerCutCorrection(int corners, QString& cornerLabel)
{
    if (corners == 0)
        return 0;
    double overlap = 0;
    const OrderGrid& notes = Order().Notiz1;
    for (int row = 1; row < notes.RowCount(); ++row) {
        const QString text = notes.Cell(1, row);
        if (text.startsWith(QLatin1String("Ueberlappen="), Qt::CaseInsensitive)) {
            overlap = number(text.mid(12));
            break;
        }
    }
    if (overlap > 0) {
        cornerLabel.remove(QChar(0x00A4));
        return corners * std::sqrt((overlap + 5) * (overlap + 5) + (overlap / 2) * (overlap / 2));
    }
    cornerLabel += QStringLiteral(" \u00A4");
    return 0;
}

// True as soon as a non-remnant plan has a trim below ten times the configured one. Trims are
// reloaded only when the upper-cased material differs from the previous plan's material.
bool TrimsUndercut()
{
    const resultline::ParsedResult result = resultline::parseResult(Order().OptimisationResult);
    QString material;
    bool check = false;
    double configured[4] = {0, 0, 0, 0};
    for (const resultline::PlanView& plan : result.plans) {
        const resultline::PlanHeader& h = plan.header;
        if (h.remnant)
            continue;
        if (UpperText(h.material) != material) {
            material = UpperText(h.material);
            double minimum = -1, normal = 0;
            bool hasMinimum = false;
            // Plans wider than 10 use the board table's trim field and the four board trim
            // settings. Without a minimum in the field, the "VerringerterAnschnitt" setting
            // supplies it, and -1 turns the check off.
            if (h.width > 10) {
                trimsOf(orderreading::FieldOf(Platten, material, 5), minimum, normal, hasMinimum);
                if (!hasMinimum)
                    minimum = ParseInt(settings::text(QStringLiteral("VerringerterAnschnitt")), -1);
                check = minimum >= 0 && minimum < normal;
                const char* boxes[4] = {"Anschnitt_links", "Anschnitt_Rechts", "Anschnitt_oben", "Anschnitt_Unten"};
                for (int i = 0; i < 4; ++i)
                    configured[i] = settings::checked(QString::fromLatin1(boxes[i])) ? normal : 0;
            } else {
                // Other plans use the bar table's field 17, and only the left and right bar trim
                // settings.
                trimsOf(orderreading::FieldOf(Stangen, material, 17), minimum, normal, hasMinimum);
                configured[0] = settings::checked(QStringLiteral("AnschnittStangenLinks")) ? normal : 0;
                configured[1] = settings::checked(QStringLiteral("AnschnittStangenRechts")) ? normal : 0;
                configured[2] = configured[3] = 0;
            }
        }
        if (!check)
            continue;
        for (int i = 0; i < 4; ++i)
            if (h.trims[i] < configured[i] * 10)
                return true;
    }
    return false;
}

QString OptimisationPrecisionText()
{
    // The first line starting with "P|" supplies the text after its last '|'.
    for (const QString& line : Order().OptimisationResult)
        if (line.startsWith(QLatin1String("P|")))
            return line.section(QLatin1Char('|'), -1).trimmed();
    return QString();
}

QString DrillDiameterText()
{
    const QString diameter = notesCell(6);
    // Notes row 6 holds the drill diameter; "5" becomes "(Ø 5)".
    return diameter.isEmpty() ? QString() : QStringLiteral("(\u00D8 ") + diameter + QLatin1Char(')');
}

QString WastePercentText(const QString& stock, const QString& parts)
{
    return WastePercentText(number(stock), number(parts));
}

QString WastePercentText(double stock, double parts)
{
    // Waste relative to the parts area: stock 12 and parts 10 give "20.0%". It is empty unless
    // both are positive.
    if (stock > 0 && parts > 0)
        return FormatNumber((stock - parts) / parts * 100, 1) + QLatin1Char('%');
    return QString();
}

void BuildPlanningSummaryPanel(TPRLayoutPanel& panel)
{
    SummaryItems& s = items();
    s.Panel = &panel;
    panel.AutoStretch = true;
    // Room for the 50-high settings text at the top and 14 table rows of 30 below it, starting at
    // 60.
    panel.SetHeight(60 + 14 * 30);
    s.Settings = new TPRText(&panel);
    s.Settings->Name = QStringLiteral("OptimierungsEinstellungen");
    s.Settings->SetBounds(0, 0, 121 + 376, 50);
    s.Settings->SetFontSize(10);
    s.Table = new TPRGrid(&panel);
    s.Table->Name = QStringLiteral("CPOUT_Summe");
    s.Table->SetBounds(0, 60, 121 + 376, 30);
    s.Table->PrintHeading = false;
    s.Table->SetCols(2);
    // Column 1 holds the right-aligned figures and column 2 the labels; 121 + 376 equals the panel
    // width used above.
    s.Table->TextColumn(1)->Alignment = taRightJustify;
    s.Table->SetColWidth(s.Table->Column(1), 121);
    s.Table->SetColWidth(s.Table->Column(2), 376);
    for (int c = 1; c <= 2; ++c)
        s.Table->TextColumn(c)->SetFontSize(10);
}

TPRGrid& PlanningSummaryTable()
{
    // QuantityGrid() is called before the pointer stored by BuildPlanningSummaryPanel is used.
    QuantityGrid();
    return *items().Table;
}

TPRText& PlanningSummarySettingsText()
{
    QuantityGrid();
    return *items().Settings;
}

void PrintPlanningSummary(TPRPage& page, TPReport& report)
{
    TPRGrid& table = PlanningSummaryTable();
    QStringList settingsLines;
    // The undercut warning, when present, is the first settings line.
    if (TrimsUndercut())
        settingsLines << QStringLiteral("Die Besäumungsparameter wurden in diesem Auftrag unterschritten!");
    settingsLines << QStringLiteral("Opt   ") + OptimisationPrecisionText() + QStringLiteral(" |");
    PlanningSummarySettingsText().SetText(settingsLines.join(QStringLiteral("\r\n")));

    TCatDaten total;
    int corners = 0;
    // Order rows with quantity 0 are skipped. Columns 21 and 24 carry the cell and CNC texts,
    // columns 6 and 5 the width and length, and column 27 the corner rule.
    for (int r = 1; r <= orderreading::LastRow(); ++r) {
        const int quantity = ParseInt(orderreading::Cell(2, r), 0);
        if (quantity == 0)
            continue;
        const TCatDaten row = ParsePartCncData(quantity, orderreading::Cell(21, r), orderreading::Cell(24, r),
                                               number(orderreading::Cell(6, r)), number(orderreading::Cell(5, r)));
        total.Holes += row.Holes;
        total.Straight += row.Straight;
        total.Bevel += row.Bevel;
        corners += CornerCutCount(quantity, orderreading::Cell(27, r));
    }
    double reserve = 0;
    // The reserve area is shown on its own and taken off the parts area.
    for (const TReserveRow& e : ReserveRows())
        reserve += e.Area;

    // The figures of every board material together, summed unrounded and
    // rounded once when printed; the waste from the placed and the stock area.
    TMemGrid& stats = StatisticsTable();
    double stock = 0, parts = 0, cut = 0, edges = 0, boards = 0, placed = 0;
    // Stock, parts and placed area come from the unrounded columns 13 to 15. Cut length, edge
    // length and board count are summed from the printed texts of columns 6, 7 and 9.
    for (int m = 1; m <= stats.Rows(); ++m) {
        stock += number(stats.GetText(13, m));
        parts += number(stats.GetText(14, m));
        placed += number(stats.GetText(15, m));
        cut += number(stats.GetText(6, m));
        edges += number(stats.GetText(7, m));
        boards += number(stats.GetText(9, m));
    }
    table.Clear();
    // With an empty statistics table the grid stays empty, but the panel is still printed.
    if (stats.Rows() > 0) {
        const double partsArea = parts - reserve;
        const QString stockText = FormatNumber(stock, 2, true);
        const QString partsText = FormatNumber(partsArea, 2, true);
        QString cornerLabel = TranslatePrintText(QStringLiteral("Total Eckschnitte Stk"));
        // May change cornerLabel, so it runs before the rows are assembled.
        const double correction = CornerCutCorrection(corners, cornerLabel);
        // Waste relative to the stock: 9 placed on 12 of stock gives 25%. With no stock it is 100.
        const double waste = stock > 0 ? 100 - placed / stock * 100 : 100;
        // Row 12 is a blank spacer, and row 13 stays empty and is shaded grey below.
        const QString rows[14][2] = {
            {stockText, TranslatePrintText(QStringLiteral("Total Originalplattenfläche m2"))},
            {partsText, TranslatePrintText(QStringLiteral("Gesamtfläche Schnittplatten m2"))},
            {FormatNumber(reserve, 2, true), TranslatePrintText(QStringLiteral("Gesamtfläche Reserveplatten m2"))},
            {FormatNumber(cut, 1, true), TranslatePrintText(QStringLiteral("Schnittlänge m1"))},
            {FormatNumber(edges, 1, true), TranslatePrintText(QStringLiteral("Kantenlänge m1"))},
            {FormatNumber(total.Straight / 1000, 1, true), TranslatePrintText(QStringLiteral("Ausschnitt gerade m1"))},
            {FormatNumber((total.Bevel - correction) / 1000, 1, true),
             TranslatePrintText(QStringLiteral("Ausschnitt Schräg m1"))},
            {FormatNumber(boards, 0, true), TranslatePrintText(QStringLiteral("Anzahl Schnittplatten Stk."))},
            {QString::number(total.Holes),
             TranslatePrintText(QStringLiteral("Total Bohrlöcher Stk ") + DrillDiameterText())},
            {QString::number(corners), cornerLabel},
            {FormatNumber(waste, 1) + QLatin1Char('%'),
             TranslatePrintText(QStringLiteral("Verschnitt (Originalplatten:100%)"))},
            {QStringLiteral(" "), QStringLiteral(" ")},
            {QString(), QString()},
            {WastePercentText(stock, partsArea),
             TranslatePrintText(QStringLiteral("Verschnitt (Vurivevnfläche:100%)"))},
        };
        for (int r = 0; r < 14; ++r) {
            table.SetCells(1, r + 1, rows[r][0]);
            table.SetCells(2, r + 1, rows[r][1]);
        }
        table.SetCellColors(1, 13, 0xD0D0D0);
        table.SetCellColors(2, 13, 0xD0D0D0);
    }
    // Setting "Seitenwechsel" at index 1 puts the summary on a new page.
    if (settings::index(QStringLiteral("Seitenwechsel"), 0) == 1)
        NewPageBreak(page);
    PrintBand(page, report, *items().Panel);
}
