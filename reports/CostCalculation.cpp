/*
 * Builds the lines of the cost calculation into CalculationLines. ComputeOrderCalculation clears
 * the shared state and reads the overhead rates, then collects the order's materials, edges and
 * extra items into CalculationMaterials. It then appends material groups, work times, surcharges,
 * sealing and totals, in that order. Priced lines go through addPriceLine, which applies category
 * overhead, rounds to cents, and adds each line that is neither bracketed nor a subtotal to a
 * running total and a group subtotal held in one static State. Percent surcharges are taken from
 * that running total, so their place in the sequence decides what they cover.
 */
#include "reports/CostCalculation.h"

#include "foundation/Grid.h"
#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "workspace/SettingsFiles.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "foundation/MemoryTable.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "foundation/StringGrid.h"
#include "workspace/ResultLine.h"
#include "workspace/OrderReading.h"

#include <algorithm>
#include <cmath>

using namespace orderreading;

// Function-local statics give one line list, one material list and flags shared by every caller;
// ComputeOrderCalculation empties both lists before each run.
QVector<TDruckDaten>& CalculationLines()
{
    static QVector<TDruckDaten> lines;
    return lines;
}

QVector<MaterialListeRecord>& CalculationMaterials()
{
    static QVector<MaterialListeRecord> list;
    return list;
}

// When set, addMaterialCostLines stops after each material's main priced line and writes no parts,
// remnant or waste detail lines.
bool& PriceListOnly()
{
    static bool flag = false;
    return flag;
}

QString& CalculationKind()
{
    static QString kind;
    return kind;
}

namespace {

// The state of one calculation.
struct State {
    double total = 0;          // CalculationTotal
    double groupSubtotal = 0;  // since the last group heading
    // Overhead percentages from GetCalculationRates, which overheadOf applies to categories 1–3,
    // 4–6 and 7–9.
    double overheadBoards = 0, overheadBars = 0, overheadArticlesEdges = 0;
    // Taken from the Kalk_dm setting; when false, lines with quantity 0 or unit "%" are dropped.
    bool printCosts = false;
};
State& state()
{
    static State s;
    return s;
}

// Indents the texts of the three total lines by 41 blanks.
const QString Blanks41 = QString(41, QLatin1Char(' '));
const QString SubtotalLabel = QStringLiteral("   Zwischensumme: ");

// Currency precision of the cost functions: four decimals.
double currency(double v) { return RoundDecimals(v, 4); }

bool firstPriceChosen() { return FirstPriceChosen(); }

// Categories 10 and up (work times, surcharges, sealing and totals) get no overhead.
double overheadOf(int category)
{
    const State& s = state();
    if (category >= 1 && category <= 3)
        return s.overheadBoards;
    if (category >= 4 && category <= 6)
        return s.overheadBars;
    if (category >= 7 && category <= 9)
        return s.overheadArticlesEdges;
    return 0;
}

// A money text with `places` decimals: the locale's text of the whole cents
// (its currency decimals), the further digits after its last digit.
QString moneyTextWithPlaces(double value, int places)
{
    // Negative currency decimals count as none.
    const int cents = std::max(CurrentNumberFormat().CurrencyDecimals, 0);
    if (places <= cents)
        return MoneyText(RoundDecimals(value, cents));
    qint64 scale = 1;
    for (int i = cents; i < places; ++i)
        scale *= 10;
    // For example, 1.23456 with four places and two currency decimals gives scale 100, units 12346
    // and whole 1.23; then "46" is placed after the final 3 of the money text.
    const qint64 units = qint64(RoundHalfAway(std::abs(value) * std::pow(10.0, places)));
    const double whole = double(units / scale) / std::pow(10.0, cents) * (value < 0 ? -1 : 1);
    QString text = MoneyText(whole, true);
    // The last digit is searched from the end, so the extra digits go before any trailing
    // non-digit text.
    qsizetype last = text.size() - 1;
    while (last >= 0 && !text[last].isDigit())
        --last;
    return text.insert(last + 1, QString::number(units % scale).rightJustified(places - cents, QLatin1Char('0')));
}

// The unit price of a line whose amount is given (an average over what
// makes it up): with the fewest decimals, two at least, for which the
// printed quantity times the printed price gives the amount to the cent.
QString givenAmountPriceText(double quantity, double amount)
{
    const double exact = amount / quantity;
    int places = 2;
    // For example, quantity 3 and amount 10.00: 3.33 gives 9.99, but 3.333 gives 9.999, which
    // rounds to 10.00, so "3.333" is printed. At most nine places are tried.
    while (places < 9 && RoundTo2(quantity * RoundDecimals(exact, places)) != amount)
        ++places;
    return moneyTextWithPlaces(RoundDecimals(exact, places), places);
}

QString quantityText(double quantity, int decimals, const QString& unit)
{
    // A zero quantity prints as an empty cell rather than as a number with its unit.
    return quantity == 0 ? QString() : FormatNumberText(quantity, decimals) + QLatin1Char(' ') + unit;
}

void addHeaderLine(const QString& title, bool measures)
{
    // Kind 1 marks a heading; only material headings (measures) carry the volume, percent, weight
    // and area titles.
    TDruckDaten d;
    d.Kind = 1;
    d.Text = title;
    if (measures) {
        d.VolumeText = QStringLiteral("m³");
        d.PercentText = QStringLiteral("%");
        d.WeightText = QStringLiteral("kg");
        d.SurfaceText = QStringLiteral("m²");
    }
    d.QuantityText = QStringLiteral("Menge");
    d.UnitPriceText = QStringLiteral("Einzelpreis");
    d.TotalText = QStringLiteral("Gesamtpreis");
    CalculationLines().append(d);
}

void addTextLine(const QString& text, int kind)
{
    TDruckDaten d;
    d.Kind = kind;
    d.Text = text;
    CalculationLines().append(d);
}

QString cleanPercent(QString t)
{
    // Turns percentText's " (12.5%)" form into the bare number for the percent column.
    t.remove(QLatin1Char('('));
    t.remove(QLatin1Char(')'));
    t.remove(QLatin1Char('%'));
    return t;
}

QString cleanVolume(QString t)
{
    t.remove(QStringLiteral("m³"));
    return t;
}

// One priced line. Amount 0 means quantity x unit price (with the
// category's overhead unless the unit is "Std" or noOverhead). Bracketed
// lines and "-" lines ("Zwischensumme") are not summed.
void addPriceLine(int category, const QString& text, const QString& percentText, const QString& volumeText,
                  double quantity, const QString& unit, double unitPrice, double amount, int decimals,
                  bool noOverhead, bool bracketed)
{
    State& s = state();
    const bool percentUnit = unit.contains(QLatin1Char('%'));
    // With printCosts off the line is dropped before anything is summed, so the given-amount lines
    // of fixed surcharges and totals are dropped too.
    if (!s.printCosts && (quantity == 0 || unit == QLatin1String("%")))
        return;
    TDruckDaten d;
    d.Category = category;
    const bool subtotal = text == QLatin1String("-");
    d.Text = subtotal ? QStringLiteral("Zwischensumme") : text;
    d.PercentText = cleanPercent(percentText);
    d.VolumeText = cleanVolume(volumeText);
    // Rounded first, so the amount is the printed quantity times the printed price.
    quantity = RoundTo2(quantity);
    d.QuantityText = quantityText(quantity, decimals, unit);
    const bool amountGiven = amount != 0;
    // Overhead applies only when the price is multiplied out; e.g. 10.00 with a 15 % board
    // overhead becomes 11.50. Given amounts, hours and noOverhead lines keep their price.
    if (unitPrice != 0 && amount == 0 && unit != QLatin1String("Std") && !noOverhead)
        unitPrice = currency(unitPrice + unitPrice * overheadOf(category) / 100);
    unitPrice = RoundTo2(unitPrice);
    d.UnitPriceText = MoneyText(unitPrice);
    // A "%" line with no given amount stays at 0, since its amount has to be passed in.
    if (amount == 0 && !percentUnit)
        amount = quantity * unitPrice;
    amount = RoundTo2(amount);
    // A price shown beside a given amount is the one the printed quantity
    // gives it by.
    if (amountGiven && unitPrice != 0 && quantity != 0 && amount != 0 && !percentUnit)
        d.UnitPriceText = givenAmountPriceText(quantity, amount);
    d.TotalText = MoneyText(amount);
    // Bracketed lines show their amount but leave the total and the subtotal unchanged; "-" lines
    // move their amount into the subtotal column.
    if (bracketed) {
        d.TotalText = QLatin1Char('[') + MoneyText(amount) + QStringLiteral("]   ");
    } else if (subtotal) {
        d.SubtotalText = d.TotalText;
        d.TotalText.clear();
    } else {
        s.total += amount;
        s.groupSubtotal += amount;
    }
    CalculationLines().append(d);
}

// A detail line of a material: measure texts too, the overhead on every
// price not in hours, the amount shown in brackets and never summed.
void addMaterialDetailLine(int category, const QString& text, const QString& percentText,
                           const QString& volumeText, const QString& weightText, const QString& surfaceText,
                           double quantity, const QString& unit, double unitPrice, int decimals)
{
    if (!state().printCosts && (quantity == 0 || unit == QLatin1String("%")))
        return;
    TDruckDaten d;
    d.Category = category;
    d.Text = text;
    d.PercentText = cleanPercent(percentText);
    d.VolumeText = cleanVolume(volumeText);
    d.WeightText = weightText;
    d.SurfaceText = surfaceText;
    quantity = RoundTo2(quantity);
    d.QuantityText = quantityText(quantity, decimals, unit);
    // Unlike addPriceLine, overhead is added whenever the unit is not hours, using the category
    // passed (1–3 for boards, 4 for bars) so that it matches materialLineCost.
    if (unitPrice != 0 && unit != QLatin1String("Std"))
        unitPrice = currency(unitPrice + unitPrice * overheadOf(category) / 100);
    unitPrice = RoundTo2(unitPrice);
    d.UnitPriceText = MoneyText(unitPrice);
    double amount = 0;
    if (!unit.contains(QLatin1Char('%')))
        amount = quantity * unitPrice;
    // The amount goes to the subtotal column and is never added to the total, because the
    // material's main line already carries the sum.
    d.SubtotalText = MoneyText(RoundTo2(amount));
    CalculationLines().append(d);
}

// Quantity and unit price with the board or bar overhead, each rounded to
// cents, and their product rounded to cents.
double materialLineCost(bool bar, double unitPrice, double quantity)
{
    const State& s = state();
    const double q = RoundTo2(quantity);
    // For example, price 12.345 with 10 % overhead gives 13.5795, then 13.58; quantity 2.456
    // becomes 2.46; 2.46 × 13.58 = 33.4068, which rounds to 33.41.
    const double up = RoundTo2(currency(unitPrice + unitPrice * (bar ? s.overheadBars : s.overheadBoards) / 100));
    return RoundTo2(q * up);
}

// --- the material list --------------------------------------------------------

bool isArticleGroup(const QString& kind)
{
    return kind == QLatin1String("A") || kind == QLatin1String("AS") || kind == QLatin1String("Z") ||
           kind == QLatin1String("ZS");
}

// Keys are unique ignoring case, except that an edge banding is only
// compared with edge bandings, and an extra item only with articles,
// services and extra items (a board or bar of the same key does not hide it).
void addCalculationMaterial(QString kind, const QString& key, int row)
{
    if (key.isEmpty())
        return;
    // The row of the first occurrence is kept; later rows of the same key are found again by key
    // when the lines are built.
    const QString k = UpperText(key);
    for (const MaterialListeRecord& e : CalculationMaterials()) {
        if (UpperText(e.Key) != k)
            continue;
        const bool edge = kind == QLatin1String("K"), otherEdge = e.Kind == QLatin1String("K");
        if (edge != otherEdge)
            continue;
        // An extra item may sit beside a board of the same name, but an article of that name
        // absorbs it; addMaterialEntryLines then prints the extra rows after the article line.
        if ((kind == QLatin1String("Z") || kind == QLatin1String("ZS")) && !isArticleGroup(e.Kind))
            continue;
        return;
    }
    // An "A" key found only among services is listed as "AS", so it sorts and prints under the
    // service heading without overhead.
    if (kind == QLatin1String("A") && !Locate(Artikel, key) && Locate(Service, key))
        kind = QStringLiteral("AS");
    CalculationMaterials().append(MaterialListeRecord{kind, key, row});
}

void buildMaterialList(const CalculationSettings& cs)
{
    for (int row = 1; row <= LastRow(); ++row) {
        // A board material's width without a length is a part the run does
        // not optimise: the material is costed by its plans, never as an
        // article.
        const QString kind = cutsize::IsBoardPartWithoutLength(Cell(4, row), Cell(5, row), Cell(6, row), Lookup())
                                 ? QStringLiteral("P")
                             : TextToInt(Cell(5, row)) == 0 ? QStringLiteral("A")
                             : TextToInt(Cell(6, row)) == 0 ? QStringLiteral("S")
                                                            : QStringLiteral("P");
        addCalculationMaterial(kind, Cell(4, row), row);
    }
    if (cs.CB_Furnier_berechnen) {
        // When veneer costing is on, the coating codes in columns 11 and 12 become board entries
        // under their material names.
        for (int row = 1; row <= LastRow(); ++row)
            for (int col : {11, 12})
                addCalculationMaterial(QStringLiteral("P"), CoatingNameOfCode(Cell(col, row)), row);
    }
    for (int row = 1; row <= LastExtraRow(); ++row) {
        // Extra rows with quantity 0 are not listed; column 5 "S" makes the item a service.
        if (Number(ExtraCell(2, row)) == 0)
            continue;
        addCalculationMaterial(ExtraCell(5, row) == QLatin1String("S") ? QStringLiteral("ZS") : QStringLiteral("Z"),
                               ExtraCell(1, row), row);
    }
}

void collectEdges()
{
    for (int row = 1; row <= LastRow(); ++row)
        for (int col : {8, 10, 7, 9}) {
            const QString cell = Cell(col, row);
            // Only cells that sort after a single blank count, so empty and one-blank cells are
            // skipped.
            if (QString::compare(cell, QStringLiteral(" ")) > 0)
                addCalculationMaterial(QStringLiteral("K"), cell, row);
        }
}

QString groupDigit(const QString& kind)
{
    // This is the sort prefix for the material list: boards, bars, F, edges, articles, and then
    // services and extra items together under 6.
    if (kind == QLatin1String("P"))
        return QStringLiteral("1");
    if (kind == QLatin1String("S"))
        return QStringLiteral("2");
    if (kind == QLatin1String("F"))
        return QStringLiteral("3");
    if (kind == QLatin1String("K"))
        return QStringLiteral("4");
    if (kind == QLatin1String("A"))
        return QStringLiteral("5");
    return QStringLiteral("6");
}

// --- articles -------------------------------------------------------------------

void addArticleLine(const QString& key, int fromRow, const QString& kind)
{
    const QString k = UpperText(key);
    double quantity = 0;
    QString unit;
    // Sums column 2 over this and later rows of the same material. The unit is the text after the
    // first blank of the quantity cell, at most 20 characters, and the last such row wins.
    for (int row = fromRow; row <= LastRow(); ++row) {
        if (UpperText(Cell(4, row)) != k)
            continue;
        const QString cell = Cell(2, row);
        quantity += Number(cell);
        const int blank = int(cell.indexOf(QLatin1Char(' ')));
        if (blank >= 0)
            unit = cell.mid(blank + 1).left(20);
    }
    double price = 0;
    // May replace price and unit from the master tables, applying quantity tiers to the summed
    // quantity.
    ArticlePrice(key, quantity, price, unit);
    // Category 9 takes the article/edge overhead, except for services.
    addPriceLine(9, key, QString(), QString(), quantity, unit, price, 0, 2, kind == QLatin1String("AS"), false);
}

void addExtraItemLine(const QString& key, bool noOverhead)
{
    const QString k = UpperText(key);
    double quantity = 0, price = 0;
    QString unit;
    // Quantities add up over all extra rows of the key, while unit and price come from the last
    // such row.
    for (int row = 1; row <= LastExtraRow(); ++row) {
        if (UpperText(ExtraCell(1, row)) != k)
            continue;
        quantity += Number(ExtraCell(2, row));
        unit = ExtraCell(3, row);
        price = Number(ExtraCell(4, row));
    }
    if (quantity == 0)
        return;
    // Without a price of its own, the item is priced from the master tables and then gets the
    // overhead even when noOverhead was asked.
    if (price == 0) {
        ArticlePrice(key, quantity, price, unit);
        noOverhead = false;
    }
    addPriceLine(9, key, QString(), QString(), quantity, unit, price, 0, 2, noOverhead, false);
}

// --- boards and bars ---------------------------------------------------------------

QString percentText(double part, double whole)
{
    return QStringLiteral(" (") + FormatNumberText(part / whole * 100, 1) + QStringLiteral("%)");
}

struct Measures {
    QString volume, weight, surface;
};

void addMaterialCostLines(const QString& kind, const QString& material, int entryRow, const CalculationSettings& cs)
{
    const QString m = UpperText(material);
    bool bar = kind == QLatin1String("S");
    double boardTotal = 0, partsTotal = 0, remnantTotal = 0;
    QString partsPercent, remnantPercent, marker;
    bool found = false;
    // Plan data is used only when column 15 of the material's first row is "N". Otherwise, or when
    // no plan names the material, amounts come from the order rows' cut sizes.
    if (Cell(15, entryRow) == QLatin1String("N")) {
        const resultline::ParsedResult result = resultline::parseResult(Order().OptimisationResult);
        for (const resultline::PlanView& plan : result.plans) {
            const resultline::PlanHeader& h = plan.header;
            if (UpperText(h.material) != m)
                continue;
            found = true;
            // Plan sizes are stored in tenths; a width under 0.2 marks the plan as bar stock and
            // overrides the kind passed in.
            const double L = h.length / 10.0, W = h.width / 10.0;
            bar = W < 0.2;
            // Board stock is counted as area and bar stock as length; offcuts and parts below are
            // measured the same way and multiplied by the plan's repetition count.
            boardTotal += bar ? h.count * L : h.count * L * W;
            if (Program().FlawMode && (!h.hasStockText || h.stockText.isEmpty()))
                marker = QStringLiteral(" *");
            auto amountOf = [&](const resultline::BlockRecord& r) {
                const double l = r.length / 10.0, w = r.width / 10.0;
                return bar ? double(h.count) * r.nx * l : double(h.count) * r.nx * r.ny * l * w;
            };
            for (const resultline::BlockRecord& r : plan.offcuts) {
                remnantTotal += amountOf(r);
                // The percentage is recomputed after each addition, so the last value is the share
                // over all plans of the material.
                remnantPercent = percentText(remnantTotal, boardTotal);
            }
            for (const resultline::BlockRecord& t : plan.parts) {
                partsTotal += amountOf(t);
                partsPercent = percentText(partsTotal, boardTotal);
            }
        }
    }
    // The fallback counts every row whose material or either coating is this material, as quantity
    // times cut length for bars or cut area for boards. It has no stock total, so no waste is
    // shown.
    if (!found) {
        const cutsize::Options cut = cutsize::Options::fromSettings();
        for (int row = 1; row <= LastRow(); ++row) {
            if (UpperText(Cell(4, row)) != m && UpperText(CoatingNameOfCode(Cell(11, row))) != m &&
                UpperText(CoatingNameOfCode(Cell(12, row))) != m)
                continue;
            double l = 0, w = 0;
            CutSizeMm(row, cut, l, w);
            const double quantity = Number(Cell(2, row));
            partsTotal += bar ? quantity * l : quantity * l * w;
        }
    }
    // A material without parts prints nothing.
    if (partsTotal == 0)
        return;
    // Waste is the stock used by neither parts nor remnants; e.g. 100 m² of stock, 70 of parts and
    // 20 of remnants leave 10 (10.0 %).
    const double waste = boardTotal > 0 ? boardTotal - remnantTotal - partsTotal : 0;
    const QString wastePercent = boardTotal > 0 ? percentText(waste, boardTotal) : QString();

    // Price and properties.
    double price = MaterialOrderPrice(material);
    double thickness = 0, weight = 0, volume = 0, surface = 0;
    // A price from the oversize grid wins; only without it is the master's price field used,
    // chosen by the order's price selection.
    if (!bar && Locate(Platten, material)) {
        if (price == 0)
            price = FieldNumber(Platten, firstPriceChosen() ? 12 : 43);
        thickness = FieldNumber(Platten, 4);
        weight = FieldNumber(Platten, 13);
    } else if (bar && Locate(Stangen, material)) {
        if (price == 0)
            price = FieldNumber(Stangen, firstPriceChosen() ? 7 : 18);
        volume = FieldNumber(Stangen, 19);
        surface = FieldNumber(Stangen, 3);
        weight = FieldNumber(Stangen, 8);
    }
    const double ld = Program().LengthDivisor;
    // Bars are counted by length and boards by area, each converted by the program's divisor into
    // m or m².
    const double divisor = bar ? ld : Program().AreaDivisor;
    const QString unit = bar ? QStringLiteral("m") : QStringLiteral("m²");
    const double parts = partsTotal / divisor, remnants = remnantTotal / divisor, wasteQ = waste / divisor;

    // Boards get volume from thickness and weight per area; bars get weight, volume and surface
    // per length. A quantity of zero or less gives empty texts.
    auto measures = [&](double q) {
        Measures r;
        if (q <= 0)
            return r;
        if (!bar) {
            if (thickness > 0)
                r.volume = QLatin1Char(' ') + FormatNumberText(q * thickness / ld, 3) + QStringLiteral("m³");
            if (weight > 0)
                r.weight = QLatin1Char(' ') + FormatNumberText(q * weight, 1);
        } else {
            if (weight > 0)
                r.weight = QLatin1Char(' ') + FormatNumberText(q * weight, 1);
            if (volume > 0)
                r.volume = QLatin1Char(' ') + FormatNumberText(q * volume, 1);
            if (surface > 0)
                r.surface = QLatin1Char(' ') + FormatNumberText(q * surface / 100, 2);
        }
        return r;
    };

    const double remnantRate = Number(Order().Header.text(QStringLiteral("Kalkulation_R")));
    const double wasteRate = Number(Order().Header.text(QStringLiteral("Kalkulation_V")));
    // Remnant and waste prices are percentages of the material price taken from the order header;
    // e.g. 20.00 at 30 % gives 6.00.
    const double remnantPrice = currency(price * remnantRate / 100);
    const double wastePrice = currency(price * wasteRate / 100);
    const bool withRemnants = cs.Kalk2 && remnantTotal != 0;
    const bool withWaste = cs.Kalk3 && waste != 0;
    // The material's amount is the sum of its cost parts, each with overhead and rounded by
    // materialLineCost. Remnants and waste are included only when their settings are on and they
    // are non-zero.
    double amount = materialLineCost(bar, price, parts);
    if (withRemnants)
        amount += materialLineCost(bar, remnantPrice, remnants);
    if (withWaste)
        amount += materialLineCost(bar, wastePrice, wasteQ);

    // For bars with waste costing, surface and volume are listed at price 0, so they show
    // quantities but add nothing.
    if (bar && cs.Kalk3) {
        if (surface > 0)
            addPriceLine(5, QStringLiteral("Oberfläche des Stangen-Materials"), QString(), QString(),
                         parts * surface / 100, QStringLiteral("m²"), 0, 0, 4, false, false);
        if (volume > 0)
            addPriceLine(6, QStringLiteral("Volumen des Stangen-Materials"), QString(), QString(),
                         parts * volume / 100 / ld, QStringLiteral("m³"), 0, 0, 4, false, false);
    }
    // The average price over the parts as printed, to the cent.
    const double shownParts = RoundTo2(parts) != 0 ? RoundTo2(parts) : parts;
    // Because the amount is given, addPriceLine adds it to the totals unchanged and prints the
    // fewest-decimals unit price that reproduces it. shownParts avoids dividing by a quantity that
    // rounds to 0.
    addPriceLine(4, material + marker, QString(), QString(), parts, unit, amount / shownParts, amount, 3, false, false);
    if (PriceListOnly())
        return;
    const Measures mp = measures(parts);
    // Detail categories match materialLineCost's overhead: 1–3 for board parts, remnants and
    // waste, and 4 for bars.
    addMaterialDetailLine(bar ? 4 : 1, material + QStringLiteral(" Zuschnitte"), partsPercent, mp.volume, mp.weight,
                          mp.surface, parts, unit, price, 3);
    if (withRemnants) {
        const Measures mr = measures(remnants);
        addMaterialDetailLine(bar ? 4 : 2, material + QStringLiteral(" verwertbare Reste"), remnantPercent,
                              mr.volume, mr.weight, mr.surface, remnants, unit, remnantPrice, 3);
    }
    if (withWaste) {
        const Measures mw = measures(wasteQ);
        addMaterialDetailLine(bar ? 4 : 3, material + QStringLiteral(" Verschnitt"), wastePercent, mw.volume,
                              mw.weight, mw.surface, wasteQ, unit, wastePrice, 3);
    }
}

void addMaterialEntryLines(const MaterialListeRecord& e, const CalculationSettings& cs)
{
    if (e.Kind == QLatin1String("Z") || e.Kind == QLatin1String("ZS")) {
        addExtraItemLine(e.Key, e.Kind == QLatin1String("ZS"));
        return;
    }
    // The article test uses the entry's first row: an empty length that is not a board part
    // without length.
    const bool article = Cell(5, e.Row).isEmpty()
                         && !cutsize::IsBoardPartWithoutLength(Cell(4, e.Row), Cell(5, e.Row), Cell(6, e.Row), Lookup());
    if (article) {
        const QString kind = e.Kind == QLatin1String("AS") ? e.Kind : QStringLiteral("A");
        addArticleLine(e.Key, e.Row, kind);
        // Extra rows with the article's key follow its line, which is why the material list kept
        // them out.
        addExtraItemLine(e.Key, true);
        return;
    }
    // Otherwise the entry is a bar when its first row has no width and a board when it has one;
    // addMaterialCostLines may still switch to bar from the plan sizes.
    addMaterialCostLines(Cell(6, e.Row).isEmpty() ? QStringLiteral("S") : QStringLiteral("P"), e.Key, e.Row, cs);
}

// --- edges ---------------------------------------------------------------------------

void addEdgeLine(const QString& key)
{
    double length = 0, pieces = 0;
    for (int row = 1; row <= LastRow(); ++row) {
        const double quantity = Number(Cell(2, row));
        for (int col : {7, 8, 9, 10}) {
            if (!TextEquals(Cell(col, row), key))
                continue;
            // Columns 8 and 10 are edges along the width, 7 and 9 edges along the length; each
            // matching edge adds the row's quantity in pieces.
            const bool side = col == 8 || col == 10;
            length += quantity * Number(Cell(side ? 6 : 5, row));
            pieces += quantity;
        }
    }
    if (length <= 0)
        return;
    const QString name = EdgeNameOfCode(key);
    double price = 0, oversize = 0;
    GetEdgePrice(name, price, oversize);
    // Each piece gets the edge oversize; e.g. quantity 2 with the key in columns 7 and 9 and
    // length 1000 gives 4000 plus 4 × oversize, over the length divisor.
    const double metres = (oversize * pieces + length) / Program().LengthDivisor;
    addPriceLine(7, QStringLiteral("Kante ") + name, QString(), QString(), metres, QStringLiteral("m"), price, 0, 2,
                 false, false);
}

void addMaterialGroups(const CalculationSettings& cs)
{
    QVector<MaterialListeRecord>& list = CalculationMaterials();
    // Sorted by group digit plus key, ignoring case: boards, bars, edges and articles, then
    // services and extra items mixed by key.
    std::stable_sort(list.begin(), list.end(), [](const MaterialListeRecord& a, const MaterialListeRecord& b) {
        return QString::compare(groupDigit(a.Kind) + a.Key, groupDigit(b.Kind) + b.Key, Qt::CaseInsensitive) < 0;
    });
    State& s = state();
    QString previous;
    for (const MaterialListeRecord& e : list) {
        QString group = e.Kind;
        // Extra items print under the article or service heading; because they sort among the
        // services, a heading is written again whenever the mapped group changes from one entry to
        // the next.
        if (group == QLatin1String("Z"))
            group = QStringLiteral("A");
        else if (group == QLatin1String("ZS"))
            group = QStringLiteral("AS");
        if (group != previous) {
            // The finished group's subtotal is printed before the next heading, and only when it
            // is non-zero.
            if (s.groupSubtotal != 0)
                addTextLine(SubtotalLabel + MoneyText(s.groupSubtotal), 0);
            s.groupSubtotal = 0;
            // Kinds without a branch here, such as F, get no heading but still close the previous
            // group.
            if (group == QLatin1String("P"))
                addHeaderLine(QStringLiteral("Platten- /Belagwerkstoffe"), true);
            else if (group == QLatin1String("S"))
                addHeaderLine(QStringLiteral("Stangenwerkstoffe"), true);
            else if (group == QLatin1String("A"))
                addHeaderLine(QStringLiteral("Artikel"), false);
            else if (group == QLatin1String("AS"))
                addHeaderLine(QStringLiteral("Service"), false);
            else if (group == QLatin1String("K"))
                addHeaderLine(QStringLiteral("Kanten"), false);
            previous = group;
        }
        if (group == QLatin1String("K"))
            addEdgeLine(e.Key);
        else
            addMaterialEntryLines(e, cs);
    }
    if (s.groupSubtotal != 0)
        addTextLine(SubtotalLabel + MoneyText(s.groupSubtotal), 0);
}

// --- work times, surcharges, sealing, totals -------------------------------------------

void addWorkTimeLines(bool withMaterialTimes, const CalculationSettings& cs)
{
    State& s = state();
    // Taking the total before the work times lets the subtotal at the end show only their share.
    const double before = s.total;
    TArbeitszeiten_Rec rec;
    ComputeWorkTimes(rec, cs.WorkTimes);
    addHeaderLine(QStringLiteral("Arbeitszeit"), false);
    const QString hoursUnit = QStringLiteral("Std");
    if (cs.KalkZeitenPlattenzuschnitte && rec.BoardCutting.Hours != 0) {
        const TArbeitszeit& b = rec.BoardCutting;
        addPriceLine(10, QStringLiteral("Arbeitszeit Plattenzuschnitte"), QString(), QString(), b.Hours, hoursUnit,
                     b.HourlyRate, 0, 2, true, false);
        // Per-material hours are bracketed, so they are shown but not added, because the line
        // above already holds the sum.
        if (withMaterialTimes)
            for (const TMaterialEntry& m : b.MaterialHours)
                addPriceLine(10, QStringLiteral("    ") + m.Key, QString(), QString(), m.Hours, hoursUnit,
                             b.HourlyRate, 0, 2, true, true);
    }
    // Cost-per-cut mode charges its cut cost even when the bar hours are 0
    // (no hourly rate); the per-material share needs hours to divide by.
    const TArbeitszeit& p = rec.BarCutting;
    if (cs.KalkZeitenProfilezuschnitte && (p.Hours != 0 || p.CutCost != 0)) {
        double base = 0;
        if (p.CutCost != 0) {
            addPriceLine(10, QStringLiteral("Kosten Stangenzuschnitte"), QString(), QString(), 1, QString(),
                         p.CutCost, 0, 2, true, false);
            base = p.CutCost;
        } else {
            addPriceLine(10, QStringLiteral("Arbeitszeit Stangenzuschnitte"), QString(), QString(), p.Hours,
                         hoursUnit, p.HourlyRate, 0, 2, true, false);
            base = p.Hours * p.HourlyRate;
        }
        if (withMaterialTimes && p.Hours != 0)
            for (const TMaterialEntry& m : p.MaterialHours)
                addPriceLine(10, QStringLiteral("    ") + m.Key, QString(), QString(), m.Hours, hoursUnit, 0,
                             base / p.Hours * m.Hours, 2, true, true);
    }
    if (cs.KalkZeitenBekanten && rec.Edging.Hours != 0)
        addPriceLine(10, QStringLiteral("Arbeitszeit Bekanten"), QString(), QString(), rec.Edging.Hours, hoursUnit,
                     rec.Edging.HourlyRate, 0, 2, true, false);
    if (cs.KalkZeitenFertigung && rec.Production.Hours != 0)
        addPriceLine(10, QStringLiteral("Arbeitszeit Fertigung"), QString(), QString(), rec.Production.Hours,
                     hoursUnit, rec.Production.HourlyRate, 0, 2, true, false);
    // The subtotal line appears only when the work times added something.
    if (s.total > before)
        addTextLine(SubtotalLabel + MoneyText(s.total - before), 0);
}

void addSurchargeLines(const CalculationSettings& cs)
{
    State& s = state();
    bool heading = false;
    // The "Zuschläge" heading is written once, before the first surcharge line.
    auto head = [&heading] {
        if (!heading)
            addHeaderLine(QStringLiteral("Zuschläge"), false);
        heading = true;
    };
    for (const QStringList& r : cs.Surcharges) {
        const QString name = r.value(0);
        if (name.isEmpty())
            continue;
        const double fixedAmount = Number(r.value(1)), percent = Number(r.value(2));
        if (percent != 0) {
            // A percentage surcharge first shows the running total as a subtotal line, then takes
            // its share of it. Later surcharges build on earlier ones: 1000.00 with 10 % and then
            // 5 % gives 100.00 and then 55.00.
            addPriceLine(11, QStringLiteral("-"), QString(), QString(), 0, QString(), 0, s.total, 2, false, false);
            head();
            addPriceLine(12, name, QString(), QString(), percent, QStringLiteral("%"), 0, percent * s.total / 100, 2,
                         false, false);
        }
        if (fixedAmount != 0) {
            head();
            // A fixed amount is a given amount with quantity 0, so it is dropped when printCosts
            // is off.
            addPriceLine(12, name, QString(), QString(), 0, QString(), 0, fixedAmount, 2, false, false);
        }
    }
}

void addSealingLines(const CalculationSettings& cs)
{
    // The Service heading is written even when the table is empty.
    addHeaderLine(QStringLiteral("Service"), false);
    BuildStatisticsTable(QStringLiteral("R"), Order().OptimisationResult, cs.Statistics);
    TMemGrid& t = StatisticsTable();
    for (int r = 1; r <= t.Rows(); ++r) {
        const QString material = t.GetText(2, r);
        // The metres to seal per board material are statistics column 7 less column 11; the price
        // is field 67 of that board's master record.
        const double quantity = Number(t.GetText(7, r)) - Number(t.GetText(11, r));
        const double price = FieldNumberOf(Platten, material, 67);
        // The amount of the metres and price as printed.
        addPriceLine(12, QStringLiteral("Versiegeln ") + material, QString(), QString(), quantity,
                     QStringLiteral("m"), price, 0, 2, false, false);
    }
}

void addTotalLines(const CalculationSettings& cs)
{
    State& s = state();
    const double net = s.total;
    // For example, net 1000.00 at a rate of 19 gives 190.00 VAT and 1190.00 in all.
    const double vat = net * Number(cs.MWST_Satz) / 100;
    addTextLine(QStringLiteral("SUMME"), 1);
    addPriceLine(14, Blanks41 + QStringLiteral("NETTOSUMME"), QString(), QString(), 0, QString(), 0, net, 2, false,
                 false);
    addPriceLine(15, Blanks41 + QLatin1Char('+') + cs.MWST_Satz + QStringLiteral("% MWST"), QString(), QString(), 0,
                 QString(), 0, vat, 2, false, false);
    addPriceLine(13, Blanks41 + QStringLiteral("ENDSUMME"), QString(), QString(), 0, QString(), 0, net + vat, 2,
                 false, false);
    // The three total lines were added to the total like any other, so the net sum is restored and
    // CalculationTotal returns the net amount.
    s.total = net;
}

} // namespace

double CalculationTotal() { return state().total; }

CalculationSettings CalculationSettings::fromSettings()
{
    CalculationSettings c;
    auto on = [](const char* name) { return settings::checked(QString::fromLatin1(name)); };
    c.Kalk_dm = on("Kalk_dm");
    c.Kalk2 = on("Kalk2");
    c.Kalk3 = on("Kalk3");
    c.kalk10 = on("kalk10");
    c.Kalk11 = on("Kalk11");
    c.Kalk12 = on("Kalk12");
    c.KalkZeitenPlattenzuschnitte = on("KalkZeitenPlattenzuschnitte");
    c.KalkZeitenProfilezuschnitte = on("KalkZeitenProfilezuschnitte");
    c.KalkZeitenBekanten = on("KalkZeitenBekanten");
    c.KalkZeitenFertigung = on("KalkZeitenFertigung");
    c.CB_Furnier_berechnen = on("CB_Furnier_berechnen");
    c.MWST_Satz = settings::text(QStringLiteral("MWST_Satz"));
    c.GratingMode = MainSettings().Gitterrostraster;
    for (const QStringList& cells : settings::rows(QStringLiteral("grid_zuschlaege")))
        c.Surcharges.append({cells.value(1), cells.value(2), cells.value(3)});
    c.WorkTimes = WorkTimeSettings::fromSettings();
    c.Statistics = StatisticsSettings::fromSettings();
    return c;
}

bool FirstPriceChosen() { return Order().Header.index(QStringLiteral("Preisauswahl")) == 0; }

double MaterialOrderPrice(const QString& material)
{
    // The first grid row whose column 1 matches gives its column 9 price; 0 means there is none,
    // so callers fall back to the master prices.
    for (const QStringList& cells : settings::rows(QStringLiteral("UebermassGrid")))
        if (TextEquals(cells.value(1), material))
            return currency(Number(cells.value(9)));
    return 0;
}

void ApplyPriceTiers(const QString& tiers, double quantity, double& price)
{
    QString rest = tiers.trimmed();
    // Tiers are read as from-to=price separated by blanks, and the first one whose inclusive range
    // holds the quantity sets the price: "1-9=5 10-99=4.5" with 12 gives 4.5. If no tier matches,
    // the price stays as passed.
    while (!rest.isEmpty()) {
        const double from = Number(TakeField(rest, QStringLiteral("-")));
        const double to = Number(TakeField(rest, QStringLiteral("=")));
        const double tierPrice = Number(TakeField(rest, QStringLiteral(" ")));
        if (from <= quantity && quantity <= to) {
            price = tierPrice;
            return;
        }
        rest = rest.trimmed();
    }
}

void ArticlePrice(const QString& key, double quantity, double& price, QString& unit)
{
    // Articles take the first or second price field and tier list by the order's price selection,
    // then apply the tiers. Services have one price and no tiers, and an unknown key gets price 0
    // and keeps the unit passed in.
    if (Locate(Artikel, key)) {
        const bool first = firstPriceChosen();
        price = FieldNumber(Artikel, first ? 3 : 9);
        const QString tiers = Field(Artikel, first ? 11 : 12);
        unit = Field(Artikel, 8);
        ApplyPriceTiers(tiers, quantity, price);
    } else if (Locate(Service, key)) {
        price = FieldNumber(Service, 3);
        unit = Field(Service, 4);
    } else {
        price = 0;
    }
}

void ComputeOrderCalculation(bool withMaterialTimes, const CalculationSettings& cs)
{
    State& s = state();
    // Everything is reset, so a second run starts from zero instead of adding to the last one.
    s = State();
    CalculationLines().clear();
    CalculationMaterials().clear();
    GetCalculationRates(s.overheadBoards, s.overheadBars, s.overheadArticlesEdges);
    s.printCosts = cs.Kalk_dm;
    buildMaterialList(cs);
    if (cs.Kalk12)
        collectEdges();
    // Edges are collected first so they join the sorted list. Materials and work times come before
    // surcharges so that percentages cover them, sealing comes after so it is not included, and
    // totals come last.
    addMaterialGroups(cs);
    if (cs.kalk10)
        addWorkTimeLines(withMaterialTimes, cs);
    if (cs.Kalk11)
        addSurchargeLines(cs);
    if (cs.GratingMode)
        addSealingLines(cs);
    addTotalLines(cs);
}
