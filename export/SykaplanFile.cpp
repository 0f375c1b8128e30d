/*
 * Builds two summaries of the optimised order: a SYKAPLAN file (.UGS) and a priced CSV cost list.
 * Both take the order grid's materials in order of first appearance, class each by its first row
 * as article, bar or board, and take board and bar amounts from the parsed optimisation result
 * through MaterialUsage; the extra-items grid follows. The cost list adds edge bandings, coatings
 * and a working-time line from CuttingWorkSeconds, pricing each line with the calculation rates.
 * Settings decide whether offcuts, waste, coatings and cutting time are charged. writeSummary
 * writes either list under the chosen file name with its own extension.
 */
#include "export/SykaplanFile.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "export/ExportFiles.h"
#include "export/ListFiles.h"
#include "export/Services.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "foundation/LibFiles.h"
#include "foundation/LibOrder.h"
#include "platform/LibText.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "workspace/OrderReading.h"

#include <QDateTime>

// Sums over the result's plans of this material (ignoring case): the boards' or bars' size times
// plan count, the parts and the offcuts, then converts mm² to m² or mm to m. Waste is what is
// neither part nor offcut. Example: 2 boards of 2800×2070 give 11.592 m²; with 8 m² of parts and 2
// m² of offcuts the waste is 1.592 m², and charging offcuts but not waste gives 10 m².
MaterialUsageResult MaterialUsage(const QStringList& result, const QString& material, QChar kind, bool chargeOffcuts,
                                  bool chargeWaste)
{
    MaterialUsageResult u;
    u.bar = kind == QLatin1Char('S');
    const QString key = UpperText(material);
    for (const resultline::PlanView& plan : resultline::parseResult(result).plans) {
        const resultline::PlanHeader& h = plan.header;
        if (UpperText(h.material) != key)
            continue;
        // Result sizes are in tenths of a millimetre, e.g. 28000 becomes 2800 mm.
        const double length = h.length / 10.0, width = h.width / 10.0;
        const bool bar = width < 0.2;
        // The kind passed in is only the starting value; each matching plan sets it from its own
        // width.
        u.bar = bar;
        u.total += bar ? length * h.count : length * width * h.count;
        auto amount = [&](const resultline::BlockRecord& b) {
            // A block counts nx × ny times per board, and the plan's board count multiplies it.
            return bar ? b.length / 10.0 * b.nx * h.count : b.length / 10.0 * b.nx * b.ny * (b.width / 10.0) * h.count;
        };
        for (const resultline::BlockRecord& t : plan.parts)
            u.parts += amount(t);
        for (const resultline::BlockRecord& r : plan.offcuts)
            u.offcuts += amount(r);
    }
    const double divisor = u.bar ? 1000.0 : 1000000.0;
    u.total /= divisor;
    u.parts /= divisor;
    u.offcuts /= divisor;
    u.waste = u.total - u.offcuts - u.parts;
    u.charged = u.parts + (chargeOffcuts ? u.offcuts : 0) + (chargeWaste ? u.waste : 0);
    // The master row's article number, or the material name when that field is empty.
    u.articleNumber = orderreading::FieldOf(u.bar ? Stangen : Platten, material, u.bar ? 9 : 14);
    if (u.articleNumber.isEmpty())
        u.articleNumber = material;
    return u;
}

CuttingTimeSettings CuttingTimeSettings::fromSettings()
{
    CuttingTimeSettings s;
    s.setupPerPiece = TextToFloat(settings::text(QStringLiteral("TE_Einstellzeit")));
    s.perBarPiece = TextToFloat(settings::text(QStringLiteral("TE_Schnittzeit_stange")));
    s.perMaterial = TextToFloat(settings::text(QStringLiteral("TE_Zeit_Plattenart")));
    s.perBoard = TextToFloat(settings::text(QStringLiteral("TE_Zeit_Platte")));
    s.cutSpeed = TextToFloat(settings::text(QStringLiteral("TE_Schnittgeschw")));
    return s;
}

// Adds the configured time per board piece, per bar piece, per change of board material between
// consecutive board plans and per board, plus the board pieces' cut length divided by the cutting
// speed.
double CuttingWorkSeconds(const QStringList& result, const CuttingTimeSettings& s)
{
    double boards = 0, changes = 0, boardPieces = 0, barPieces = 0, cutLength = 0;
    bool first = true;
    QString lastMaterial;
    for (const resultline::PlanView& plan : resultline::parseResult(result).plans) {
        const resultline::PlanHeader& h = plan.header;
        const bool bar = h.width / 10.0 < 0.2;
        if (!bar) {
            boards += h.count;
            // Bar plans neither count as a change nor reset the last material.
            if (first || UpperText(h.material) != lastMaterial)
                changes += 1;
            first = false;
            lastMaterial = UpperText(h.material);
        }
        for (const resultline::BlockRecord& t : plan.parts) {
            const double l = t.length / 10.0, w = t.width / 10.0;
            const double across = t.turned ? l : w;
            const double along = t.turned ? w : l;
            const double strip = t.stripSize / 10.0;
            // The rest of the strip beyond its pieces: a 1000 mm strip along Y holding 3 pieces
            // 300 mm across leaves 100 mm.
            const double remainder = t.stripAlongY ? strip - t.ny * across : strip - t.nx * along;
            const double pieces = double(t.nx) * t.ny * h.count;
            if (bar) {
                barPieces += pieces;
            } else {
                boardPieces += pieces;
                // Each board piece adds one cut across and one along per copy, and the strip adds
                // its remainder, all times the plan's board count.
                cutLength += h.count * ((across + along) * t.nx * t.ny + remainder);
            }
        }
    }
    double seconds = s.setupPerPiece * boardPieces + s.perBarPiece * barPieces + s.perMaterial * changes
        + s.perBoard * boards;
    if (s.cutSpeed > 0)
        seconds += cutLength / (s.cutSpeed / 60 * 1000);
    return seconds;
}

// A zero-padded number of w + d digits with implied decimals: (12.5, 5, 1) gives "   12.5", then "
// 125", then "000125".
QString SykaplanNumber(double value, int w, int d)
{
    QString text = QString::number(value, 'f', d).rightJustified(d == 0 ? w : w + d + 1, QLatin1Char(' '));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.remove(dot, 1);
    return text.replace(QLatin1Char(' '), QLatin1Char('0'));
}

// Cut to n characters, converted with AnsiToOemText, then blank-padded to n.
QString SykaplanFixedText(const QString& text, int n)
{
    return AnsiToOemText(text.left(n)).leftJustified(n, QLatin1Char(' '));
}

namespace {

struct MaterialEntry {
    QString material;
    // The grid row where the material first appears; its sizes decide the material's kind.
    int firstRow = 0;
};

// Materials of the order grid in the order of first appearance (ignoring case).
QList<MaterialEntry> orderMaterials()
{
    QList<MaterialEntry> out;
    QStringList seen;
    const OrderGrid& g = Order().SG_Quorix;
    // Rows are read from 1.
    for (int r = 1; r < g.RowCount(); ++r) {
        const QString m = g.Cell(ColMaterial, r);
        if (m.isEmpty() || seen.contains(UpperText(m)))
            continue;
        seen << UpperText(m);
        out << MaterialEntry{m, r};
    }
    return out;
}

// Article, bar or board by the sizes of the material's first row read as
// the optimisation reads them: an article by the run's rule (a length that
// is no number, or a board material's width without a length, is a part
// the run refused, never an article), no width a bar; a half millimetre is
// a size like any other.
QChar materialKind(int row)
{
    // Only the material's first row is looked at, so later rows of the same material do not change
    // its kind.
    const OrderGrid& g = Order().SG_Quorix;
    if (cutsize::IsArticleRow(g.Cell(ColMaterial, row), g.Cell(ColLaenge, row), g.Cell(ColBreite, row),
                              orderreading::Lookup()))
        return QLatin1Char('A');
    if (cutsize::OrderSizeTenths(g.Cell(ColBreite, row)).value_or(0) == 0)
        return QLatin1Char('S');
    return QLatin1Char('P');
}

// Sums the quantity of every grid row of this material, ignoring case.
double articleAmount(const QString& key)
{
    double sum = 0;
    const OrderGrid& g = Order().SG_Quorix;
    for (int r = 1; r < g.RowCount(); ++r)
        if (UpperText(g.Cell(ColMaterial, r)) == UpperText(key))
            sum += TextToFloat(g.Cell(ColMenge, r));
    return sum;
}

struct ExtraEntry {
    QString key;
    double amount = 0;
};

// One entry per key (ignoring case, first spelling kept) with the sum of column 2 over all its
// rows; keys whose sum is 0 are left out.
QList<ExtraEntry> extraItems()
{
    QList<ExtraEntry> out;
    const OrderGrid& g = Order().SG_Zusatz;
    for (int r = 1; r < g.RowCount(); ++r) {
        const QString key = g.Cell(1, r);
        bool seen = false;
        for (const ExtraEntry& e : out)
            seen = seen || UpperText(e.key) == UpperText(key);
        if (seen)
            continue;
        double sum = 0;
        for (int s = 1; s < g.RowCount(); ++s)
            if (UpperText(g.Cell(1, s)) == UpperText(key))
                sum += TextToFloat(g.Cell(2, s));
        if (sum != 0)
            out << ExtraEntry{key, sum};
    }
    return out;
}

bool chargeOffcuts() { return settings::checked(QStringLiteral("Kalk2")); }
bool chargeWaste() { return settings::checked(QStringLiteral("Kalk3")); }

QString sykaplanLine(const QString& articleNumber, double amount)
{
    // "A", five blanks, the article number in 17 characters and the amount as 8 digits with three
    // implied decimals, e.g. 10.5 becomes "00010500", then four blanks.
    return QStringLiteral("A     ") + SykaplanFixedText(articleNumber.left(17), 17) + SykaplanNumber(amount, 5, 3)
        + QStringLiteral("    ");
}

} // namespace

QStringList SykaplanLines(const QStringList& result)
{
    // Cutting time counts only when kalk10 is checked, rounded to whole minutes.
    const double minutes = settings::checked(QStringLiteral("kalk10"))
        ? double(RoundHalfAway(CuttingWorkSeconds(result, CuttingTimeSettings::fromSettings()) / 60))
        : 0.0;
    QString address = OrderAddressText();
    // Line breaks of the address become blanks so the header stays one line.
    address.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Header: "V ", date as yyMMdd, address in 80 characters, minutes as 6 digits with one implied
    // decimal, then 9 zeros.
    QStringList lines{QStringLiteral("V ") + wallclock::Now().date().toString(QStringLiteral("yyMMdd"))
                      + SykaplanFixedText(address, 80) + SykaplanNumber(minutes, 5, 1) + SykaplanNumber(0, 7, 2)};
    for (const MaterialEntry& m : orderMaterials()) {
        const QChar kind = materialKind(m.firstRow);
        if (kind == QLatin1Char('A')) {
            QString number = orderreading::FieldOf(Artikel, m.material, 5);
            // An article's number comes from column 5 of its master row, else the material name
            // stands.
            lines << sykaplanLine(number.isEmpty() ? m.material : number, articleAmount(m.material));
        } else {
            const MaterialUsageResult u = MaterialUsage(result, m.material, kind, chargeOffcuts(), chargeWaste());
            lines << sykaplanLine(u.articleNumber, u.charged);
        }
    }
    for (const ExtraEntry& e : extraItems()) {
        const QString number = orderreading::FieldOf(Artikel, e.key, 5);
        lines << sykaplanLine(number.isEmpty() ? UpperText(e.key) : number, e.amount);
    }
    return lines;
}

namespace {

// Collects the cost-list lines. Each priced line ends in a formula multiplying its own Menge
// (column C) by its Einzelpreis (column F); n_ starts at 1 for the heading row, so the first item
// refers to row 2.
class CostList {
public:
    CostList() { GetCalculationRates(rates_[0], rates_[1], rates_[2]); }
    QStringList lines{QStringLiteral("Artikelnummer;Material;Menge;Einheit;Verschnitt;Einzelpreis;Gesamtpreis")};

    void add(const QString& articleNumber, const QString& material, double amount, double waste,
             const QString& priceText, const QString& unit, QChar kind)
    {
        // Lines of amount 0 are dropped and take no row number.
        if (amount == 0)
            return;
        ++n_;
        double price = TextToFloat(priceText);
        if (price != 0) {
            if (unit != QLatin1String("Std")) {
                // Board, bar and article prices get their surcharge rate from GetCalculationRates;
                // other kinds and the unit "Std" get none. Price 10 with a rate of 15 becomes
                // 11.50.
                const int i = kind == QLatin1Char('P') ? 0 : kind == QLatin1Char('S') ? 1 : kind == QLatin1Char('A') ? 2 : -1;
                if (i >= 0)
                    price += price * rates_[i] / 100;
            }
            price = RoundTo2(price);
        }
        const QString n = QString::number(n_);
        lines << articleNumber + QLatin1Char(';') + material + QLatin1Char(';') + FormatNumberText(amount, 2)
                + QLatin1Char(';') + unit + QLatin1Char(';') + FormatNumberText(waste, 2) + QLatin1Char(';')
                + FormatMoneyText(price) + QStringLiteral(";=C") + n + QStringLiteral("*F") + n;
    }

private:
    double rates_[3] = {0, 0, 0};
    int n_ = 1;
};

// Usage of one edge or coating text, grouped ignoring case.
struct TextUsage {
    QString text;
    double pieces = 0;
    double amount = 0;
};

// Merges by text ignoring case; a new entry keeps the first spelling, cut to 80 characters.
void addUsage(QList<TextUsage>& list, const QString& text, double pieces, double amount)
{
    for (TextUsage& u : list)
        if (UpperText(u.text) == UpperText(text)) {
            u.pieces += pieces;
            u.amount += amount;
            return;
        }
    list << TextUsage{text.left(80), pieces, amount};
}

// False for an empty cell and for a single blank, so neither counts as an edge or coating.
bool sortsAfterBlank(const QString& cell) { return cell.compare(QLatin1String(" ")) > 0; }

} // namespace

QStringList OrderCostLines(const QStringList& result)
{
    CostList list;
    // Preisauswahl at index 0 or below takes the price from column 3 of the article row, otherwise
    // from column 9.
    const bool firstPrice = Order().Header.index(QStringLiteral("Preisauswahl")) <= 0;
    auto article = [&](const QString& key, QString& number, QString& price, QString& unit) {
        if (!orderreading::Locate(Artikel, key))
            return false;
        number = orderreading::Field(Artikel, 5);
        price = orderreading::Field(Artikel, firstPrice ? 3 : 9);
        unit = orderreading::Field(Artikel, 8);
        return true;
    };
    for (const MaterialEntry& m : orderMaterials()) {
        const QChar kind = materialKind(m.firstRow);
        // The surcharge follows the row's kind; a part without a length is
        // no article for it either.
        const QChar rowKind = Order().RowKind(m.firstRow);
        // The surcharge kind follows the grid row's kind; only a row marked as article takes the
        // kind read from its sizes.
        const QChar rateKind = rowKind == QLatin1Char('A') ? kind : rowKind;
        if (kind == QLatin1Char('A')) {
            QString number, price, unit;
            if (!article(m.material, number, price, unit))
                number = m.material;
            list.add(number, m.material, articleAmount(m.material), 0, price, unit, rateKind);
            continue;
        }
        const MaterialUsageResult u = MaterialUsage(result, m.material, kind, chargeOffcuts(), chargeWaste());
        // Board and bar materials with no parts in the result get no line.
        if (u.parts == 0)
            continue;
        const double master = orderreading::FieldNumberOf(u.bar ? Stangen : Platten, m.material, u.bar ? 7 : 12);
        // The master price per unit times the charged amount, spread over the parts: price 20,
        // charged 10 m², parts 8 m² give 25 per m², so the line's total is still 200.
        list.add(u.articleNumber, m.material, u.parts, u.waste, FloatToStrGeneral(master * u.charged / u.parts),
                 u.bar ? QStringLiteral("m") : QStringLiteral("m²"), rateKind);
    }
    for (const ExtraEntry& e : extraItems()) {
        QString number, price, unit;
        if (!article(e.key, number, price, unit))
            number = UpperText(e.key);
        list.add(number, e.key, e.amount, 0, price, unit, QLatin1Char('A'));
    }
    QList<TextUsage> edges, coatings;
    // Coatings are priced only when they are charged and not optimised.
    const bool coatingsCharged = settings::checked(QStringLiteral("CB_Furnier_berechnen"))
        && !settings::checked(QStringLiteral("CB_furnier_optimieren"));
    const OrderGrid& g = Order().SG_Quorix;
    for (int r = 1; r < g.RowCount(); ++r) {
        const double q = TextToFloat(g.Cell(ColMenge, r));
        const double l = TextToFloat(g.Cell(ColLaenge, r));
        const double w = TextToFloat(g.Cell(ColBreite, r));
        for (int c = ColKanteVorne; c <= ColKanteRechts; ++c) {
            const QString cell = g.Cell(c, r);
            if (sortsAfterBlank(cell))
                addUsage(edges, cell, q, q * (c == ColKanteLinks || c == ColKanteRechts ? w : l));
        }
        if (coatingsCharged)
            for (int c : {int(ColBelagOben), int(ColBelagUnten)})
                if (sortsAfterBlank(g.Cell(c, r)))
                    addUsage(coatings, g.Cell(c, r), 0, l * w * q);
    }
    for (const TextUsage& e : edges) {
        double price = 0, allowance = 0;
        GetEdgePrice(e.text, price, allowance);
        // Edge length in metres with the allowance added per piece: 20000 mm plus 50 mm for each
        // of 10 pieces gives 20.5 m.
        list.add(e.text, e.text, (e.amount + allowance * e.pieces) / 1000, 0, FloatToStrGeneral(price),
                 QStringLiteral("m"), QLatin1Char('A'));
    }
    for (const TextUsage& c : coatings)
        list.add(c.text, c.text, c.amount / 1000000, 0, FloatToStrGeneral(GetBoardPrice(c.text)), QStringLiteral("m²"),
                 QLatin1Char('P'));
    // The working time in hours at the hourly rate; kind 'Z' and unit "Std" get no surcharge, and
    // a time of 0 drops the line.
    list.add(QStringLiteral("999999"), QStringLiteral("Arbeitszeit"),
             CuttingWorkSeconds(result, CuttingTimeSettings::fromSettings()) / 3600, 0,
             settings::text(QStringLiteral("TE_Stundenlohn")), QStringLiteral("Std"), QLatin1Char('Z'));
    return list.lines;
}

namespace {

bool writeSummary(const QString& fileName, const QString& folder, const QString& extension, const QStringList& lines)
{
    // The chosen file name keeps its name but takes this list's extension; an empty folder means
    // the list home folder.
    const QString name = FileNameNoExt(fileName) + extension;
    const QString path = ListTargetPath(folder.isEmpty() ? ListHomeFolder() : ToDiskPath(folder), name);
    QString error;
    if (WriteListFile(path, lines, &error))
        return true;
    // A failed write is reported here, so callers only pass on false.
    ReportFileWriteError(path, error);
    return false;
}

} // namespace

bool ExportSykaplan(const QString& fileName, const QString& folder)
{
    return writeSummary(fileName, folder, QStringLiteral(".UGS"), SykaplanLines(Order().OptimisationResult));
}

bool ExportOrderCostCsv(const QString& fileName, const QString& folder)
{
    const QStringList lines = OrderCostLines(Order().OptimisationResult);
    // The heading alone: nothing of the order is priced.
    if (lines.size() <= 1) {
        ReportExportRefused(QStringLiteral("Der Auftrag enthält nichts, was die Liste \"Auftrag Excel\" berechnet: "
                                           "keine Datei geschrieben."));
        return false;
    }
    return writeSummary(fileName, folder, QStringLiteral(".CSV"), lines);
}
