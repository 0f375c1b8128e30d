/*
 * Builds an in-memory statistics table with one row per material, coating, article or edge of the
 * open order. The table is a lazily created TMemGrid with the fifteen columns of
 * StatisticsColumnNames. BuildStatisticsTable and BuildEdgeStatistics clear it and refill it for
 * one kind. For boards, bars and coatings, computeOrderStatistics sums stock, remnants, placed
 * area, perimeter and cut length over the parsed optimisation result's plans, using BlockCutLength
 * to follow the free regions of each board. Articles and edges are summed from the order's part
 * and extra rows, and inTable limits each name to one row per build.
 */
#include "reports/OrderStatistics.h"

#include "workspace/HeaderValues.h"
#include "workspace/OrderModel.h"
#include "foundation/CutSize.h"
#include "foundation/MasterTable.h"
#include "platform/LibText.h"
#include "foundation/MemoryTable.h"
#include "platform/ProgramState.h"
#include "platform/Settings.h"
#include "workspace/ResultLine.h"
#include "workspace/OrderReading.h"

#include <cmath>
#include <memory>

using namespace orderreading;

// The list order fixes the column numbers 1 to 15 that the builders use, such as column 2 for the
// name.
const QStringList& StatisticsColumnNames()
{
    static const QStringList names = {
        QStringLiteral("Typ"),          QStringLiteral("Material"),   QStringLiteral("PlattenAnzahl"),
        QStringLiteral("Material m²"),  QStringLiteral("Auftrag m²"), QStringLiteral("Schnittlänge"),
        QStringLiteral("Kantenlänge"),  QStringLiteral("Ausnutzung"), QStringLiteral("TeileAnzahl"),
        QStringLiteral("TeileGröße"),   QStringLiteral("KanteOhneBeareitung"),
        QStringLiteral("Verwertbare Reste"), QStringLiteral("Material genau"), QStringLiteral("Auftrag genau"),
        QStringLiteral("Platziert genau")};
    return names;
}

namespace {
// Holder of the table. StatisticsTable creates it on first use, and CreateStatisticsTable replaces
// any existing table with an empty one.
std::unique_ptr<TMemGrid>& table()
{
    static std::unique_ptr<TMemGrid> t;
    return t;
}
} // namespace

TMemGrid& StatisticsTable()
{
    if (!table())
        CreateStatisticsTable();
    return *table();
}

void CreateStatisticsTable() { table() = std::make_unique<TMemGrid>(StatisticsColumnNames()); }

StatisticsSettings StatisticsSettings::fromSettings()
{
    StatisticsSettings s;
    s.AnschnittZurSchnittlaenge = settings::checked(QStringLiteral("AnschnittZurSchnittlaenge"));
    s.Anschnitt_links = settings::checked(QStringLiteral("Anschnitt_links"));
    s.Anschnitt_oben = settings::checked(QStringLiteral("Anschnitt_oben"));
    return s;
}

double BlockCutLength(QVector<FreeRegion>& regions, double x, double y, int nx, int ny, double L, double W,
                      double k, double s, bool stripAlongY, bool leftTrim, bool topTrim, bool addTrimCuts)
{
    // Block extent without the trailing kerf: nx lengths plus nx - 1 kerfs. With nx 3, L 500 and k
    // 4, Bx is 3 × 504 - 4 = 1508, and Ex is x + 1512, the first position after the last kerf.
    const double Bx = nx * (L + k) - k;
    const double By = ny * (W + k) - k;
    const double Ex = x + nx * (L + k);
    const double Ey = y + ny * (W + k);
    int found = -1;
    for (int i = 0; i < regions.size(); ++i) {
        if (std::fabs(regions[i].X1 - x) < 0.00001 && std::fabs(regions[i].Y1 - y) < 0.00001) {
            found = i;
            break;
        }
    }
    // With no free region starting exactly at (x, y), every strip cut is counted at full block
    // extent. nx 2, ny 3, L 500, W 300 and k 4 give 2 × 1004 + 3 × 908 = 4732.
    if (found < 0)
        return nx * Bx + ny * By;
    const FreeRegion R = regions[found];
    // Only regions with positive width and height are added.
    auto add = [&regions](double x1, double y1, double x2, double y2) {
        if (x2 > x1 && y2 > y1)
            regions.append(FreeRegion{x1, y1, x2, y2});
    };
    double length = 0;
    // Strips along Y give the right remainder the region's full height and limit the lower one to
    // the block width. The other direction limits the right remainder to the block height and
    // gives the lower one the full width.
    if (stripAlongY) {
        add(Ex, y, R.X2, R.Y2);
        add(x, Ey, Ex - k, R.Y2);
        // Trim cuts count only for a block at the origin, and only when the setting asks for them;
        // a non-zero strip size replaces the block extent.
        if (x == 0 && leftTrim && addTrimCuts)
            length += s != 0 ? s : By;
        if (y == 0 && topTrim && addTrimCuts)
            length += Bx;
        if (nx > 1)
            length += (nx - 1) * By;
        // The 1 offsets the +1 with which computeOrderStatistics builds a board's region. A
        // closing cut is counted only when stock remains beyond the block.
        if (R.X2 - 1 > Ex - k)
            length += R.Y2 - R.Y1;
        if (ny > 1)
            length += (ny - 1) * Bx;
        if (R.Y2 - 1 > Ey - k)
            length += Bx;
    } else {
        add(Ex, y, R.X2, Ey - k);
        add(x, Ey, R.X2, R.Y2);
        if (y == 0 && topTrim && addTrimCuts)
            length += s != 0 ? s : Bx;
        if (x == 0 && leftTrim && addTrimCuts)
            length += By;
        if (nx > 1)
            length += (nx - 1) * By;
        if (R.X2 - 1 > Ex - k)
            length += By;
        if (ny > 1)
            length += (ny - 1) * Bx;
        if (R.Y2 - 1 > Ey - k)
            length += R.X2 - R.X1;
    }
    return length;
}

namespace {

// Result values are tenths of a millimetre: 28000 gives 2800.0.
double mm(qint64 tenths) { return tenths / 10.0; }
QString fixed(double v, int decimals) { return FloatToText(v, 0, decimals); }

bool inTable(const QString& text)
{
    // Names are compared in upper case against column 2, so materials differing only in case share
    // one row.
    TMemGrid& t = StatisticsTable();
    for (int r = 1; r <= t.Rows(); ++r)
        if (UpperText(t.GetText(2, r)) == UpperText(text))
            return true;
    return false;
}

void addArticleStatistics(const QString& key)
{
    const QString k = UpperText(key);
    double quantity = 0;
    QString unit;
    // Part rows match on column 4 and add their column 2 quantity. Extra rows match on column 1,
    // and the unit comes from the last matching extra row.
    for (int row = 1; row <= LastRow(); ++row)
        if (UpperText(Cell(4, row)) == k)
            quantity += Number(Cell(2, row));
    for (int row = 1; row <= LastExtraRow(); ++row) {
        if (UpperText(ExtraCell(1, row)) == k) {
            quantity += Number(ExtraCell(2, row));
            unit = ExtraCell(3, row);
        }
    }
    StatisticsTable().AddRow({QStringLiteral("A"), key, FloatToStrGeneral(quantity), unit + QLatin1Char(' '),
                              QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                              QString()});
}

// Boards, bars and coatings (sealing false) or boards in the sealing
// variant (sealing true) of one material.
void computeOrderStatistics(const QString& kind, const QString& material, const resultline::ParsedResult& result,
                            const StatisticsSettings& s, bool sealing)
{
    const QString m = UpperText(material);
    bool bar = kind == QLatin1String("S");
    int boards = 0;
    qint64 pieces = 0;
    double stock = 0, remnants = 0, placed = 0, perimeter = 0, cutLength = 0;
    double processed = 0, unprocessed = 0;
    QStringList remnantNumbers;
    QVector<FreeRegion> regions;
    for (const resultline::PlanView& plan : result.plans) {
        const resultline::PlanHeader& h = plan.header;
        // Plans of other materials are skipped; case is ignored.
        if (UpperText(h.material) != m)
            continue;
        const double L = mm(h.length), W = mm(h.width), k = mm(h.kerf);
        const double trimL = mm(h.trimLeft()), trimR = mm(h.trimRight()), trimT = mm(h.trimTop()),
                     trimB = mm(h.trimBottom());
        const int count = h.count;
        // A board cut from a remnant of this order counts no boards or stock.
        const bool fromOwnRemnant = h.remnant && remnantNumbers.contains(h.remnantId);
        if (!fromOwnRemnant) {
            boards += count;
            // Bar or board is decided per plan from a width below 0.2 mm. For a plan cut from an
            // own remnant, bar and regions keep the previous plan's values.
            bar = W < 0.2;
            if (bar) {
                stock += count * L;
            } else {
                stock += count * L * W;
                // The board's free region, reduced by the left and top trims and widened by 1 for
                // BlockCutLength's tolerance.
                regions = {FreeRegion{0, 0, L - trimL + 1, W - trimT + 1}};
            }
            if (sealing && s.AnschnittZurSchnittlaenge) {
                if (s.Anschnitt_links)
                    processed += count * W;
                if (s.Anschnitt_oben)
                    processed += count * L;
            }
        }
        for (const resultline::BlockRecord& r : plan.offcuts) {
            if (!r.field3.isEmpty())
                remnantNumbers.append(r.field3);
            // Bars add the remnant length; boards add length times width for every block piece.
            remnants += bar ? count * r.nx * mm(r.length) : double(count) * r.nx * r.ny * mm(r.length) * mm(r.width);
        }
        for (const resultline::BlockRecord& t : plan.parts) {
            const int nx = t.nx, ny = t.ny;
            double pl = mm(t.length), pw = mm(t.width);
            pieces += qint64(count) * nx * ny;
            if (bar) {
                placed += count * nx * pl;
                continue;
            }
            placed += double(count) * nx * ny * pl * pw;
            perimeter += count * (pl + pw) * nx * ny * 2;
            // Area and perimeter do not depend on orientation. Only the cut geometry below uses
            // the swapped sizes.
            if (t.turned)
                std::swap(pl, pw);
            const double x = mm(t.x), y = mm(t.y), strip = mm(t.stripSize);
            if (!sealing) {
                cutLength += count * BlockCutLength(regions, x, y, nx, ny, pl, pw, k, strip, t.stripAlongY,
                                                    trimL > 0, trimT > 0, s.AnschnittZurSchnittlaenge);
                continue;
            }
            // In the sealing variant, each part edge counts either as processed (p) or unprocessed
            // (u). Edges lying on the board's trimmed top or left, or reaching its far side, count
            // as unprocessed. A block at x 0 with no left trim, for example, puts ny × pw into u.
            const bool topFree = y <= trimT, leftFree = x <= trimL;
            const bool farX = nx * pl + x + (nx - 1) * k >= L - trimL - trimR;
            const bool farY = ny * pw + y + (ny - 1) * k >= W - trimT - trimB;
            double p = 0, u = 0;
            (topFree ? u : p) += nx * pl;
            (leftFree ? u : p) += ny * pw;
            if (!t.stripAlongY) {
                if (farY)
                    u += nx * pl;
                else
                    p += strip;
                p += (ny - 1) * nx * pl + nx * ny * pw;
                if (farX) {
                    p -= ny * pw;
                    u += ny * pw;
                }
            } else {
                if (farX)
                    u += ny * pw;
                else
                    p += strip;
                p += (nx - 1) * ny * pw + ny * nx * pl;
                if (farY) {
                    p -= nx * pl;
                    u += nx * pl;
                }
            }
            processed += count * p;
            unprocessed += count * u;
        }
    }
    // A material with no stock from any plan gets no row.
    if (stock == 0)
        return;
    double waste = stock - remnants - placed;
    // Edge length per placed area, scaled by 1000; it is 0 when nothing was placed.
    const double edgeDensity = placed != 0 ? perimeter / placed * 1000 : 0;
    const double utilisation = placed / stock;
    double orderQuantity = 0, parts = 0;
    // A row counts once for each of columns 4, 11 and 12 that names the material. Quantity 5 with
    // the material in columns 4 and 11 counts 10.
    if (bar || edgeDensity > 0) {
        for (int row = 1; row <= LastRow(); ++row) {
            int n = 0;
            for (int col : {4, 11, 12})
                if (UpperText(Cell(col, row)) == m)
                    ++n;
            if (n == 0)
                continue;
            const double quantity = double(TextToInt(Cell(2, row))) * n;
            orderQuantity += quantity;
            const double length = Number(Cell(5, row)), width = Number(Cell(6, row));
            parts += bar ? quantity * length : quantity * length * width;
        }
    }
    // Stock, parts and waste use the length divisor for bars and the area divisor otherwise.
    // Perimeter and cut length always use the length divisor.
    const double ld = Program().LengthDivisor, ad = Program().AreaDivisor;
    const double divisor = bar ? ld : ad;
    const int dec = bar ? 1 : 2;
    stock /= divisor;
    parts /= divisor;
    waste /= divisor;
    perimeter /= ld;
    cutLength /= ld;
    QVariantList row;
    // Columns 6 and 7 hold processed length and perimeter for sealing, piece count and twice the
    // order quantity for bars, and cut length and perimeter otherwise.
    row << (sealing ? QStringLiteral("P") : kind) << material << QString::number(boards) << fixed(stock, dec)
        << fixed(parts, dec);
    if (sealing)
        row << fixed(processed / ld, 1) << fixed(perimeter, 1);
    else if (bar)
        row << QString::number(pieces) << FloatToStrGeneral(2 * orderQuantity);
    else
        row << fixed(cutLength, 1) << fixed(perimeter, 1);
    // Utilisation is computed before the divisor, so it is a plain ratio: 8.5 placed on 10 of
    // stock prints 85.0%. Column 10 is the average part size.
    row << fixed(utilisation * 100, 1) + QLatin1Char('%') << FloatToStrGeneral(orderQuantity)
        << (orderQuantity > 0 ? fixed(parts / orderQuantity, 2) : QString());
    row << (sealing ? fixed(unprocessed / ld, 1) : QString()) << (sealing ? QString() : fixed(waste, 2));
    // Columns 13 to 15 hold the undivided-precision values as general number text.
    row << FloatToStrGeneral(stock) << FloatToStrGeneral(parts) << FloatToStrGeneral(placed / divisor);
    StatisticsTable().AddRow(row);
}

} // namespace

bool BuildStatisticsTable(const QString& kind, const StatisticsSettings& settings)
{
    // Uses the order's own optimisation result lines.
    return BuildStatisticsTable(kind, Order().OptimisationResult, settings);
}

bool BuildStatisticsTable(const QString& kind, const QStringList& resultLines, const StatisticsSettings& s)
{
    TMemGrid& t = StatisticsTable();
    t.Clear();
    const resultline::ParsedResult result = resultline::parseResult(resultLines);
    // With length 2000 and width 0 on a material that is not a board, a row is S. With both empty,
    // it is A.
    for (int row = 1; row <= LastRow(); ++row) {
        // A board material's width without a length is a part the run does
        // not optimise, whatever the width reads: never an article.
        const QString rowKind = Number(Cell(6, row)) > 0
                                        || cutsize::IsBoardPartWithoutLength(Cell(4, row), Cell(5, row), Cell(6, row),
                                                                             Lookup())
                                    ? QStringLiteral("P")
                                : Number(Cell(5, row)) > 0 ? QStringLiteral("S")
                                                           : QStringLiteral("A");
        const QString material = Cell(4, row);
        // Only rows of the requested kind add rows, and each material only once.
        if (rowKind == kind && !material.isEmpty() && !inTable(material)) {
            if (rowKind == QLatin1String("A"))
                addArticleStatistics(material);
            else
                computeOrderStatistics(rowKind, material, result, s, false);
        }
        if (rowKind != QLatin1String("P"))
            continue;
        // Kind B lists the coatings in columns 11 and 12 of board rows. Kind R lists the board
        // materials again in the sealing variant.
        if (kind == QLatin1String("B")) {
            for (int col : {11, 12}) {
                const QString coating = Cell(col, row);
                if (!coating.isEmpty() && !inTable(coating))
                    computeOrderStatistics(QStringLiteral("B"), coating, result, s, false);
            }
        } else if (kind == QLatin1String("R") && !material.isEmpty() && !inTable(material)) {
            computeOrderStatistics(QStringLiteral("P"), material, result, s, true);
        }
    }
    if (kind == QLatin1String("A")) {
        // Articles that appear only in the extra grid are added after the part rows.
        for (int row = 1; row <= LastExtraRow(); ++row) {
            const QString key = ExtraCell(1, row);
            if (!key.isEmpty() && !inTable(key))
                addArticleStatistics(key);
        }
    }
    // True when the build produced at least one row.
    return t.Rows() > 0;
}

bool BuildEdgeStatistics()
{
    TMemGrid& t = StatisticsTable();
    t.Clear();
    const double ld = Program().LengthDivisor;
    for (int row = 1; row <= LastRow(); ++row) {
        // Columns 7 and 9 are edges along the length (column 5); columns 8 and 10 are edges along
        // the width (column 6).
        for (int col = 7; col <= 10; ++col) {
            const QString cell = Cell(col, row);
            // Skips empty cells and cells ordering at or below a single space.
            if (QString::compare(cell, QStringLiteral(" ")) <= 0)
                continue;
            const QString name = EdgeNameOfCode(cell);
            const double edgeLength = Number(Cell(col == 7 || col == 9 ? 5 : 6, row));
            double withExtra = edgeLength;
            // An edge found in Kanten adds its field 4 to every piece's length.
            if (Locate(Kanten, name))
                withExtra += FieldNumber(Kanten, 4);
            const double quantity = Number(Cell(2, row));
            // Rows are merged by edge name, so each edge gets one row.
            int r = -1;
            for (int i = 1; i <= t.Rows(); ++i)
                if (t.GetText(2, i) == name) {
                    r = i;
                    break;
                }
            if (r < 0)
                r = t.AddRow({QStringLiteral("K"), name, QString(), 0.0, 0.0, QString(), QString(), QString(), 0.0,
                              QString(), QString(), QString()});
            // Columns 4, 5 and 9 hold numbers while summing and are turned into texts below.
            // Quantity 4, edge 600, extra 20 and divisor 1000 add 2.48, 2.4 and 4.
            t.SetFloat(4, r, t.GetFloat(4, r) + quantity * withExtra / ld);
            t.SetFloat(5, r, t.GetFloat(5, r) + quantity * edgeLength / ld);
            t.SetFloat(9, r, t.GetFloat(9, r) + quantity);
        }
    }
    // Numbers to texts; a zero edge length or piece count gives 0 instead of
    // a division by zero.
    for (int r = 1; r <= t.Rows(); ++r) {
        const double withExtra = t.GetFloat(4, r), nominal = t.GetFloat(5, r), pieces = t.GetFloat(9, r);
        t.SetText(4, r, fixed(withExtra, 1));
        t.SetText(5, r, fixed(nominal, 1));
        // For the example above, this gives 2.4 / 2.48 × 100 = 96.8%, and column 10 gets 2.4 / 4 =
        // 0.6.
        t.SetText(8, r, fixed(withExtra != 0 ? nominal / withExtra * 100 : 0, 1) + QStringLiteral("% "));
        t.SetText(9, r, fixed(pieces, 0) + QLatin1Char(' '));
        t.SetText(10, r, fixed(pieces != 0 ? nominal / pieces : 0, 1));
    }
    return t.Rows() > 0;
}
